// SPDX-License-Identifier: GPL-3.0-or-later
// The sound player's open and play on any bytes, through SDL's dummy audio driver, whose thread
// takes the samples while the next input is opened.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ScratchFolder.h"
#include "platform/Errors.h"
#include "platform/SoundPlayer.h"

namespace {

std::string& soundFile() {
  static std::string path;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  soundFile() = makeScratchFolder() + "/shh.wav";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One player for the whole run, as the game has: every input is opened on the device that the
  // inputs before it left open, or makes it open another.
  static platform::TMediaPlayer player;
  std::FILE* file = std::fopen(soundFile().c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  player.FileName = soundFile();
  try {
    player.Open();
    player.Play();
    if (player.position() > player.length()) std::abort();
    player.Play();
    (void)player.isPlaying();
  } catch (const platform::EMCIDeviceError&) {
    if (player.isOpen()) std::abort();
  }
  return 0;
}
