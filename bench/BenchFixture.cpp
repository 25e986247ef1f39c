// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchFixture.h"

#include "game/Board.h"

namespace bench {

QStringList& errors() {
  // Made on the first call and shared by the whole process, so a new fixture also empties an
  // earlier one's list.
  static QStringList list;
  return list;
}

StartFolderFixture::StartFolderFixture() { errors().clear(); }

void StartFolderFixture::writeColourSkin(const std::string& folder, int side) {
  // the red and green steps spread over the cells: 15 a tile at side 4
  StartFolder::writeColourSkin(folder, side, [](int tile) {
    const int step = tile * 240 / game::kCells;
    return qRgb(step, 255 - step, (tile * 97) % 256);
  });
}

}  // namespace bench
