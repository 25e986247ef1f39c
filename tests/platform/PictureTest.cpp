// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QPainter>
#include <cstdlib>
#include <functional>
#include <map>

#include "TestFiles.h"
#include "platform/Errors.h"
#include "platform/pictures/Picture.h"

namespace platform {
namespace {

using kvtest::Bytes;
using kvtest::put16;
using kvtest::put32;
using kvtest::thrownMessage;

const std::string kInvalid = "Bitmap image is not valid";

// Every pixel differs from its neighbours in all three channels, so that a swapped channel, a
// flipped row order or a misplaced row start shows.
QImage pattern(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.setPixel(x, y,
                     qRgb((x * 37 + y) & 0xff, (y * 53 + x * 3) & 0xff, ((x ^ y) * 11) & 0xff));
    }
  }
  return image;
}

void expectSamePixels(const QImage& actual, const QImage& expected, int tolerance = 0) {
  ASSERT_EQ(actual.size(), expected.size());
  for (int y = 0; y < expected.height(); ++y) {
    for (int x = 0; x < expected.width(); ++x) {
      const QRgb a = actual.pixel(x, y);
      const QRgb e = expected.pixel(x, y);
      if (std::abs(qRed(a) - qRed(e)) > tolerance || std::abs(qGreen(a) - qGreen(e)) > tolerance ||
          std::abs(qBlue(a) - qBlue(e)) > tolerance) {
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << a << ", expected " << e;
        return;
      }
    }
  }
}

Bytes encoded(const QImage& image, const char* format) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return Bytes(data.begin(), data.end());
}

// A BMP put together field by field: the file header, a header of `headerSize` bytes (12 is the
// old core header with 16-bit sides), no colour table, then `pixels`.
Bytes handmadeBmp(std::uint32_t headerSize, int width, int height, int bits, const Bytes& pixels) {
  const std::uint32_t offset = 14 + headerSize;
  Bytes bytes(offset, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(bytes, 2, static_cast<std::uint32_t>(offset + pixels.size()));
  put32(bytes, 10, offset);
  put32(bytes, 14, headerSize);
  if (headerSize == 12) {
    put16(bytes, 18, static_cast<std::uint16_t>(width));
    put16(bytes, 20, static_cast<std::uint16_t>(height));
    put16(bytes, 22, 1);
    put16(bytes, 24, static_cast<std::uint16_t>(bits));
  } else {
    put32(bytes, 18, static_cast<std::uint32_t>(width));
    put32(bytes, 22, static_cast<std::uint32_t>(height));
    put16(bytes, 26, 1);
    put16(bytes, 28, static_cast<std::uint16_t>(bits));
    put32(bytes, 34, static_cast<std::uint32_t>(pixels.size()));
  }
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  return bytes;
}

// A BMP with the 40-byte header (or a version 5 header when `masks` are given: red, green, blue
// and alpha), `table` as its colour table (also the colours-used field) and `pixels` as they are
// stored, with `compression` as the header says.
Bytes tableBmp(int width, int height, int bits, const std::vector<QRgb>& table,
               std::uint32_t compression, const Bytes& pixels,
               const std::vector<std::uint32_t>& masks = {}) {
  const std::uint32_t headerSize = masks.empty() ? 40 : 124;
  const std::uint32_t offset = 14 + headerSize + static_cast<std::uint32_t>(table.size()) * 4;
  Bytes bytes(offset, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(bytes, 2, static_cast<std::uint32_t>(offset + pixels.size()));
  put32(bytes, 10, offset);
  put32(bytes, 14, headerSize);
  put32(bytes, 18, static_cast<std::uint32_t>(width));
  put32(bytes, 22, static_cast<std::uint32_t>(height));
  put16(bytes, 26, 1);
  put16(bytes, 28, static_cast<std::uint16_t>(bits));
  put32(bytes, 30, compression);
  put32(bytes, 34, static_cast<std::uint32_t>(pixels.size()));
  put32(bytes, 46, static_cast<std::uint32_t>(table.size()));
  for (std::size_t i = 0; i < masks.size(); ++i) put32(bytes, 54 + 4 * i, masks[i]);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::size_t at = 14 + headerSize + 4 * i;
    bytes[at] = static_cast<unsigned char>(qBlue(table[i]));
    bytes[at + 1] = static_cast<unsigned char>(qGreen(table[i]));
    bytes[at + 2] = static_cast<unsigned char>(qRed(table[i]));
  }
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  return bytes;
}

// A picture written as rows of letters from the top: each letter is a colour of `colours`.
QImage letters(const std::vector<std::string>& rows, const std::map<char, QRgb>& colours) {
  QImage image(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()),
               QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, colours.at(rows[y][x]));
  return image;
}

