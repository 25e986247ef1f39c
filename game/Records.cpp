#include "Records.h"

#include <utility>

namespace game {
namespace {

// A result earns a place whose count it equals or beats.
bool earns(std::int32_t storedCount, std::int32_t moveCount) { return storedCount >= moveCount; }

}  // namespace

int recordPlace(std::uint8_t gameRunning, std::int32_t moveCount,
                const std::function<std::int32_t(int place)>& storedCount) {
  for (int place = 1; place <= kPlaces; ++place) {
    // The running test comes first, so a count is read only for a game that is running.
    if (gameRunning == 1 && earns(storedCount(place), moveCount)) return place;
  }
  return 0;
}

int recordPlace(const StoredTable& table, std::int32_t moveCount) {
  for (int place = 1; place <= kPlaces; ++place) {
    const std::optional<Record>& held = table[place - 1];
    if (!held || earns(held->moves, moveCount)) return place;
  }
  return 0;
}

StoredTable insertRecord(StoredTable table, int place, Record record) {
  if (place < 1 || place > kPlaces) return table;
  std::optional<Record> moving = std::move(record);
  for (int i = place - 1; i < kPlaces && moving; ++i) std::swap(moving, table[i]);
  return table;
}

}  // namespace game
