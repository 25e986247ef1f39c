// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "TestFiles.h"
#include "game/Board.h"
#include "platform/files/PlayerFolder.h"
#include "support/SoundFiles.h"
#include "support/Unprivileged.h"

using testsupport::kMoveSound;

namespace platform {
namespace {

namespace fs = std::filesystem;

// `size` bytes that differ from place to place, so that a copy cut short or shifted shows.
kvtest::Bytes pattern(std::size_t size, unsigned seed) {
  kvtest::Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + seed);
  return bytes;
}

// What a folder holds, as "name:bytes" when `shipped` has a file of the same name and bytes, as
// "name:other" when not.
std::vector<std::string> contents(const std::string& folder, const std::string& shipped) {
  std::vector<std::string> seen;
  for (const std::string& name : kvtest::listing(folder)) {
    std::error_code error;
    const bool same =
        fs::is_regular_file(fs::symlink_status(folder + "/" + name, error)) &&
        fs::is_regular_file(shipped + "/" + name, error) &&
        kvtest::readFile(folder + "/" + name) == kvtest::readFile(shipped + "/" + name);
    seen.push_back(name + (same ? ":bytes" : ":other"));
  }
  return seen;
}

// A shipped tree beside the player's folder; the current directory is put back afterwards.
class PlatformPlayerFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* part : {"skin", "sound"}) fs::create_directories(shipped() + "/" + part);
    kvtest::writeFile(shipped() + "/skin/1.bmp", "one");
    kvtest::writeFile(shipped() + "/skin/2.bmp", "two");
    fs::create_directories(shipped() + "/skin/not a file");
    kvtest::writeFile(shipped() + "/sound/" + kMoveSound, "swish");
  }
  void TearDown() override { fs::current_path(before_); }

  std::string shipped() const { return folder_.path("shipped"); }
  // A shipped tree the size of the game's: a tile for each cell and the sounds.
  std::string shippedLikeTheGame() const {
    const std::string tree = folderWith("shipped like the game");
    for (int tile = 1; tile <= game::kCells; ++tile)
      kvtest::writeFile(tree + "/skin/" + std::to_string(tile) + ".bmp", pattern(14406, tile));
    for (const char* sound : testsupport::kSoundFiles)
      kvtest::writeFile(tree + "/sound/" + sound, pattern(6000, 99));
    return tree;
  }
  std::string player(const std::string& name) const { return folder_.path(name); }
  // An empty shipped tree of that name.
  std::string folderWith(const std::string& name) const {
    const std::string tree = folder_.path(name);
    for (const char* part : {"skin", "sound"}) fs::create_directories(tree + "/" + part);
    return tree;
  }

 private:
  kvtest::TempFolder folder_;
  fs::path before_ = fs::current_path();
};

TEST_F(PlatformPlayerFolder, CopiesWhatIsMissingAndLeavesThePlayersEntries) {
  // A first start below folders that do not exist yet.
  const std::string fresh = player("data home/kvadrilki");
  preparePlayerFolder(fresh, shipped());
  EXPECT_EQ(fs::current_path(), fs::path(fresh));
  EXPECT_EQ(kvtest::readFile(fresh + "/skin/1.bmp"), kvtest::readFile(shipped() + "/skin/1.bmp"));
  EXPECT_EQ(kvtest::readFile(fresh + "/skin/2.bmp"), kvtest::readFile(shipped() + "/skin/2.bmp"));
  EXPECT_EQ(kvtest::readFile(fresh + "/sound/" + kMoveSound),
            kvtest::readFile(shipped() + "/sound/" + kMoveSound));
  EXPECT_FALSE(fs::exists(fresh + "/skin/not a file")) << "only files are copied";

  // A later start: a changed file, a link the player made and an own skin stay as they are.
  const std::string later = player("later");
  fs::create_directories(later + "/skin/Own skin");
  kvtest::writeFile(later + "/skin/2.bmp", "changed");
  fs::create_symlink(player("nowhere.bmp"), later + "/skin/1.bmp");
  preparePlayerFolder(later, shipped());
  EXPECT_TRUE(fs::is_symlink(later + "/skin/1.bmp"));
  EXPECT_FALSE(fs::exists(player("nowhere.bmp"))) << "a copy was written through the link";
  const kvtest::Bytes changed = kvtest::readFile(later + "/skin/2.bmp");
  EXPECT_EQ(std::string(changed.begin(), changed.end()), "changed");
  EXPECT_TRUE(fs::is_directory(later + "/skin/Own skin"));
  EXPECT_TRUE(fs::exists(later + "/sound/" + kMoveSound));
}

