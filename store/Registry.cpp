// SPDX-License-Identifier: GPL-3.0-or-later
#include "Registry.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

namespace store {

ERegistryException ERegistryException::failedToSet(const std::string& name) {
  return ERegistryException("Failed to set data for '" + name + "'");
}

ERegistryException ERegistryException::failedToGet(const std::string& name) {
  return ERegistryException("Failed to get data for '" + name + "'");
}

ERegistryException ERegistryException::invalidType(const std::string& name) {
  return ERegistryException("Invalid data type for '" + name + "'");
}

std::string dataHome() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return data;
  std::string home;
  // A relative home would be taken from whatever the current folder is; like a relative data
  // folder it is ignored.
  if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] == '/') {
    home = variable;
  } else if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir) {
    home = entry->pw_dir;
  }
  return home.empty() ? home : home + "/.local/share";
}

RootKey HKEY_LOCAL_MACHINE() {
#ifdef KV_REGISTRY_FILE
  return RootKey{KV_REGISTRY_FILE};
#else
  // Read at every call so that a test can point the store at a folder of its own.
  return RootKey{dataHome() + "/kvadrilki/registry.sqlite3"};
#endif
}

namespace {

// Long enough that another running copy of the game finishing its own write only delays us.
constexpr int kBusyTimeoutMs = 5000;

struct CloseConnection {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

class Statement {
 public:
  Statement(sqlite3* db, const char* sql)
      : prepared_(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr)) {
    if (prepared_ != SQLITE_OK) {
      sqlite3_finalize(stmt_);
      stmt_ = nullptr;
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // The text must outlive the statement's execution.
  Statement& bind(int index, const std::string& text) {
    if (stmt_ != nullptr &&
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_STATIC) != SQLITE_OK) {
      bindFailed_ = true;
    }
    return *this;
  }
  Statement& bind(int index, sqlite3_int64 number) {
    if (stmt_ != nullptr && sqlite3_bind_int64(stmt_, index, number) != SQLITE_OK) {
      bindFailed_ = true;
    }
    return *this;
  }

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() {
    if (stmt_ == nullptr || bindFailed_) return SQLITE_ERROR;
    return sqlite3_step(stmt_);
  }
  sqlite3_stmt* get() const { return stmt_; }
  // SQLITE_OK, or the error that kept the statement from being prepared.
  int prepared() const { return prepared_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int prepared_;
  bool bindFailed_ = false;
};

// One busy timeout spent over several statements: after spend(), the next waits get only what
// is left of it. The whole timeout is back when the object goes.
class OneWait {
 public:
  explicit OneWait(sqlite3* db) : db_(db), started_(std::chrono::steady_clock::now()) {}
  ~OneWait() { sqlite3_busy_timeout(db_, kBusyTimeoutMs); }
  OneWait(const OneWait&) = delete;
  OneWait& operator=(const OneWait&) = delete;

  void spend() {
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - started_)
                            .count();
    sqlite3_busy_timeout(db_, static_cast<int>(std::max<std::int64_t>(1, kBusyTimeoutMs - waited)));
  }

 private:
  sqlite3* db_;
  std::chrono::steady_clock::time_point started_;
};

bool runs(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool folderWritable(const std::string& file) {
  std::filesystem::path folder = std::filesystem::path(file).parent_path();
  if (folder.empty()) folder = ".";
  return access(folder.c_str(), W_OK) == 0;
}

// A read-write connection to the database file, or nullptr. A file that is no database fails at
// its first statement (SQLITE_NOTADB, SQLITE_CORRUPT) before anything is written to it.
Connection connect(const std::string& file, bool create) {
  if (create) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
  }
  // A folder, a FIFO or a device at the file's place is no store, and SQLite never opens it: a
  // FIFO would make the first read wait for a writer.
  std::error_code missing;
  const auto kind = std::filesystem::status(file, missing).type();
  if (kind != std::filesystem::file_type::regular && kind != std::filesystem::file_type::not_found)
    return nullptr;
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  Connection db(raw);
  if (rc != SQLITE_OK) return nullptr;
  // SQLite falls back to read-only when the file refuses writing; a folder that refuses the
  // journal makes every later write fail. Either way there is no right to write.
  if (sqlite3_db_readonly(db.get(), "main") != 0 || !folderWritable(file)) return nullptr;
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  if (!runs(db.get(), "PRAGMA foreign_keys=ON")) return nullptr;
  return db;
}

bool createKey(sqlite3* db, const std::string& path) {
  if (!runs(db, "BEGIN IMMEDIATE")) return false;
  bool ok = runs(db, "CREATE TABLE IF NOT EXISTS key(path TEXT PRIMARY KEY)") &&
            runs(db,
                 "CREATE TABLE IF NOT EXISTS value(key TEXT NOT NULL REFERENCES key(path) ON "
                 "DELETE CASCADE, name TEXT NOT NULL, type INTEGER NOT NULL, data, PRIMARY "
                 "KEY(key, name))");
  if (ok)
    ok = Statement(db, "INSERT OR IGNORE INTO key(path) VALUES(?1)").bind(1, path).step() ==
         SQLITE_DONE;
  if (ok) ok = runs(db, "COMMIT");
  if (!ok) runs(db, "ROLLBACK");
  return ok;
}

bool keyExists(sqlite3* db, const std::string& path) {
  return Statement(db, "SELECT 1 FROM key WHERE path = ?1").bind(1, path).step() == SQLITE_ROW;
}

// One stored value as read from its row.
struct Stored {
  int type = 0;
  int storage = SQLITE_NULL;
  std::string bytes;
  sqlite3_int64 number = 0;

