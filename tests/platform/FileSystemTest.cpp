// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestFiles.h"
#include "platform/FileSystem.h"

namespace platform {
namespace {

class PlatformFileSystem : public ::testing::Test {
 protected:
  kvtest::TempFolder folder;
};

TEST_F(PlatformFileSystem, TellsFilesFromFolders) {
  const std::vector<std::string> names = {"plain", "with space", "Кириллица", "quo'te\"s"};
  for (const std::string& name : names) {
    ASSERT_EQ(::mkdir(folder.path(name + " folder").c_str(), 0777), 0);
    kvtest::writeFile(folder.path(name + " file.bmp"), "x");
  }
  kvtest::writeFile(folder.path("empty.bmp"), "");

  struct Case {
    std::string path;
    bool folder;
    bool file;
  };
  std::vector<Case> cases = {
      {folder.root(), true, false},
      {folder.root() + "/", true, false},
      {folder.path("empty.bmp"), false, true},
      {folder.path("missing"), false, false},
      {folder.path("missing/"), false, false},
      {folder.path("empty.bmp/"), false, false},
      {"", false, false},
  };
  for (const std::string& name : names) {
    cases.push_back({folder.path(name + " folder"), true, false});
    cases.push_back({folder.path(name + " folder/"), true, false});
    cases.push_back({folder.path(name + " file.bmp"), false, true});
    cases.push_back({folder.path(name), false, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DirectoryExists(c.path), c.folder);
    EXPECT_EQ(FileExists(c.path), c.file);
  }
}

TEST_F(PlatformFileSystem, MkDirMakesOneFolderOnce) {
  const std::string skin = folder.path("skin");
  EXPECT_TRUE(MkDir(skin));
  EXPECT_TRUE(DirectoryExists(skin));
  EXPECT_FALSE(MkDir(skin));

  const std::string cyrillic = skin + "/Кот.bmpSkin";
  EXPECT_TRUE(MkDir(cyrillic));
  EXPECT_TRUE(DirectoryExists(cyrillic + "/"));

  EXPECT_FALSE(MkDir(folder.path("no parent/child")));
  EXPECT_FALSE(DirectoryExists(folder.path("no parent")));
  kvtest::writeFile(folder.path("file"), "x");
  EXPECT_FALSE(MkDir(folder.path("file")));
}

TEST(PlatformFileName, IsTheTextAfterTheLastSlash) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/home/user/Pictures/cat.bmp", "cat.bmp"},
      {"cat.bmp", "cat.bmp"},
      {"/pictures/Кот в сапогах.bmp", "Кот в сапогах.bmp"},
      {"/pictures/folder/", ""},
      {"/", ""},
      {"", ""},
      {"/a.b/noext", "noext"},
      {"C:\\Pictures\\cat.bmp", "C:\\Pictures\\cat.bmp"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(ExtractFileName(path), name) << path;
}

class PlatformCurrentDir : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(::getcwd(saved_, sizeof saved_), nullptr); }
  void TearDown() override { ASSERT_EQ(::chdir(saved_), 0); }

 private:
  char saved_[PATH_MAX];
};

TEST_F(PlatformCurrentDir, IsTheFullPathWithoutTrailingSlash) {
  kvtest::TempFolder folder;
  const std::string inner = folder.path("start Кв");
  ASSERT_EQ(::mkdir(inner.c_str(), 0777), 0);
  char resolved[PATH_MAX];
  ASSERT_NE(::realpath(inner.c_str(), resolved), nullptr);

  ASSERT_EQ(::chdir(inner.c_str()), 0);
  EXPECT_EQ(GetCurrentDir(), resolved);
  ASSERT_EQ(::chdir("/"), 0);
  EXPECT_EQ(GetCurrentDir(), "/");
}

}  // namespace
}  // namespace platform
