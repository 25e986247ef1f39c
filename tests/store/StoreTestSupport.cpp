// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoreTestSupport.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <utility>

namespace store::test {

// Gives each store test a temporary folder, direct access to the stored rows, and a hook that runs
// code in the middle of another connection's work. For the hook, a copied SQLite file layer
// becomes the default: shimOpen swaps the method table of the next main database file, shimLock
// notes its shared lock, and shimUnlock fires the callback when that lock is dropped. This state
// sits in one static Shim, so only one AfterFirstRead can be in force at a time. RawDb renders
// rows as text, so tests can compare whole tables as string lists.
void StoreTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kv-store-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
}

void StoreTest::TearDown() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

namespace {

// The shim: a copy of the default file layer whose open hands the store files it opens methods
// of its own, which call the real ones and then look at the lock.
struct Shim {
  sqlite3_vfs* real = nullptr;
  sqlite3_vfs vfs{};
  const sqlite3_io_methods* realMethods = nullptr;
  sqlite3_io_methods methods{};
  std::mutex mutex;
  std::function<void()> afterFirstRead;
  // Set by the constructor and cleared by the open that takes a file, so at most one file is
  // watched per AfterFirstRead.
  bool armed = false;
  sqlite3_file* watched = nullptr;
  bool shared = false;
  std::atomic<bool> ran{false};
};

// Lives until the program ends, since a connection keeps pointers to vfs and methods for as long
// as it is open, even past the AfterFirstRead that installed them.
Shim& shim() {
  static Shim instance;
  return instance;
}

int shimLock(sqlite3_file* file, int level) {
  Shim& s = shim();
  const int rc = s.realMethods->xLock(file, level);
  std::lock_guard<std::mutex> lock(s.mutex);
  if (file == s.watched && rc == SQLITE_OK && level == SQLITE_LOCK_SHARED) s.shared = true;
  return rc;
}

int shimUnlock(sqlite3_file* file, int level) {
  Shim& s = shim();
  // The real lock is released first, so the callback can write through another connection without
  // being blocked by this one.
  const int rc = s.realMethods->xUnlock(file, level);
  std::function<void()> run;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (file == s.watched && level == SQLITE_LOCK_NONE && s.shared) {
      // Taking the callback and clearing watched under the mutex makes it run once. A drop to the
      // shared level does not count, only a full release after a shared lock was seen.
      run = std::move(s.afterFirstRead);
      s.watched = nullptr;
    }
  }
  // Runs outside the mutex: a callback that opens or locks a store file can come back through
  // these functions, and std::mutex is not recursive.
  if (run) {
    run();
    s.ran = true;
  }
  return rc;
}

int shimOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  Shim& s = shim();
  const int rc = s.real->xOpen(s.real, name, file, flags, outFlags);
  // Journals and other side files lack the main database flag and keep their own methods.
  if (rc != SQLITE_OK || (flags & SQLITE_OPEN_MAIN_DB) == 0 || file->pMethods == nullptr) return rc;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.armed) return rc;
  if (s.realMethods == nullptr) {
    s.realMethods = file->pMethods;
    s.methods = *file->pMethods;
    s.methods.xLock = shimLock;
    s.methods.xUnlock = shimUnlock;
  }
  // The lock functions forward to the table copied first, so a file with a different table is left
  // alone; armed stays set for a later open.
  if (file->pMethods != s.realMethods) return rc;
  file->pMethods = &s.methods;
  s.watched = file;
  s.armed = false;
  return rc;
}

}  // namespace

AfterFirstRead::AfterFirstRead(std::function<void()> afterFirstRead) {
  Shim& s = shim();
  // Done once per process. Looking up the default again while the shim is registered could find
  // the shim itself, and it would then forward to itself.
  if (s.real == nullptr) {
    s.real = sqlite3_vfs_find(nullptr);
    s.vfs = *s.real;
    s.vfs.zName = "kv-after-first-read";
    s.vfs.pNext = nullptr;
    s.vfs.xOpen = shimOpen;
  }
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.afterFirstRead = std::move(afterFirstRead);
    s.armed = true;
    s.watched = nullptr;
    s.shared = false;
    s.ran = false;
  }
  // Only files opened while the shim is the default go through it.
  sqlite3_vfs_register(&s.vfs, 1);
}

AfterFirstRead::~AfterFirstRead() {
  Shim& s = shim();
  sqlite3_vfs_unregister(&s.vfs);
  // After the unregister SQLite falls back to some remaining layer; this makes the original one
  // the default again.
  sqlite3_vfs_register(s.real, 1);
  std::lock_guard<std::mutex> lock(s.mutex);
  // A connection that outlives this object still calls shimLock and shimUnlock, but with no
  // watched file they only forward.
  s.armed = false;
  s.watched = nullptr;
  s.afterFirstRead = nullptr;
}

bool AfterFirstRead::ran() const { return shim().ran; }

