// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "StoreTestSupport.h"
#include "store/Registry.h"

namespace store::test {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// This is a plain pointer, so joining it to a literal needs a std::string operand, hence the `s`
// suffix in the expected rows below.
constexpr const char* kKey = "Software\\Tolvex";

using StoreRegistry = StoreTest;

TEST_F(StoreRegistry, HandleWithoutOpenKeyGivesTheNoKeyResults) {
  {
    SCOPED_TRACE("new handle");
    TRegistry reg(root());
    expectNoOpenKey(reg, "InstDir");
  }
  {
    SCOPED_TRACE("after CloseKey");
    TRegistry reg(root());
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString("InstDir", "/q/");
    reg.CloseKey();
    expectNoOpenKey(reg, "InstDir");
  }
  {
    SCOPED_TRACE("after a failed open, with a key open before");
    TRegistry reg(root());
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    // The failed open must also drop the key opened just before. Otherwise later calls would
    // quietly go on working on the old key.
    EXPECT_FALSE(reg.OpenKey("Software\\Missing", false));
    expectNoOpenKey(reg, "InstDir");
  }
  // The row written before CloseKey is the sole content, so the handles without an open key have
  // stored nothing.
  EXPECT_EQ(RawDb(file()).values(), std::vector<std::string>{kKey + "|InstDir|1|text:/q/"s});
}

TEST_F(StoreRegistry, OpenWithCreateMakesFolderFileSchemaAndKey) {
  // Two folder levels are missing here, so creating just the last one would not be enough.
  const std::filesystem::path nested = dir_ / "a" / "b" / "registry.sqlite3";
  TRegistry reg(RootKey{nested.string()});
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  ASSERT_TRUE(std::filesystem::is_regular_file(nested));

  RawDb raw(nested.string());
  EXPECT_EQ(raw.query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            (std::vector<std::string>{"key", "value"}));
  // cid|name|type|notnull|default|pk
  EXPECT_EQ(raw.query("PRAGMA table_info(key)"),
            std::vector<std::string>{"int:0|path|TEXT|int:0|null|int:1"});
  // The last field is the column's place in the primary key: key and name together identify a
  // value, so one name may occur under several keys. The data column has no declared type, which
  // makes SQLite keep text, integers and blobs in the form they were given.
  EXPECT_EQ(raw.query("PRAGMA table_info(value)"),
            (std::vector<std::string>{
                "int:0|key|TEXT|int:1|null|int:1", "int:1|name|TEXT|int:1|null|int:2",
                "int:2|type|INTEGER|int:1|null|int:0", "int:3|data||int:0|null|int:0"}));
  // The names table, from and to are SQL keywords and must be quoted to be read as columns.
  // CASCADE means that removing a key's row takes its values along where foreign keys are
  // enforced.
  EXPECT_EQ(raw.query("SELECT \"table\", \"from\", \"to\", on_delete FROM "
                      "pragma_foreign_key_list('value')"),
            std::vector<std::string>{"key|key|path|CASCADE"});
  EXPECT_EQ(raw.keys(), std::vector<std::string>{kKey});
  EXPECT_TRUE(raw.values().empty());

  reg.CloseKey();
  // Opening an existing key must succeed with either flag and must not add a second row for it.
  for (bool create : {true, false}) {
    SCOPED_TRACE(create);
    TRegistry again(RootKey{nested.string()});
    EXPECT_TRUE(again.OpenKey(kKey, create));
    EXPECT_EQ(raw.keys(), std::vector<std::string>{kKey});
  }
}

TEST_F(StoreRegistry, OpenWithoutCreateFailsOnMissingKeyOrFileAndCreatesNothing) {
  {
    SCOPED_TRACE("missing file in a missing folder");
    // The parent folder is missing too, so the check below also catches an open that makes the
    // folder and then fails.
    const std::filesystem::path missing = dir_ / "none" / "registry.sqlite3";
    TRegistry reg(RootKey{missing.string()});
    EXPECT_FALSE(reg.OpenKey(kKey, false));
    expectNoOpenKey(reg, "InstDir");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "none"));
  }
  {
    SCOPED_TRACE("missing file in an existing folder");
    TRegistry reg(root());
    EXPECT_FALSE(reg.OpenKey(kKey, false));
    expectNoOpenKey(reg, "InstDir");
    EXPECT_TRUE(listFolder(dir_).empty());
  }
  {
    SCOPED_TRACE("store holding other keys only");
    TRegistry other(root());
    ASSERT_TRUE(other.OpenKey("Software\\Other", true));
    other.CloseKey();
    // Taken after the other handle closed its key, so a later difference in the bytes comes from
    // the failed opens.
    const std::string before = readBytes(file());
    TRegistry reg(root());
    EXPECT_FALSE(reg.OpenKey(kKey, false));
    EXPECT_FALSE(reg.OpenKey("Software", false)) << "a parent is not a key of its own";
    EXPECT_FALSE(reg.OpenKey("software\\other", false)) << "paths are compared as written";
    expectNoOpenKey(reg, "InstDir");
    EXPECT_EQ(readBytes(file()), before);
  }
  {
    SCOPED_TRACE("empty file");
    // Removes the store left by the block above. SQLite accepts a zero-length file as an empty
    // database, so the open gets as far as finding no key; the size staying 0 shows that no schema
    // was written on the way.
    std::filesystem::remove(file());
    writeBytes(file(), "");
    TRegistry reg(root());
    EXPECT_FALSE(reg.OpenKey(kKey, false));
    EXPECT_EQ(std::filesystem::file_size(file()), 0u);
  }
}