// What drawing `picture` stretched into `size` shows, as the cells and the previews draw it.
QImage drawn(const QImage& picture, QSize size) {
  QImage canvas(size, QImage::Format_RGB32);
  canvas.fill(qRgb(1, 2, 3));
  QPainter painter(&canvas);
  painter.drawImage(canvas.rect(), picture);
  return canvas;
}

class PlatformPicture : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const Bytes& bytes) {
    const std::string path = folder.path(name);
    kvtest::writeFile(path, bytes);
    return path;
  }

  // A valid 24-bit file of 5 x 4 pixels: 15 pixel bytes and one pad byte per row.
  Bytes valid24() {
    const std::string path = folder.path("valid24.bmp");
    saveBitmap(pattern(5, 4), path);
    return kvtest::readFile(path);
  }

  // A valid 8-bit file with a colour table, as Qt writes it.
  Bytes valid8() {
    QImage image(7, 3, QImage::Format_Indexed8);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 128, 255)});
    image.fill(2);
    return encoded(image, "BMP");
  }

  kvtest::TempFolder folder;
};

TEST_F(PlatformPicture, SavedPicturesLoadBackPixelForPixel) {
  const std::vector<QSize> sizes = {{1, 1}, {2, 3}, {3, 2},   {4, 4},
                                    {5, 1}, {1, 5}, {69, 69}, {70, 13}};
  for (const QSize& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
    const QImage picture = pattern(size.width(), size.height());
    const std::string path = folder.path("tile.bmp");
    saveBitmap(picture, path);
    const std::size_t rowBytes = (size.width() * 3 + 3) / 4 * 4;
    EXPECT_EQ(kvtest::readFile(path).size(), 54 + rowBytes * size.height());
    expectSamePixels(loadBitmap(path), picture);
  }
}

TEST_F(PlatformPicture, SavedFileHasTheInfoHeaderAndPaddedRowsBottomUp) {
  QImage picture(3, 2, QImage::Format_RGB32);
  picture.setPixel(0, 0, qRgb(255, 0, 0));
  picture.setPixel(1, 0, qRgb(0, 255, 0));
  picture.setPixel(2, 0, qRgb(0, 0, 255));
  picture.setPixel(0, 1, qRgb(1, 2, 3));
  picture.setPixel(1, 1, qRgb(4, 5, 6));
  picture.setPixel(2, 1, qRgb(7, 8, 9));
  const std::string path = folder.path("3x2.bmp");
  saveBitmap(picture, path);

  // clang-format off
  const Bytes expected = {
      'B', 'M', 78, 0, 0, 0,                 // file size
      0, 0, 0, 0,                            // reserved
      54, 0, 0, 0,                           // pixel data offset
      40, 0, 0, 0,                           // information header size
      3, 0, 0, 0,                            // width
      2, 0, 0, 0,                            // height, positive: rows bottom-up
      1, 0,                                  // planes
      24, 0,                                 // bits per pixel
      0, 0, 0, 0,                            // no compression
      24, 0, 0, 0,                           // pixel data size
      0x13, 0x0b, 0, 0, 0x13, 0x0b, 0, 0,    // 2835 pixels per metre both ways
      0, 0, 0, 0, 0, 0, 0, 0,                // no colour table
      3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0,    // bottom row, BGR, padded to 12 bytes
      0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};
  // clang-format on
  EXPECT_EQ(kvtest::readFile(path), expected);
}

