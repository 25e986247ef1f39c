#include <gtest/gtest.h>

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
  std::function<std::int32_t(int)> reader() {
    return [this](int place) {
      read.push_back(place);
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
    for (int p = 1; p <= (c.place == 0 ? kPlaces : c.place); ++p) expectedReads.push_back(p);
    EXPECT_EQ(stored.read, expectedReads) << "later places are not read";
  }
}

TEST(GameRecords, NoPlaceUnlessTheGameIsRunning) {
  for (std::uint8_t running : {0, 2, 255}) {
    StoredCounts stored(100, 100, 100);
    EXPECT_EQ(recordPlace(running, 1, stored.reader()), 0) << int{running};
  }
}

TEST(GameRecords, ReadFailurePropagates) {
  int calls = 0;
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

const RecordTable kTable = {Record{"A", 20}, Record{"B", 30}, Record{"C", 40}};

TEST(GameRecords, InsertMovesLaterResultsDown) {
  struct Case {
    int place;
    Record record;
    RecordTable result;
  };
  const Case cases[] = {
      {1, {"new", 10}, {Record{"new", 10}, Record{"A", 20}, Record{"B", 30}}},
      {2, {"new", 30}, {Record{"A", 20}, Record{"new", 30}, Record{"B", 30}}},
      {3, {"new", 35}, {Record{"A", 20}, Record{"B", 30}, Record{"new", 35}}},
      {0, {"new", 1}, kTable},
      {4, {"new", 1}, kTable},
      {-1, {"new", 1}, kTable},
  };
  for (const Case& c : cases)
    EXPECT_EQ(insertRecord(kTable, c.place, c.record), c.result) << c.place;
}

TEST(GameRecords, ReplaceOverwritesOnePlace) {
  struct Case {
    int place;
    Record record;
    RecordTable result;
  };
  const Case cases[] = {
      {1, {"new", 10}, {Record{"new", 10}, Record{"B", 30}, Record{"C", 40}}},
      {2, {"", 30}, {Record{"A", 20}, Record{"", 30}, Record{"C", 40}}},
      {3, {"new", 35}, {Record{"A", 20}, Record{"B", 30}, Record{"new", 35}}},
      {0, {"new", 1}, kTable},
      {4, {"new", 1}, kTable},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(replaceRecord(kTable, c.place, c.record), c.result) << c.place;
  }
}

}  // namespace
}  // namespace game
