// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <utility>
#include <vector>

#include "AtSide.h"
#include "game/Shuffle.h"

namespace game {
namespace {

// Hands out scripted values and records the ranges asked for.
class ScriptedRandom final : public Random {
 public:
  explicit ScriptedRandom(std::deque<int> values) : values_(std::move(values)) {}
  void randomize() override { ++randomized; }
  // Logs the request first, then returns the next scripted value without checking it against a and
  // b. The script must hold a value for each draw, since front() on an empty deque is undefined.
  int range(int a, int b) override {
    calls.emplace_back(a, b);
    const int value = values_.front();
    values_.pop_front();
    return value;
  }

  std::vector<std::pair<int, int>> calls;
  int randomized = 0;

 private:
  std::deque<int> values_;
};

// The step count is the draw plus 20: 150 gives 170, and 209, the highest draw because the upper
// bound 210 is excluded, gives 229. Comparing the whole call log also proves that there was a
// single draw.
TEST(GameShuffle, StepsComeFromOneDrawOfTheStepRange) {
  const std::pair<int, int> cases[] = {{150, 170}, {151, 171}, {180, 200}, {209, 229}};
  for (const auto& [draw, steps] : cases) {
    ScriptedRandom random({draw});
    EXPECT_EQ(shuffleSteps(random), steps) << draw;
    EXPECT_EQ(random.calls, (std::vector<std::pair<int, int>>{{150, 210}}));
    EXPECT_EQ(random.randomized, 0);
  }
}

TEST(GameShuffle, StepsStayWithinRangeAndReachBothEnds) {
  // Both start outside 170 to 229, so the first result replaces them, and an end that no seed
  // reaches fails the checks after the loop.
  int lowest = 1000, highest = 0;
  ClockRandom random;
  for (std::uint32_t seed = 0; seed < 3000; ++seed) {
    random.seed(seed);
    const int steps = shuffleSteps(random);
    ASSERT_GE(steps, 170) << "seed " << seed;
    ASSERT_LE(steps, 229) << "seed " << seed;
    lowest = std::min(lowest, steps);
    highest = std::max(highest, steps);
  }
  EXPECT_EQ(lowest, 170);
  EXPECT_EQ(highest, 229);
}

TEST(GameShuffle, DrawsMapToMoves) {
  EXPECT_EQ(shuffleMove(1), Move::Left);
  EXPECT_EQ(shuffleMove(2), Move::Right);
  EXPECT_EQ(shuffleMove(3), Move::Up);
  EXPECT_EQ(shuffleMove(4), Move::Down);
  // 0 and 5 lie just outside the valid 1 to 4 and must throw instead of turning into a move.
  for (int r : {0, 5, -1}) EXPECT_THROW(shuffleMove(r), std::out_of_range) << r;
}

TEST(GameShuffle, ClockRandomRangeIsHalfOpen) {
  ClockRandom random;
  random.seed(7);
  bool seen[4] = {};
  for (int i = 0; i < 2000; ++i) {
    const int r = random.range(1, 5);
    ASSERT_GE(r, 1);
    ASSERT_LE(r, 4);
    seen[r - 1] = true;
  }
  for (bool s : seen) EXPECT_TRUE(s);
  // An empty or reversed range gives back its first argument; -2 to -1 holds the single value -2.
  EXPECT_EQ(random.range(3, 3), 3);
  EXPECT_EQ(random.range(5, 1), 5);
  EXPECT_EQ(random.range(-2, -1), -2);
}

TEST(GameShuffle, SameSeedGivesSameSequence) {
  ClockRandom a, b;
  a.seed(12345);
  b.seed(12345);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a.range(0, 1000000), b.range(0, 1000000));

  // randomize() gives up the known seed, so from here on just the bounds can be checked.
  a.randomize();
  for (int i = 0; i < 100; ++i) {
    const int r = a.range(1, 5);
    ASSERT_TRUE(r >= 1 && r <= 4);
  }
}

// Every move swaps the blank with a neighbour, so the parity of the permutation always equals the
// parity of the blank's distance from the bottom right corner; boards breaking that cannot be
// solved.
bool solvableByParity(const Board& board, int emptyCell) {
  // The blank counts as the highest tile. One step up from the solved 4x4 board puts 16 in cell 12
  // and 12 in cell 16: 4 + 3 = 7 inversions and distance 1, both odd.
  int inversions = 0;
  for (int i = 1; i <= board.cells(); ++i) {
    for (int j = i + 1; j <= board.cells(); ++j) inversions += board[i] > board[j];
  }
  const int last = board.side() - 1;
  const int distance =
      (last - row(emptyCell, board.side())) + (last - column(emptyCell, board.side()));
  return inversions % 2 == distance % 2;
}

// The deal at each side of kTestSides.
class GameShuffleAtSide : public AtSide {};

KV_AT_EVERY_SIDE(GameShuffleAtSide);

TEST_P(GameShuffleAtSide, DealtBoardsAreSolvablePermutations) {
  ClockRandom random;
  for (std::uint32_t seed = 1; seed <= 500; ++seed) {
    random.seed(seed);
    Board board = solvedBoard(side());
    std::uint8_t empty = static_cast<std::uint8_t>(board.blank());
    const int steps = shuffleSteps(random);
    int effective = 0;
    for (int step = 0; step < steps; ++step)
      effective += applyMove(board, empty, shuffleMove(random.range(1, 5)));
    ASSERT_LE(effective, steps);
    ASSERT_TRUE(isConsistent(board, empty)) << "seed " << seed;
    ASSERT_TRUE(solvableByParity(board, empty)) << "seed " << seed;
  }

  // Swapping tiles 1 and 2 makes one inversion while the blank stays at distance 0, so odd meets
  // even.
  Board swapped = solvedBoard(side());
  std::swap(swapped[1], swapped[2]);
  EXPECT_FALSE(solvableByParity(swapped, swapped.blank()))
      << "the parity check itself must reject a swap";
}

}  // namespace
}  // namespace game
