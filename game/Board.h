// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The board of the 4x4 puzzle and the rules of a tile move. Cells and tiles are numbered 1 to 16,
// row by row from the top left; tile 16 is the blank.

#include <array>
#include <cstdint>
#include <span>

namespace game {

constexpr int kCells = 16;
constexpr int kBlank = 16;

struct Board {
  std::array<std::uint8_t, kCells> tiles{};

  std::uint8_t& operator[](int cell) { return tiles[cell - 1]; }
  std::uint8_t operator[](int cell) const { return tiles[cell - 1]; }
  bool operator==(const Board&) const = default;
};

// The direction in which a tile slides into the empty cell.
enum class Move : std::uint8_t { Down, Up, Right, Left };

constexpr int row(int cell) { return (cell - 1) / 4; }
constexpr int column(int cell) { return (cell - 1) % 4; }

// Cell n holds tile n.
Board solvedBoard();
bool isSolved(const Board& board);

// The cell whose tile slides into the empty cell `emptyCell`, or 0 when the move is a no-op there.
int sourceCell(Move move, int emptyCell);

// True when `board` is a permutation of 1..16 with the blank at `emptyCell`.
bool isConsistent(const Board& board, int emptyCell);

// Applies the board part of a move (no pictures, no counters); returns false for a no-op.
bool applyMove(Board& board, std::uint8_t& emptyCell, Move move);

// The move count after one more effective move. The count is a signed 32-bit number that nothing
// resets during a game: past the largest value it wraps to the smallest, as the record rule's
// signed comparison expects, instead of overflowing.
std::int32_t nextMoveCount(std::int32_t moveCount);

// One test of a cell's click handler: when the blank is at `emptyCell`, `move` slides the
// clicked tile into it.
struct ClickTest {
  int emptyCell;
  Move move;
};

// The tests of the click handler of `cell`, in the order in which the handler makes them.
std::span<const ClickTest> clickTests(int cell);

}  // namespace game
