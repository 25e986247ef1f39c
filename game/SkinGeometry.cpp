// SPDX-License-Identifier: GPL-3.0-or-later
#include "SkinGeometry.h"

#include <algorithm>

namespace game {

// Computes how a picture is cut into board tiles and which pixels of a tile the marker covers. The
// grid from sliceGrid feeds tileRect: a 400 × 300 picture on a board of side 4 gives tile side 75,
// x0 49 and y0 0.
SliceGrid sliceGrid(int width, int height, int boardSide) {
  if (width >= height) return {height / boardSide, (width - height) / 2 - 1, 0, boardSide};
  return {width / boardSide, 0, (height - width) / 2 - 1, boardSide};
}

bool isLargeEnough(int width, int height, int boardSide) {
  return std::min(width, height) >= boardSide;
}

Rect tileRect(const SliceGrid& grid, int tile) {
  if (tile < 1 || tile > cellCount(grid.boardSide)) return {};
  const int r = row(tile, grid.boardSide);
  const int c = column(tile, grid.boardSide);
  // On that grid tile 6 has row 1 and column 1, so its corner is (124, 75).
  return {grid.x0 + c * grid.side, grid.y0 + r * grid.side, grid.side, grid.side};
}

MarkerPixel markerPixel(int side, int x, int y) {
  constexpr int kMarkerSide = 10;
  if (x < 0 || y < 0 || x >= side || y >= side) return MarkerPixel::Picture;
  // At side 69 the marker spans 59 to 68; below side 10 this is negative, so the left and top
  // outlines are clipped.
  const int first = side - kMarkerSide;
  const int last = side - 1;
  if (x < first || y < first) return MarkerPixel::Picture;
  if (x == first || x == last || y == first || y == last) return MarkerPixel::Black;
  return MarkerPixel::White;
}

}  // namespace game
