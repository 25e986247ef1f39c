// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "StoreTestSupport.h"
#include "store/Registry.h"
#include "store/Settings.h"
#include "support/Unprivileged.h"
#include "support/WriteProtect.h"

namespace store::test {
namespace {

using namespace std::string_literals;

constexpr const char* kKey = "Software\\Tolvex";

using StoreDamaged = StoreTest;

// A store file large enough to span several pages.
std::string realDatabase(const std::string& file) {
  TRegistry reg(RootKey{file});
  EXPECT_TRUE(reg.OpenKey(kKey, true));
  for (int i = 0; i < 300; ++i) reg.WriteString("Value" + std::to_string(i), std::string(100, 'x'));
  reg.CloseKey();
  return readBytes(file);
}

std::string randomBytes(std::size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

// A store that cannot be used: the key opens neither with nor without creating it, start-up's
// first write fails with the first value's name, and the key cannot be erased either.
void expectStoreRefused(const RootKey& root) {
  for (bool create : {true, false}) {
    SCOPED_TRACE(create ? "create" : "no create");
    TRegistry reg(root);
    EXPECT_FALSE(reg.OpenKey(kKey, create));
    expectNoOpenKey(reg, "InstDir");
    EXPECT_EQ(outcome([&] { fillMissingDefaults(reg, "/home/u/Q"); }),
              "!Failed to set data for 'InstDir'");
    EXPECT_FALSE(reg.DeleteKey(kKey));
  }
}

TEST_F(StoreDamaged, DamagedFileIsNeitherOpenedNorChanged) {
  const std::string real = realDatabase(file());
  ASSERT_GT(real.size(), 3 * 4096u);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"random bytes", randomBytes(8192)},
      {"a few random bytes", randomBytes(10)},
      {"a text file", "InstDir=/home/u/Q/\nSkinPath=/home/u/Q/skin/\n"},
      {"database cut in half", real.substr(0, real.size() / 2)},
      {"database cut inside its first page", real.substr(0, 1000)},
      {"database header only", real.substr(0, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(file(), c.bytes);
    expectStoreRefused(root());
    EXPECT_TRUE(readBytes(file()) == c.bytes) << "the file was changed";
    EXPECT_EQ(listFolder(dir_), std::vector<std::string>{"registry.sqlite3"});
  }
}

TEST_F(StoreDamaged, FolderThatCannotBeMadeFailsTheOpen) {
  writeBytes(dir_ / "plain", "not a folder");
  TRegistry reg(RootKey{(dir_ / "plain" / "kvadrilki" / "registry.sqlite3").string()});
  EXPECT_FALSE(reg.OpenKey(kKey, true));
  expectNoOpenKey(reg, "InstDir");
  EXPECT_FALSE(reg.DeleteKey(kKey));
  EXPECT_EQ(readBytes(dir_ / "plain"), "not a folder");
}

using testsupport::permissionUsers;
using testsupport::RunAs;
using testsupport::Unprivileged;
using testsupport::WriteProtect;

// Root may write where the mode bits refuse it, so each test also runs as nobody, in the test's
// fresh folder handed over for the run. Each user is a run of its own: where one cannot make the
// store read-only, only its run is skipped.
class StoreReadOnly : public StoreTest, public testing::WithParamInterface<RunAs> {};

TEST_P(StoreReadOnly, StoreWithoutRightToWriteHasNoOpenKey) {
  const Unprivileged as(GetParam(), dir_.string());
  ASSERT_TRUE(as.asAsked());
  {
    TRegistry reg(root());
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    fillMissingDefaults(reg, "/home/u/Q");
  }
  const std::string before = readBytes(file());
  for (const std::filesystem::path& target : {std::filesystem::path(file()), dir_}) {
    SCOPED_TRACE(target == dir_ ? "read-only folder" : "read-only file");
    WriteProtect guard(target);
    if (!guard.active()) GTEST_SKIP() << "cannot make " << target << " read-only here";
    // All eight values exist in the file, yet start-up cannot see them and fails at once.
    expectStoreRefused(root());
    EXPECT_TRUE(readBytes(file()) == before) << "the file was changed";
  }
  EXPECT_EQ(listFolder(dir_), std::vector<std::string>{"registry.sqlite3"});
}

TEST_P(StoreReadOnly, MissingFileInReadOnlyFolderIsNotCreated) {
  const Unprivileged as(GetParam(), dir_.string());
  ASSERT_TRUE(as.asAsked());
  WriteProtect guard(dir_);
  if (!guard.active()) GTEST_SKIP() << "cannot make " << dir_ << " read-only here";
  TRegistry reg(root());
  EXPECT_FALSE(reg.OpenKey(kKey, true));
  expectNoOpenKey(reg, "InstDir");
  EXPECT_TRUE(listFolder(dir_).empty());
}

INSTANTIATE_TEST_SUITE_P(Users, StoreReadOnly, testing::ValuesIn(permissionUsers()),
                         [](const testing::TestParamInfo<RunAs>& run) {
                           return std::string(testsupport::testName(run.param));
                         });

using StoreLocked = StoreTest;

TEST_F(StoreLocked, WriteWaitsForAnotherWritersLockAndLosesNothing) {
  TRegistry reg(root());
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  reg.WriteInteger("Pos1Xod", 29);

  RawDb other(file());
  other.exec("BEGIN EXCLUSIVE");
  other.putText(kKey, "Pos1Name", 1, "Вася");

  std::atomic<bool> written{false};
  bool writtenWhileLocked = true;
  // Well inside the store's busy timeout, so the write waits rather than fails.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    writtenWhileLocked = written.load();
    other.exec("COMMIT");
  });
  EXPECT_EQ(outcome([&] { reg.WriteInteger("Pos1Xod", 17); }), "=");
  written = true;
  releaser.join();

