// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The board of the sliding-tile puzzle and the rules of a tile move. A board of side s has s × s
// cells; cells and tiles are numbered 1 to s², row by row from the top left, and the highest tile
// (s²) is the blank. The game is played on a board of side kSide: every size the game, the skin
// maker and the windows use comes from it. The rules take the side from the board or as a
// parameter, so that they hold at any side.

#include <cstdint>
#include <span>
#include <vector>

namespace game {

// The side of the game's board in cells.
constexpr int kSide = 4;
// The largest side a board can have: a tile number is a byte.
constexpr int kMaxSide = 15;

constexpr int cellCount(int side) { return side * side; }

constexpr int kCells = cellCount(kSide);
constexpr int kBlank = kCells;

class Board {
 public:
  // A board of `side` × `side` cells that all hold 0 (no tile yet). A side outside 1 to kMaxSide
  // throws std::invalid_argument.
  explicit Board(int side = kSide);

  int side() const { return side_; }
  int cells() const { return cellCount(side_); }
  // The blank's tile number.
  int blank() const { return cells(); }

  std::uint8_t& operator[](int cell) { return tiles_[cell - 1]; }
  std::uint8_t operator[](int cell) const { return tiles_[cell - 1]; }
  std::span<const std::uint8_t> tiles() const { return tiles_; }
  bool operator==(const Board&) const = default;

 private:
  int side_;
  std::vector<std::uint8_t> tiles_;
};

// The direction in which a tile slides into the empty cell.
enum class Move : std::uint8_t { Down, Up, Right, Left };

// Row and column of a cell, both from 0.
constexpr int row(int cell, int side = kSide) { return (cell - 1) / side; }
constexpr int column(int cell, int side = kSide) { return (cell - 1) % side; }

// Cell n holds tile n.
Board solvedBoard(int side = kSide);
bool isSolved(const Board& board);

// The cell whose tile slides into the empty cell `emptyCell`, or 0 when the move is a no-op there.
int sourceCell(Move move, int emptyCell, int side = kSide);

// True when `board` is a permutation of its tiles with the blank at `emptyCell`.
bool isConsistent(const Board& board, int emptyCell);

// Applies the board part of a move (no pictures, no counters); returns false for a no-op.
bool applyMove(Board& board, std::uint8_t& emptyCell, Move move);

// The move count after one more effective move. The count is a signed 32-bit number that nothing
// resets during a game: past the largest value it wraps to the smallest, as the record rule's
// signed comparison expects, instead of overflowing.
std::int32_t nextMoveCount(std::int32_t moveCount);

// A move that a click on a cell can make: when the blank is at `emptyCell`, `move` slides the
// clicked tile into it.
struct ClickMove {
  int emptyCell;
  Move move;
  bool operator==(const ClickMove&) const = default;
};

// The moves a click on `cell` tries, one for each neighbour of the cell inside the board, in the
// order in which its handler tries them; none outside the board. They are sourceCell inverted:
// exactly the moves whose source cell is `cell`.
std::vector<ClickMove> clickMoves(int cell, int side = kSide);

}  // namespace game
