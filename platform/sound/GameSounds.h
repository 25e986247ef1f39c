// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The game's sound events and the file each plays from the sound folder: the one table that the
// main window prepares its sounds from and the tests name the files by (support/SoundFiles.h).

namespace platform {

enum class SoundEvent { Move, Fanfare, Record };

struct SoundEventFile {
  SoundEvent event;
  const char* file;
};

inline constexpr SoundEventFile kSoundEvents[] = {
    {SoundEvent::Move, "shh.wav"},       // every tile move, the shuffle's too
    {SoundEvent::Fanfare, "truba.wav"},  // the end of a won game
    {SoundEvent::Record, "finish.wav"},  // a won game's new place in the record table
};

// The event's file name in the sound folder.
constexpr const char* soundFile(SoundEvent event) {
  for (const SoundEventFile& entry : kSoundEvents) {
    if (entry.event == event) return entry.file;
  }
  return "";
}

}  // namespace platform
