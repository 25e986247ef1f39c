// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "AtSide.h"
#include "game/Board.h"
#include "support/Boards.h"

namespace game {

void PrintTo(const ClickMove& click, std::ostream* out) {
  *out << "{" << click.emptyCell << ", move " << static_cast<int>(click.move) << "}";
}

namespace {

using testsupport::boardWithBlankAt;

struct ClickOutcome {
  std::vector<Move> fired;
  Board board;
  std::uint8_t emptyCell;
};

// What a cell's click handler does: every try is made, each reading the empty cell afresh.
// `between` runs after each move the click makes, as the moves of key presses do while the
// end-of-game dialog that move opened is up.
ClickOutcome click(int cell, int emptyCell, int side = kSide,
                   const std::function<void(ClickOutcome&)>& between = {}) {
  ClickOutcome outcome{{}, boardWithBlankAt(emptyCell, side), static_cast<std::uint8_t>(emptyCell)};
  for (const ClickMove& test : clickMoves(cell, side)) {
    if (outcome.emptyCell == test.emptyCell) {
      outcome.fired.push_back(test.move);
      applyMove(outcome.board, outcome.emptyCell, test.move);
      if (between) between(outcome);
    }
  }
  return outcome;
}

// The move that slides the tile of `cell` into the blank at `emptyCell`, from the grid alone.
std::optional<Move> expectedMove(int cell, int emptyCell, int side) {
  if (row(cell, side) == row(emptyCell, side) && emptyCell == cell - 1) return Move::Left;
  if (row(cell, side) == row(emptyCell, side) && emptyCell == cell + 1) return Move::Right;
  if (emptyCell == cell - side) return Move::Up;
  if (emptyCell == cell + side) return Move::Down;
  return std::nullopt;
}

// The cases on the 4 × 4 board.
constexpr int kTableSide = 4;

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
    EXPECT_EQ(click(c.cell, c.empty, kTableSide).fired, c.fired)
        << "cell " << c.cell << ", blank " << c.empty;
  }
}

TEST(GameClick, EachHandlerTriesItsNeighboursInItsOwnOrder) {
  using enum Move;
  const std::vector<ClickMove> handlers[cellCount(kTableSide)] = {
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
  for (int cell = 1; cell <= cellCount(kTableSide); ++cell)
    EXPECT_EQ(clickMoves(cell, kTableSide), handlers[cell - 1]) << "cell " << cell;
}

// The click rules at each side of kTestSides.
class GameClickAtSide : public AtSide {};

KV_AT_EVERY_SIDE(GameClickAtSide);

TEST_P(GameClickAtSide, EveryCellAgainstEveryBlankPosition) {
  for (int cell = 1; cell <= cells(); ++cell) {
    for (int empty = 1; empty <= cells(); ++empty) {
      SCOPED_TRACE(testing::Message() << "click on " << cell << ", blank in " << empty);
      const ClickOutcome outcome = click(cell, empty, side());
      const std::optional<Move> expected = expectedMove(cell, empty, side());
      if (!expected) {
        EXPECT_TRUE(outcome.fired.empty());
        EXPECT_EQ(outcome.board, boardWithBlankAt(empty, side()));
        EXPECT_EQ(outcome.emptyCell, empty);
        continue;
      }
      ASSERT_EQ(outcome.fired.size(), 1u);
      EXPECT_EQ(outcome.fired[0], *expected);
      EXPECT_EQ(outcome.emptyCell, cell) << "the blank ends in the clicked cell";
      EXPECT_EQ(outcome.board[empty], boardWithBlankAt(empty, side())[cell])
          << "the clicked tile moved";
    }
  }
}

// A handler's tries are the moves whose source cell is the clicked cell, each once, in the
// handlers' order: the blank on the left, above, on the right, below; the handler of the cell
// above the bottom right corner tries them the other way round.
TEST_P(GameClickAtSide, EachHandlerTriesTheMovesWhoseSourceIsItsCellInTheHandlersOrder) {
  constexpr Move kOrder[] = {Move::Left, Move::Up, Move::Right, Move::Down};
  for (int cell = 1; cell <= cells(); ++cell) {
    SCOPED_TRACE(testing::Message() << "cell " << cell);
    const std::vector<ClickMove> tries = clickMoves(cell, side());
    std::vector<ClickMove> sources;
    for (int empty = 1; empty <= cells(); ++empty) {
      for (Move move : kOrder) {
        if (sourceCell(move, empty, side()) == cell) sources.push_back({empty, move});
      }
    }
    EXPECT_TRUE(std::is_permutation(tries.begin(), tries.end(), sources.begin(), sources.end()));

    std::vector<Move> order(std::begin(kOrder), std::end(kOrder));
    if (cell == cells() - side()) std::reverse(order.begin(), order.end());
    auto next = order.begin();
    for (const ClickMove& t : tries) {
      next = std::find(next, order.end(), t.move);
      ASSERT_NE(next, order.end()) << "move " << static_cast<int>(t.move) << " out of order";
      ++next;
    }
  }
}

// A click on the bottom right corner that wins opens the end-of-game dialog inside the handler;
// a key press there takes the blank up, and the handler's later try then slides the clicked tile
// up into it again.
TEST_P(GameClickAtSide, MovesMadeBetweenTheTriesAreSeenByTheLaterTries) {
  const int corner = cells();
  const auto keyDown = [](ClickOutcome& outcome) {
    if (outcome.fired.size() == 1) applyMove(outcome.board, outcome.emptyCell, Move::Down);
  };
  const ClickOutcome outcome = click(corner, corner - 1, side(), keyDown);
  EXPECT_EQ(outcome.fired, (std::vector<Move>{Move::Left, Move::Up}));
  EXPECT_EQ(outcome.emptyCell, corner);
}

TEST_P(GameClickAtSide, CellsOutsideTheGridHaveNoHandler) {
  EXPECT_TRUE(clickMoves(0, side()).empty());
  EXPECT_TRUE(clickMoves(cells() + 1, side()).empty());
}

}  // namespace
}  // namespace game
