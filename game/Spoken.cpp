// SPDX-License-Identifier: GPL-3.0-or-later
#include "Spoken.h"

#include "PlayClock.h"

namespace game {

namespace {

// The blank cell holds a number of its own, so it is told apart by the board's blank value before
// any digits are written.
std::string tileSpoken(int tile, int blank) {
  return tile == blank ? "Пусто" : std::to_string(tile);
}

}  // namespace

std::string dealSpoken(const Board& board) {
  std::string text = "Новая игра.";
  const int side = board.side();
  for (int cell = 1; cell <= board.cells(); ++cell) {
    // Column 0 opens a row with its number counted from 1, other cells follow a comma, and column
    // side - 1 adds the full stop: " Ряд 1: 5, 2, 8, 3."
    text += column(cell, side) == 0 ? " Ряд " + std::to_string(row(cell, side) + 1) + ": " : ", ";
    text += tileSpoken(board[cell], board.blank());
    if (column(cell, side) == side - 1) text += '.';
  }
  return text;
}

std::string moveSpoken(int tile, int cell, int side) {
  return std::to_string(tile) + ", ряд " + std::to_string(row(cell, side) + 1) + ", столбец " +
         std::to_string(column(cell, side) + 1);
}

std::string winSpoken(std::int64_t elapsedMs, std::int32_t moveCount) {
  return "GAME OVER. " + statusText(elapsedMs, moveCount);
}

std::string placeSpoken(int place, const std::string& name, const std::string& moves) {
  return std::to_string(place) + ". " + (name.empty() ? "пусто" : name) + ", " + moves;
}

}  // namespace game
