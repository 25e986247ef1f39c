// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the skin maker cuts a picture into the square tiles of a board (kCells for the game's
// board), and the marker on the blank's tile.

#include "Board.h"

namespace game {

struct SliceGrid {
  int side = 0;  // tile side: the shorter side of the picture divided by the board's side
  int x0 = 0;    // picture coordinates of the top left corner of tile 1
  int y0 = 0;
  int boardSide = kSide;  // tiles in a row and in a column
};

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// For a board of side s: W >= H: side H/s, x0 (W-H)/2 - 1, y0 0; W < H: side W/s, x0 0,
// y0 (H-W)/2 - 1.
SliceGrid sliceGrid(int width, int height, int boardSide = kSide);

// The smallest picture the maker cuts: every tile must be at least one pixel.
bool isLargeEnough(int width, int height, int boardSide = kSide);

// The source rectangle of tile n (1 to the grid's cell count) in picture coordinates, row by row
// from the top left.
Rect tileRect(const SliceGrid& grid, int tile);

// What the marker Rectangle(side-10, side-10, side, side) leaves at pixel (x, y) of the blank:
// the picture, the black outline or the white inside. Parts outside the tile are clipped.
enum class MarkerPixel { Picture, Black, White };
MarkerPixel markerPixel(int side, int x, int y);

}  // namespace game