  // The size the value's data has in the registry: a string counts its terminating NUL, an
  // integer is 4 bytes while it fits 32 bits.
  std::size_t dataSize() const {
    switch (storage) {
      case SQLITE_INTEGER:
        return number >= std::numeric_limits<std::int32_t>::min() &&
                       number <= std::numeric_limits<std::int32_t>::max()
                   ? 4
                   : 8;
      case SQLITE_FLOAT:
        return 8;
      case SQLITE_TEXT:
        return bytes.size() + 1;
      case SQLITE_BLOB:
        return bytes.size();
      default:
        return 0;
    }
  }
};

}  // namespace

struct TRegistry::Impl {
  RootKey root;
  Connection db;
  std::string path;
  std::string lastWritten;  // named by a commit that fails

  // The value of the open key, or nothing when it is absent, no key is open or the read fails.
  std::optional<Stored> load(const std::string& name) const {
    if (!db) return std::nullopt;
    Statement query(db.get(), "SELECT type, data FROM value WHERE key = ?1 AND name = ?2");
    query.bind(1, path).bind(2, name);
    if (query.step() != SQLITE_ROW) return std::nullopt;
    sqlite3_stmt* row = query.get();
    Stored stored;
    stored.type = sqlite3_column_int(row, 0);
    stored.storage = sqlite3_column_type(row, 1);
    if (stored.storage == SQLITE_INTEGER) {
      stored.number = sqlite3_column_int64(row, 1);
    } else if (stored.storage != SQLITE_NULL) {
      const void* data = stored.storage == SQLITE_BLOB
                             ? sqlite3_column_blob(row, 1)
                             : static_cast<const void*>(sqlite3_column_text(row, 1));
      const int size = sqlite3_column_bytes(row, 1);
      if (data != nullptr) stored.bytes.assign(static_cast<const char*>(data), size);
    }
    return stored;
  }

