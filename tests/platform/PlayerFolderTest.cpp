// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "TestFiles.h"
#include "platform/PlayerFolder.h"
#include "support/SoundFiles.h"

using testsupport::kMoveSound;

namespace platform {
namespace {

namespace fs = std::filesystem;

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
  std::string player(const std::string& name) const { return folder_.path(name); }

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
       "Не удалось найти домашнюю папку: переменная HOME не задана, и в базе пользователей её "
       "нет"},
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

}  // namespace
}  // namespace platform