  EXPECT_FALSE(writtenWhileLocked) << "the write went through another writer's lock";
  TRegistry reader(root());
  ASSERT_TRUE(reader.OpenKey(kKey, false));
  EXPECT_EQ(reader.ReadInteger("Pos1Xod"), 17);
  EXPECT_EQ(reader.ReadString("Pos1Name"), "Вася");
  EXPECT_EQ(other.values(), (std::vector<std::string>{kKey + "|Pos1Xod|4|int:17"s,
                                                      kKey + "|Pos1Name|1|text:Вася"s}));
}

TEST_F(StoreLocked, UpdateOnABusyStoreWaitsOnceAndNamesTheValueItMeantToWrite) {
  TRegistry reg(root());
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  reg.WriteInteger("Pos2Xod", 50);

  RawDb other(file());
  other.exec("BEGIN EXCLUSIVE");
  other.putText(kKey, "Pos1Name", 1, "held");
  bool ran = false;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(outcome([&] {
              reg.Update("Pos2Name", [&] {
                ran = true;
                reg.WriteString("Pos2Name", "lost");
              });
            }),
            "!Failed to set data for 'Pos2Name'");
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_FALSE(ran);
  // One busy wait of five seconds, not one per statement.
  EXPECT_GE(waited, std::chrono::milliseconds(4500));
  EXPECT_LT(waited, std::chrono::milliseconds(7500));
  other.exec("COMMIT");

  // A lock released during the wait lets the whole update through.
  other.exec("BEGIN EXCLUSIVE");
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other.exec("COMMIT");
  });
  EXPECT_EQ(outcome([&] {
              reg.Update("Pos2Name", [&] {
                reg.WriteString("Pos2Name", "kept");
                reg.WriteInteger("Pos2Xod", reg.ReadInteger("Pos2Xod") - 1);
              });
            }),
            "=");
  releaser.join();
  TRegistry reader(root());
  ASSERT_TRUE(reader.OpenKey(kKey, false));
  EXPECT_EQ(reader.ReadString("Pos2Name"), "kept");
  EXPECT_EQ(reader.ReadInteger("Pos2Xod"), 49);
  EXPECT_EQ(reader.ReadString("Pos1Name"), "held");
}

