// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a picture file: a name shows the old file or the whole new one, never a part of it; a
// link at the name is replaced, not written through; a failure keeps the old file and leaves
// nothing behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "platform/Errors.h"
#include "platform/pictures/Picture.h"
#include "support/Unprivileged.h"
#include "support/WriteProtect.h"

namespace platform {
namespace {

using kvtest::Bytes;
using kvtest::inChild;
using kvtest::limitSpace;
using kvtest::listing;
using kvtest::thrownMessage;

// One colour throughout, so a single pixel read back tells which picture a file holds.
QImage flat(int side, QRgb colour) {
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Size of a 24-bit BMP: 54 bytes of headers, then rows of 3 bytes a pixel, each padded to a
// multiple of 4. For side 7 a row of 21 bytes becomes 24, which gives 54 + 24 * 7 = 222. The cast
// makes the product a size_t.
std::size_t bmpSize(int side) {
  return 54 + static_cast<std::size_t>((side * 3 + 3) / 4 * 4) * side;
}

// lstat looks at the name itself, so a link to a regular file does not count as plain.
bool isPlainFile(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// True for a link that points at nothing too, because lstat does not follow it.
bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

TEST(PlatformSaveBitmap, ALinkAtTheNameIsReplacedNotWrittenThrough) {
  struct Case {
    const char* what;
    // Called once the folder "outside" exists, since the first case writes its letter there.
    std::function<std::string(const kvtest::TempFolder&)> target;  // what the link points at
  };
  const Case cases[] = {
      {"a link to another file",
       [](const kvtest::TempFolder& f) {
         kvtest::writeFile(f.path("outside/letter.txt"), std::string("the player's own"));
         return f.path("outside/letter.txt");
       }},
      {"a link to nothing", [](const kvtest::TempFolder& f) { return f.path("outside/new.bmp"); }},
      {"a link to a folder", [](const kvtest::TempFolder& f) { return f.path("outside"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvtest::TempFolder folder;
    ASSERT_EQ(::mkdir(folder.path("outside").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(folder.path("skin").c_str(), 0777), 0);
    const std::string target = c.target(folder);
    // Listed after the target is made, so that any later difference comes from the save: a new.bmp
    // written through the dangling link, or a 5.bmp put into the linked folder.
    const std::vector<std::string> outsideBefore = listing(folder.path("outside"));
    // Stays empty in the two cases without a letter, and the comparison at the end is then
    // skipped.
    const Bytes letter =
        exists(folder.path("outside/letter.txt")) ? kvtest::readFile(target) : Bytes();
    const std::string tile = folder.path("skin/5.bmp");
    ASSERT_EQ(::symlink(target.c_str(), tile.c_str()), 0);

    saveBitmap(flat(7, qRgb(10, 20, 30)), tile);
    EXPECT_TRUE(isPlainFile(tile));
    EXPECT_EQ(loadBitmap(tile).pixel(3, 3), qRgb(10, 20, 30));
    // A temporary file left beside the picture would show here as a second name.
    EXPECT_EQ(listing(folder.path("skin")), std::vector<std::string>{"5.bmp"});
    EXPECT_EQ(listing(folder.path("outside")), outsideBefore);
    if (!letter.empty()) {
      EXPECT_EQ(kvtest::readFile(target), letter);
    }
  }
}

// Only a link at the file's own name is replaced; one in the folder part of the path is followed
// as usual.
TEST(PlatformSaveBitmap, AFolderThatIsALinkIsWrittenInto) {
  kvtest::TempFolder folder;
  ASSERT_EQ(::mkdir(folder.path("real").c_str(), 0777), 0);
  ASSERT_EQ(::symlink(folder.path("real").c_str(), folder.path("linked").c_str()), 0);
  saveBitmap(flat(4, qRgb(1, 2, 3)), folder.path("linked/1.bmp"));
  EXPECT_TRUE(isPlainFile(folder.path("real/1.bmp")));
  EXPECT_EQ(listing(folder.path("real")), std::vector<std::string>{"1.bmp"});
}

TEST(PlatformSaveBitmap, ANewFileGetsTheModeOfAFileCreatedThere) {
  kvtest::TempFolder folder;
  // A new file normally asks for 0666, and 0666 without the bits of 027 is 0640. A temporary file
  // created with 0600 and merely renamed would fail this. The mask belongs to the whole process,
  // so it is put back before anything is asserted.
  const mode_t old = ::umask(027);
  saveBitmap(flat(2, qRgb(0, 0, 0)), folder.path("1.bmp"));
  ::umask(old);
  struct stat info {};
  ASSERT_EQ(::stat(folder.path("1.bmp").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// Root may replace a read-only file, so the file's own mode bits are tried as nobody too. Each
// user is a run of its own: where one cannot make the file read-only, only its run is skipped.
class PlatformSaveBitmapAs : public testing::TestWithParam<testsupport::RunAs> {};

TEST_P(PlatformSaveBitmapAs, AFailedSaveKeepsTheOldFileAndLeavesNothingBehind) {
  struct Case {
    const char* what;
    bool protectFile;    // the tile itself may not be written
    bool protectFolder;  // nothing may be created in the folder
  };
  const Case cases[] = {
      {"a read-only file", true, false},
      {"a read-only folder", false, true},
  };
  const testsupport::RunAs user = GetParam();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << ", " << testsupport::describe(user));
    // Comes before the folder, so that the folder and the first picture are created as the user
    // under test.
    const testsupport::Unprivileged as(user);
    ASSERT_TRUE(as.asAsked());
    kvtest::TempFolder folder;
    const std::string tile = folder.path("5.bmp");
    // Both pictures have the same side and so the same file size; only the bytes can tell the old
    // red one from the new blue one.
    saveBitmap(flat(3, qRgb(200, 0, 0)), tile);
    const Bytes before = kvtest::readFile(tile);
    testsupport::WriteProtect guard(c.protectFile ? tile : folder.root());
    // The skip returns from the whole test body, so the cases after this one are not run for this
    // user either.
    if (!guard.active()) GTEST_SKIP() << "cannot make it read-only here";

    EXPECT_EQ(thrownMessage<EFCreateError>([&] { saveBitmap(flat(3, qRgb(0, 0, 200)), tile); }),
              "Cannot create file " + tile);
    guard.release();
    EXPECT_EQ(kvtest::readFile(tile), before);
    EXPECT_EQ(listing(folder.root()), std::vector<std::string>{"5.bmp"});
  }
}

INSTANTIATE_TEST_SUITE_P(Users, PlatformSaveBitmapAs,
                         testing::ValuesIn(testsupport::permissionUsers()),
                         [](const testing::TestParamInfo<testsupport::RunAs>& run) {
                           return std::string(testsupport::testName(run.param));
                         });

TEST(PlatformSaveBitmap, AFullDiskKeepsTheOldFileAndLeavesNothingBehind) {
  kvtest::TempFolder folder;
  const std::string root = folder.root();
  // The child hands its findings back as text, and the parent compares them in one go. The kind of
  // limit is named only if the small files already fail, so the expected text is the same for
  // every kind.
  const std::string report = inChild([&] {
    const std::string how = limitSpace(root, 64 * 1024);
    std::string seen;
    try {
      saveBitmap(flat(8, qRgb(1, 1, 1)), root + "/1.bmp");
      saveBitmap(flat(8, qRgb(2, 2, 2)), root + "/2.bmp");
    } catch (const std::exception& e) {
      return how + ": small files failed: " + e.what();
    }
    const Bytes before = kvtest::readFile(root + "/2.bmp");
    try {
      // 600 * 200 + 54 = 120054 bytes, more than the 65536 allowed, while each 8-pixel picture
      // takes only 246.
      saveBitmap(flat(200, qRgb(3, 3, 3)), root + "/2.bmp");
      seen += "no failure;";
    } catch (const EFCreateError& e) {
      seen += std::string(e.what()) + ";";
    }
    if (kvtest::readFile(root + "/2.bmp") != before) seen += " 2.bmp changed;";
    for (const std::string& name : listing(root)) seen += " " + name;
    // The space the failed file took is free again.
    try {
      // Needs 180 * 60 + 54 = 10854 bytes, which fit only if no large remainder of the failed save
      // still fills the disk.
      saveBitmap(flat(60, qRgb(4, 4, 4)), root + "/3.bmp");
      seen += "; 3.bmp saved";
    } catch (const std::exception& e) {
      seen += std::string("; ") + e.what();
    }
    return seen;
  });
  EXPECT_EQ(report, "Cannot create file " + root + "/2.bmp; 1.bmp 2.bmp; 3.bmp saved");
}

TEST(PlatformSaveBitmap, AKilledSaveLeavesNoPartFileUnderTheName) {
  kvtest::TempFolder folder;
  const std::string tile = folder.path("16.bmp");
  // Makes a file of 9000 * 3000 + 54 = 27000054 bytes, so that the write lasts long enough to be
  // caught halfway.
  constexpr int kSide = 3000;
  const std::size_t full = bmpSize(kSide);
  const QImage big = flat(kSide, qRgb(9, 99, 199));
  // Killed as soon as any file in the folder is seen part-written.
  ASSERT_TRUE(kvtest::killWhenPartWritten([&] { saveBitmap(big, tile); }, folder.root(), full))
      << "no write was seen in progress within 60 s";

  // No file under the name is a valid outcome as well, since nothing was saved there beforehand.
  if (exists(tile)) {
    struct stat info {};
    ASSERT_EQ(::stat(tile.c_str(), &info), 0);
    EXPECT_EQ(static_cast<std::size_t>(info.st_size), full);
    EXPECT_EQ(loadBitmap(tile).size(), QSize(kSide, kSide));
  }
}

}  // namespace
}  // namespace platform
