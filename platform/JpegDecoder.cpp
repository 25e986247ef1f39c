#include "platform/JpegDecoder.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include "platform/Errors.h"
#include "platform/Picture.h"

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

}  // namespace

QImage decodeJpeg(const QByteArray& data) {
  if (data.isEmpty()) throw EInvalidGraphic();

  // Everything with a destructor lives outside the jump's reach: it is declared before setjmp.
  QImage image;
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = leave;
  errors.base.emit_message = onMessage;

  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    throw EInvalidGraphic();
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()),
               static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(&info);
  const std::uint64_t pixels = static_cast<std::uint64_t>(info.output_width) * info.output_height;
  if (pixels * 4 > static_cast<std::uint64_t>(kPictureAllocationLimitMB) * 1024 * 1024) {
    leave(reinterpret_cast<j_common_ptr>(&info));
  }
  jpeg_start_decompress(&info);
  image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                 QImage::Format_RGB888);
  if (image.isNull()) leave(reinterpret_cast<j_common_ptr>(&info));
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image.scanLine(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return image;
}

}  // namespace platform
