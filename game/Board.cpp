// SPDX-License-Identifier: GPL-3.0-or-later
#include "Board.h"

#include <bitset>

namespace game {

Board solvedBoard() {
  Board board;
  for (int cell = 1; cell <= kCells; ++cell) board[cell] = static_cast<std::uint8_t>(cell);
  return board;
}

bool isSolved(const Board& board) { return board == solvedBoard(); }

int sourceCell(Move move, int emptyCell) {
  if (emptyCell < 1 || emptyCell > kCells) return 0;
  switch (move) {
    case Move::Down:
      return row(emptyCell) == 0 ? 0 : emptyCell - 4;
    case Move::Up:
      return row(emptyCell) == 3 ? 0 : emptyCell + 4;
    case Move::Right:
      return column(emptyCell) == 0 ? 0 : emptyCell - 1;
    case Move::Left:
      return column(emptyCell) == 3 ? 0 : emptyCell + 1;
  }
  return 0;
}

bool isConsistent(const Board& board, int emptyCell) {
  if (emptyCell < 1 || emptyCell > kCells || board[emptyCell] != kBlank) return false;
  std::bitset<kCells + 1> seen;
  for (std::uint8_t tile : board.tiles) {
    if (tile < 1 || tile > kCells || seen[tile]) return false;
    seen[tile] = true;
  }
  return true;
}

bool applyMove(Board& board, std::uint8_t& emptyCell, Move move) {
  const int source = sourceCell(move, emptyCell);
  if (source == 0) return false;
  board[emptyCell] = board[source];
  emptyCell = static_cast<std::uint8_t>(source);
  board[emptyCell] = kBlank;
  return true;
}

std::int32_t nextMoveCount(std::int32_t moveCount) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(moveCount) + 1u);
}

namespace {

struct CellTests {
  int count;
  ClickTest tests[4];
};

using enum Move;

// Each handler moves its tile towards the blank; the order is the handlers' own, cell 12 included.
constexpr CellTests kClickTable[kCells] = {
    {2, {{2, Right}, {5, Down}}},
    {3, {{1, Left}, {3, Right}, {6, Down}}},
    {3, {{2, Left}, {4, Right}, {7, Down}}},
    {2, {{3, Left}, {8, Down}}},
    {3, {{1, Up}, {6, Right}, {9, Down}}},
    {4, {{5, Left}, {2, Up}, {7, Right}, {10, Down}}},
    {4, {{6, Left}, {3, Up}, {8, Right}, {11, Down}}},
    {3, {{7, Left}, {4, Up}, {12, Down}}},
    {3, {{5, Up}, {10, Right}, {13, Down}}},
    {4, {{9, Left}, {6, Up}, {11, Right}, {14, Down}}},
    {4, {{10, Left}, {7, Up}, {12, Right}, {15, Down}}},
    {3, {{16, Down}, {8, Up}, {11, Left}}},
    {2, {{9, Up}, {14, Right}}},
    {3, {{13, Left}, {10, Up}, {15, Right}}},
    {3, {{14, Left}, {11, Up}, {16, Right}}},
    {2, {{15, Left}, {12, Up}}},
};

}  // namespace

std::span<const ClickTest> clickTests(int cell) {
  if (cell < 1 || cell > kCells) return {};
  const CellTests& entry = kClickTable[cell - 1];
  return {entry.tests, static_cast<std::size_t>(entry.count)};
}

}  // namespace game