// A 10,000-character text of quotes, SQL punctuation, Cyrillic and emoji.
std::string awkwardText(const std::string& seed) {
  // The quotes would break a statement built by pasting text together, and % and _ are wildcards
  // in LIKE. The seed keeps a name and a value made this way different.
  const std::string piece = seed + "'\"; DROP TABLE value; --Квадрилки😀\\%_";
  std::string text;
  while (text.size() < 10000) text += piece;
  text.resize(10000);
  // The resize counts bytes and may cut a character in two. Continuation bytes have the form
  // 10xxxxxx and lead bytes are 0xC0 or above, so popping both leaves an ASCII byte at the end. A
  // tail of D0 9A loses 9A first and then D0. A whole multi-byte character at the end goes as
  // well, so the text can be a few bytes shorter than 10000.
  while ((static_cast<unsigned char>(text.back()) & 0xC0) == 0x80 ||
         static_cast<unsigned char>(text.back()) >= 0xC0) {
    text.pop_back();  // keep whole UTF-8 characters
  }
  return text;
}

TEST_F(StoreRegistry, WrittenValuesReadBackAndAreStoredWithTheirType) {
  struct Case {
    std::string name;
    std::optional<std::string> text;  // a string, else the number
    std::int32_t number;
    std::string read;  // ReadString or ReadInteger result
    std::string row;   // the stored type and data
  };
  const std::string longName = awkwardText("n");
  const std::string longText = awkwardText("v");
  // Expected results start with "=" for a returned value and "!" for an exception's message. Rows
  // show the type number, 1 for strings and 4 for integers, then the stored data. The "Nul" case
  // needs its `s` suffix to keep all five bytes: the row holds them all, while ReadString stops at
  // the NUL and gives "ab".
  const Case cases[] = {
      {"InstDir", "/home/u/Q/", 0, "=/home/u/Q/", "1|text:/home/u/Q/"},
      {"Pos2Name", "", 0, "=", "1|text:"},
      {"Имя 😀", "Игрок Вася", 0, "=Игрок Вася", "1|text:Игрок Вася"},
      {"It's; --", "a'b\"c;d", 0, "=a'b\"c;d", "1|text:a'b\"c;d"},
      {"Nul", "ab\0cd"s, 0, "=ab", "1|text:ab\\0cd"},
      {longName, longText, 0, "=" + longText, "1|text:" + longText},
      {"Pos1Xod", std::nullopt, 29, "=29", "4|int:29"},
      {"Zero", std::nullopt, 0, "=0", "4|int:0"},
      {"Minus", std::nullopt, -1, "=-1", "4|int:-1"},
      {"Min", std::nullopt, std::numeric_limits<std::int32_t>::min(), "=-2147483648",
       "4|int:-2147483648"},
      {"Max", std::nullopt, std::numeric_limits<std::int32_t>::max(), "=2147483647",
       "4|int:2147483647"},
  };
  TRegistry writer(root());
  ASSERT_TRUE(writer.OpenKey(kKey, true));
  // Filled in the order of writing, which is the order the rows are compared in at the end.
  std::vector<std::string> rows;
  for (const Case& c : cases) {
    if (c.text) {
      writer.WriteString(c.name, *c.text);
    } else {
      writer.WriteInteger(c.name, c.number);
    }
    rows.push_back(kKey + "|"s + c.name + "|" + c.row);
  }
  writer.CloseKey();

  // A second handle does the reading, so the values have to come from the file and not from
  // anything the writer kept.
  TRegistry reader(root());
  ASSERT_TRUE(reader.OpenKey(kKey, false));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    EXPECT_TRUE(reader.ValueExists(c.name));
    if (c.text) {
      EXPECT_EQ(outcome([&] { return reader.ReadString(c.name); }), c.read);
    } else {
      EXPECT_EQ(outcome([&] { return reader.ReadInteger(c.name); }), c.read);
    }
  }
  RawDb raw(file());
  EXPECT_EQ(raw.values(), rows);
  EXPECT_EQ(raw.keys(), std::vector<std::string>{kKey});
}

