// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a screen reader says after each command of the game, UTF-8: one short utterance each.

#include <cstdint>
#include <string>

#include "Board.h"

namespace game {

// After a deal: "Новая игра. Ряд 1: 5, 2, 8, 3. Ряд 2: ..." with "Пусто" for the blank.
std::string dealSpoken(const Board& board);

// After a move: the tile and the place it slid to, "7, ряд 2, столбец 3".
std::string moveSpoken(int tile, int cell, int side = kSide);

// After the winning move: "GAME OVER. " + the status line text.
std::string winSpoken(std::int64_t elapsedMs, std::int32_t moveCount);

// A place of the record table as it opens: "1. Varlek, 29", with "пусто" for an empty name.
std::string placeSpoken(int place, const std::string& name, const std::string& moves);

}  // namespace game
