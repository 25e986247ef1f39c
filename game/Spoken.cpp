// SPDX-License-Identifier: GPL-3.0-or-later
#include "Spoken.h"

#include "PlayClock.h"

namespace game {

namespace {

std::string tileSpoken(int tile) { return tile == kBlank ? "Пусто" : std::to_string(tile); }

}  // namespace

std::string dealSpoken(const Board& board) {
  std::string text = "Новая игра.";
  for (int cell = 1; cell <= kCells; ++cell) {
    text += column(cell) == 0 ? " Ряд " + std::to_string(row(cell) + 1) + ": " : ", ";
    text += tileSpoken(board[cell]);
    if (cell == kCells || column(cell + 1) == 0) text += '.';
  }
  return text;
}

std::string moveSpoken(int tile, int cell) {
  return tileSpoken(tile) + ", ряд " + std::to_string(row(cell) + 1) + ", столбец " +
         std::to_string(column(cell) + 1);
}

std::string winSpoken(std::int64_t elapsedMs, std::int32_t moveCount) {
  return "GAME OVER. " + statusText(elapsedMs, moveCount);
}

}  // namespace game