  void write(const std::string& name, ValueType type, const std::string* text,
             sqlite3_int64 number) {
    if (!db) throw ERegistryException::failedToSet(name);
    lastWritten = name;
    Statement upsert(db.get(),
                     "INSERT INTO value(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
                     "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, "
                     "data = excluded.data");
    upsert.bind(1, path).bind(2, name).bind(3, static_cast<sqlite3_int64>(type));
    if (text != nullptr) {
      upsert.bind(4, *text);
    } else {
      upsert.bind(4, number);
    }
    if (upsert.step() != SQLITE_DONE) throw ERegistryException::failedToSet(name);
  }
};

TRegistry::TRegistry(RootKey root) : impl_(std::make_unique<Impl>()) {
  impl_->root = std::move(root);
}

TRegistry::~TRegistry() = default;

bool TRegistry::OpenKey(const std::string& path, bool create) {
  CloseKey();
  Connection db = connect(impl_->root.file, create);
  if (!db) return false;
  if (!(create ? createKey(db.get(), path) : keyExists(db.get(), path))) return false;
  impl_->db = std::move(db);
  impl_->path = path;
  return true;
}

bool TRegistry::OpenKeyAndRead(const std::string& path, const std::string& failingName,
                               const std::function<void()>& body) {
  CloseKey();
  Connection db = connect(impl_->root.file, false);
  if (!db || !runs(db.get(), "BEGIN")) return false;
  // Preparing the first read reads the schema, and its step takes the shared lock that the
  // transaction holds to its end: both may wait for a writer, together at most the busy
  // timeout; no later read waits.
  OneWait wait(db.get());
  Statement lookup(db.get(), "SELECT 1 FROM key WHERE path = ?1");
  wait.spend();
  const int found =
      lookup.prepared() != SQLITE_OK ? lookup.prepared() : lookup.bind(1, path).step();
  if (found != SQLITE_ROW) {
    runs(db.get(), "ROLLBACK");
    if ((found & 0xff) == SQLITE_BUSY) throw ERegistryException::failedToGet(failingName);
    return false;
  }
  impl_->db = std::move(db);
  impl_->path = path;
  sqlite3* open = impl_->db.get();
  try {
    body();
  } catch (...) {
    runs(open, "ROLLBACK");
    throw;
  }
  runs(open, "COMMIT");
  return true;
}

bool TRegistry::ValueExists(const std::string& name) const {
  if (!impl_->db) return false;
  return Statement(impl_->db.get(), "SELECT 1 FROM value WHERE key = ?1 AND name = ?2")
             .bind(1, impl_->path)
             .bind(2, name)
             .step() == SQLITE_ROW;
}

std::string TRegistry::ReadString(const std::string& name) const {
  const std::optional<Stored> stored = impl_->load(name);
  if (!stored || stored->dataSize() == 0) return "";
  if (stored->type != static_cast<int>(ValueType::String) &&
      stored->type != static_cast<int>(ValueType::ExpandString)) {
    throw ERegistryException::invalidType(name);
  }
  if (stored->storage == SQLITE_INTEGER) return std::to_string(stored->number);
  return stored->bytes.substr(0, stored->bytes.find('\0'));
}

std::int32_t TRegistry::ReadInteger(const std::string& name) const {
  const std::optional<Stored> stored = impl_->load(name);
  if (!stored || stored->dataSize() > 4) throw ERegistryException::failedToGet(name);
  if (stored->type != static_cast<int>(ValueType::Integer)) {
    throw ERegistryException::invalidType(name);
  }
  if (stored->storage == SQLITE_INTEGER) return static_cast<std::int32_t>(stored->number);
  // Shorter data from another writer: its bytes, little-endian, as the registry would copy them.
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < stored->bytes.size() && i < 4; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(stored->bytes[i])) << (8 * i);
  }
  return static_cast<std::int32_t>(value);
}

void TRegistry::WriteString(const std::string& name, const std::string& text) {
  impl_->write(name, ValueType::String, &text, 0);
}

void TRegistry::WriteInteger(const std::string& name, std::int32_t value) {
  impl_->write(name, ValueType::Integer, nullptr, value);
}

