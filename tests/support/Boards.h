// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Boards the game's rule tests start from.

#include <utility>

#include "game/Board.h"

namespace testsupport {

// A board with every cell distinct and the blank at `emptyCell`: the solved board with the blank
// and the tile of `emptyCell` swapped, so that a wrong source cell shows up as a wrong tile.
inline game::Board boardWithBlankAt(int emptyCell, int side = game::kSide) {
  game::Board board = game::solvedBoard(side);
  std::swap(board[emptyCell], board[board.blank()]);
  return board;
}

}  // namespace testsupport
