// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "game/Records.h"

namespace game {
namespace {

// A stored table of three counts that notes which places were read, and in which order.
class StoredCounts {
 public:
  StoredCounts(std::int32_t first, std::int32_t second, std::int32_t third)
      : counts_{first, second, third} {}
  // The returned function keeps a pointer to this object, so it must not outlive it; its reads add
  // up in `read`.
  std::function<std::int32_t(int)> reader() {
    return [this](int place) {
      read.push_back(place);
      // at() throws for a place outside 1 to 3, so a stray read fails the test instead of
      // returning a made-up count. The place has been noted by then.
      return counts_.at(place - 1);
    };
  }
  std::vector<int> read;

 private:
  std::vector<std::int32_t> counts_;
};

TEST(GameRecords, PlaceIsTheFirstWhoseCountIsNotSmaller) {
  struct Case {
    std::int32_t first, second, third, moves;
    int place;
  };
  // A tie takes the place; the places are tested one by one whatever their order; counts are
  // compared signed.
  const Case cases[] = {
      // clang-format off
      {29, 50, 75, 29, 1},
      {29, 50, 75, 0, 1},
      {29, 50, 75, -4, 1},
      {29, 50, 75, 30, 2},
      {29, 50, 75, 50, 2},
      {29, 50, 75, 51, 3},
      {29, 50, 75, 75, 3},
      {29, 50, 75, 76, 0},
      {10, 40, 30, 35, 2},
      {10, 20, 30, 25, 3},
      {10, 40, 30, 41, 0},
      {-5, -5, -5, 3, 0},
      {-5, 2, 9, -5, 1},
      // clang-format on
  };
  for (const Case& c : cases) {
    StoredCounts stored(c.first, c.second, c.third);
    SCOPED_TRACE(testing::Message()
                 << c.first << "/" << c.second << "/" << c.third << " for " << c.moves);
    EXPECT_EQ(recordPlace(1, c.moves, stored.reader()), c.place);

    std::vector<int> expectedReads;
    // A result of 0 means that no place matched, so all of them were read. For 10/40/30 and 35
    // moves, 35 is above 10 but not above 40: the place is 2, the reads are 1 and 2, and the 30 is
    // never looked at.
    for (int p = 1; p <= (c.place == 0 ? kPlaces : c.place); ++p) expectedReads.push_back(p);
    EXPECT_EQ(stored.read, expectedReads) << "later places are not read";
  }
}

TEST(GameRecords, NoPlaceUnlessTheGameIsRunning) {
  // Only the value 1 counts as running; 2 and 255 show that being non-zero is not enough. With one
  // move against counts of 100 a running game would take place 1, so the 0 comes from the flag
  // alone.
  for (std::uint8_t running : {0, 2, 255}) {
    StoredCounts stored(100, 100, 100);
    EXPECT_EQ(recordPlace(running, 1, stored.reader()), 0) << int{running};
  }
}

TEST(GameRecords, ReadFailurePropagates) {
  int calls = 0;
  // Place 1 answers 10 and place 2 throws. With 20 moves the search passes place 1 and meets the
  // failure on its second call; with 5 it stops at place 1 and never gets there.
  const auto failsOnSecond = [&calls](int place) -> std::int32_t {
    ++calls;
    if (place == 2) throw std::runtime_error("Failed to get data for 'Pos2Xod'");
    return 10;
  };
  EXPECT_THROW(recordPlace(1, 20, failsOnSecond), std::runtime_error);
  EXPECT_EQ(calls, 2);

  calls = 0;
  EXPECT_EQ(recordPlace(1, 5, failsOnSecond), 1) << "a place found first needs no further read";
  EXPECT_EQ(calls, 1);
}

constexpr std::nullopt_t kEmpty = std::nullopt;

StoredTable table(std::optional<Record> first, std::optional<Record> second,
                  std::optional<Record> third) {
  return {std::move(first), std::move(second), std::move(third)};
}

TEST(GameRecords, PlaceInATableCountsAnUnreadablePlaceAsFree) {
  struct Case {
    StoredTable stored;
    std::int32_t moves;
    int place;
  };
  const Record a{"A", 20}, b{"B", 30}, c{"C", 40};
  const Case cases[] = {
      {table(a, b, c), 10, 1},      {table(a, b, c), 30, 2},      {table(a, b, c), 35, 3},
      {table(a, b, c), 41, 0},      {table(a, kEmpty, c), 35, 2}, {table(a, kEmpty, c), 25, 2},
      {table(a, b, kEmpty), 99, 3}, {table(kEmpty, b, c), 99, 1}, {table(a, b, c), -7, 1},
  };
  for (const Case& k : cases) {
    // recordPlace knows nothing of free places, so heldCount has to supply a count that no tested
    // number of moves exceeds: with the first place empty, 99 moves must still get place 1. The
    // search order stays the same, so 25 moves against A's 20 go on to the free second place.
    const auto held = [&k](int place) { return heldCount(k.stored, place); };
    EXPECT_EQ(recordPlace(1, k.moves, held), k.place) << k.moves;
  }
}

TEST(GameRecords, InsertMovesLaterResultsDownAsFarAsTheFirstFreePlace) {
  struct Case {
    const char* what;
    StoredTable before;
    int place;
    StoredTable after;
  };
  const Record a{"A", 20}, b{"B", 30}, c{"C", 40}, n{"new", 10};
  const Case cases[] = {
      {"the third falls off", table(a, b, c), 1, table(n, a, b)},
      {"enters the middle", table(a, b, c), 2, table(a, n, b)},
      {"replaces the third", table(a, b, c), 3, table(a, b, n)},
      {"a free second place stops the move", table(a, kEmpty, c), 1, table(n, a, c)},
      {"a free place taken itself", table(a, kEmpty, c), 2, table(a, n, c)},
      {"a free third place", table(a, b, kEmpty), 1, table(n, a, b)},
      {"no place", table(a, b, c), 0, table(a, b, c)},
      {"outside the table", table(a, b, c), 4, table(a, b, c)},
      {"before the table", table(a, b, c), -1, table(a, b, c)},
  };
  // insertRecord takes the place as given and does not compare counts: n has 10 moves, yet place 2
  // puts it below A with 20. With the second place free, inserting at 1 moves A into the gap and
  // leaves C third; places 0, 4 and -1 return the table unchanged.
  for (const Case& k : cases) EXPECT_EQ(insertRecord(k.before, k.place, n), k.after) << k.what;
}

}  // namespace
}  // namespace game
