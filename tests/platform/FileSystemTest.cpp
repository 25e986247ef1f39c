// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <system_error>

#include "FileCalls.h"
#include "TestFiles.h"
#include "platform/Errors.h"
#include "platform/files/FileSystem.h"
#include "support/WriteProtect.h"

namespace platform {
namespace {

// Runs the platform's file functions against real folders and compares their answers with what
// lies on disk. The fixture gives each test a temporary folder, in which the test builds files,
// folders and links before it calls the function and looks at the result. The current-folder test
// moves the whole process and therefore has a second fixture that brings it back.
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
  // A trailing slash is fine on a folder, but a file's path with one names neither a file nor a
  // folder, and neither does the empty path.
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
    // The bare name was never made: for "plain" only "plain folder" and "plain file.bmp" exist, so
    // a matching prefix must not count.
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

  // Missing parents are not made along the way, so the first level must still be absent
  // afterwards.
  EXPECT_FALSE(MkDir(folder.path("no parent/child")));
  EXPECT_FALSE(DirectoryExists(folder.path("no parent")));
  kvtest::writeFile(folder.path("file"), "x");
  EXPECT_FALSE(MkDir(folder.path("file")));
}

// How a file system names a new file: with rename-without-replace (ext4, tmpfs, ...), without it
// but with hard links (some network file systems), or with neither, as FAT through FUSE refuses
// them (EINVAL, EPERM) or a system without the calls does (ENOSYS).
struct FileSystemKind {
  const char* name;
  int renameNoReplace;  // errno of a refused rename-without-replace, 0 where it works
  int link;             // errno of a refused hard link, 0 where it works
};

void PrintTo(const FileSystemKind& kind, std::ostream* out) { *out << kind.name; }

const FileSystemKind kFileSystemKinds[] = {
    {"AllCalls", 0, 0},
    {"LinksOnly", EINVAL, 0},
    {"FatThroughFuse", EINVAL, EPERM},
    {"WithoutTheCalls", ENOSYS, ENOSYS},
    {"NoLinkSupport", EOPNOTSUPP, EOPNOTSUPP},
};

// A file system of one kind: the calls it lacks are refused while the test runs.
class PlatformFileSystemKinds : public ::testing::TestWithParam<FileSystemKind> {
 protected:
  kvtest::TempFolder folder;

