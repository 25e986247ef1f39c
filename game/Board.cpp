// SPDX-License-Identifier: GPL-3.0-or-later
#include "Board.h"

#include <algorithm>
#include <bitset>
#include <stdexcept>

namespace game {

Board::Board(int side) : side_(side) {
  if (side < 1 || side > kMaxSide) throw std::invalid_argument("board side out of range");
  tiles_.resize(static_cast<std::size_t>(cellCount(side)));
}

Board solvedBoard(int side) {
  Board board(side);
  for (int cell = 1; cell <= board.cells(); ++cell) board[cell] = static_cast<std::uint8_t>(cell);
  return board;
}

bool isSolved(const Board& board) {
  for (int cell = 1; cell <= board.cells(); ++cell) {
    if (board[cell] != cell) return false;
  }
  return true;
}

int sourceCell(Move move, int emptyCell, int side) {
  if (emptyCell < 1 || emptyCell > cellCount(side)) return 0;
  const int last = side - 1;
  switch (move) {
    case Move::Down:
      return row(emptyCell, side) == 0 ? 0 : emptyCell - side;
    case Move::Up:
      return row(emptyCell, side) == last ? 0 : emptyCell + side;
    case Move::Right:
      return column(emptyCell, side) == 0 ? 0 : emptyCell - 1;
    case Move::Left:
      return column(emptyCell, side) == last ? 0 : emptyCell + 1;
  }
  return 0;
}

bool isConsistent(const Board& board, int emptyCell) {
  if (emptyCell < 1 || emptyCell > board.cells() || board[emptyCell] != board.blank()) return false;
  std::bitset<cellCount(kMaxSide) + 1> seen;
  for (std::uint8_t tile : board.tiles()) {
    if (tile < 1 || tile > board.cells() || seen[tile]) return false;
    seen[tile] = true;
  }
  return true;
}

bool applyMove(Board& board, std::uint8_t& emptyCell, Move move) {
  const int source = sourceCell(move, emptyCell, board.side());
  if (source == 0) return false;
  board[emptyCell] = board[source];
  emptyCell = static_cast<std::uint8_t>(source);
  board[emptyCell] = static_cast<std::uint8_t>(board.blank());
  return true;
}

std::int32_t nextMoveCount(std::int32_t moveCount) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(moveCount) + 1u);
}

std::vector<ClickMove> clickMoves(int cell, int side) {
  std::vector<ClickMove> moves;
  const int cells = cellCount(side);
  if (cell < 1 || cell > cells) return moves;
  // A handler tries the blank left of its cell, above it, right of it and below it, in that
  // order; the handler of the cell above the bottom right corner (cell 12 of the 4 × 4 game)
  // tries them the other way round. The order matters only when a move's end of game runs moves
  // of its own before the handler's later tries.
  constexpr Move kHandlerOrder[] = {Move::Left, Move::Up, Move::Right, Move::Down};
  for (Move move : kHandlerOrder) {
    for (int empty = 1; empty <= cells; ++empty) {
      if (sourceCell(move, empty, side) == cell) moves.push_back({empty, move});
    }
  }
  if (cell == cells - side) std::reverse(moves.begin(), moves.end());
  return moves;
}

}  // namespace game