TEST_F(StoreRegistry, WriteReplacesValueAndItsType) {
  TRegistry reg(root());
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  reg.WriteString("Pos1Xod", "many");
  reg.WriteInteger("Pos1Xod", 31);
  EXPECT_EQ(reg.ReadInteger("Pos1Xod"), 31);
  // The type must be replaced together with the data; had the old string type stayed, this read
  // would not be refused.
  EXPECT_EQ(outcome([&] { return reg.ReadString("Pos1Xod"); }), "!Invalid data type for 'Pos1Xod'");
  reg.WriteInteger("Pos1Xod", 32);
  reg.WriteString("Pos1Xod", "Вася");
  EXPECT_EQ(reg.ReadString("Pos1Xod"), "Вася");
  EXPECT_EQ(RawDb(file()).values(), std::vector<std::string>{kKey + "|Pos1Xod|1|text:Вася"s});
}

// A value put into the file by another writer, as any type and data.
struct Foreign {
  // The number for the type column, chosen independently of `data`, so a case can pair a type with
  // data that does not fit it.
  int type;
  // An unscoped enum converts to a number, which lets the trace message print it.
  enum { Text, Integer, Blob, Null, Absent } data;
  // A view, not a string: GCC 12 at -O3 warns falsely (-Wmaybe-uninitialized) on the clean-up
  // of a table of strings.
  std::string_view bytes;
  // Wider than the 32 bits ReadInteger returns, so that values just outside that range can be
  // stored.
  std::int64_t number;
};

// Goes through RawDb because WriteString and WriteInteger cannot produce such mismatched rows.
// Absent writes nothing, leaving the key without the value.
void put(RawDb& raw, const std::string& name, const Foreign& v) {
  switch (v.data) {
    case Foreign::Text:
      raw.putText(kKey, name, v.type, std::string(v.bytes));
      break;
    case Foreign::Integer:
      raw.putInteger(kKey, name, v.type, v.number);
      break;
    case Foreign::Blob:
      raw.putBlob(kKey, name, v.type, std::string(v.bytes));
      break;
    case Foreign::Null:
      raw.putNull(kKey, name, v.type);
      break;
    case Foreign::Absent:
      break;
  }
}

