// SPDX-License-Identifier: GPL-3.0-or-later
#include "JpegDecoder.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "Picture.h"
#include "platform/Errors.h"

namespace platform {
namespace {

// libjpeg's own error handler ends the process; this one jumps back to the decoder instead.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void leave(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// A warning means damaged data (most often a truncated file that libjpeg would pad with grey):
// such a picture is refused rather than shown half made.
void onMessage(j_common_ptr info, int level) {
  if (level < 0) leave(info);
}

// Everything libjpeg and the decoder change while the jump can still come back lives here, in the
// caller's frame: a longjmp leaves indeterminate only the changed locals of the function that
// called setjmp, and that function has none.
struct Decoding {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  QImage image;
};

// False when libjpeg gave up on the data. No object with a destructor is alive in this frame
// while libjpeg runs, so the jump skips none.
bool decodeInto(Decoding& d, const QByteArray& data) {
  if (setjmp(d.errors.jump) != 0) return false;
  jpeg_create_decompress(&d.info);
  jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char*>(data.constData()),
               static_cast<unsigned long>(data.size()));
  jpeg_read_header(&d.info, TRUE);
  d.info.out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(&d.info);
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(d.info.output_width) * d.info.output_height;
  if (pixels * 4 > static_cast<std::uint64_t>(kPictureAllocationLimitMB) * 1024 * 1024) {
    return false;
  }
  jpeg_start_decompress(&d.info);
  d.image = QImage(static_cast<int>(d.info.output_width), static_cast<int>(d.info.output_height),
                   QImage::Format_RGB888);
  if (d.image.isNull()) return false;
  while (d.info.output_scanline < d.info.output_height) {
    JSAMPROW row = d.image.scanLine(static_cast<int>(d.info.output_scanline));
    jpeg_read_scanlines(&d.info, &row, 1);
  }
  jpeg_finish_decompress(&d.info);
  return true;
}

}  // namespace

QImage decodeJpeg(const QByteArray& data) {
  if (data.isEmpty()) throw EInvalidGraphic();
  Decoding d;
  d.info.err = jpeg_std_error(&d.errors.base);
  d.errors.base.error_exit = leave;
  d.errors.base.emit_message = onMessage;
  const bool decoded = decodeInto(d, data);
  jpeg_destroy_decompress(&d.info);
  if (!decoded) throw EInvalidGraphic();
  return std::move(d.image);
}

}  // namespace platform
