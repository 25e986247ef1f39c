// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"

#include <cstdint>
#include <iterator>
#include <stdexcept>

namespace store {

namespace {

// Turns a record place into the names of its two registry values, and writes defaults for settings
// the store lacks. Place n sits at index n - 1 in both arrays, so they must keep the same order
// and length.
constexpr const char* kPlaceNames[] = {kPos1Name, kPos2Name, kPos3Name};
constexpr const char* kPlaceMoves[] = {kPos1Xod, kPos2Xod, kPos3Xod};

void checkPlace(int place) {
  // Only kPlaceNames sets the upper bound, yet kPlaceMoves is indexed after the same check: with
  // three names, 0 and 4 throw and 1 to 3 pass.
  if (place < 1 || place > static_cast<int>(std::size(kPlaceNames)))
    throw std::out_of_range("record place " + std::to_string(place));
}

// A value and the default that start-up writes when it is missing; a folder's default is the
// start folder followed by `text`.
struct Default {
  const char* name;
  bool isText;
  std::string text;
  std::int32_t number;
  bool belowStartFolder = false;
};

}  // namespace

const char* placeName(int place) {
  checkPlace(place);
  return kPlaceNames[place - 1];
}

const char* placeMoves(int place) {
  checkPlace(place);
  return kPlaceMoves[place - 1];
}

void fillMissingDefaults(TRegistry& reg, const std::function<std::string()>& startFolder) {
  const Default defaults[] = {
      {kInstDir, true, "/", 0, true}, {kSkinPath, true, "/skin/", 0, true},
      {kPos1Name, true, "Varlek", 0}, {kPos1Xod, false, "", 29},
      {kPos2Name, true, "", 0},       {kPos2Xod, false, "", 50},
      {kPos3Name, true, "", 0},       {kPos3Xod, false, "", 75},
  };
  for (const Default& value : defaults) {
    // With no key open this is false too, so the loop goes on to a write, which throws.
    if (reg.ValueExists(value.name)) continue;
    if (value.isText) {
      reg.WriteString(value.name, value.belowStartFolder ? startFolder() + value.text : value.text);
    } else {
      reg.WriteInteger(value.name, value.number);
    }
  }
}

}  // namespace store