TEST_F(StoreRegistry, ReadsOfStoredValuesOfEveryType) {
  struct Case {
    Foreign value;
    bool exists;
    std::string asString;
    std::string asInteger;
  };
  const std::string badType = "!Invalid data type for 'v'";
  // Reading an integer gives this error when the data exceeds 4 bytes, and the type error when it
  // fits but has the wrong type. "abc" takes 3 + 1 = 4 bytes and is a type error, while "Varlek"
  // takes 6 + 1 = 7 and fails here. "Я" takes 2 + 1 = 3, "ЯЯ" 4 + 1 = 5. Blobs have no terminator,
  // so "abcde" counts as 5.
  const std::string noData = "!Failed to get data for 'v'";
  // Held in 64 bits so that adding 1 gives 2147483648 instead of overflowing.
  const std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();
  const std::int64_t int32Min = std::numeric_limits<std::int32_t>::min();
  // The size of the data decides first: a string counts its UTF-8 bytes and a terminating NUL,
  // an integer outside 32 bits is longer than 4 bytes.
  const Case cases[] = {
      {{1, Foreign::Text, "abc", 0}, true, "=abc", badType},
      {{1, Foreign::Text, "ab", 0}, true, "=ab", badType},
      {{1, Foreign::Text, "Varlek", 0}, true, "=Varlek", noData},
      {{1, Foreign::Text, "", 0}, true, "=", badType},
      {{1, Foreign::Text, "ab\0cd"sv, 0}, true, "=ab", noData},
      {{1, Foreign::Text, "\0"sv, 0}, true, "=", badType},
      {{1, Foreign::Text, "Я", 0}, true, "=Я", badType},
      {{1, Foreign::Text, "ЯЯ", 0}, true, "=ЯЯ", noData},
      {{1, Foreign::Null, "", 0}, true, "=", badType},
      {{2, Foreign::Text, "$HOME/x", 0}, true, "=$HOME/x", noData},
      {{2, Foreign::Text, "%T", 0}, true, "=%T", badType},
      {{3, Foreign::Blob, "abc", 0}, true, badType, badType},
      {{3, Foreign::Blob, "\1\0\0\0"sv, 0}, true, badType, badType},
      {{3, Foreign::Blob, "abcde", 0}, true, badType, noData},
      {{3, Foreign::Blob, "", 0}, true, "=", badType},
      {{4, Foreign::Integer, "", 29}, true, badType, "=29"},
      {{4, Foreign::Integer, "", -7}, true, badType, "=-7"},
      {{4, Foreign::Integer, "", int32Max}, true, badType, "=2147483647"},
      {{4, Foreign::Integer, "", int32Min}, true, badType, "=-2147483648"},
      {{4, Foreign::Integer, "", int32Max + 1}, true, badType, noData},
      {{4, Foreign::Integer, "", int32Min - 1}, true, badType, noData},
      {{4, Foreign::Null, "", 0}, true, "=", "=0"},
      {{7, Foreign::Text, "a", 0}, true, badType, badType},
      {{0, Foreign::Null, "", 0}, true, "=", badType},
      {{1, Foreign::Absent, "", 0}, false, "=", noData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.value.type << " data " << c.value.data << " '"
                                    << c.value.bytes << "' " << c.value.number);
    // Each case starts from a fresh store; without this the value "v" of the case before would
    // still be there, which the Absent case would notice.
    std::filesystem::remove(file());
    TRegistry reg(root());
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    {
      // The inner scope closes this connection before the reads, while `reg` stays open and has to
      // notice a row it did not write.
      RawDb raw(file());
      put(raw, "v", c.value);
    }
    EXPECT_EQ(reg.ValueExists("v"), c.exists);
    // Value names are compared with their case, so "V" is not "v".
    EXPECT_FALSE(reg.ValueExists("V"));
    EXPECT_EQ(outcome([&] { return reg.ReadString("v"); }), c.asString);
    EXPECT_EQ(outcome([&] { return reg.ReadInteger("v"); }), c.asInteger);
  }
}

TEST_F(StoreRegistry, ValuesBelongToTheirKey) {
  TRegistry tolvex(root());
  TRegistry other(root());
  ASSERT_TRUE(tolvex.OpenKey(kKey, true));
  ASSERT_TRUE(other.OpenKey("Software\\Other", true));
  // The same name goes under both keys with different data, so a lookup that ignored the key would
  // return the wrong text or overwrite the first value.
  tolvex.WriteString("InstDir", "/a/");
  other.WriteString("InstDir", "/b/");
  other.WriteInteger("Pos1Xod", 3);
  EXPECT_EQ(tolvex.ReadString("InstDir"), "/a/");
  EXPECT_EQ(other.ReadString("InstDir"), "/b/");
  EXPECT_FALSE(tolvex.ValueExists("Pos1Xod"));
  EXPECT_EQ(outcome([&] { return tolvex.ReadInteger("Pos1Xod"); }),
            "!Failed to get data for 'Pos1Xod'");
}

TEST_F(StoreRegistry, WriteThroughOneHandleIsSeenAtOnceThroughAnother) {
  TRegistry first(root());
  TRegistry second(root());
  ASSERT_TRUE(first.OpenKey(kKey, true));
  ASSERT_TRUE(second.OpenKey(kKey, false));

  // Asked before the write on purpose: a handle that remembered the value as missing would fail
  // the next check.
  EXPECT_FALSE(second.ValueExists("SkinPath"));
  first.WriteString("SkinPath", "/q/skin/");
  EXPECT_TRUE(second.ValueExists("SkinPath"));
  EXPECT_EQ(second.ReadString("SkinPath"), "/q/skin/");

  second.WriteInteger("Pos1Xod", 12);
  EXPECT_EQ(first.ReadInteger("Pos1Xod"), 12);
  // The value goes 12, then 11, written from alternate sides, so neither handle may answer from
  // what it last wrote itself.
  first.WriteInteger("Pos1Xod", 11);
  EXPECT_EQ(second.ReadInteger("Pos1Xod"), 11);

  second.WriteString("SkinPath", "/other/");
  EXPECT_EQ(first.ReadString("SkinPath"), "/other/");
}

