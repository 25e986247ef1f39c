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

TEST(GameClick, HandlersTestTheirNeighboursInTheirOwnOrder) {
  using enum Move;
  const std::vector<std::vector<ClickTest>> table = {
      {{2, Right}, {5, Down}},
      {{1, Left}, {3, Right}, {6, Down}},
      {{2, Left}, {4, Right}, {7, Down}},
      {{3, Left}, {8, Down}},
      {{1, Up}, {6, Right}, {9, Down}},
      {{5, Left}, {2, Up}, {7, Right}, {10, Down}},
      {{6, Left}, {3, Up}, {8, Right}, {11, Down}},
      {{7, Left}, {4, Up}, {12, Down}},
      {{5, Up}, {10, Right}, {13, Down}},
      {{9, Left}, {6, Up}, {11, Right}, {14, Down}},
      {{10, Left}, {7, Up}, {12, Right}, {15, Down}},
      {{16, Down}, {8, Up}, {11, Left}},
      {{9, Up}, {14, Right}},
      {{13, Left}, {10, Up}, {15, Right}},
      {{14, Left}, {11, Up}, {16, Right}},
      {{15, Left}, {12, Up}},
  };
  for (int cell = 1; cell <= kCells; ++cell) {
    const auto tests = clickTests(cell);
    const auto& expected = table[cell - 1];
    ASSERT_EQ(tests.size(), expected.size()) << "cell " << cell;
    for (std::size_t i = 0; i < tests.size(); ++i) {
      EXPECT_EQ(tests[i].emptyCell, expected[i].emptyCell) << "cell " << cell << " test " << i;
      EXPECT_EQ(tests[i].move, expected[i].move) << "cell " << cell << " test " << i;
    }
  }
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
