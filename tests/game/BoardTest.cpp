// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <utility>

#include "AtSide.h"
#include "game/Board.h"
#include "game/Shuffle.h"
#include "support/Boards.h"

namespace game {
namespace {

using testsupport::boardWithBlankAt;

// Tests which tile a move slides, when a board counts as solved or consistent, and how the move
// count steps. The move tests pass checkMove an expected source cell, taken from a written-out
// table on the 4 × 4 board and from grid arithmetic at the other sides. A long random walk then
// checks that the rules hold together over many moves. The order of this array is shared: the
// table's columns and the list of expected sources follow it, so it cannot be reordered alone.
constexpr Move kMoves[] = {Move::Down, Move::Up, Move::Right, Move::Left};

Move opposite(Move move) {
  switch (move) {
    case Move::Down:
      return Move::Up;
    case Move::Up:
      return Move::Down;
    case Move::Right:
      return Move::Left;
    case Move::Left:
      return Move::Right;
  }
  // Reached only by a value that has no case above, which comes back unchanged.
  return move;
}

// Checks `move` with the blank at `empty` on a board of `side`: its source cell is `source` (0 for
// none), and applied it slides exactly that tile into the blank or changes nothing at all.
void checkMove(int side, int empty, Move move, int source) {
  EXPECT_EQ(sourceCell(move, empty, side), source);

  const Board before = boardWithBlankAt(empty, side);
  Board board = before;
  std::uint8_t emptyCell = static_cast<std::uint8_t>(empty);
  // applyMove changes the board and the empty cell in place and returns whether a tile moved,
  // hence the untouched copy kept for comparison.
  EXPECT_EQ(applyMove(board, emptyCell, move), source != 0);
  if (source == 0) {
    EXPECT_EQ(board, before);
    EXPECT_EQ(emptyCell, empty);
    return;
  }
  EXPECT_EQ(emptyCell, source);
  EXPECT_EQ(board[empty], before[source]);
  EXPECT_EQ(board[source], board.blank());
  // Cells count from 1. The two cells that took part are checked above; the rest must be as they
  // were.
  for (int cell = 1; cell <= board.cells(); ++cell) {
    if (cell != empty && cell != source) {
      EXPECT_EQ(board[cell], before[cell]) << cell;
    }
  }
}

TEST(GameBoard, MoveTableForEveryEmptyCell) {
  // Source cell of MoveDown, MoveUp, MoveRight, MoveLeft for the empty cell in row order on the
  // 4 × 4 board; 0 = none.
  constexpr int kTableSide = 4;
  // Row empty - 1, column in kMoves order. With cell 6 empty the row is {2, 10, 5, 7}: Down slides
  // the tile from cell 2, Up from 10, Right from 5 and Left from 7.
  constexpr int kTable[cellCount(kTableSide)][4] = {
      {0, 5, 0, 2},   {0, 6, 1, 3},    {0, 7, 2, 4},    {0, 8, 3, 0},
      {1, 9, 0, 6},   {2, 10, 5, 7},   {3, 11, 6, 8},   {4, 12, 7, 0},
      {5, 13, 0, 10}, {6, 14, 9, 11},  {7, 15, 10, 12}, {8, 16, 11, 0},
      {9, 0, 0, 14},  {10, 0, 13, 15}, {11, 0, 14, 16}, {12, 0, 15, 0},
  };
  for (int empty = 1; empty <= cellCount(kTableSide); ++empty) {
    for (int m = 0; m < 4; ++m) {
      SCOPED_TRACE(testing::Message() << "empty cell " << empty << ", move " << m);
      checkMove(kTableSide, empty, kMoves[m], kTable[empty - 1][m]);
    }
  }
}

TEST(GameBoard, MoveCountGrowsByOneAndWrapsAtTheEnd) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  // Signed overflow is undefined in C++, so the pair from kMax to kMin demands a wrap that a plain
  // increment does not guarantee.
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {0, 1}, {41, 42}, {-1, 0}, {kMax - 1, kMax}, {kMax, kMin}, {kMin, kMin + 1}};
  for (const auto& [before, after] : cases) EXPECT_EQ(nextMoveCount(before), after) << before;
}

TEST(GameBoard, SidesWhoseTilesDoNotFitInAByteAreRefused) {
  // The last cell holds the highest number on the board, so it is the first that would be cut
  // short in a byte.
  EXPECT_EQ(solvedBoard(kMaxSide)[cellCount(kMaxSide)], cellCount(kMaxSide));
  for (int side : {0, -1, kMaxSide + 1}) EXPECT_THROW(Board{side}, std::invalid_argument) << side;
}

// The rules at each side of kTestSides.
class GameBoardAtSide : public AtSide {
 protected:
  // The cell `rows` rows down and `columns` columns right of `cell`, counted on the grid itself;
  // 0 off the board.
  int offset(int cell, int rows, int columns) const {
    const int r = (cell - 1) / side() + rows;
    const int c = (cell - 1) % side() + columns;
    // Row and column are tested apart so that a step off one edge does not land in the
    // neighbouring row: on side 4, one column left of cell 5 gives column -1 and returns 0, not
    // cell 4.
    if (r < 0 || r >= side() || c < 0 || c >= side()) return 0;
    return r * side() + c + 1;
  }
};