TEST_F(StoreLocked, ReadingOnABusyStoreWaitsOnceAndNamesTheValueItMeantToRead) {
  {
    TRegistry reg(root());
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteInteger("Pos1Xod", 29);
    reg.WriteInteger("Pos2Xod", 50);
  }
  TRegistry reg(root());
  RawDb other(file());
  other.exec("BEGIN EXCLUSIVE");
  bool ran = false;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(outcome([&] { reg.OpenKeyAndRead(kKey, "Pos1Xod", [&] { ran = true; }); }),
            "!Failed to get data for 'Pos1Xod'");
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_FALSE(ran);
  // One busy wait of five seconds, not one for the schema and another for the first read.
  EXPECT_GE(waited, std::chrono::milliseconds(4500));
  EXPECT_LT(waited, std::chrono::milliseconds(7500));
  other.exec("COMMIT");

  // A lock released during the wait lets the reads through; another writer's pending write does
  // not keep readers out.
  for (const char* begin : {"BEGIN EXCLUSIVE", "BEGIN IMMEDIATE"}) {
    SCOPED_TRACE(begin);
    other.exec(begin);
    std::thread releaser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      other.exec("COMMIT");
    });
    std::string seen;
    EXPECT_TRUE(reg.OpenKeyAndRead(kKey, "Pos1Xod", [&] {
      seen = std::to_string(reg.ReadInteger("Pos1Xod")) + "/" +
             std::to_string(reg.ReadInteger("Pos2Xod"));
    }));
    releaser.join();
    EXPECT_EQ(seen, "29/50");
    // The key stays open, and the read holds nothing: a write goes through.
    EXPECT_EQ(outcome([&] { reg.WriteInteger("Pos2Xod", 49); }), "=");
    EXPECT_EQ(reg.ReadInteger("Pos2Xod"), 49);
    reg.WriteInteger("Pos2Xod", 50);
  }

  // A missing key is no error, and the body does not run; an error inside it comes out.
  ran = false;
  EXPECT_FALSE(reg.OpenKeyAndRead("Software\\Other", "Pos1Xod", [&] { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_EQ(
      outcome([&] { reg.OpenKeyAndRead(kKey, "Pos1Xod", [&] { reg.ReadInteger("Pos3Xod"); }); }),
      "!Failed to get data for 'Pos3Xod'");
}

// A lock given up during the store's wait and taken again before its next statement: that
// statement waits only for what is left of the five seconds, so that the game is held about 5 s
// in all, not 10. The first writer's lock goes after 4 s; then another connection takes a lock
// again, for reading the places just after their schema was read, and for an update just before
// it commits.
TEST_F(StoreLocked, ALockTakenAgainDuringTheWaitGetsOnlyWhatIsLeftOfIt) {
  {
    TRegistry reg(root());
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteInteger("Pos1Xod", 29);
  }
  struct Case {
    const char* what;
    std::function<std::string(TRegistry&, RawDb&)> run;
    std::string expected;
  };
  const Case cases[] = {
      {"reading the places",
       [](TRegistry& reg, RawDb& other) {
         AfterFirstRead retake([&] { other.exec("BEGIN EXCLUSIVE"); });
         const std::string seen = outcome([&] { reg.OpenKeyAndRead(kKey, "Pos1Xod", [] {}); });
         EXPECT_TRUE(retake.ran()) << "no lock was taken between the schema and the read";
         return seen;
       },
       "!Failed to get data for 'Pos1Xod'"},
      {"an update",
       [](TRegistry& reg, RawDb& other) {
         return outcome([&] {
           reg.Update("Pos2Name", [&] {
             other.exec("BEGIN");
             EXPECT_EQ(other.query("SELECT count(*) FROM value"),
                       std::vector<std::string>{"int:1"});
             reg.WriteString("Pos2Name", "lost");
           });
         });
       },
       "!Failed to set data for 'Pos2Name'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRegistry reg(root());
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    RawDb other(file());
    other.exec("BEGIN EXCLUSIVE");
    std::thread releaser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(4000));
      other.exec("COMMIT");
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(c.run(reg, other), c.expected);
    const auto waited = std::chrono::steady_clock::now() - started;
    releaser.join();
    other.exec("COMMIT");
    // 5 s in all; a second full wait would end after 9 s.
    EXPECT_GE(waited, std::chrono::milliseconds(4500));
    EXPECT_LT(waited, std::chrono::milliseconds(7000));
    EXPECT_EQ(other.values(), std::vector<std::string>{kKey + "|Pos1Xod|4|int:29"s});
  }
}

using StoreSetAside = StoreTest;

TEST_F(StoreSetAside, OnlyAFileThatCannotServeAsTheStoreIsRenamedWithItsBytes) {
  const std::string real = realDatabase(file());
  struct Case {
    const char* what;
    std::string bytes;
    bool withJournal;
  };
  const Case damaged[] = {
      {"random bytes", randomBytes(8192), true},
      {"a text file", "InstDir=/home/u/Q/\n", true},
      {"database cut in half", real.substr(0, real.size() / 2), false},
      {"database header only", real.substr(0, 100), false},
  };
  for (const Case& c : damaged) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    writeBytes(file(), c.bytes);
    if (c.withJournal) writeBytes(file() + "-journal", "stale journal");
    const std::string aside = SetAsideDamaged(root());
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(aside.rfind(file() + ".damaged-", 0), 0u) << aside;
    EXPECT_EQ(readBytes(aside), c.bytes);
    if (c.withJournal) {
      EXPECT_EQ(readBytes(aside + "-journal"), "stale journal");
    }
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_FALSE(std::filesystem::exists(file() + "-journal"));
    // The next open starts a fresh store.
    TRegistry reg(root());
    EXPECT_TRUE(reg.OpenKey(kKey, true));
  }

  // Tables named like the store's but of another layout.
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  writeBytes(file(), "");
  {
    RawDb other(file());
    other.exec("CREATE TABLE key(id INTEGER, label TEXT)");
  }
  const std::string foreign = readBytes(file());
  const std::string aside = SetAsideDamaged(root());
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(readBytes(aside), foreign);
}

// Runs `body`; should it still run after `limit`, anything blocked reading the FIFO at `fifo` is
// woken by writing into it, and false is returned.
bool endsWithin(std::chrono::milliseconds limit, const std::string& fifo,
                const std::function<void()>& body) {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  bool late = false;
  std::thread watch([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (changed.wait_for(lock, limit, [&] { return done; })) return;
    late = true;
    lock.unlock();
    for (int i = 0; i < 100; ++i) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        const char junk[64] = {};
        ::write(fd, junk, sizeof junk);
        ::close(fd);
      }
      lock.lock();
      if (changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; })) return;
      lock.unlock();
    }
  });
  body();
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  changed.notify_all();
  watch.join();
  return !late;
}

