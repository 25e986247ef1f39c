// SPDX-License-Identifier: GPL-3.0-or-later
// The game's table of sound events against the sound files it ships: the table is the one place
// that names them, so every check here follows it.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/sound/GameSounds.h"
#include "platform/sound/SoundPlayer.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::uint32_t le(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
  return value;
}

// Why the file is not a whole RIFF WAV of 16-bit mono PCM at 22050 Hz, the form the shipped sounds
// take, each chunk's size agreeing with the file's; empty when it is one.
std::string wavFault(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    return "no RIFF WAVE header";
  if (le(bytes, 4, 4) != bytes.size() - 8) return "the RIFF size is not the file's";
  bool format = false;
  for (std::size_t at = 12; at < bytes.size();) {
    if (bytes.size() - at < 8) return "a chunk header cut short";
    const std::string id = bytes.substr(at, 4);
    const std::uint32_t size = le(bytes, at + 4, 4);
    if (size > bytes.size() - at - 8) return "the " + id + " chunk runs past the end";
    if (id == "fmt ") {
      if (size < 16 || le(bytes, at + 8, 2) != 1 || le(bytes, at + 10, 2) != 1 ||
          le(bytes, at + 12, 4) != 22050 || le(bytes, at + 22, 2) != 16)
        return "not 16-bit mono PCM at 22050 Hz";
      format = true;
    } else if (id == "data") {
      if (!format) return "samples before the format";
      if (size == 0 || size % 2 != 0) return "no whole samples";
      return at + 8 + size == bytes.size() ? "" : "bytes after the samples";
    }
    at += 8 + size + size % 2;
  }
  return "no samples";
}

// Each event is in the table once with a file of its own, a plain name in the sound folder, and
// soundFile() finds that file for it.
TEST(PlatformGameSounds, EachEventHasAFileOfItsOwn) {
  std::set<SoundEvent> events;
  std::set<std::string> files;
  for (const SoundEventFile& entry : kSoundEvents) {
    SCOPED_TRACE(entry.file);
    EXPECT_TRUE(events.insert(entry.event).second) << "an event with two entries";
    EXPECT_TRUE(files.insert(entry.file).second) << "a file of two events";
    EXPECT_EQ(fs::path(entry.file).filename(), fs::path(entry.file));
    EXPECT_EQ(fs::path(entry.file).extension(), ".wav");
    EXPECT_STREQ(soundFile(entry.event), entry.file);
  }
}

// The sound folder holds exactly the table's files, each a whole WAV of the shipped form, and the
// game's own player opens each.
TEST(PlatformGameSounds, TheGameShipsEachFileOfTheTableAsAPlayableWav) {
  std::set<std::string> table;
  for (const SoundEventFile& entry : kSoundEvents) table.insert(entry.file);
  std::set<std::string> shipped;
  for (const fs::directory_entry& entry : fs::directory_iterator(KV_SOUND_DIR))
    shipped.insert(entry.path().filename().string());
  EXPECT_EQ(shipped, table);

  TMediaPlayer player;
  player.deferOutput();  // read and decoded only: nothing is played
  for (const SoundEventFile& entry : kSoundEvents) {
    SCOPED_TRACE(entry.file);
    player.FileName = std::string(KV_SOUND_DIR) + "/" + entry.file;
    EXPECT_EQ(wavFault(player.FileName), "");
    EXPECT_NO_THROW(player.Open());
    EXPECT_TRUE(player.isOpen());
    EXPECT_GT(player.length(), 0u);
  }
}

}  // namespace
}  // namespace platform
