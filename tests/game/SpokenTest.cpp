// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "game/Spoken.h"

namespace game {
namespace {

// Fills the cells from 1 in reading order. The list must not hold more tiles than the board has
// cells, as nothing here checks its length.
Board boardOf(int side, std::initializer_list<int> tiles) {
  Board board(side);
  int cell = 1;
  for (int tile : tiles) board[cell++] = static_cast<std::uint8_t>(tile);
  return board;
}

TEST(GameSpoken, DealReadsTheBoardRowByRowWithTheBlankNamed) {
  // The blank is the highest tile number, 16 here and 9 on the 3 × 3 board below, and is spoken as
  // a word.
  const Board board = boardOf(4, {5, 2, 8, 3, 1, 16, 7, 4, 9, 6, 11, 12, 13, 10, 14, 15});
  EXPECT_EQ(dealSpoken(board),
            "Новая игра. Ряд 1: 5, 2, 8, 3. Ряд 2: 1, Пусто, 7, 4. Ряд 3: 9, 6, 11, 12. "
            "Ряд 4: 13, 10, 14, 15.");
  EXPECT_EQ(dealSpoken(solvedBoard(4)),
            "Новая игра. Ряд 1: 1, 2, 3, 4. Ряд 2: 5, 6, 7, 8. Ряд 3: 9, 10, 11, 12. "
            "Ряд 4: 13, 14, 15, Пусто.");
  // Any side: rows of its length, its highest tile the blank.
  EXPECT_EQ(dealSpoken(boardOf(3, {9, 1, 2, 4, 5, 3, 7, 8, 6})),
            "Новая игра. Ряд 1: Пусто, 1, 2. Ряд 2: 4, 5, 3. Ряд 3: 7, 8, 6.");
}

TEST(GameSpoken, MoveNamesTheTileAndItsNewPlace) {
  struct Case {
    int tile, cell;
    const char* text;
  };
  // Row and column come from the cell alone: cell 7 on side 4 gives row 6 / 4 + 1 = 2 and column 6
  // % 4 + 1 = 3.
  const Case cases[] = {
      {7, 7, "7, ряд 2, столбец 3"},  {15, 1, "15, ряд 1, столбец 1"},
      {1, 16, "1, ряд 4, столбец 4"}, {12, 4, "12, ряд 1, столбец 4"},
      {3, 13, "3, ряд 4, столбец 1"},
  };
  // On the 4 × 4 board.
  for (const Case& c : cases) EXPECT_EQ(moveSpoken(c.tile, c.cell, 4), c.text) << c.tile;
  EXPECT_EQ(moveSpoken(7, 5, 3), "7, ряд 2, столбец 2");
}

TEST(GameSpoken, WinSaysGameOverWithTheStatusLine) {
  // The time is in milliseconds: 75 500 is 1 minute 15 seconds, with the half second dropped.
  EXPECT_EQ(winSpoken(75'500, 34), "GAME OVER. Время игры: 0:01:15  Количество ходов: 34");
}

TEST(GameSpoken, PlaceSaysItsNumberNameAndMovesWithAnEmptyNameSaid) {
  // The move count arrives as text and is spoken unchanged, even when it is -1.
  EXPECT_EQ(placeSpoken(1, "Varlek", "29"), "1. Varlek, 29");
  EXPECT_EQ(placeSpoken(2, "", "50"), "2. пусто, 50");
  EXPECT_EQ(placeSpoken(3, "Анна Мария Луиза", "-1"), "3. Анна Мария Луиза, -1");
}

}  // namespace
}  // namespace game