TEST_F(PlatformPlayerFolder, WhatStopsTheStartNamesTheFolderAndTheReason) {
  const std::string file = player("a file");
  kvtest::writeFile(file, "no folder");
  const std::string inFile = file + "/kvadrilki";
  const std::string noShipped = player("no shipped files");
  struct Case {
    const char* what;
    std::string folder;
    std::string shipped;
    std::string message;
  };
  const Case cases[] = {
      {"a file in the folder's place", file, shipped(),
       "Не удалось создать папку «" + file +
           "»: " + std::make_error_code(std::errc::not_a_directory).message()},
      {"below a file", inFile, shipped(),
       "Не удалось создать папку «" + inFile +
           "»: " + std::make_error_code(std::errc::not_a_directory).message()},
      {"no home", "", shipped(),
       "Не удалось найти домашнюю папку: переменная HOME не задана полным путём, и в базе "
       "пользователей её нет"},
      {"no shipped files", player("player"), noShipped,
       "Не удалось прочитать папку «" + noShipped +
           "/skin»: " + std::make_error_code(std::errc::no_such_file_or_directory).message()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(
        kvtest::thrownMessage<EStartFolderError>([&] { preparePlayerFolder(c.folder, c.shipped); }),
        c.message);
    EXPECT_NE(fs::current_path(), fs::path(c.folder));
  }
}

// A double-click on the menu entry starts the game twice at once on a fresh folder: a file that
// the other start has just copied is no failure, and both starts go on with the whole files.
TEST_F(PlatformPlayerFolder, SeveralFirstStartsAtOnceAllSucceed) {
  const std::string tree = shippedLikeTheGame();
  constexpr int kStarts = 6;
  for (int round = 1; round <= 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string fresh = player("round " + std::to_string(round) + "/kvadrilki");
    int go[2];
    int reports[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(reports), 0);
    std::vector<pid_t> starts;
    for (int n = 0; n < kStarts; ++n) {
      const pid_t child = ::fork();
      if (child == 0) {
        ::close(go[1]);
        ::close(reports[0]);
        char ready = 0;
        (void)::read(go[0], &ready, 1);  // all go once the write end closes
        std::string report = "started\n";
        try {
          preparePlayerFolder(fresh, tree);
        } catch (const std::exception& error) {
          report = std::string(error.what()) + "\n";
        }
        // One short write: the lines of the starts do not mix.
        (void)!::write(reports[1], report.data(), report.size());
        ::_exit(0);
      }
      ASSERT_GT(child, 0);
      starts.push_back(child);
    }
    ::close(go[0]);
    ::close(reports[1]);
    ::close(go[1]);
    const std::string seen = kvtest::readToEnd(reports[0]);
    for (const pid_t child : starts) ::waitpid(child, nullptr, 0);

    std::string expected;
    for (int n = 0; n < kStarts; ++n) expected += "started\n";
    EXPECT_EQ(seen, expected);
    for (const char* part : {"skin", "sound"}) {
      const std::vector<std::string> copies = contents(fresh + "/" + part, tree + "/" + part);
      std::vector<std::string> whole;
      for (const std::string& name : kvtest::listing(tree + "/" + part))
        whole.push_back(name + ":bytes");
      EXPECT_EQ(copies, whole) << part;
    }
    if (::testing::Test::HasFailure()) break;
  }
}

// A full disk stops the start with the system's reason, and leaves under each name either
// nothing or the whole file: a file cut short would count as the player's own at every later
// start and never be copied again.
TEST_F(PlatformPlayerFolder, AFullDiskNamesItsReasonAndLeavesNoPartOfAFile) {
  const std::string tree = folderWith("full disk shipped");
  // 1.bmp fits into the small disk, 2.bmp does not, whichever comes first.
  kvtest::writeFile(tree + "/skin/1.bmp", pattern(40 * 1024, 1));
  kvtest::writeFile(tree + "/skin/2.bmp", pattern(100 * 1024, 2));
  kvtest::writeFile(tree + "/sound/" + testsupport::kMoveSound, pattern(1000, 3));
  const std::string disk = player("small disk");
  fs::create_directories(disk);
  const std::string fresh = disk + "/kvadrilki";
  const std::string report = kvtest::inChild([&] {
    const std::string how = kvtest::limitSpace(disk, 64 * 1024);
    std::string seen = how + ": ";
    try {
      preparePlayerFolder(fresh, tree);
      seen += "no failure";
    } catch (const EStartFolderError& error) {
      seen += error.what();
    }
    for (const std::string& entry : contents(fresh + "/skin", tree + "/skin")) seen += "; " + entry;
    if (fs::exists(fresh + "/sound")) seen += "; sound/ made";
    return seen;
  });
  const std::string how = report.substr(0, report.find(':'));
  ASSERT_NE(how, "no limit") << report;
  const std::string reason = std::make_error_code(how == "tmpfs" ? std::errc::no_space_on_device
                                                                 : std::errc::file_too_large)
                                 .message();
  const std::string failure = how + ": Не удалось скопировать «" + tree + "/skin/2.bmp» в папку «" +
                              fresh + "/skin»: " + reason;
  // 1.bmp is copied whole where it came first.
  EXPECT_TRUE(report == failure || report == failure + "; 1.bmp:bytes")
      << report << "\nnot, with or without \"; 1.bmp:bytes\":\n"
      << failure;
}

// A start killed in the middle of the copy (a logout, a power cut) leaves under the name nothing
// or the whole file, and the next start copies what is missing.
TEST_F(PlatformPlayerFolder, AKilledCopyLeavesNoPartFileUnderTheName) {
  const std::string tree = folderWith("big shipped");
  constexpr std::size_t kBig = 24 * 1024 * 1024;
  kvtest::writeFile(tree + "/skin/1.bmp", pattern(kBig, 5));
  const std::string fresh = player("killed/kvadrilki");
  const auto copyAgain = [&] {
    fs::remove_all(fresh);
    preparePlayerFolder(fresh, tree);
  };
  // Killed as soon as any file in the skin folder is seen part-written.
  ASSERT_TRUE(kvtest::killWhenPartWritten(copyAgain, fresh + "/skin", kBig))
      << "no copy was seen in progress within 60 s";

  const std::string tile = fresh + "/skin/1.bmp";
  std::error_code error;
  if (fs::exists(fs::symlink_status(tile, error))) {
    EXPECT_EQ(fs::file_size(tile, error), kBig) << "a part of the file has the name";
  }
  // The player's own files whose names look like the game's temporaries stay, whatever they are.
  const std::vector<std::string> players = {".1.bmp.b7bed25a1544", ".kvadrilki", "kvadrilki.part",
                                            ".kvadrilki-0123456789abcdef.part.bmp"};
  for (const std::string& name : players) kvtest::writeFile(fresh + "/skin/" + name, "mine");
  fs::create_directory(fresh + "/skin/.kvadrilki-0123456789abcdef.part");
  std::vector<std::string> expected = players;
  expected.push_back(".kvadrilki-0123456789abcdef.part");
  expected.push_back("1.bmp");
  std::sort(expected.begin(), expected.end());

  preparePlayerFolder(fresh, tree);
  EXPECT_EQ(fs::file_size(tile, error), kBig) << "the next start left the file as it found it";
  EXPECT_TRUE(kvtest::readFile(tile) == kvtest::readFile(tree + "/skin/1.bmp"));
  // and cleared what the killed start left behind, and nothing else.
  EXPECT_EQ(kvtest::listing(fresh + "/skin"), expected);
  for (const std::string& name : players) {
    const kvtest::Bytes kept = kvtest::readFile(fresh + "/skin/" + name);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "mine") << name;
  }
}

