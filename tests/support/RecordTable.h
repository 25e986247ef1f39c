// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The record table of a settings key, read and written place by place, for tests that set up a
// table or check one. The game itself reads and writes places only through RecordStore.

#include "game/Records.h"
#include "store/Registry.h"
#include "store/Settings.h"

namespace testsupport {

// All places of the open key; the first failing read propagates.
inline game::RecordTable readRecordTable(const store::TRegistry& reg) {
  game::RecordTable table;
  for (int place = 1; place <= game::kPlaces; ++place)
    table[place - 1] = {reg.ReadString(store::placeName(place)),
                        reg.ReadInteger(store::placeMoves(place))};
  return table;
}

inline void writeRecordTable(store::TRegistry& reg, const game::RecordTable& table) {
  for (int place = 1; place <= game::kPlaces; ++place) {
    reg.WriteString(store::placeName(place), table[place - 1].name);
    reg.WriteInteger(store::placeMoves(place), table[place - 1].moves);
  }
}

}  // namespace testsupport