KV_AT_EVERY_SIDE(GameBoardAtSide);

TEST_P(GameBoardAtSide, EachMoveSlidesTheTileOnTheFarSideOfTheBlank) {
  for (int empty = 1; empty <= cells(); ++empty) {
    // MoveDown takes the tile above the blank, MoveUp the one below, MoveRight the one on its left,
    // MoveLeft the one on its right.
    const int sources[4] = {offset(empty, -1, 0), offset(empty, 1, 0), offset(empty, 0, -1),
                            offset(empty, 0, 1)};
    for (int m = 0; m < 4; ++m) {
      SCOPED_TRACE(testing::Message() << "empty cell " << empty << ", move " << m);
      checkMove(side(), empty, kMoves[m], sources[m]);
    }
  }
}

TEST_P(GameBoardAtSide, EmptyCellOutsideTheBoardMovesNothing) {
  // The values just below and just above the valid cells, and the largest a byte can hold.
  for (int empty : {0, cells() + 1, 255}) {
    for (Move move : kMoves) EXPECT_EQ(sourceCell(move, empty, side()), 0) << empty;
  }
}

TEST_P(GameBoardAtSide, SolvedBoardOnlyWhenEveryCellHoldsItsTile) {
  const int blank = cells();
  EXPECT_TRUE(isSolved(solvedBoard(side())));
  EXPECT_TRUE(isConsistent(solvedBoard(side()), blank));

  Board board = solvedBoard(side());
  std::uint8_t empty = static_cast<std::uint8_t>(blank);
  // The blank goes up one row, to cell cells() - side(), and the Up below brings it back. Both are
  // ASSERTs because the checks after them mean nothing if the move failed.
  ASSERT_TRUE(applyMove(board, empty, Move::Down));
  EXPECT_FALSE(isSolved(board)) << "blank in the cell above the corner is no win";
  ASSERT_TRUE(applyMove(board, empty, Move::Up));
  EXPECT_TRUE(isSolved(board));

  Board swapped = solvedBoard(side());
  // Exchanges the two tiles before the corner, cells 14 and 15 on side 4; the blank stays in its
  // final place, so its position alone must not count as a win.
  std::swap(swapped[blank - 2], swapped[blank - 1]);
  EXPECT_FALSE(isSolved(swapped));
}

TEST_P(GameBoardAtSide, InconsistentBoardsAreRecognised) {
  const int blank = cells();
  Board duplicate = solvedBoard(side());
  // The number 2 now appears twice and 3 is gone, though each number is still within range.
  duplicate[3] = 2;
  Board outOfRange = solvedBoard(side());
  outOfRange[1] = static_cast<std::uint8_t>(blank + 1);
  Board zero = solvedBoard(side());
  zero[1] = 0;

  EXPECT_FALSE(isConsistent(duplicate, blank));
  EXPECT_FALSE(isConsistent(outOfRange, blank));
  EXPECT_FALSE(isConsistent(zero, blank));
  EXPECT_FALSE(isConsistent(solvedBoard(side()), blank - 1)) << "blank is not at the empty cell";
  EXPECT_FALSE(isConsistent(solvedBoard(side()), 0));
  EXPECT_FALSE(isConsistent(solvedBoard(side()), blank + 1));
}

TEST_P(GameBoardAtSide, RandomWalkKeepsTheBoardConsistentAndEveryMoveIsUndone) {
  ClockRandom random;
  random.seed(20240611);
  Board board = solvedBoard(side());
  std::uint8_t empty = static_cast<std::uint8_t>(cells());
  int effective = 0;
  for (int step = 0; step < 20000; ++step) {
    // The drawn number indexes kMoves, so it has to stay within 0 to 3.
    const Move move = kMoves[random.range(0, 4)];
    const Board before = board;
    const std::uint8_t emptyBefore = empty;
    if (!applyMove(board, empty, move)) {
      ASSERT_EQ(board, before);
      ASSERT_EQ(empty, emptyBefore);
      continue;
    }
    ++effective;
    ASSERT_TRUE(isConsistent(board, empty)) << "step " << step;

    // The undo runs on copies, so the walk itself goes on from the moved board.
    Board undone = board;
    std::uint8_t undoneEmpty = empty;
    ASSERT_TRUE(applyMove(undone, undoneEmpty, opposite(move))) << "opposite is always effective";
    ASSERT_EQ(undone, before);
    ASSERT_EQ(undoneEmpty, emptyBefore);
  }
  // Keeps the walk from passing on mostly refused moves. On side 4, 48 of the 64 pairs of empty
  // cell and move have a source, so evenly drawn moves give about 15000 effective steps in 20000.
  EXPECT_GT(effective, 10000);
}

}  // namespace
}  // namespace game
