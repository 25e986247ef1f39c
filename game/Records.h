#pragma once
// The table of the three best results (fewest moves).

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace game {

constexpr int kPlaces = 3;

struct Record {
  std::string name;
  std::int32_t moves = 0;
  bool operator==(const Record&) const = default;
};

using RecordTable = std::array<Record, kPlaces>;

// The place (1 to 3) that a result of `moveCount` earns, or 0 for none. Places are tested 1, 2, 3;
// a place passes when `gameRunning` is 1 and its stored count, read through `storedCount(place)`
// only when that place is tested, is greater than or equal to `moveCount`.
int recordPlace(std::uint8_t gameRunning, std::int32_t moveCount,
                const std::function<std::int32_t(int place)>& storedCount);

// The table after `record` enters `place`: the results from that place on move down one place
// and the old third place falls off. Place 0 leaves the table as it is.
RecordTable insertRecord(RecordTable table, int place, Record record);

// The table after `record` overwrites `place` alone, as a won game stores its result: the result
// that held the place is lost and the other places stay. Place 0 leaves the table as it is.
RecordTable replaceRecord(RecordTable table, int place, Record record);

}  // namespace game
