// SPDX-License-Identifier: GPL-3.0-or-later
// The picture readers and the drawing of what they give. The first byte chooses how the rest is
// read: as a tile (loadBitmap and loadCellPicture), or as the skin maker's picture of one of the
// kinds loadPicture knows. Every picture that loads is drawn stretched into a cell and into
// a rectangle of another shape, as the cells and the previews draw it.

#include <stdlib.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "ScratchFolder.h"
#include "platform/Errors.h"
#include "platform/pictures/Picture.h"

namespace {

std::string folder;

void draw(const QImage& picture) {
  for (const QSize size : {QSize(69, 69), QSize(23, 41)}) {
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(canvas.rect(), picture);
  }
}

void ignoreMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(ignoreMessage);
  // Qt's picture readers are plugins, found through the application object.
  static int argc = 1;
  static char name[] = "kv_fuzz_picture";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
  folder = makeScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const char* const names[] = {"tile.bmp", "picture.jpg", "picture.ico", "picture.BMP"};
  const std::string path = folder + "/" + names[data[0] % 4];
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  try {
    if (data[0] % 4 == 0) {
      draw(platform::loadBitmap(path));
      draw(platform::loadCellPicture(path, QSize(69, 69)));
    } else {
      draw(platform::loadPicture(path));
    }
  } catch (const platform::EPlatformError&) {
  }
  unlink(path.c_str());
  return 0;
}
