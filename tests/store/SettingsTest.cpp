// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "store/Settings.h"

namespace store::test {
namespace {

using namespace std::string_literals;

// Checks the names under which the three record places are stored and how start-up fills in values
// that a settings key lacks. The filling tests open the key through TRegistry, call
// fillMissingDefaults, and mostly read the rows back through RawDb, a separate connection to the
// same file. Row lists are compared in insertion order, so they pin down the order of writing as
// well as the data.
TEST(StoreSettings, RecordPlacesNameTheirValues) {
  const char* const names[] = {"Pos1Name", "Pos2Name", "Pos3Name"};
  const char* const moves[] = {"Pos1Xod", "Pos2Xod", "Pos3Xod"};
  for (int place = 1; place <= 3; ++place) {
    EXPECT_STREQ(placeName(place), names[place - 1]);
    EXPECT_STREQ(placeMoves(place), moves[place - 1]);
  }
  // Places count from 1, so 0 and 4 are the nearest numbers outside the range on either side.
  for (int place : {0, 4, -1}) {
    EXPECT_THROW(placeName(place), std::out_of_range);
    EXPECT_THROW(placeMoves(place), std::out_of_range);
  }
  EXPECT_STREQ(kKeyPath, "Software\\Tolvex");
}

using StoreStartupFilling = StoreTest;

// The eight values as start-up writes them for a start folder, in the order written.
std::vector<std::string> defaultRows(const std::string& folder) {
  // The s suffix makes the right side a std::string; two plain C strings could not be joined with
  // +.
  const std::string k = kKeyPath + "|"s;
  // The slash is appended without looking at the folder's end, so the start folder "/" gives "//"
  // for InstDir and "//skin/" for SkinPath.
  return {k + "InstDir|1|text:" + folder + "/",
          k + "SkinPath|1|text:" + folder + "/skin/",
          k + "Pos1Name|1|text:Varlek",
          k + "Pos1Xod|4|int:29",
          k + "Pos2Name|1|text:",
          k + "Pos2Xod|4|int:50",
          k + "Pos3Name|1|text:",
          k + "Pos3Xod|4|int:75"};
}

// Runs each case against a store file of its own: create the key, put in the rows of `before`,
// fill, then compare the complete row list with `after`.
TEST_F(StoreStartupFilling, FillsOnlyMissingValues) {
  const std::string k = kKeyPath + "|"s;
  struct Case {
    const char* what;
    std::function<void(RawDb&)> before;
    std::string startFolder;
    std::vector<std::string> after;  // every value row, in the order written
  };
  const Case cases[] = {
      {"empty store", [](RawDb&) {}, "/home/u/Q", defaultRows("/home/u/Q")},
      {"start in the root folder", [](RawDb&) {}, "/", defaultRows("/")},
      {"start folder with Cyrillic and quotes", [](RawDb&) {}, "/home/u/Игры 'Q'",
       defaultRows("/home/u/Игры 'Q'")},
      {"all present, with a skin folder that does not exist",
       [](RawDb& raw) {
         // Both folders differ from the start folder and must survive: a stored path counts even
         // when nothing exists there.
         raw.putText(kKeyPath, "InstDir", 1, "/old/");
         raw.putText(kKeyPath, "SkinPath", 1, "/gone/skin/");
         raw.putText(kKeyPath, "Pos1Name", 1, "Петя");
         raw.putInteger(kKeyPath, "Pos1Xod", 4, 12);
         raw.putText(kKeyPath, "Pos2Name", 1, "Вася");
         raw.putInteger(kKeyPath, "Pos2Xod", 4, 20);
         raw.putText(kKeyPath, "Pos3Name", 1, "");
         raw.putInteger(kKeyPath, "Pos3Xod", 4, 75);
       },
       "/home/u/Q",
       {k + "InstDir|1|text:/old/", k + "SkinPath|1|text:/gone/skin/", k + "Pos1Name|1|text:Петя",
        k + "Pos1Xod|4|int:12", k + "Pos2Name|1|text:Вася", k + "Pos2Xod|4|int:20",
        k + "Pos3Name|1|text:", k + "Pos3Xod|4|int:75"}},
      {"only Pos2Xod missing",
       [](RawDb& raw) {
         // Seven rows are present, so the one default added, Pos2Xod with 50, comes last in
         // `after` and not between its neighbours.
         raw.putText(kKeyPath, "InstDir", 1, "/old/");
         raw.putText(kKeyPath, "SkinPath", 1, "/old/skin/");
         raw.putText(kKeyPath, "Pos1Name", 1, "Петя");
         raw.putInteger(kKeyPath, "Pos1Xod", 4, 12);
         raw.putText(kKeyPath, "Pos2Name", 1, "Вася");
         raw.putText(kKeyPath, "Pos3Name", 1, "Коля");
         raw.putInteger(kKeyPath, "Pos3Xod", 4, 40);
       },
       "/home/u/Q",
       {k + "InstDir|1|text:/old/", k + "SkinPath|1|text:/old/skin/", k + "Pos1Name|1|text:Петя",
        k + "Pos1Xod|4|int:12", k + "Pos2Name|1|text:Вася", k + "Pos3Name|1|text:Коля",
        k + "Pos3Xod|4|int:40", k + "Pos2Xod|4|int:50"}},
      {"values of foreign type and content",
       [](RawDb& raw) {
         // Presence alone decides, not type or content: a number as InstDir, text as Pos1Xod and
         // even a null SkinPath stay as they are. Six rows are set here, and only Pos2Xod and
         // Pos3Name are added.
         raw.putInteger(kKeyPath, "InstDir", 4, 5);
         raw.putText(kKeyPath, "Pos1Xod", 1, "many");
         raw.putBlob(kKeyPath, "Pos2Name", 3, "\1\2");
         raw.putText(kKeyPath, "Pos3Xod", 2, "%X%");
         raw.putNull(kKeyPath, "SkinPath", 1);
         raw.putText(kKeyPath, "Pos1Name", 1, "");
       },
       "/home/u/Q",
       {k + "InstDir|4|int:5", k + "Pos1Xod|1|text:many", k + "Pos2Name|3|blob:0102",
        k + "Pos3Xod|2|text:%X%", k + "SkinPath|1|null",
        k + "Pos1Name|1|text:", k + "Pos2Xod|4|int:50", k + "Pos3Name|1|text:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share the fixture's one folder, so without this the rows of the previous case
    // would count as present.
    std::filesystem::remove(file());
    TRegistry reg(root());
    ASSERT_TRUE(reg.OpenKey(kKeyPath, true));
    {
      RawDb raw(file());
      c.before(raw);
    }
    const std::string bytesBefore = readBytes(file());
    // Must be taken before the filling. With 8 rows set and 8 expected nothing is left to add;
    // with 7 or 6 set against 8 a write is due.
    const bool writesNothing = RawDb(file()).values().size() == c.after.size();

    fillMissingDefaults(reg, c.startFolder);
    reg.CloseKey();

    RawDb raw(file());
    EXPECT_EQ(raw.values(), c.after);
    EXPECT_EQ(raw.keys(), std::vector<std::string>{kKeyPath});
    if (writesNothing) {
      // Equal rows alone would not reveal a value rewritten with the same data. EXPECT_TRUE keeps
      // a failure from printing the whole database.
      EXPECT_TRUE(readBytes(file()) == bytesBefore) << "the file was written";
    }
  }
}

// The start folder is asked for only when a folder's default is to be written, and what that
// asking throws leaves every value unwritten.
TEST_F(StoreStartupFilling, TheStartFolderIsAskedForOnlyForAFolderDefault) {
  int asked = 0;
  // The return type is spelled out because a body that only throws would be deduced as void.
  const auto unnamed = [&asked]() -> std::string {
    ++asked;
    throw std::runtime_error("no name");
  };
  {
    TRegistry reg(root());
    ASSERT_TRUE(reg.OpenKey(kKeyPath, true));
    EXPECT_THROW(fillMissingDefaults(reg, unnamed), std::runtime_error);
  }
  EXPECT_EQ(asked, 1);
  // Not even the record defaults, which do not depend on the folder, may be written before the
  // throw.
  EXPECT_EQ(RawDb(file()).values(), std::vector<std::string>{});
  {
    TRegistry reg(root());
    ASSERT_TRUE(reg.OpenKey(kKeyPath, true));
    reg.WriteString(kInstDir, "/stored/");
    // InstDir is stored now, but SkinPath is still missing, so the folder is asked for a second
    // time.
    EXPECT_THROW(fillMissingDefaults(reg, unnamed), std::runtime_error);
  }
  EXPECT_EQ(asked, 2);
  const std::string k = std::string(kKeyPath) + "|";
  EXPECT_EQ(RawDb(file()).values(), std::vector<std::string>{k + "InstDir|1|text:/stored/"});
  {
    TRegistry reg(root());
    ASSERT_TRUE(reg.OpenKey(kKeyPath, true));
    reg.WriteString(kSkinPath, "/stored/skin/");
    // InstDir is still there from the block before, so both folders are present: the callable is
    // not run, the count stays at 2, and the six record values are filled in.
    fillMissingDefaults(reg, unnamed);
  }
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(RawDb(file()).values(), defaultRows("/stored"));
}

TEST_F(StoreStartupFilling, NoOpenKeyFailsAtTheFirstValue) {
  TRegistry reg(root());
  // The message names InstDir because it is the first value to be written; the store file must not
  // come into being either.
  EXPECT_EQ(outcome([&] { fillMissingDefaults(reg, "/home/u/Q"); }),
            "!Failed to set data for 'InstDir'");
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(StoreStartupFilling, SecondStartFromAnotherFolderKeepsTheFirstFolders) {
  for (const char* folder : {"/first", "/second"}) {
    TRegistry reg(root());
    ASSERT_TRUE(reg.OpenKey(kKeyPath, true));
    fillMissingDefaults(reg, folder);
    // Holds in both rounds: the second one passes "/second" but finds the values of the first.
    EXPECT_EQ(reg.ReadString(kInstDir), "/first/");
    EXPECT_EQ(reg.ReadString(kSkinPath), "/first/skin/");
  }
  TRegistry eraser(root());
  // Deleting the key takes its values along; otherwise "/first/" would be kept and the defaults
  // for "/third" would not appear.
  ASSERT_TRUE(eraser.DeleteKey(kKeyPath));
  TRegistry reg(root());
  ASSERT_TRUE(reg.OpenKey(kKeyPath, true));
  fillMissingDefaults(reg, "/third");
  reg.CloseKey();
  EXPECT_EQ(RawDb(file()).values(), defaultRows("/third"));
}

}  // namespace
}  // namespace store::test
