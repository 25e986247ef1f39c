// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The table of the three best results (fewest moves).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace game {

constexpr int kPlaces = 3;

struct Record {
  std::string name;
  std::int32_t moves = 0;
  bool operator==(const Record&) const = default;
};

// The three places, best first.
using RecordTable = std::array<Record, kPlaces>;

// The places as read from the store: a place whose values cannot be read is empty.
using StoredTable = std::array<std::optional<Record>, kPlaces>;

// The place (1 to 3) that a result of `moveCount` earns, or 0 for none. Places are tested 1, 2, 3;
// a place passes when `gameRunning` is 1 and its stored count, read through `storedCount(place)`
// only when that place is tested, is greater than or equal to `moveCount`, or is nothing: a place
// whose values could not be read counts as free (the record entry, which reads the table whole,
// overwrites it). A read that throws ends the search with its exception (the win's first test).
int recordPlace(std::uint8_t gameRunning, std::int32_t moveCount,
                const std::function<std::optional<std::int32_t>(int place)>& storedCount);

// The count held in `place` of a table read whole; nothing for an empty place.
std::optional<std::int32_t> heldCount(const StoredTable& table, int place);

// The table after `record` enters `place`: the results from that place on move down one place,
// as far as the first empty place, which they fill; without one the old third place falls off.
// Place 0 leaves the table as it is.
StoredTable insertRecord(StoredTable table, int place, Record record);

}  // namespace game