RawDb::RawDb(const std::string& file) {
  // Without the create flag, a missing store file is reported as a failure instead of turning into
  // a new empty database.
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(db_);
  }
  // Foreign key enforcement is set per connection, so it has to be turned on here for rows written
  // by hand to be checked.
  exec("PRAGMA foreign_keys=ON");
}

RawDb::~RawDb() { sqlite3_close_v2(db_); }

void RawDb::exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << (error != nullptr ? error : "?");
  }
  sqlite3_free(error);
}

namespace {

// Runs one statement whose last parameter is bound by `bindData`.
template <class Bind>
void insertValue(sqlite3* db, const std::string& key, const std::string& name, int type,
                 Bind bindData) {
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO value(key, name, type, data) VALUES(?, ?, ?, ?)",
                               -1, &stmt, nullptr),
            SQLITE_OK);
  sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(stmt, 3, type);
  bindData(stmt, 4);
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
}

// Each byte gives two digits, high half first: 0x2f splits into 2 and 15, so "2f". Size 0 gives an
// empty string without touching bytes.
std::string hex(const unsigned char* bytes, int size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < size; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::string cellText(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return "int:" + std::to_string(sqlite3_column_int64(stmt, column));
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      std::string out = "text:";
      // Goes by the byte count, so text after an embedded NUL is still shown.
      for (int i = 0; i < sqlite3_column_bytes(stmt, column); ++i) {
        if (text[i] == '\0') {
          out += "\\0";
        } else {
          out += text[i];
        }
      }
      return out;
    }
    case SQLITE_BLOB:
      return "blob:" + hex(static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column)),
                           sqlite3_column_bytes(stmt, column));
    case SQLITE_FLOAT:
      return "float:" + std::to_string(sqlite3_column_double(stmt, column));
    default:
      return "null";
  }
}

}  // namespace

void RawDb::addKey(const std::string& path) {
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db_, "INSERT INTO key(path) VALUES(?)", -1, &stmt, nullptr),
            SQLITE_OK);
  sqlite3_bind_text(stmt, 1, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(db_);
  sqlite3_finalize(stmt);
}

void RawDb::putText(const std::string& key, const std::string& name, int type,
                    const std::string& text) {
  insertValue(db_, key, name, type, [&](sqlite3_stmt* s, int i) {
    sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  });
}

void RawDb::putInteger(const std::string& key, const std::string& name, int type,
                       std::int64_t number) {
  insertValue(db_, key, name, type,
              [&](sqlite3_stmt* s, int i) { sqlite3_bind_int64(s, i, number); });
}

// An empty string still passes a non-null pointer, so it is bound as a zero-length blob, not as
// null.
void RawDb::putBlob(const std::string& key, const std::string& name, int type,
                    const std::string& bytes) {
  insertValue(db_, key, name, type, [&](sqlite3_stmt* s, int i) {
    sqlite3_bind_blob(s, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  });
}

void RawDb::putNull(const std::string& key, const std::string& name, int type) {
  insertValue(db_, key, name, type, [](sqlite3_stmt* s, int i) { sqlite3_bind_null(s, i); });
}

std::vector<std::string> RawDb::query(const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    return rows;
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      if (c > 0) row += "|";
      // Text goes in untagged here, unlike in values(): a text "a" beside an integer 5 reads
      // "a|int:5".
      row += sqlite3_column_type(stmt, c) == SQLITE_TEXT
                 ? std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)))
                 : cellText(stmt, c);
    }
    rows.push_back(row);
  }
  sqlite3_finalize(stmt);
  return rows;
}

std::vector<std::string> RawDb::values() {
  std::vector<std::string> rows;
  sqlite3_stmt* stmt = nullptr;
  // Rowid order is what lets tests see that a filled-in value was added after the existing ones.
  if (sqlite3_prepare_v2(db_, "SELECT key, name, type, data FROM value ORDER BY rowid", -1, &stmt,
                         nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db_);
    return rows;
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    rows.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) + "|" +
                   reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)) + "|" +
                   std::to_string(sqlite3_column_int(stmt, 2)) + "|" + cellText(stmt, 3));
  }
  sqlite3_finalize(stmt);
  return rows;
}

std::vector<std::string> RawDb::keys() { return query("SELECT path FROM key ORDER BY path"); }

// A file that cannot be opened reads as an empty string, not as an error.
std::string readBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> listFolder(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The calls differ: a string read gives an empty string without an error, while an integer read
// and both writes throw with the value's name in the message.
void expectNoOpenKey(TRegistry& reg, const std::string& name) {
  EXPECT_FALSE(reg.ValueExists(name));
  EXPECT_EQ(outcome([&] { return reg.ReadString(name); }), "=");
  EXPECT_EQ(outcome([&] { return reg.ReadInteger(name); }),
            "!Failed to get data for '" + name + "'");
  EXPECT_EQ(outcome([&] { reg.WriteString(name, "x"); }), "!Failed to set data for '" + name + "'");
  EXPECT_EQ(outcome([&] { reg.WriteInteger(name, 1); }), "!Failed to set data for '" + name + "'");
}

}  // namespace store::test
