// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The platform's failures, each with the message text the player sees. One factory per kind.

#include <stdexcept>
#include <string>
#include <system_error>

namespace platform {

class EPlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Cannot open file %s"
class EFOpenError : public EPlatformError {
 public:
  explicit EFOpenError(const std::string& path);
};

// "Cannot create file %s"
class EFCreateError : public EPlatformError {
 public:
  explicit EFCreateError(const std::string& path);
};

// "Bitmap image is not valid"
class EInvalidGraphic : public EPlatformError {
 public:
  EInvalidGraphic();
};

// "Unknown picture file extension (.%s)"
class EUnknownExtension : public EPlatformError {
 public:
  explicit EUnknownExtension(const std::string& extension);
};

// Sound device failures: the audio library's text, or "No MCI device open".
class EMCIDeviceError : public EPlatformError {
 public:
  using EPlatformError::EPlatformError;
  static EMCIDeviceError noDeviceOpen();
};

// A picture too small to cut into a skin for a board of `side` × `side` cells: "Слишком маленькая
// картинка: нужно не меньше %d × %d точек" with the side in both places.
class ESkinTooSmall : public EPlatformError {
 public:
  explicit ESkinTooSmall(int side);
};

// The current directory has no name (removed, or a folder above it unreadable): "Не удалось
// определить текущую папку: " and the system's reason.
class ENoCurrentDir : public EPlatformError {
 public:
  explicit ENoCurrentDir(const std::error_code& reason);
};

}  // namespace platform