TEST_F(StoreRegistry, UpdateCommitsTogetherOrNotAtAll) {
  TRegistry reg(root());
  TRegistry other(root());
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  ASSERT_TRUE(other.OpenKey(kKey, false));
  reg.WriteInteger("Pos1Xod", 1);

  reg.Update("Pos1Name", [&] {
    // A read inside the body works on the same handle, so a value can be changed in one step: 1 is
    // read and 2 is written.
    reg.WriteInteger("Pos1Xod", reg.ReadInteger("Pos1Xod") + 1);
    reg.WriteString("Pos1Name", "A");
  });
  // Read through the second handle, which shows that the update was committed and is not just
  // visible to its own connection.
  EXPECT_EQ(other.ReadInteger("Pos1Xod"), 2);
  EXPECT_EQ(other.ReadString("Pos1Name"), "A");

  // A failure inside undoes what the body wrote before it.
  EXPECT_THROW(reg.Update("Pos1Name",
                          [&] {
                            reg.WriteString("Pos1Name", "B");
                            // The value does not exist, so this throws after "B" was written. The
                            // exception must reach the caller, and the name must still be "A"
                            // afterwards.
                            reg.ReadInteger("Missing");
                          }),
               ERegistryException);
  EXPECT_EQ(other.ReadString("Pos1Name"), "A");
  reg.WriteString("Pos2Name", "after");  // the handle is usable again
  EXPECT_EQ(other.ReadString("Pos2Name"), "after");

  // Without an open key nothing runs, and the failure names the value the caller meant to write.
  TRegistry closed(root());
  bool ran = false;
  try {
    closed.Update("Pos3Name", [&] { ran = true; });
    // Reached only when Update returns without throwing.
    ADD_FAILURE() << "the update should have failed";
  } catch (const ERegistryException& e) {
    EXPECT_STREQ(e.what(), "Failed to set data for 'Pos3Name'");
  }
  EXPECT_FALSE(ran);
}

TEST_F(StoreRegistry, DeleteKeyRemovesKeyValuesAndSubkeysOnly) {
  const std::vector<std::string> gone = {kKey, kKey + "\\Sub"s, kKey + "\\Sub\\Deep"s};
  // Near misses for a match on the path: the parent, a shorter name, a longer name without a
  // separator, and the same path below another key. "Tolvex]" matters because "]" directly follows
  // the backslash in ASCII, so a range of subkeys that ended one character too late would take it
  // in.
  const std::vector<std::string> kept = {"Software", "Software\\Tolve", "Software\\TolvexOther",
                                         "Software\\Tolvex]", "Other\\Software\\Tolvex"};
  for (const auto* paths : {&gone, &kept}) {
    for (const std::string& path : *paths) {
      TRegistry reg(root());
      ASSERT_TRUE(reg.OpenKey(path, true));
      // Storing the path as the data ties each row to the key it was written under.
      reg.WriteString("InstDir", path);
      reg.WriteInteger("Pos1Xod", 1);
    }
  }
  TRegistry holder(root());
  // Opened before the deletion, to see below what a handle does once its key has gone.
  ASSERT_TRUE(holder.OpenKey(kKey, false));

  TRegistry reg(root());
  EXPECT_TRUE(reg.DeleteKey(kKey));

  RawDb raw(file());
  std::vector<std::string> keptKeys = kept;
  // The key list is compared in sorted order, while the values below are compared in the order
  // they were written, so only this copy is sorted.
  std::sort(keptKeys.begin(), keptKeys.end());
  EXPECT_EQ(raw.keys(), keptKeys);
  std::vector<std::string> keptValues;
  for (const std::string& path : kept) {
    keptValues.push_back(path + "|InstDir|1|text:" + path);
    keptValues.push_back(path + "|Pos1Xod|4|int:1");
  }
  EXPECT_EQ(raw.values(), keptValues);

  // A handle that still holds the deleted key finds nothing and cannot write into it.
  EXPECT_FALSE(holder.ValueExists("InstDir"));
  EXPECT_EQ(holder.ReadString("InstDir"), "");
  // The write must fail and not bring the key back. Comparing the rows again afterwards shows that
  // no value was left behind without its key.
  EXPECT_EQ(outcome([&] { holder.WriteString("InstDir", "/x/"); }),
            "!Failed to set data for 'InstDir'");
  EXPECT_EQ(raw.values(), keptValues);

  EXPECT_FALSE(reg.DeleteKey(kKey)) << "already gone";
  EXPECT_FALSE(reg.OpenKey(kKey, false));
  // Creating the key again must not revive old values, as it would if the deletion had removed
  // just the key's own row.
  EXPECT_TRUE(reg.OpenKey(kKey, true));
  EXPECT_FALSE(reg.ValueExists("InstDir")) << "a new key starts empty";
}