TEST_F(PlatformPicture, SavingReplacesALongerFile) {
  const std::string path = write("old.bmp", Bytes(10000, 0x55));
  saveBitmap(pattern(1, 1), path);
  EXPECT_EQ(kvtest::readFile(path).size(), 58u);
  expectSamePixels(loadBitmap(path), pattern(1, 1));
}

TEST_F(PlatformPicture, NullPictureIsSavedAsAnEmptyFileThatLoadsEmpty) {
  const std::string path = write("empty.bmp", Bytes(100, 1));
  saveBitmap(QImage(), path);
  EXPECT_TRUE(kvtest::readFile(path).empty());
  EXPECT_TRUE(loadBitmap(path).isNull());
}

TEST_F(PlatformPicture, SaveThatCannotCreateTheFileNamesIt) {
  ASSERT_EQ(::mkdir(folder.path("taken.bmp").c_str(), 0777), 0);
  for (const std::string& path : {folder.path("no such folder/1.bmp"), folder.path("taken.bmp")}) {
    EXPECT_EQ(thrownMessage<EFCreateError>([&] { saveBitmap(pattern(2, 2), path); }),
              "Cannot create file " + path);
  }
}

TEST_F(PlatformPicture, OtherBitmapLayoutsLoad) {
  QImage indexed(7, 3, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 128, 255), qRgb(9, 99, 199)});
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 7; ++x) indexed.setPixel(x, y, static_cast<uint>((x + y) % 4));
  }
  QImage mono = QImage(9, 2, QImage::Format_Mono);
  mono.fill(0);
  mono.setPixel(3, 1, 1);
  mono.setPixel(8, 0, 1);

  QImage twoByTwo(2, 2, QImage::Format_RGB32);
  twoByTwo.setPixel(0, 0, qRgb(0x30, 0x20, 0x10));
  twoByTwo.setPixel(1, 0, qRgb(0x60, 0x50, 0x40));
  twoByTwo.setPixel(0, 1, qRgb(0x90, 0x80, 0x70));
  twoByTwo.setPixel(1, 1, qRgb(0xc0, 0xb0, 0xa0));
  const Bytes topDown32 = {0x10, 0x20, 0x30, 0xff, 0x40, 0x50, 0x60, 0x00,
                           0x70, 0x80, 0x90, 0x00, 0xa0, 0xb0, 0xc0, 0x00};
  const Bytes bottomUp24 = {0x70, 0x80, 0x90, 0xa0, 0xb0, 0xc0, 0, 0,
                            0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0, 0};

  struct Case {
    const char* name;
    Bytes file;
    QImage expected;
  };
  const std::vector<Case> cases = {
      {"8-bit with colour table", encoded(indexed, "BMP"), indexed},
      {"1-bit", encoded(mono, "BMP"), mono},
      {"32-bit top-down", handmadeBmp(40, 2, -2, 32, topDown32), twoByTwo},
      {"24-bit, core header", handmadeBmp(12, 2, 2, 24, bottomUp24), twoByTwo},
      {"24-bit, version 4 header", handmadeBmp(108, 2, 2, 24, bottomUp24), twoByTwo},
      {"24-bit, version 5 header", handmadeBmp(124, 2, 2, 24, bottomUp24), twoByTwo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectSamePixels(loadBitmap(write("other.bmp", c.file)), c.expected);
  }
}

