// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QPainter>
#include <cstdio>
#include <functional>

#include "TestFiles.h"
#include "platform/Errors.h"
#include "platform/pictures/Picture.h"

namespace platform {
namespace {

using kvtest::Bytes;
using kvtest::thrownMessage;

const QSize kCell(69, 69);

QImage flat(int side, QRgb colour) {
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// What a cell of kCell pixels shows when it draws `picture` stretched into itself on a screen of
// `ratio` device pixels per pixel.
QImage drawnStretched(const QImage& picture, int ratio = 1) {
  QImage cell(kCell * ratio, QImage::Format_RGB32);
  cell.setDevicePixelRatio(ratio);
  cell.fill(Qt::white);
  QPainter painter(&cell);
  painter.drawImage(QRect(QPoint(0, 0), kCell), picture);
  return cell;
}

class PlatformCellPicture : public ::testing::Test {
 protected:
  std::string tile(const std::string& name, const QImage& picture) {
    const std::string path = folder.path(name);
    saveBitmap(picture, path);
    return path;
  }

  kvtest::TempFolder folder;
};

TEST_F(PlatformCellPicture, AnUnchangedFileIsDecodedOnce) {
  const std::string path = tile("1.bmp", flat(912, qRgb(10, 200, 30)));
  const QImage first = loadCellPicture(path, kCell);
  const QImage again = loadCellPicture(path, kCell);
  EXPECT_EQ(first.size(), kCell);
  EXPECT_EQ(first.cacheKey(), again.cacheKey());
  // Another cell size is another picture.
  EXPECT_EQ(loadCellPicture(path, QSize(30, 30)).size(), QSize(30, 30));

  // So is another screen's ratio: the cell's device pixels, with the ratio set.
  struct Case {
    qreal ratio;
    int side;
  };
  for (const Case& c : {Case{2, 138}, Case{1.5, 104}, Case{1, 69}, Case{3, 207}}) {
    SCOPED_TRACE(c.ratio);
    const QImage picture = loadCellPicture(path, kCell, c.ratio);
    EXPECT_EQ(picture.size(), QSize(c.side, c.side));
    EXPECT_EQ(picture.devicePixelRatio(), c.ratio);
    EXPECT_EQ(loadCellPicture(path, kCell, c.ratio).cacheKey(), picture.cacheKey());
  }
}

// Large pictures come reduced to the cell; the cell then draws them 1:1 and shows what drawing
// the whole picture stretched showed. Pictures no larger than the cell stay as they are.
TEST_F(PlatformCellPicture, TheCellShowsWhatTheStretchedPictureShowed) {
  struct Case {
    const char* name;
    int width;
    int height;
  };
  for (const Case& c :
       {Case{"912 square", 912, 912}, Case{"wide", 700, 40}, Case{"tall", 50, 300},
        Case{"cell sized", 69, 69}, Case{"small", 30, 30}, Case{"twice the cell", 138, 138},
        Case{"276 square", 276, 276}, Case{"between", 100, 120}}) {
    SCOPED_TRACE(c.name);
    QImage picture(c.width, c.height, QImage::Format_RGB32);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        picture.setPixel(x, y, qRgb((x * 37 + y) & 0xff, (y * 53 + x * 3) & 0xff, (x ^ y) & 0xff));
    const std::string path = tile(std::string(c.name) + ".bmp", picture);
    // On a screen of two device pixels per pixel the cell has twice the pixels each way.
    for (int ratio : {1, 2}) {
      SCOPED_TRACE(ratio);
      const QImage cell = loadCellPicture(path, kCell, ratio);
      if (c.width <= kCell.width() * ratio && c.height <= kCell.height() * ratio) {
        EXPECT_EQ(cell.size(), picture.size());
        EXPECT_EQ(cell.devicePixelRatio(), 1);
      } else {
        EXPECT_EQ(cell.size(), kCell * ratio);
        EXPECT_EQ(cell.devicePixelRatio(), ratio);
      }
      EXPECT_EQ(drawnStretched(cell, ratio), drawnStretched(loadBitmap(path), ratio));
    }
  }
}

// Every kind of change shows at the next load, also when it keeps the file's size and happens
// within the same second.
TEST_F(PlatformCellPicture, AChangedFileShowsAtTheNextLoad) {
  const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
  const std::string path = folder.path("5.bmp");
  const std::string other = folder.path("other.bmp");
  const auto colour = [&] { return loadCellPicture(path, kCell).pixel(34, 34) | 0xff000000u; };
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"rewritten in place", [&] { saveBitmap(flat(912, blue), path); }},
      {"replaced by rename",
       [&] {
         saveBitmap(flat(912, blue), other);
         ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    saveBitmap(flat(912, red), path);
    EXPECT_EQ(colour(), red);
    c.change();
    EXPECT_EQ(colour(), blue);
  }

  saveBitmap(flat(912, red), path);
  loadCellPicture(path, kCell);
  Bytes damaged = kvtest::readFile(path);
  damaged[0] = 'X';
  kvtest::writeFile(path, damaged);
  EXPECT_EQ(thrownMessage<EInvalidGraphic>([&] { loadCellPicture(path, kCell); }),
            "Bitmap image is not valid");

  saveBitmap(flat(912, red), path);
  loadCellPicture(path, kCell);
  kvtest::writeFile(path, Bytes{});
  EXPECT_TRUE(loadCellPicture(path, kCell).isNull());

  saveBitmap(flat(912, red), path);
  loadCellPicture(path, kCell);
  ASSERT_EQ(std::remove(path.c_str()), 0);
  EXPECT_EQ(thrownMessage<EFOpenError>([&] { loadCellPicture(path, kCell); }),
            "Cannot open file " + path);
  saveBitmap(flat(912, blue), path);
  EXPECT_EQ(colour(), blue);
}

// Root reads any file whatever its mode; a file-system user id without root's rights makes the
// mode count for this thread.
TEST_F(PlatformCellPicture, AFileMadeUnreadableCannotBeOpened) {
  const std::string path = tile("7.bmp", flat(912, qRgb(1, 2, 3)));
  ASSERT_EQ(loadCellPicture(path, kCell).size(), kCell);
  ASSERT_EQ(::chmod(folder.root().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  const uid_t before = static_cast<uid_t>(::setfsuid(::geteuid() == 0 ? 65534 : ::geteuid()));
  std::string text;
  try {
    loadCellPicture(path, kCell);
  } catch (const EFOpenError& error) {
    text = error.what();
  }
  ::setfsuid(before);
  EXPECT_EQ(text, "Cannot open file " + path);
  ::chmod(path.c_str(), 0644);
  EXPECT_EQ(loadCellPicture(path, kCell).size(), kCell);
}

// A header that makes a picture larger than the allocation limit is refused before anything of
// that size is allocated or read: the sides in a 24-bit file backed by a sparse file of the full
// size, and a run-length coded 8-bit file whose few hundred kilobytes would fill 8192 x 8192.
TEST_F(PlatformCellPicture, PicturesBeyondTheLimitAreRefusedWithoutTheirMemory) {
  const auto header = [](std::uint32_t width, std::uint32_t height, int bits,
                         std::uint32_t compression, std::uint32_t colours) {
    const std::uint32_t offset = 14 + 40 + colours * 4;
    Bytes bytes(offset, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    kvtest::put32(bytes, 10, offset);
    kvtest::put32(bytes, 14, 40);
    kvtest::put32(bytes, 18, width);
    kvtest::put32(bytes, 22, height);
    kvtest::put16(bytes, 26, 1);
    kvtest::put16(bytes, 28, static_cast<std::uint16_t>(bits));
    kvtest::put32(bytes, 30, compression);
    kvtest::put32(bytes, 46, colours);
    return bytes;
  };

  const std::string big = folder.path("8192.bmp");
  kvtest::writeFile(big, header(8192, 8192, 24, 0, 0));
  ASSERT_EQ(::truncate(big.c_str(), 54 + 8192LL * 8192 * 3), 0);

  Bytes bomb = header(8192, 8192, 8, 1, 256);
  for (int row = 0; row < 8192; ++row) {
    for (int run = 0; run < 32; ++run) bomb.insert(bomb.end(), {255, 1});
    bomb.insert(bomb.end(), {0, 0});
  }
  bomb.insert(bomb.end(), {0, 1});
  const std::string rle = folder.path("bomb.bmp");
  kvtest::writeFile(rle, bomb);
  ASSERT_LT(bomb.size(), 600u * 1024);

  // Measured in a child process, whose peak starts at its size when forked.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    long size = 0, pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld %ld", &size, &pages) != 2) pages = 0;
      std::fclose(statm);
    }
    const long startKB = pages * (::sysconf(_SC_PAGESIZE) / 1024);
    int refused = 0;
    for (const std::string& path : {big, rle}) {
      try {
        loadCellPicture(path, kCell);
      } catch (const EInvalidGraphic&) {
        ++refused;
      }
    }
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const long grownMB = (usage.ru_maxrss - startKB) / 1024;
    ::_exit(refused != 2 ? 1 : grownMB > 16 ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 1) << "a picture beyond the limit was not refused";
  EXPECT_NE(WEXITSTATUS(status), 2) << "refusing took more than 16 MB";
  EXPECT_EQ(thrownMessage<EInvalidGraphic>([&] { loadBitmap(rle); }), "Bitmap image is not valid");
}

}  // namespace
}  // namespace platform
