// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <cstdlib>

#include "TestFiles.h"
#include "platform/Errors.h"
#include "platform/pictures/JpegDecoder.h"

namespace platform {
namespace {

// Round trips check decodeJpeg(): small images built in memory are compressed by Qt into JPEG
// bytes, decoded, and compared with the source within a tolerance or with Qt's own reader exactly.
// Cut or foreign bytes must end in EInvalidGraphic instead of an image. A failed save is only an
// EXPECT here, since gtest's ASSERT macros cannot be used in a function that returns a value.
QByteArray jpegOf(const QImage& image) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "JPG", 95));
  return data;
}

// Four flat quadrants, so that each colour survives compression near its centre.
QImage quadrants() {
  QImage image(40, 30, QImage::Format_RGB32);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      const bool right = x >= 20;
      const bool bottom = y >= 15;
      image.setPixel(x, y,
                     !bottom ? (right ? qRgb(230, 20, 20) : qRgb(20, 200, 30))
                             : (right ? qRgb(30, 40, 220) : qRgb(250, 250, 250)));
    }
  }
  return image;
}

// JPEG is lossy, so each channel may be off by up to 16 levels: an expected 230 accepts 214 to
// 246.
void expectNear(QRgb actual, QRgb expected) {
  constexpr int kTolerance = 16;
  EXPECT_NEAR(qRed(actual), qRed(expected), kTolerance);
  EXPECT_NEAR(qGreen(actual), qGreen(expected), kTolerance);
  EXPECT_NEAR(qBlue(actual), qBlue(expected), kTolerance);
}

TEST(PlatformJpeg, DecodesSizeAndColours) {
  const QImage source = quadrants();
  const QImage decoded = decodeJpeg(jpegOf(source));
  ASSERT_EQ(decoded.size(), source.size());
  // The colours change at x = 20 and y = 15, so these points lie well inside the quadrants, away
  // from the edges where compression blends neighbours.
  for (const QPoint centre : {QPoint(10, 7), QPoint(30, 7), QPoint(10, 22), QPoint(30, 22)}) {
    SCOPED_TRACE(testing::Message() << centre.x() << "," << centre.y());
    expectNear(decoded.pixel(centre), source.pixel(centre));
  }
}

TEST(PlatformJpeg, GreyPictureComesOutAsRgb) {
  QImage grey(16, 16, QImage::Format_Grayscale8);
  grey.fill(qRgb(90, 90, 90));
  const QImage decoded = decodeJpeg(jpegOf(grey));
  ASSERT_EQ(decoded.size(), grey.size());
  expectNear(decoded.pixel(8, 8), qRgb(90, 90, 90));
}

// The decoder gives libjpeg's pixels exactly as Qt's own reader, over the same library, gives them:
// the end-of-game picture, and pictures written with and without chroma subsampling.
TEST(PlatformJpeg, PixelsAreLibjpegsOwn) {
  QFile gameOver(QStringLiteral(KV_GAMEOVER_JPEG));
  ASSERT_TRUE(gameOver.open(QIODevice::ReadOnly));
  // Sides of 97 and 61 are no multiple of 8, so the last blocks are only partly filled. Red
  // reaches 192 and blue falls to 75 without wrapping; green wraps at 256, which gives sharp
  // jumps.
  QImage gradient(97, 61, QImage::Format_RGB32);
  for (int y = 0; y < gradient.height(); ++y)
    for (int x = 0; x < gradient.width(); ++x)
      gradient.setPixel(x, y, qRgb(x * 2, (x * y) & 0xff, 255 - y * 3));
  QImage grey(16, 16, QImage::Format_Grayscale8);
  grey.fill(qRgb(90, 90, 90));
  struct Case {
    const char* name;
    QByteArray data;
  };
  const std::vector<Case> cases = {
      {"end-of-game picture", gameOver.readAll()},
      {"quadrants, quality 95", jpegOf(quadrants())},
      {"gradient, quality 95", jpegOf(gradient)},
      {"grey", jpegOf(grey)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QBuffer buffer;
    buffer.setData(c.data);
    // QImage equality also compares the pixel format, so both sides must be RGB888, grey included.
    // A failed read stays null through the conversion and is caught below.
    const QImage byQt = QImageReader(&buffer, "jpeg").read().convertToFormat(QImage::Format_RGB888);
    ASSERT_FALSE(byQt.isNull());
    EXPECT_EQ(decodeJpeg(c.data), byQt);
  }
}

TEST(PlatformJpeg, DataLibjpegRefusesIsAnInvalidGraphic) {
  const QByteArray good = jpegOf(quadrants());
  struct Case {
    const char* name;
    QByteArray data;
  };
  // Losing just the two-byte end marker must fail too, although libjpeg by itself only warns about
  // a premature end and carries on.
  const std::vector<Case> cases = {
      {"empty", QByteArray()},
      {"text", QByteArray("not a jpeg at all")},
      {"start marker only", QByteArray("\xff\xd8", 2)},
      {"first 200 bytes", good.left(200)},
      {"half of it", good.left(good.size() / 2)},
      {"without its end marker", good.left(good.size() - 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kvtest::thrownMessage<EInvalidGraphic>([&] { decodeJpeg(c.data); }),
              "Bitmap image is not valid");
  }
  // The uncut bytes still decode after the failures, so the cuts caused the refusals.
  EXPECT_EQ(decodeJpeg(good).size(), QSize(40, 30));
}

}  // namespace
}  // namespace platform