void TRegistry::Update(const std::string& failingName, const std::function<void()>& body) {
  sqlite3* db = impl_->db.get();
  if (db == nullptr) throw ERegistryException::failedToSet(failingName);
  // One wait in all: the statements after BEGIN get only what is left of the busy timeout.
  OneWait wait(db);
  if (!runs(db, "BEGIN IMMEDIATE")) throw ERegistryException::failedToSet(failingName);
  wait.spend();
  impl_->lastWritten = failingName;
  try {
    body();
  } catch (...) {
    runs(db, "ROLLBACK");
    throw;
  }
  if (!runs(db, "COMMIT")) {
    runs(db, "ROLLBACK");
    throw ERegistryException::failedToSet(impl_->lastWritten);
  }
}

void TRegistry::CloseKey() {
  impl_->db.reset();
  impl_->path.clear();
}

bool TRegistry::DeleteKey(const std::string& path) {
  Connection db = connect(impl_->root.file, false);
  if (!db) return false;
  // The subkeys are the paths that start with path + "\": under the binary collation exactly
  // those from path + "\" up to, not including, path + "]" (the next character).
  Statement erase(db.get(), "DELETE FROM key WHERE path = ?1 OR (path >= ?2 AND path < ?3)");
  const std::string first = path + "\\";
  const std::string end = path + "]";
  erase.bind(1, path).bind(2, first).bind(3, end);
  return erase.step() == SQLITE_DONE && sqlite3_changes(db.get()) > 0;
}

namespace {

// True when the file opens as an SQLite database whose pages check out and whose key and value
// tables, where present, have the columns of the store. A busy file is not judged damaged.
bool isDamaged(const std::string& file) {
  // A file that does not begin as a database is damaged whatever a journal beside it holds; an
  // empty file is an empty database.
  char header[16] = {};
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) return false;
  const std::size_t got = std::fread(header, 1, sizeof header, in);
  std::fclose(in);
  if (got > 0 && (got < sizeof header || std::memcmp(header, "SQLite format 3", 16) != 0))
    return true;

  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  Connection db(raw);
  if (rc != SQLITE_OK) return false;
  // Only what SQLite itself calls damage counts; a busy or otherwise failing file is left alone.
  const auto damage = [](int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
  };
  Statement check(db.get(), "PRAGMA quick_check(1)");
  if (check.prepared() != SQLITE_OK) return damage(check.prepared());
  const int checked = check.step();
  if (checked != SQLITE_ROW) return damage(checked);
  const unsigned char* verdict = sqlite3_column_text(check.get(), 0);
  if (verdict == nullptr || std::string(reinterpret_cast<const char*>(verdict)) != "ok")
    return true;
  const auto hasTable = [&](const char* name) {
    return Statement(db.get(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1")
               .bind(1, std::string(name))
               .step() == SQLITE_ROW;
  };
  const auto prepares = [&](const char* sql) { return Statement(db.get(), sql).get() != nullptr; };
  if (hasTable("key") && !prepares("SELECT path FROM key")) return true;
  if (hasTable("value") && !prepares("SELECT key, name, type, data FROM value")) return true;
  return false;
}

std::string timeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

}  // namespace

std::string SetAsideDamaged(const RootKey& root) {
  std::error_code error;
  // Anything but a regular file there (a folder, a FIFO, a link to one, a loop of links) can never
  // be the store; it is set aside unopened.
  const auto kind = std::filesystem::status(root.file, error).type();
  const bool loop = error == std::errc::too_many_symbolic_link_levels;
  if (kind == std::filesystem::file_type::not_found ||
      (kind == std::filesystem::file_type::none && !loop))
    return "";
  if (kind == std::filesystem::file_type::regular && !isDamaged(root.file)) return "";
  const std::string base = root.file + ".damaged-" + timeStamp();
  std::string aside = base;
  for (int n = 2; std::filesystem::exists(aside, error); ++n)
    aside = base + "-" + std::to_string(n);
  if (std::rename(root.file.c_str(), aside.c_str()) != 0) return "";
  // A journal left beside the file belongs to it; a new store must not roll it back into itself.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const std::string companion = root.file + suffix;
    if (std::filesystem::exists(companion, error))
      std::rename(companion.c_str(), (aside + suffix).c_str());
  }
  return aside;
}

}  // namespace store
