// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordStore.h"

#include "store/Settings.h"

std::string RecordStore::name(int place) const { return reg_.ReadString(store::placeName(place)); }

std::int32_t RecordStore::moves(int place) const {
  return reg_.ReadInteger(store::placeMoves(place));
}

std::optional<game::Record> RecordStore::readOrEmpty(int place) const {
  try {
    return game::Record{name(place), moves(place)};
  } catch (const store::ERegistryException&) {
    return std::nullopt;
  }
}

void RecordStore::writePlace(int place, const game::Record& record) {
  reg_.WriteString(store::placeName(place), record.name);
  reg_.WriteInteger(store::placeMoves(place), record.moves);
}

int RecordStore::enter(const game::Record& result, int chosenPlace) {
  int place = 0;
  reg_.Update(store::placeName(chosenPlace), [&] {
    game::StoredTable table;
    for (int p = 1; p <= game::kPlaces; ++p) table[p - 1] = readOrEmpty(p);
    // The entry follows a won game, which is still running.
    place =
        game::recordPlace(1, result.moves, [&table](int p) { return game::heldCount(table, p); });
    if (place == 0) return;
    table = game::insertRecord(std::move(table), place, result);
    // The places from the new one down to where the move stopped; an unreadable place below
    // that stays as it is.
    for (int p = place; p <= game::kPlaces && table[p - 1]; ++p) writePlace(p, *table[p - 1]);
  });
  return place;
}
