// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A registry-like settings store over one SQLite database file. The file stands for the root key;
// keys are paths such as "Software\Tolvex" holding named, typed values. Every handle opens its own
// connection, so a value written through one handle is seen at once through any other.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace store {

// The failures of value reads and writes; the message names the value.
class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  static ERegistryException failedToSet(const std::string& name);  // "Failed to set data for '%s'"
  static ERegistryException failedToGet(const std::string& name);  // "Failed to get data for '%s'"
  static ERegistryException invalidType(const std::string& name);  // "Invalid data type for '%s'"
};

// Value type codes, as the registry numbers them.
enum class ValueType : int { String = 1, ExpandString = 2, Binary = 3, Integer = 4 };

// A root: the database file that holds its keys.
struct RootKey {
  std::string file;
};

// The player's data folder by the XDG base-directory rules: $XDG_DATA_HOME when it is an absolute
// path (a relative one is ignored), otherwise .local/share in the home folder, which is $HOME or,
// when that is unset, empty or relative, the user's home in the password database. Empty when
// there is no home at all. Read at every call.
std::string dataHome();

// The machine root of this program: the file named at configure time, otherwise
// kvadrilki/registry.sqlite3 in the data folder.
RootKey HKEY_LOCAL_MACHINE();

class TRegistry {
 public:
  explicit TRegistry(RootKey root);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // Opens `path` read-write, creating the key (and the database file with its folder) when
  // `create` is true. Returns false and leaves no open key when the file cannot be opened for
  // writing, is not a database or no regular file, or the key is missing and may not be created.
  // Never throws.
  bool OpenKey(const std::string& path, bool create);

  // OpenKey without create, with `body` run as one read transaction on the key: the reads in it
  // see one state of the store. A store that another program holds is waited for once, at most
  // the busy timeout, before `body` runs, and the reads in it never wait again; when it stays
  // busy "Failed to get data" naming `failingName` is thrown. False, without running `body`,
  // where OpenKey would give false. An exception from `body` ends the read and propagates. The
  // key stays open afterwards.
  bool OpenKeyAndRead(const std::string& path, const std::string& failingName,
                      const std::function<void()>& body);

  bool ValueExists(const std::string& name) const;
  // The text up to its first NUL; "" when absent, without data or with no open key.
  std::string ReadString(const std::string& name) const;
  // Failed to get data: absent, no open key, or data longer than 4 bytes; Invalid data type:
  // not an integer value.
  std::int32_t ReadInteger(const std::string& name) const;
  void WriteString(const std::string& name, const std::string& text);
  void WriteInteger(const std::string& name, std::int32_t value);
  // Runs `body` as one write transaction on the open key, so that what it reads is still what
  // the store holds when its writes land: another program writing meanwhile waits, and is not
  // overwritten with values read before it wrote. Beginning waits for another writer's lock at
  // most the busy timeout, and everything after it only for what is left of that wait. When no
  // transaction can begin (no open key, the store still busy, not writable) `body` does not run
  // and "Failed to set data" naming `failingName` is thrown. An exception from `body` undoes its
  // writes.
  void Update(const std::string& failingName, const std::function<void()>& body);
  void CloseKey();
  // Removes the key with its values and subkeys; needs no open key. Never throws.
  bool DeleteKey(const std::string& path);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A store file that exists but cannot serve as the store (not an SQLite database, damaged, or
// holding tables of another layout), or anything else standing at its place (a folder, a FIFO, a
// device, a link to one of them, a loop of links), is renamed aside to
// FILE.damaged-YYYYMMDD-HHMMSS, its bytes kept, together with its journal, so that the next start
// begins afresh. Returns the new name, or "" when the file was left where it is: missing, healthy,
// busy or not writable.
std::string SetAsideDamaged(const RootKey& root);

}  // namespace store
