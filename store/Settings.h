// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's one settings key, its values and their defaults.

#include <functional>
#include <string>

#include "Registry.h"

namespace store {

inline constexpr const char* kKeyPath = "Software\\Tolvex";

inline constexpr const char* kInstDir = "InstDir";
inline constexpr const char* kSkinPath = "SkinPath";
inline constexpr const char* kPos1Name = "Pos1Name";
inline constexpr const char* kPos1Xod = "Pos1Xod";
inline constexpr const char* kPos2Name = "Pos2Name";
inline constexpr const char* kPos2Xod = "Pos2Xod";
inline constexpr const char* kPos3Name = "Pos3Name";
inline constexpr const char* kPos3Xod = "Pos3Xod";

// A handle on the machine root made for the program's settings key: every operation on the key
// makes one of its own and drops it at its end.
class SettingsHandle : public TRegistry {
 public:
  SettingsHandle() : TRegistry(HKEY_LOCAL_MACHINE()) {}
  // OpenKey, OpenKeyAndRead and DeleteKey of the settings key.
  bool open(bool create) { return OpenKey(kKeyPath, create); }
  bool openAndRead(const std::string& failingName, const std::function<void()>& body) {
    return OpenKeyAndRead(kKeyPath, failingName, body);
  }
  bool erase() { return DeleteKey(kKeyPath); }
};

// Names of the values of record place n, from 1; a place outside the table throws
// std::out_of_range.
const char* placeName(int place);
const char* placeMoves(int place);

// For each of the eight values in the order InstDir, SkinPath, Pos1Name, Pos1Xod, Pos2Name,
// Pos2Xod, Pos3Name, Pos3Xod: when it does not exist, writes its default. InstDir defaults to
// startFolder() + "/", SkinPath to startFolder() + "/skin/", the records to ("Varlek", 29),
// ("", 50), ("", 75). Existing values are left as they are. The first failing write throws.
// startFolder is called only when a folder's default is written, before that write: what it
// throws goes on with nothing written by then.
void fillMissingDefaults(TRegistry& reg, const std::function<std::string()>& startFolder);
inline void fillMissingDefaults(TRegistry& reg, const std::string& startFolder) {
  fillMissingDefaults(reg, [&startFolder] { return startFolder; });
}

}  // namespace store
