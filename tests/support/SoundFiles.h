// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stored names of the game's sound files, written out once for every C++ test. The game plays
// them through its table of sound events (platform/sound/GameSounds.h); PlatformGameSounds checks
// that table against these names, so that a changed name in it fails a test instead of following
// into the tests.

#include <array>

namespace testsupport {

inline constexpr const char* kMoveSound = "shh.wav";
inline constexpr const char* kFanfareSound = "truba.wav";
inline constexpr const char* kRecordSound = "finish.wav";

// Every sound file of the game: the move, the fanfare, the record.
inline constexpr std::array<const char*, 3> kSoundFiles = {kMoveSound, kFanfareSound, kRecordSound};

}  // namespace testsupport
