// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the skin maker cuts a picture into sixteen square tiles, and the marker on tile 16.

namespace game {

struct SliceGrid {
  int side = 0;  // tile side: the shorter side of the picture divided by 4
  int x0 = 0;    // picture coordinates of the top left corner of tile 1
  int y0 = 0;
};

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// W >= H: side H/4, x0 (W-H)/2 - 1, y0 0; W < H: side W/4, x0 0, y0 (H-W)/2 - 1.
SliceGrid sliceGrid(int width, int height);

// The smallest picture the maker cuts: every tile must be at least one pixel.
bool isLargeEnough(int width, int height);

// The source rectangle of tile n (1 to 16) in picture coordinates, row by row from the top left.
Rect tileRect(const SliceGrid& grid, int tile);

// What the marker Rectangle(side-10, side-10, side, side) leaves at pixel (x, y) of tile 16:
// the picture, the black outline or the white inside. Parts outside the tile are clipped.
enum class MarkerPixel { Picture, Black, White };
MarkerPixel markerPixel(int side, int x, int y);

}  // namespace game
