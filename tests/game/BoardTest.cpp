// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include "game/Board.h"
#include "game/Shuffle.h"

namespace game {
namespace {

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
  return move;
}

// A board with every cell distinct and the blank at `emptyCell`, so that a wrong source cell
// shows up as a wrong tile.
Board boardWithBlankAt(int emptyCell) {
  Board board = solvedBoard();
  std::swap(board[emptyCell], board[kBlank]);
  return board;
}

TEST(GameBoard, MoveTableForEveryEmptyCell) {
  // Source cell of MoveDown, MoveUp, MoveRight, MoveLeft for the empty cell in row order; 0 = none.
  constexpr int kTable[kCells][4] = {
      {0, 5, 0, 2},   {0, 6, 1, 3},    {0, 7, 2, 4},    {0, 8, 3, 0},
      {1, 9, 0, 6},   {2, 10, 5, 7},   {3, 11, 6, 8},   {4, 12, 7, 0},
      {5, 13, 0, 10}, {6, 14, 9, 11},  {7, 15, 10, 12}, {8, 16, 11, 0},
      {9, 0, 0, 14},  {10, 0, 13, 15}, {11, 0, 14, 16}, {12, 0, 15, 0},
  };
  for (int empty = 1; empty <= kCells; ++empty) {
    for (int m = 0; m < 4; ++m) {
      SCOPED_TRACE(testing::Message() << "empty cell " << empty << ", move " << m);
      const int source = kTable[empty - 1][m];
      EXPECT_EQ(sourceCell(kMoves[m], empty), source);

      const Board before = boardWithBlankAt(empty);
      Board board = before;
      std::uint8_t emptyCell = static_cast<std::uint8_t>(empty);
      EXPECT_EQ(applyMove(board, emptyCell, kMoves[m]), source != 0);
      if (source == 0) {
        EXPECT_EQ(board, before);
        EXPECT_EQ(emptyCell, empty);
        continue;
      }
      EXPECT_EQ(emptyCell, source);
      EXPECT_EQ(board[empty], before[source]);
      EXPECT_EQ(board[source], kBlank);
      for (int cell = 1; cell <= kCells; ++cell) {
        if (cell != empty && cell != source) {
          EXPECT_EQ(board[cell], before[cell]) << cell;
        }
      }
    }
  }
}

TEST(GameBoard, EmptyCellOutsideTheBoardMovesNothing) {
  for (int empty : {0, 17, 255}) {
    for (Move move : kMoves) EXPECT_EQ(sourceCell(move, empty), 0) << empty;
  }
}

TEST(GameBoard, SolvedBoardOnlyWhenEveryCellHoldsItsTile) {
  EXPECT_TRUE(isSolved(solvedBoard()));
  EXPECT_TRUE(isConsistent(solvedBoard(), 16));

  Board board = solvedBoard();
  std::uint8_t empty = 16;
  ASSERT_TRUE(applyMove(board, empty, Move::Down));
  EXPECT_FALSE(isSolved(board)) << "blank in cell 12 is no win";
  ASSERT_TRUE(applyMove(board, empty, Move::Up));
  EXPECT_TRUE(isSolved(board));

  Board swapped = solvedBoard();
  std::swap(swapped[14], swapped[15]);
  EXPECT_FALSE(isSolved(swapped));
}

TEST(GameBoard, InconsistentBoardsAreRecognised) {
  Board duplicate = solvedBoard();
  duplicate[3] = 2;
  Board outOfRange = solvedBoard();
  outOfRange[1] = 17;
  Board zero = solvedBoard();
  zero[1] = 0;

  EXPECT_FALSE(isConsistent(duplicate, 16));
  EXPECT_FALSE(isConsistent(outOfRange, 16));
  EXPECT_FALSE(isConsistent(zero, 16));
  EXPECT_FALSE(isConsistent(solvedBoard(), 15)) << "blank is not at the empty cell";
  EXPECT_FALSE(isConsistent(solvedBoard(), 0));
  EXPECT_FALSE(isConsistent(solvedBoard(), 17));
}

TEST(GameBoard, RandomWalkKeepsTheBoardConsistentAndEveryMoveIsUndone) {
  ClockRandom random;
  random.seed(20240611);
  Board board = solvedBoard();
  std::uint8_t empty = 16;
  int effective = 0;
  for (int step = 0; step < 20000; ++step) {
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

    Board undone = board;
    std::uint8_t undoneEmpty = empty;
    ASSERT_TRUE(applyMove(undone, undoneEmpty, opposite(move))) << "opposite is always effective";
    ASSERT_EQ(undone, before);
    ASSERT_EQ(undoneEmpty, emptyBefore);
  }
  EXPECT_GT(effective, 10000);
}

TEST(GameBoard, MoveCountGrowsByOneAndWrapsAtTheEnd) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {0, 1}, {41, 42}, {-1, 0}, {kMax - 1, kMax}, {kMax, kMin}, {kMin, kMin + 1}};
  for (const auto& [before, after] : cases) EXPECT_EQ(nextMoveCount(before), after) << before;
}

}  // namespace
}  // namespace game
