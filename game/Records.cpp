#include "Records.h"

#include <utility>

namespace game {

int recordPlace(std::uint8_t gameRunning, std::int32_t moveCount,
                const std::function<std::int32_t(int place)>& storedCount) {
  for (int place = 1; place <= kPlaces; ++place) {
    // The running test comes first, so a count is read only for a game that is running.
    if (gameRunning == 1 && storedCount(place) >= moveCount) return place;
  }
  return 0;
}

RecordTable insertRecord(RecordTable table, int place, Record record) {
  if (place < 1 || place > kPlaces) return table;
  for (int i = kPlaces - 1; i >= place; --i) table[i] = std::move(table[i - 1]);
  table[place - 1] = std::move(record);
  return table;
}

RecordTable replaceRecord(RecordTable table, int place, Record record) {
  if (place < 1 || place > kPlaces) return table;
  table[place - 1] = std::move(record);
  return table;
}

}  // namespace game
