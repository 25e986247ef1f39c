// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared pieces of the store tests: a fresh folder per test, direct access to the database file
// for setting up and inspecting rows, and helpers that turn results and errors into text.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "store/Registry.h"

namespace store::test {

// A fresh folder per test, removed afterwards.
class StoreTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string file() const { return (dir_ / "registry.sqlite3").string(); }
  RootKey root() const { return RootKey{file()}; }

  std::filesystem::path dir_;
};

// A plain SQLite connection to a store file, beside the one under test.
class RawDb {
 public:
  explicit RawDb(const std::string& file);
  ~RawDb();
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  void exec(const std::string& sql);
  void addKey(const std::string& path);
  void putText(const std::string& key, const std::string& name, int type, const std::string& text);
  void putInteger(const std::string& key, const std::string& name, int type, std::int64_t number);
  void putBlob(const std::string& key, const std::string& name, int type, const std::string& bytes);
  void putNull(const std::string& key, const std::string& name, int type);

  // Every value row in insertion order as "key|name|type|data", where data is "text:...",
  // "int:...", "blob:<hex>" or "null"; a NUL inside a text shows as "\0".
  std::vector<std::string> values();
  std::vector<std::string> keys();
  // The result rows of a query as text, columns joined by "|".
  std::vector<std::string> query(const std::string& sql);

 private:
  sqlite3* db_ = nullptr;
};

// While it lives, the next connection opened to a store file is watched through a shim over
// SQLite's file layer: once it has given up the first shared lock it took, `afterFirstRead` runs
// once, in that connection's thread, before the connection goes on. That is the moment between
// preparing a statement, which reads the schema, and the statement's own read.
class AfterFirstRead {
 public:
  explicit AfterFirstRead(std::function<void()> afterFirstRead);
  ~AfterFirstRead();
  AfterFirstRead(const AfterFirstRead&) = delete;
  AfterFirstRead& operator=(const AfterFirstRead&) = delete;

  bool ran() const;
};

std::string readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const std::string& bytes);
std::vector<std::string> listFolder(const std::filesystem::path& folder);

// "=" and the result of f (nothing for void), or "!" and the message of the ERegistryException
// it throws.
// The text is built by appending to the mark: GCC 12 warns falsely (-Wrestrict) on a literal
// joined in front of a temporary string.
template <class F>
std::string outcome(F&& f) {
  std::string shown = "=";
  try {
    if constexpr (std::is_void_v<decltype(f())>) {
      f();
    } else if constexpr (std::is_same_v<decltype(f()), std::string>) {
      shown += f();
    } else {
      shown += std::to_string(f());
    }
  } catch (const ERegistryException& e) {
    shown = "!";
    shown += e.what();
  }
  return shown;
}

// What every operation on a handle without an open key gives.
void expectNoOpenKey(TRegistry& reg, const std::string& name);

}  // namespace store::test
