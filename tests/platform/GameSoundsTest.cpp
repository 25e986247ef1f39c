// SPDX-License-Identifier: GPL-3.0-or-later
// The game's table of sound events against the stored names of its sound files.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/sound/GameSounds.h"
#include "support/SoundFiles.h"

namespace platform {
namespace {

// Each event plays its stored file, the table holds each event once, and the game ships exactly
// the files of the table.
TEST(PlatformGameSounds, EachEventPlaysItsStoredFileAndTheGameShipsThem) {
  struct Case {
    SoundEvent event;
    const char* file;
  };
  const Case cases[] = {{SoundEvent::Move, testsupport::kMoveSound},
                        {SoundEvent::Fanfare, testsupport::kFanfareSound},
                        {SoundEvent::Record, testsupport::kRecordSound}};
  for (const Case& c : cases) EXPECT_STREQ(soundFile(c.event), c.file);

  std::set<SoundEvent> events;
  std::set<std::string> tableFiles;
  for (const SoundEventFile& entry : kSoundEvents) {
    EXPECT_TRUE(events.insert(entry.event).second) << entry.file;
    tableFiles.insert(entry.file);
  }
  EXPECT_EQ(events.size(), std::size(cases));
  EXPECT_EQ(tableFiles, std::set<std::string>(testsupport::kSoundFiles.begin(),
                                              testsupport::kSoundFiles.end()));

  std::set<std::string> shipped;
  for (const auto& entry : std::filesystem::directory_iterator(KV_SOUND_DIR))
    shipped.insert(entry.path().filename().string());
  EXPECT_EQ(shipped, tableFiles);
}

}  // namespace
}  // namespace platform
