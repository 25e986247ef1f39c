// SPDX-License-Identifier: GPL-3.0-or-later
#include "Records.h"

#include <utility>

namespace game {
namespace {

// A result earns a place whose count it equals or beats.
bool earns(std::int32_t storedCount, std::int32_t moveCount) { return storedCount >= moveCount; }

}  // namespace

int recordPlace(std::uint8_t gameRunning, std::int32_t moveCount,
                const std::function<std::optional<std::int32_t>(int place)>& storedCount) {
  // The running test comes first, so no count is read for a game that is not running.
  if (gameRunning != 1) return 0;
  for (int place = 1; place <= kPlaces; ++place) {
    const std::optional<std::int32_t> stored = storedCount(place);
    if (!stored || earns(*stored, moveCount)) return place;
  }
  return 0;
}

std::optional<std::int32_t> heldCount(const StoredTable& table, int place) {
  const std::optional<Record>& held = table.at(static_cast<std::size_t>(place - 1));
  if (!held) return std::nullopt;
  return held->moves;
}

StoredTable insertRecord(StoredTable table, int place, Record record) {
  if (place < 1 || place > kPlaces) return table;
  std::optional<Record> moving = std::move(record);
  for (int i = place - 1; i < kPlaces && moving; ++i) std::swap(moving, table[i]);
  return table;
}

}  // namespace game