TEST_F(StoreRegistry, DeleteKeyOnMissingFileFailsAndCreatesNothing) {
  // The first path lacks only the file, the second its folder as well. An empty listing afterwards
  // rules out both being made.
  for (const std::filesystem::path& missing : {dir_ / "registry.sqlite3", dir_ / "none" / "r"}) {
    SCOPED_TRACE(missing);
    TRegistry reg(RootKey{missing.string()});
    EXPECT_FALSE(reg.DeleteKey(kKey));
    EXPECT_TRUE(listFolder(dir_).empty());
  }
}

// Saves the two environment variables before the test and puts them back after it. The environment
// belongs to the whole process, so changes left behind would reach the tests that run later.
class StoreMachineRoot : public testing::Test {
 protected:
  void SetUp() override {
    // TearDown relies on this order: index 0 is XDG_DATA_HOME and index 1 is HOME.
    for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
      const char* value = std::getenv(name);
      // An unset variable is kept apart from an empty one, so that it can be unset again. The text
      // is copied because getenv's pointer may not outlive a later setenv.
      saved_.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    restore("XDG_DATA_HOME", saved_[0]);
    restore("HOME", saved_[1]);
  }
  // The test also uses this to set up its cases: a value replaces what is there, and nullopt
  // removes the variable.
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

 private:
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(StoreMachineRoot, FileFollowsTheDataHomeAtEachCall) {
  // Without HOME, or with a relative one, the home folder is the password database's.
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  // Copied into a string at once, since getpwuid returns storage that a later call may overwrite.
  const std::string own = std::string(entry->pw_dir) + "/.local/share/kvadrilki/registry.sqlite3";
  const std::string player = "/home/player/.local/share/kvadrilki/registry.sqlite3";
  struct Case {
    std::optional<std::string> dataHome;
    std::optional<std::string> home;
    std::string file;
  };
  // An absolute XDG_DATA_HOME wins whatever HOME holds. An empty, unset or relative one falls back
  // to .local/share under HOME, and an empty, unset or relative HOME falls back in turn to the
  // password database. So "relative" with an empty HOME ends at `own`.
  const Case cases[] = {
      {"/srv/data", "/home/player", "/srv/data/kvadrilki/registry.sqlite3"},
      {"", "/home/player", player},
      {std::nullopt, "/home/player", player},
      {"/tmp/other", "/home/player", "/tmp/other/kvadrilki/registry.sqlite3"},
      // A relative data folder is ignored, as the XDG base-directory rules say.
      {"data", "/home/player", player},
      {"./data", "/home/player", player},
      {"~/data", "/home/player", player},
      {"/srv/data", std::nullopt, "/srv/data/kvadrilki/registry.sqlite3"},
      {std::nullopt, std::nullopt, own},
      {"relative", "", own},
      // So is a relative home: it would be taken from the current folder.
      {std::nullopt, "rel", own},
      {std::nullopt, "./home/player", own},
      {"relative", "~", own},
      {"/srv/data", "rel", "/srv/data/kvadrilki/registry.sqlite3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataHome.value_or("(unset)") + ", HOME " + c.home.value_or("(unset)"));
    // Both variables change between cases within one process, so a path remembered from the first
    // case, /srv/data, would fail the second, which expects the player's home.
    restore("XDG_DATA_HOME", c.dataHome);
    restore("HOME", c.home);
#ifdef KV_REGISTRY_FILE
    // A build that defines this macro has a fixed store file, and the environment must not move
    // it.
    EXPECT_EQ(HKEY_LOCAL_MACHINE().file, KV_REGISTRY_FILE);
#else
    EXPECT_EQ(HKEY_LOCAL_MACHINE().file, c.file);
#endif
    // Checked in both kinds of build, because dataHome() follows the environment even where the
    // store file is fixed.
    EXPECT_EQ(dataHome() + "/kvadrilki/registry.sqlite3", c.file);
  }
}

}  // namespace
}  // namespace store::test
