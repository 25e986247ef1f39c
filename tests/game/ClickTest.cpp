// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "game/Board.h"

namespace game {
namespace {

Board boardWithBlankAt(int emptyCell) {
  Board board = solvedBoard();
  std::swap(board[emptyCell], board[kBlank]);
  return board;
}

struct ClickOutcome {
  std::vector<Move> fired;
  Board board;
  std::uint8_t emptyCell;
};

// What a cell's click handler does: every test is made, each reading the empty cell afresh.
ClickOutcome click(int cell, int emptyCell) {
  ClickOutcome outcome{{}, boardWithBlankAt(emptyCell), static_cast<std::uint8_t>(emptyCell)};
  for (const ClickTest& test : clickTests(cell)) {
    if (outcome.emptyCell == test.emptyCell) {
      outcome.fired.push_back(test.move);
      applyMove(outcome.board, outcome.emptyCell, test.move);
    }
  }
  return outcome;
}

// The move that slides the tile of `cell` into the blank at `emptyCell`, from the grid alone.
std::optional<Move> expectedMove(int cell, int emptyCell) {
  if (row(cell) == row(emptyCell) && emptyCell == cell - 1) return Move::Left;
  if (row(cell) == row(emptyCell) && emptyCell == cell + 1) return Move::Right;
  if (emptyCell == cell - 4) return Move::Up;
  if (emptyCell == cell + 4) return Move::Down;
  return std::nullopt;
}

TEST(GameClick, EveryCellAgainstEveryBlankPosition) {
  for (int cell = 1; cell <= kCells; ++cell) {
    for (int empty = 1; empty <= kCells; ++empty) {
      SCOPED_TRACE(testing::Message() << "click on " << cell << ", blank in " << empty);
      const ClickOutcome outcome = click(cell, empty);
      const std::optional<Move> expected = expectedMove(cell, empty);
      if (!expected) {
        EXPECT_TRUE(outcome.fired.empty());
        EXPECT_EQ(outcome.board, boardWithBlankAt(empty));
        EXPECT_EQ(outcome.emptyCell, empty);
        continue;
      }
      ASSERT_EQ(outcome.fired.size(), 1u);
      EXPECT_EQ(outcome.fired[0], *expected);
      EXPECT_EQ(outcome.emptyCell, cell) << "the blank ends in the clicked cell";
      EXPECT_EQ(outcome.board[empty], boardWithBlankAt(empty)[cell]) << "the clicked tile moved";
    }
  }
}

TEST(GameClick, CellsOutsideTheGridHaveNoHandler) {
  EXPECT_TRUE(clickTests(0).empty());
  EXPECT_TRUE(clickTests(17).empty());
}

TEST(GameClick, NeighboursAcrossARowEndDoNothing) {
  struct Case {
    int cell, empty;
    std::vector<Move> fired;
  };
  const Case cases[] = {
      {8, 9, {}},
      {9, 8, {}},
      {4, 5, {}},
      {13, 12, {}},
      {11, 15, {Move::Down}},
      {11, 10, {Move::Left}},
      {12, 16, {Move::Down}},
      {12, 11, {Move::Left}},
      {16, 16, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(click(c.cell, c.empty).fired, c.fired) << "cell " << c.cell << ", blank " << c.empty;
  }
}

}  // namespace
}  // namespace game