 private:
  kvtest::RefusedCall rename_{kvtest::FileCall::RenameNoReplace, GetParam().renameNoReplace};
  kvtest::RefusedCall link_{kvtest::FileCall::Link, GetParam().link};
};

INSTANTIATE_TEST_SUITE_P(Kinds, PlatformFileSystemKinds, ::testing::ValuesIn(kFileSystemKinds),
                         [](const auto& kind) { return std::string(kind.param.name); });

// createFile makes a file only where nothing has the name: whatever has it stays as it is, and
// nothing of the new file is left beside it, whichever calls the file system has.
TEST_P(PlatformFileSystemKinds, CreateFileNeverReplacesWhatHasTheName) {
  namespace fs = std::filesystem;
  const kvtest::Bytes bytes = {'n', 'e', 'w', 0, 1, 2};
  const std::string name = folder.path("skin/9.bmp");
  const std::string outside = folder.path("outside");
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a file", [&] { kvtest::writeFile(name, "the player's"); }},
      {"an empty file", [&] { kvtest::writeFile(name, ""); }},
      {"a link to a file",
       [&] {
         kvtest::writeFile(outside + "/letter", "the player's");
         fs::create_symlink(outside + "/letter", name);
       }},
      {"a link to nothing", [&] { fs::create_symlink(outside + "/nothing", name); }},
      {"a folder", [&] { fs::create_directory(name); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder.path("skin"));
    fs::remove_all(outside);
    fs::create_directories(folder.path("skin"));
    fs::create_directories(outside);
    c.make();
    const fs::file_type kind = fs::symlink_status(name).type();
    const std::vector<std::string> before = kvtest::listing(outside);
    const auto now = [&] {
      return kind == fs::file_type::regular ? kvtest::readFile(name) : bytes;
    };
    const kvtest::Bytes had = now();

    EXPECT_EQ(createFile(name, bytes), std::errc::file_exists);
    EXPECT_EQ(fs::symlink_status(name).type(), kind);
    EXPECT_EQ(now(), had);
    EXPECT_EQ(kvtest::listing(folder.path("skin")), std::vector<std::string>{"9.bmp"});
    EXPECT_EQ(kvtest::listing(outside), before) << "written through the link";
    if (!before.empty()) {
      const kvtest::Bytes letter = kvtest::readFile(outside + "/letter");
      EXPECT_EQ(std::string(letter.begin(), letter.end()), "the player's");
    }
  }

  // Where nothing has the name the file is made whole; a folder that refuses it says why.
  fs::remove_all(folder.path("skin"));
  fs::create_directories(folder.path("skin"));
  EXPECT_EQ(createFile(name, bytes), std::error_code());
  EXPECT_EQ(kvtest::readFile(name), bytes);
  EXPECT_EQ(kvtest::listing(folder.path("skin")), std::vector<std::string>{"9.bmp"});
  EXPECT_EQ(createFile(folder.path("missing/9.bmp"), bytes), std::errc::no_such_file_or_directory);
  testsupport::WriteProtect guard(folder.path("skin"));
  if (guard.active()) {
    const std::error_code refused = createFile(folder.path("skin/10.bmp"), bytes);
    EXPECT_TRUE(refused == std::errc::permission_denied ||
                refused == std::errc::operation_not_permitted)
        << refused.message();
  }
  guard.release();
  EXPECT_EQ(kvtest::listing(folder.path("skin")), std::vector<std::string>{"9.bmp"});
}

// The bytes are on the disk before the file gets its name, so that after a power cut the name has
// the whole file or none: every call that gives the written file a name comes after a sync of
// that file. No test can cut the power; the order of the calls shows it.
TEST_P(PlatformFileSystemKinds, FilesAreSyncedBeforeTheyAreNamed) {
  char real[PATH_MAX];
  ASSERT_NE(::realpath(folder.root().c_str(), real), nullptr);
  const std::string name = folder.path("9.bmp");
  const kvtest::Bytes bytes = {'t', 'i', 'l', 'e'};
  struct Write {
    const char* what;
    std::function<bool()> write;
  };
  const Write writes[] = {
      {"createFile", [&] { return !createFile(name, bytes); }},
      {"replaceFile over a file", [&] { return replaceFile(name, bytes); }},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.what);
    std::vector<std::string> calls;
    {
      const kvtest::CallRecord record;
      ASSERT_TRUE(w.write());
      calls = record.calls();
    }
    EXPECT_EQ(kvtest::readFile(name), bytes);
    std::string trace;
    for (const std::string& call : calls) trace += call + "\n";
    bool named = false;
    for (std::size_t at = 0; at < calls.size(); ++at) {
      const std::string prefix = "name ";
      const std::size_t arrow = calls[at].find(" -> ");
      if (calls[at].rfind(prefix, 0) != 0 || arrow == std::string::npos) continue;
      const std::string from = calls[at].substr(prefix.size(), arrow - prefix.size());
      named = named || calls[at].substr(arrow + 4) == "9.bmp";
      const auto synced = std::find(calls.begin(), calls.begin() + static_cast<long>(at),
                                    "sync " + std::string(real) + "/" + from);
      EXPECT_NE(synced, calls.begin() + static_cast<long>(at)) << "named before it was synced:\n"
                                                               << trace;
    }
    EXPECT_TRUE(named) << "no call gave the name:\n" << trace;
  }
}

// Only the forward slash separates, so the backslash path comes back whole and a path ending in a
// slash gives an empty name.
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

// The working directory belongs to the whole process, so it is put back after each test; otherwise
// later tests would resolve relative paths from elsewhere.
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
  EXPECT_EQ(namedCurrentDir(), "/");
}

// A removed current directory has no name: neither "/" nor a relative one stands for it.
TEST_F(PlatformCurrentDir, ARemovedFolderHasNoName) {
  kvtest::TempFolder folder;
  const std::string gone = folder.path("gone");
  ASSERT_EQ(::mkdir(gone.c_str(), 0777), 0);
  ASSERT_EQ(::chdir(gone.c_str()), 0);
  ASSERT_EQ(::rmdir(gone.c_str()), 0);
  EXPECT_EQ(GetCurrentDir(), "");
  EXPECT_EQ(kvtest::thrownMessage<ENoCurrentDir>([] { namedCurrentDir(); }),
            "Не удалось определить текущую папку: " +
                std::make_error_code(std::errc::no_such_file_or_directory).message());
}

}  // namespace
}  // namespace platform
