// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "AtSide.h"
#include "game/Board.h"
#include "game/SkinGeometry.h"

namespace game {
namespace {

// The cases cut pictures for the 4 × 4 board.
TEST(GameSkin, SliceGridAndTileRects) {
  constexpr int kTableSide = 4;
  struct Case {
    int width, height;
    int side, x0, y0;
    bool largeEnough;
    Rect tile1, tile4, tile16;
  };
  // In these rows the tile side is the shorter dimension divided by 4, rounded down. The offset on
  // the longer axis is half the difference of the two dimensions, rounded down, less one: 300 ×
  // 200 gives side 200 / 4 = 50 and x0 = 100 / 2 - 1 = 49. A square counts as wide, so 64 × 64
  // starts at x0 = -1. A dimension of 3 gives side 0, empty rectangles and a picture that is not
  // large enough.
  const Case cases[] = {
      {300, 200, 50, 49, 0, true, {49, 0, 50, 50}, {199, 0, 50, 50}, {199, 150, 50, 50}},
      {201, 301, 50, 0, 49, true, {0, 49, 50, 50}, {150, 49, 50, 50}, {150, 199, 50, 50}},
      {64, 64, 16, -1, 0, true, {-1, 0, 16, 16}, {47, 0, 16, 16}, {47, 48, 16, 16}},
      {65, 64, 16, -1, 0, true, {-1, 0, 16, 16}, {47, 0, 16, 16}, {47, 48, 16, 16}},
      {66, 64, 16, 0, 0, true, {0, 0, 16, 16}, {48, 0, 16, 16}, {48, 48, 16, 16}},
      {64, 65, 16, 0, -1, true, {0, -1, 16, 16}, {48, -1, 16, 16}, {48, 47, 16, 16}},
      {43, 40, 10, 0, 0, true, {0, 0, 10, 10}, {30, 0, 10, 10}, {30, 30, 10, 10}},
      {6, 6, 1, -1, 0, true, {-1, 0, 1, 1}, {2, 0, 1, 1}, {2, 3, 1, 1}},
      {4, 4, 1, -1, 0, true, {-1, 0, 1, 1}, {2, 0, 1, 1}, {2, 3, 1, 1}},
      {3, 500, 0, 0, 247, false, {0, 247, 0, 0}, {0, 247, 0, 0}, {0, 247, 0, 0}},
      {500, 3, 0, 247, 0, false, {247, 0, 0, 0}, {247, 0, 0, 0}, {247, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const SliceGrid grid = sliceGrid(c.width, c.height, kTableSide);
    EXPECT_EQ(grid.side, c.side);
    EXPECT_EQ(grid.x0, c.x0);
    EXPECT_EQ(grid.y0, c.y0);
    EXPECT_EQ(isLargeEnough(c.width, c.height, kTableSide), c.largeEnough);
    // Three corners fix the numbering along rows and then down: in the 300 × 200 picture tile 4
    // starts at 49 + 3 * 50 = 199 and tile 16 lies 3 * 50 = 150 below it.
    EXPECT_EQ(tileRect(grid, 1), c.tile1);
    EXPECT_EQ(tileRect(grid, 4), c.tile4);
    EXPECT_EQ(tileRect(grid, 16), c.tile16);
  }
}

// The slicing at each side of kTestSides.
class GameSkinAtSide : public AtSide {};

KV_AT_EVERY_SIDE(GameSkinAtSide);

TEST_P(GameSkinAtSide, TilesStayInsideThePictureButForOneLeadingLine) {
  const int s = side();
  // Both dimensions start at s, the smallest that still gives a tile one pixel wide, so
  // isLargeEnough must hold throughout.
  for (int width = s; width <= 70; ++width) {
    for (int height = s; height <= 70; ++height) {
      const SliceGrid grid = sliceGrid(width, height, s);
      ASSERT_TRUE(isLargeEnough(width, height, s));
      ASSERT_EQ(grid.side, std::min(width, height) / s);
      for (int tile = 1; tile <= cellCount(s); ++tile) {
        const Rect r = tileRect(grid, tile);
        // ASSERT ends the test at the first bad tile, which keeps one wrong formula from printing
        // thousands of failures. The bound is -1 because a square or nearly square picture starts
        // its grid one pixel before the edge.
        ASSERT_GE(r.left, -1) << width << "x" << height << " tile " << tile;
        ASSERT_GE(r.top, -1) << width << "x" << height << " tile " << tile;
        ASSERT_LE(r.left + r.width, width) << width << "x" << height << " tile " << tile;
        ASSERT_LE(r.top + r.height, height) << width << "x" << height << " tile " << tile;
        ASSERT_EQ(r.width, grid.side);
        ASSERT_EQ(r.height, grid.side);
      }
      // Tile s + 1 opens the second row, so these two neighbours give the step across and the step
      // down.
      const Rect first = tileRect(grid, 1), next = tileRect(grid, 2), below = tileRect(grid, s + 1);
      const Rect last = tileRect(grid, cellCount(s));
      ASSERT_EQ(next.left, first.left + grid.side);
      ASSERT_EQ(below.top, first.top + grid.side);
      ASSERT_EQ(last.left, first.left + (s - 1) * grid.side) << "the last tile ends its row";
      ASSERT_EQ(last.top, first.top + (s - 1) * grid.side) << "and the last column";
    }
  }
  // One pixel less than s on either axis makes the side (s - 1) / s = 0, however long the other
  // axis is.
  EXPECT_FALSE(isLargeEnough(s - 1, 500, s));
  EXPECT_FALSE(isLargeEnough(500, s - 1, s));
  // Tile numbers run from 1 to cellCount(s); the numbers just outside get an empty rectangle
  // instead of one beyond the grid.
  EXPECT_EQ(tileRect(sliceGrid(300, 200, s), 0), Rect{});
  EXPECT_EQ(tileRect(sliceGrid(300, 200, s), cellCount(s) + 1), Rect{});
}

// Tile 16 drawn as text: '.' picture, '#' black, 'o' white.
std::vector<std::string> drawMarker(int side) {
  std::vector<std::string> rows;
  for (int y = 0; y < side; ++y) {
    std::string line;
    for (int x = 0; x < side; ++x) {
      switch (markerPixel(side, x, y)) {
        case MarkerPixel::Picture:
          line += '.';
          break;
        case MarkerPixel::Black:
          line += '#';
          break;
        case MarkerPixel::White:
          line += 'o';
          break;
      }
    }
    rows.push_back(line);
  }
  return rows;
}

TEST(GameSkin, MarkerOnSmallTiles) {
  using Rows = std::vector<std::string>;
  EXPECT_EQ(drawMarker(10),
            (Rows{"##########", "#oooooooo#", "#oooooooo#", "#oooooooo#", "#oooooooo#",
                  "#oooooooo#", "#oooooooo#", "#oooooooo#", "#oooooooo#", "##########"}));
  // The marker is 10 pixels square and ends in the tile's bottom right corner. On a tile of 5 it
  // would start at -5, so its left and top outline are cut off and the right and bottom ones
  // remain.
  EXPECT_EQ(drawMarker(5), (Rows{"oooo#", "oooo#", "oooo#", "oooo#", "#####"}));
  EXPECT_EQ(drawMarker(2), (Rows{"o#", "##"}));
  EXPECT_EQ(drawMarker(1), (Rows{"#"}));
  EXPECT_EQ(drawMarker(12), (Rows{"............", "............", "..##########", "..#oooooooo#",
                                  "..#oooooooo#", "..#oooooooo#", "..#oooooooo#", "..#oooooooo#",
                                  "..#oooooooo#", "..#oooooooo#", "..#oooooooo#", "..##########"}));
}

TEST(GameSkin, MarkerInTheCornerOfALargeTile) {
  const std::vector<std::string> rows = drawMarker(50);
  int black = 0, white = 0;
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 50; ++x) {
      const char pixel = rows[y][x];
      const bool inMarker = x >= 40 && y >= 40;
      const bool outline = inMarker && (x == 40 || x == 49 || y == 40 || y == 49);
      EXPECT_EQ(pixel, outline ? '#' : inMarker ? 'o' : '.') << x << "," << y;
      black += pixel == '#';
      white += pixel == 'o';
    }
  }
  // A 10 × 10 square has 4 * 10 - 4 = 36 outline pixels and 8 * 8 = 64 inside.
  EXPECT_EQ(black, 36);
  EXPECT_EQ(white, 64);
}

TEST(GameSkin, MarkerLeavesPixelsOutsideTheTileAlone) {
  // The first element spells out std::tuple so that the loop can deduce the type of the others.
  // The points lie just past an edge, and the last tile has no pixels at all.
  for (auto [side, x, y] :
       {std::tuple{50, 50, 45}, {50, 45, 50}, {50, -1, 45}, {10, 0, -1}, {1, 1, 0}, {0, 0, 0}}) {
    EXPECT_EQ(markerPixel(side, x, y), MarkerPixel::Picture) << side << ": " << x << "," << y;
  }
}

}  // namespace
}  // namespace game
