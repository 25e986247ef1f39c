// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The record places of the settings key, read and written through one open handle. Every
// reader and writer of the places in the game goes through here (tests that set up or check a
// whole table have their own helper in their support).

#include <cstdint>
#include <optional>
#include <string>

#include "game/Records.h"
#include "store/Registry.h"

class RecordStore {
 public:
  explicit RecordStore(store::TRegistry& reg) : reg_(reg) {}

  // The name of place `place` ("" when missing) and its count (the read's errors propagate).
  std::string name(int place) const;
  std::int32_t moves(int place) const;

  // Enters `result` in one write transaction, choosing its place again from the places as they
  // stand then (another game or a nested win may have written since `chosenPlace` was found): a
  // place that cannot be read counts as free and is overwritten. Returns the place written, or 0
  // when the result earns none any more. A store that stays busy fails naming the name value of
  // `chosenPlace`.
  int enter(const game::Record& result, int chosenPlace);

 private:
  std::optional<game::Record> readOrEmpty(int place) const;
  void writePlace(int place, const game::Record& record);

  store::TRegistry& reg_;
};
