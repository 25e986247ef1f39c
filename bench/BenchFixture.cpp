// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchFixture.h"

namespace bench {

QStringList& errors() {
  // Made on the first call and shared by the whole process, so a new fixture also empties an
  // earlier one's list.
  static QStringList list;
  return list;
}

StartFolderFixture::StartFolderFixture() { errors().clear(); }

void StartFolderFixture::writeColourSkin(const std::string& folder, int side) {
  // Tile 3, for one, gets red 45, green 210 and blue 291 % 256 = 35.
  StartFolder::writeColourSkin(
      folder, side, [](int tile) { return qRgb(tile * 15, 255 - tile * 15, (tile * 97) % 256); });
}

}  // namespace bench
