// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The names of the game's sound files for the C++ tests, taken from the game's own table of sound
// events (platform/sound/GameSounds.h), so that a sound added or renamed there follows into every
// test. PlatformGameSounds checks the table against the files shipped in assets/sound/.

#include <array>
#include <cstddef>

#include "platform/sound/GameSounds.h"

namespace testsupport {

inline constexpr const char* kMoveSound = platform::soundFile(platform::SoundEvent::Move);
inline constexpr const char* kFanfareSound = platform::soundFile(platform::SoundEvent::Fanfare);
inline constexpr const char* kRecordSound = platform::soundFile(platform::SoundEvent::Record);

// Every sound file of the game, in the table's order.
inline constexpr auto kSoundFiles = [] {
  std::array<const char*, std::size(platform::kSoundEvents)> files{};
  for (std::size_t i = 0; i < files.size(); ++i) files[i] = platform::kSoundEvents[i].file;
  return files;
}();

}  // namespace testsupport