TEST_F(StoreSetAside, WhatIsNoFileAtAllIsSetAsideWithoutBeingOpened) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
    std::filesystem::file_type kind;
  };
  const Case cases[] = {
      {"a folder",
       [](const std::string& path) {
         std::filesystem::create_directory(path);
         writeBytes(path + "/inside", "kept");
       },
       std::filesystem::file_type::directory},
      {"a FIFO", [](const std::string& path) { ::mkfifo(path.c_str(), 0600); },
       std::filesystem::file_type::fifo},
      {"a link to a folder",
       [](const std::string& path) {
         std::filesystem::create_directory(path + "-target");
         std::filesystem::create_directory_symlink(path + "-target", path);
       },
       std::filesystem::file_type::symlink},
      {"a link loop",
       [](const std::string& path) {
         std::filesystem::create_symlink(path + "-other", path);
         std::filesystem::create_symlink(path, path + "-other");
       },
       std::filesystem::file_type::symlink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    c.make(file());
    TRegistry reg(root());
    bool opened = true;
    EXPECT_TRUE(endsWithin(std::chrono::seconds(10), file(), [&] {
      opened = reg.OpenKey(kKey, true);
      reg.DeleteKey(kKey);
      opened = opened || reg.OpenKeyAndRead(kKey, "Pos1Xod", [] {});
    })) << "the store waited on it";
    EXPECT_FALSE(opened);
    EXPECT_EQ(std::filesystem::symlink_status(file()).type(), c.kind);

    std::string aside;
    EXPECT_TRUE(
        endsWithin(std::chrono::seconds(10), file(), [&] { aside = SetAsideDamaged(root()); }));
    EXPECT_EQ(aside.rfind(file() + ".damaged-", 0), 0u) << aside;
    EXPECT_EQ(std::filesystem::symlink_status(aside).type(), c.kind);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file())));
    if (c.kind == std::filesystem::file_type::directory) {
      EXPECT_EQ(readBytes(aside + "/inside"), "kept");
    }

    // The next open begins afresh.
    EXPECT_TRUE(reg.OpenKey(kKey, true));
    EXPECT_EQ(std::filesystem::status(file()).type(), std::filesystem::file_type::regular);
  }
}

TEST_F(StoreSetAside, AHealthyMissingOrBusyStoreStaysWhereItIs) {
  EXPECT_EQ(SetAsideDamaged(root()), "") << "no file";
  EXPECT_TRUE(listFolder(dir_).empty());

  realDatabase(file());
  EXPECT_EQ(SetAsideDamaged(root()), "") << "a healthy store";
  {
    // Tables of its own beside the store's are no damage.
    RawDb other(file());
    other.exec("CREATE TABLE notes(text TEXT)");
  }
  EXPECT_EQ(SetAsideDamaged(root()), "") << "an extra table";

  RawDb other(file());
  other.exec("BEGIN EXCLUSIVE");
  other.putText(kKey, "Pos1Name", 1, "busy");
  EXPECT_EQ(SetAsideDamaged(root()), "") << "a store locked by another writer";
  other.exec("COMMIT");
  EXPECT_EQ(listFolder(dir_), std::vector<std::string>{"registry.sqlite3"});
}

}  // namespace
}  // namespace store::test
