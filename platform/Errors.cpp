// SPDX-License-Identifier: GPL-3.0-or-later
#include "Errors.h"

namespace platform {

EFOpenError::EFOpenError(const std::string& path) : EPlatformError("Cannot open file " + path) {}

EFCreateError::EFCreateError(const std::string& path)
    : EPlatformError("Cannot create file " + path) {}

EInvalidGraphic::EInvalidGraphic() : EPlatformError("Bitmap image is not valid") {}

// The extension comes without its dot, which the message supplies: "xyz" is shown as "(.xyz)" and
// an empty one as "(.)".
EUnknownExtension::EUnknownExtension(const std::string& extension)
    : EPlatformError("Unknown picture file extension (." + extension + ")") {}

// Returns the error instead of throwing it, so the caller writes the throw; other sound failures
// pass their own text to the inherited constructor.
EMCIDeviceError EMCIDeviceError::noDeviceOpen() { return EMCIDeviceError("No MCI device open"); }

ESkinTooSmall::ESkinTooSmall(int side)
    : EPlatformError("Слишком маленькая картинка: нужно не меньше " + std::to_string(side) + " × " +
                     std::to_string(side) + " точек") {}

ENoCurrentDir::ENoCurrentDir(const std::error_code& reason)
    : EPlatformError("Не удалось определить текущую папку: " + reason.message()) {}

}  // namespace platform