TEST_F(PlatformPicture, PixelDataIsReadFromTheOffsetTheHeaderGives) {
  Bytes bytes = valid24();
  bytes.insert(bytes.begin() + 54, {0xde, 0xad});
  put32(bytes, 10, 56);
  put32(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
  expectSamePixels(loadBitmap(write("gap.bmp", bytes)), pattern(5, 4));
}

TEST_F(PlatformPicture, WidestAllowedPictureLoads) {
  const std::size_t rowBytes = (16384 * 3 + 3) / 4 * 4;
  EXPECT_EQ(loadBitmap(write("wide.bmp", handmadeBmp(40, 16384, 1, 24, Bytes(rowBytes, 7)))).size(),
            QSize(16384, 1));
}

TEST_F(PlatformPicture, MissingFileOrFolderCannotBeOpened) {
  ASSERT_EQ(::mkdir(folder.path("16.bmp").c_str(), 0777), 0);
  for (const std::string& path :
       {folder.path("missing.bmp"), folder.path("16.bmp"), folder.path("no folder/1.bmp")}) {
    EXPECT_EQ(thrownMessage<EFOpenError>([&] { loadBitmap(path); }), "Cannot open file " + path);
  }
}

TEST_F(PlatformPicture, ZeroLengthFileIsAnEmptyPicture) {
  EXPECT_TRUE(loadBitmap(write("zero.bmp", {})).isNull());
}

TEST_F(PlatformPicture, DamagedBitmapsAreRefused) {
  const Bytes good = valid24();
  const Bytes good8 = valid8();
  const auto changed = [](Bytes bytes, const std::function<void(Bytes&)>& change) {
    change(bytes);
    return bytes;
  };
  const auto field32 = [&](std::size_t at, std::uint32_t value) {
    return changed(good, [=](Bytes& b) { put32(b, at, value); });
  };
  const auto field16 = [&](std::size_t at, std::uint16_t value) {
    return changed(good, [=](Bytes& b) { put16(b, at, value); });
  };
  const std::string text = "this is a text file, not a picture\n";

  struct Case {
    const char* name;
    Bytes file;
  };
  const std::vector<Case> cases = {
      {"one byte short", changed(good, [](Bytes& b) { b.pop_back(); })},
      {"half of it", changed(good, [](Bytes& b) { b.resize(b.size() / 2); })},
      {"headers only", changed(good, [](Bytes& b) { b.resize(54); })},
      {"magic only", {'B', 'M'}},
      {"8-bit, one byte short", changed(good8, [](Bytes& b) { b.pop_back(); })},
      {"8-bit, more colours than 8 bits hold", changed(good8, [](Bytes& b) { put32(b, 46, 300); })},
      {"text", Bytes(text.begin(), text.end())},
      {"a PNG", encoded(pattern(5, 4), "PNG")},
      {"wrong magic", changed(good, [](Bytes& b) { b[1] = 'A'; })},
      {"60000 x 60000 with little data", changed(good,
                                                 [](Bytes& b) {
                                                   put32(b, 18, 60000);
                                                   put32(b, 22, 60000);
                                                 })},
      {"16384 x 16384 with little data", changed(good,
                                                 [](Bytes& b) {
                                                   put32(b, 18, 16384);
                                                   put32(b, 22, 16384);
                                                 })},
      {"16385 wide with all its data", handmadeBmp(40, 16385, 1, 24, Bytes(49156, 7))},
      {"width 0", field32(18, 0)},
      {"negative width", field32(18, static_cast<std::uint32_t>(-5))},
      {"height 0", field32(22, 0)},
      {"most negative height", field32(22, 0x80000000u)},
      {"2 planes", field16(26, 2)},
      {"7 bits per pixel", field16(28, 7)},
      {"0 bits per pixel", field16(28, 0)},
      {"JPEG compression", field32(30, 4)},
      {"run-length coded 24-bit", field32(30, 1)},
      {"bit fields on 24-bit", field32(30, 3)},
      {"header size 20", field32(14, 20)},
      {"header size 0", field32(14, 0)},
      {"header longer than the file", field32(14, 124)},
      {"offset past the end", field32(10, 1000)},
      {"offset inside the headers", field32(10, 20)},
      {"offset leaves too few bytes", field32(10, 56)},
      // Run-length codes need no fixed amount of data, but at least their first code.
      {"8-bit run-length, offset at the end", tableBmp(3, 2, 8, {qRgb(9, 9, 9)}, 1, {})},
      {"4-bit run-length, offset at the end", tableBmp(3, 2, 4, {qRgb(9, 9, 9)}, 2, {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write("damaged.bmp", c.file);
    EXPECT_EQ(thrownMessage<EInvalidGraphic>([&] { loadBitmap(path); }), kInvalid);
  }
}

// Every pixel of a decoded picture has a colour of its own before anything draws it: an index past
// the colour table is black, as the platform shows it, and a pixel the run-length codes skip (a
// delta, an early end of a line or of the picture, data that ends without its end code) takes the
// table's first colour. 16- and 32-bit pixels come through their masks; alpha is never read. Each
// file is decoded as a tile, as a cell picture and as the skin maker's picture, then drawn.
TEST_F(PlatformPicture, EveryDecodedPixelIsDefined) {
  const QRgb red = qRgb(220, 10, 10), green = qRgb(10, 200, 20), blue = qRgb(20, 30, 240),
             grey = qRgb(128, 128, 128);
  const std::map<char, QRgb> colours = {{'r', red},
                                        {'g', green},
                                        {'b', blue},
                                        {'y', grey},
                                        {'k', qRgb(0, 0, 0)},
                                        {'R', qRgb(255, 0, 0)},
                                        {'G', qRgb(0, 255, 0)},
                                        {'B', qRgb(0, 0, 255)},
                                        {'W', qRgb(255, 255, 255)},
                                        {'d', qRgb(0x30, 0x20, 0x10)}};
  const std::vector<QRgb> two = {red, green};
  const std::vector<QRgb> three = {red, green, blue};
  const std::vector<QRgb> four = {grey, red, green, blue};

  struct Case {
    const char* name;
    Bytes file;
    std::vector<std::string> expected;  // rows from the top, letters of `colours`
  };
  const std::vector<Case> cases = {
      // Rows bottom-up, each padded to 4 bytes. 1 bit: index 1 past a table of one colour.
      {"1-bit, one colour",
       tableBmp(9, 2, 1, {blue}, 0, {0xff, 0x80, 0, 0, 0x55, 0x00, 0, 0}),
       {"bkbkbkbkb", "kkkkkkkkk"}},
      {"4-bit, three colours",
       tableBmp(8, 2, 4, three, 0, {0x01, 0x23, 0x45, 0xf0, 0xff, 0xff, 0x21, 0x10}),
       {"kkkkbggr", "rgbkkkkr"}},
      {"8-bit, two colours",
       tableBmp(5, 2, 8, two, 0, {0, 1, 2, 255, 1, 0, 0, 0, 1, 1, 1, 7, 0, 0, 0, 0}),
       {"gggkr", "rgkkg"}},
      // Run-length codes, from the bottom row up.
      {"8-bit runs with a delta",
       tableBmp(6, 4, 8, four, 1, {2, 1, 0, 2, 2, 1, 2, 2, 0, 0, 0, 3, 3, 1, 9, 0, 0, 1}),
       {"yyyyyy", "brkyyy", "yyyygg", "rryyyy"}},
      {"8-bit runs ending a line early and the picture early",
       tableBmp(4, 3, 8, four, 1, {1, 3, 0, 0, 0, 0, 0, 1}),
       {"yyyy", "yyyy", "byyy"}},
      {"8-bit run past the table and past the edge",
       tableBmp(3, 2, 8, four, 1, {9, 200, 0, 0, 2, 2, 0, 1}),
       {"ggy", "kkk"}},
      {"8-bit runs without their end code", tableBmp(3, 2, 8, four, 1, {2, 3}), {"yyy", "bby"}},
      {"4-bit runs with a delta and an early end of line",
       tableBmp(5, 3, 4, four, 2, {3, 0x12, 0, 0, 0, 3, 0x3f, 0x10, 0, 2, 1, 1, 1, 0x33, 0, 1}),
       {"yyyyb", "bkryy", "rgryy"}},
      // An absolute run is padded to a whole number of 16-bit words: odd byte counts are
      // followed by a pad byte, which is no code.
      {"8-bit absolute runs of 3 and 5 pixels",
       tableBmp(5, 2, 8, four, 1, {0, 3, 1, 2, 3, 0, 2, 0, 0, 0, 0, 5, 3, 2, 1, 2, 3, 0, 0, 1}),
       {"bgrgb", "rgbyy"}},
      {"4-bit absolute runs of 5 and 6 pixels",
       tableBmp(6, 2, 4, four, 2,
                {0, 5, 0x12, 0x31, 0x20, 0, 1, 0, 0, 0, 0, 6, 0x32, 0x10, 0x23, 0, 0, 1}),
       {"bgrygb", "rgbrgy"}},
      // 16 and 32 bits.
      {"16-bit 5-5-5", tableBmp(2, 1, 16, {}, 0, {0x00, 0x7c, 0xff, 0x7f}), {"RW"}},
      {"16-bit 5-6-5 masks",
       tableBmp(2, 1, 16, {}, 3, {0x1f, 0x00, 0xe0, 0x07}, {0xf800, 0x07e0, 0x1f, 0}),
       {"BG"}},
      {"32-bit masks with half-transparent alpha",
       tableBmp(2, 1, 32, {}, 3, {0x10, 0x20, 0x30, 0x80, 240, 30, 20, 0x40},
                {0xff0000, 0xff00, 0xff, 0xff000000u}),
       {"db"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage expected = letters(c.expected, colours);
    const std::string path = write("tile.bmp", c.file);
    for (const QImage& decoded :
         {loadBitmap(path), loadPicture(path), loadCellPicture(path, {69, 69})}) {
      ASSERT_EQ(decoded.size(), expected.size());
      EXPECT_FALSE(decoded.hasAlphaChannel());
      for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
          EXPECT_EQ(decoded.pixel(x, y), expected.pixel(x, y)) << "pixel " << x << "," << y;
      for (const QSize size : {QSize(69, 69), expected.size() * 3})
        EXPECT_EQ(drawn(decoded, size), drawn(expected, size)) << "drawn at " << size.width();
    }
  }
}

// A channel of n bits is scaled to 0..255 and rounded to the nearest: a 5-bit 3 is 24.7, so 25.
TEST_F(PlatformPicture, MaskedChannelsScaleToTheNearestLevel) {
  struct Case {
    const char* name;
    Bytes file;
    QRgb expected;
  };
  const std::vector<Case> cases = {
      // 5-5-5: red 3 (24.7), green 16 (131.6), blue 29 (238.5).
      {"16-bit 5-5-5", tableBmp(1, 1, 16, {}, 0, {0x1d, 0x0e, 0, 0}), qRgb(25, 132, 239)},
      // 5-6-5 bit fields: red 3, green 11 of 63 (44.5), blue 1 (8.2).
      {"16-bit 5-6-5 bit fields",
       tableBmp(1, 1, 16, {}, 3, {0x61, 0x19, 0, 0}, {0xf800, 0x07e0, 0x1f, 0}), qRgb(25, 45, 8)},
      // 10-bit channels: 3 of 1023 (0.75), 514 (128.1), 1021 (254.5).
      {"32-bit 10-10-10 bit fields",
       tableBmp(1, 1, 32, {}, 3, {0xfd, 0x0b, 0x38, 0x00},
                {0x3ff00000u, 0x000ffc00u, 0x000003ffu, 0}),
       qRgb(1, 128, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write("masked.bmp", c.file);
    for (const QImage& decoded : {loadBitmap(path), loadCellPicture(path, {69, 69})}) {
      ASSERT_EQ(decoded.size(), QSize(1, 1));
      EXPECT_EQ(decoded.pixel(0, 0), c.expected)
          << std::hex << decoded.pixel(0, 0) << " instead of " << c.expected;
    }
  }
}

// The loader knows bmp, jpg, jpeg, ico, wmf and emf by extension, letter case aside, whatever
// the file holds; every other extension is refused before the file is looked at. There is no
// metafile reader: a metafile is a picture that cannot be read.
TEST_F(PlatformPicture, LoadPictureKnowsTheKindsByExtension) {
  QImage flat(8, 6, QImage::Format_RGB32);
  flat.fill(qRgb(200, 40, 90));
  const Bytes bmp = encoded(flat, "BMP");
  const Bytes png = encoded(flat, "PNG");
  const Bytes jpg = encoded(flat, "JPG");
  const Bytes ico = encoded(flat, "ICO");
  const auto half = [](const Bytes& bytes) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
  };
  ASSERT_EQ(::mkdir(folder.path("dotted.folder").c_str(), 0777), 0);

  struct Case {
    const char* file;
    Bytes content;
    std::string error;  // empty: the picture loads
    int tolerance;
  };
  const std::vector<Case> cases = {
      {"pic.bmp", bmp, "", 0},
      {"pic.BMP", bmp, "", 0},
      {"pic.jpg", jpg, "", 8},
      {"pic.JPEG", jpg, "", 8},
      {"pic.jPeG", jpg, "", 8},
      {"pic.ico", ico, "", 0},
      {"pic.Ico", ico, "", 0},
      {"pic.wmf", Bytes(200, 1), kInvalid, 0},
      {"pic.EMF", Bytes(200, 1), kInvalid, 0},
      {"empty.wmf", {}, kInvalid, 0},
      {"pic.png", png, "Unknown picture file extension (.png)", 0},
      {"pic.PNG", png, "Unknown picture file extension (.PNG)", 0},
      {"pic.gif", Bytes{'G', 'I', 'F', '8', '9', 'a'}, "Unknown picture file extension (.gif)", 0},
      {"pic.jpe", jpg, "Unknown picture file extension (.jpe)", 0},
      {"pic.svg", Bytes(10, 'x'), "Unknown picture file extension (.svg)", 0},
      {"pic.bmp2", bmp, "Unknown picture file extension (.bmp2)", 0},
      {"pic.xyz", png, "Unknown picture file extension (.xyz)", 0},
      {"pic.Xyz", png, "Unknown picture file extension (.Xyz)", 0},
      {"picture", png, "Unknown picture file extension (.)", 0},
      {"pic.", bmp, "Unknown picture file extension (.)", 0},
      {"dotted.folder/picture", png, "Unknown picture file extension (.)", 0},
      {"damaged.jpg", half(jpg), kInvalid, 0},
      {"empty.jpg", {}, kInvalid, 0},
      {"damaged.ico", half(ico), kInvalid, 0},
      {"empty.ico", {}, kInvalid, 0},
      {"png-inside.bmp", png, kInvalid, 0},
      {"png-inside.ico", png, kInvalid, 0},
      {"bmp-inside.jpg", bmp, kInvalid, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = write(c.file, c.content);
    if (c.error.empty()) {
      expectSamePixels(loadPicture(path), flat, c.tolerance);
    } else {
      EXPECT_EQ(thrownMessage<EPlatformError>([&] { loadPicture(path); }), c.error);
    }
  }
  // A missing file of a known kind cannot be opened; one of another kind is refused first.
  for (const char* known : {"missing.bmp", "missing.jpg", "missing.ico", "missing.emf"}) {
    EXPECT_EQ(thrownMessage<EFOpenError>([&] { loadPicture(folder.path(known)); }),
              "Cannot open file " + folder.path(known));
  }
  EXPECT_EQ(thrownMessage<EUnknownExtension>([&] { loadPicture(folder.path("missing.png")); }),
            "Unknown picture file extension (.png)");
}

}  // namespace
}  // namespace platform