// The copy's failure names the system's own reason: a shipped file that the player may not read.
TEST_F(PlatformPlayerFolder, AnUnreadableShippedFileNamesTheSystemsReason) {
  const std::string tree = folderWith("unreadable shipped");
  kvtest::writeFile(tree + "/skin/1.bmp", "one");
  ASSERT_EQ(::chmod((tree + "/skin/1.bmp").c_str(), 0), 0);
  const std::string fresh = player("unreadable/kvadrilki");
  fs::create_directories(player("unreadable"));
  testsupport::Unprivileged::handOver(player(""));
  const testsupport::Unprivileged nobody;
  ASSERT_TRUE(nobody.active());
  EXPECT_EQ(kvtest::thrownMessage<EStartFolderError>([&] { preparePlayerFolder(fresh, tree); }),
            "Не удалось скопировать «" + tree + "/skin/1.bmp» в папку «" + fresh +
                "/skin»: " + std::make_error_code(std::errc::permission_denied).message());
  EXPECT_EQ(kvtest::listing(fresh + "/skin"), std::vector<std::string>{});
}

// A player's folder on a FAT file system through FUSE, which has neither rename-without-replace
// nor hard links: the first start copies every file whole, and a later start keeps the player's
// changed file and copies what is missing.
TEST_F(PlatformPlayerFolder, AFolderOnFatThroughFuseIsFilledWhole) {
  const std::string tree = shippedLikeTheGame();
  const std::string disk = player("fat");
  fs::create_directories(disk);
  const std::string report = kvtest::inChild([&] {
    const kvtest::FatMount fat(disk, 4 * 1024 * 1024);
    if (!fat.failure().empty()) return "no FAT: " + fat.failure();
    const std::string start = disk + "/kvadrilki";
    std::string seen;
    try {
      preparePlayerFolder(start, tree);
      kvtest::writeFile(start + "/skin/2.bmp", "changed");
      fs::remove(start + "/skin/3.bmp");
      preparePlayerFolder(start, tree);
    } catch (const EStartFolderError& error) {
      return std::string(error.what());
    }
    for (const char* part : {"skin", "sound"})
      for (const std::string& entry : contents(start + "/" + part, tree + "/" + part))
        seen += std::string(part) + "/" + entry + " ";
    return seen;
  });
  if (report.rfind("no FAT: ", 0) == 0) {
    const char* require = std::getenv("KV_REQUIRE_TOOLS");
    const char* ci = std::getenv("CI");
    if ((require != nullptr && std::string(require) == "1") ||
        (ci != nullptr && std::string(ci) == "true"))
      FAIL() << report;
    GTEST_SKIP() << report;
  }
  std::string expected;
  for (const char* part : {"skin", "sound"})
    for (const std::string& name : kvtest::listing(tree + "/" + part))
      expected += std::string(part) + "/" + name + (name == "2.bmp" ? ":other " : ":bytes ");
  EXPECT_EQ(report, expected);
}

}  // namespace
}  // namespace platform
