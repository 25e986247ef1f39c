// SPDX-License-Identifier: GPL-3.0-or-later
// The sound player's open on any bytes: the file is read, decoded and checked as the game checks
// every sound it prepares, with the output deferred, so that no audio device is opened and each
// input costs what its decoding costs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ScratchFolder.h"
#include "platform/Errors.h"
#include "platform/sound/SoundPlayer.h"

namespace {

std::string& soundFile() {
  static std::string path;
  return path;
}

}  // namespace

// SDL allocates the data size that a WAV header declares, up to 4 GiB, before it finds the file
// shorter; under AddressSanitizer each such allocation costs a pass over shadow memory of an
// eighth of its size, and a run would try a few hundred inputs a second. An allocation beyond what
// any sound the game reads decodes to (a file of at most 64 MB, four times that decoded) fails
// instead, as on a machine without the memory, and SDL reports that.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=256";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  soundFile() = makeScratchFolder() + "/shh.wav";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One player for the whole run, as the game has: every input closes the one before it. It is a
  // static, destroyed after the other statics of the program, as the game's player never is.
  static platform::TMediaPlayer player;
  static const bool deferred = (player.deferOutput(), true);
  (void)deferred;
  std::FILE* file = std::fopen(soundFile().c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  player.FileName = soundFile();
  try {
    player.Open();
    // A newly opened file stands at its start, silent.
    if (!player.isOpen() || player.position() != 0 || player.isPlaying()) std::abort();
  } catch (const platform::EMCIDeviceError&) {
    if (player.isOpen() || player.length() != 0) std::abort();
  }
  return 0;
}
