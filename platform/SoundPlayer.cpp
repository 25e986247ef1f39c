#include "platform/SoundPlayer.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/Errors.h"

namespace platform {

// The audio thread reads and advances `position` and clears `playing`; the program's thread
// touches them only under the device lock. The device outlives the files played on it: closing an
// SDL device waits for its audio thread to finish a buffer period, which would make every new
// game wait, so a file of the same format is played on the device that is already open.
struct TMediaPlayer::Impl {
  SDL_AudioDeviceID device = 0;
  SDL_AudioSpec deviceSpec{};
  Uint8* samples = nullptr;
  Uint32 length = 0;
  Uint32 position = 0;
  bool playing = false;

  static void SDLCALL fill(void* self, Uint8* stream, int size) {
    Impl& impl = *static_cast<Impl*>(self);
    Uint32 copied = 0;
    if (impl.playing && impl.samples) {
      copied = std::min(static_cast<Uint32>(size), impl.length - impl.position);
      std::memcpy(stream, impl.samples + impl.position, copied);
      impl.position += copied;
      if (impl.position == impl.length) impl.playing = false;
    }
    std::memset(stream + copied, impl.deviceSpec.silence, static_cast<std::size_t>(size) - copied);
  }

  bool fits(const SDL_AudioSpec& spec) const {
    return device != 0 && spec.freq == deviceSpec.freq && spec.format == deviceSpec.format &&
           spec.channels == deviceSpec.channels;
  }
};

namespace {

class DeviceLock {
 public:
  explicit DeviceLock(SDL_AudioDeviceID device) : device_(device) { SDL_LockAudioDevice(device_); }
  ~DeviceLock() { SDL_UnlockAudioDevice(device_); }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

 private:
  SDL_AudioDeviceID device_;
};

}  // namespace

TMediaPlayer::TMediaPlayer() : impl_(std::make_unique<Impl>()) {}

TMediaPlayer::~TMediaPlayer() { Close(); }

void TMediaPlayer::Open() {
  closeFile();
  // SDL would otherwise turn SIGINT and SIGTERM into quit events that nobody reads, and the game
  // could no longer be ended by a signal.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    throw EMCIDeviceError(SDL_GetError());
  }
  SDL_AudioSpec wanted;
  Uint8* samples = nullptr;
  Uint32 byteCount = 0;
  if (SDL_LoadWAV(FileName.c_str(), &wanted, &samples, &byteCount) == nullptr) {
    throw EMCIDeviceError(SDL_GetError());
  }
  if (!impl_->fits(wanted)) {
    closeDevice();
    // A short buffer keeps the click of a move close to the key press.
    wanted.samples = 512;
    wanted.callback = &Impl::fill;
    wanted.userdata = impl_.get();
    SDL_AudioSpec obtained;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
      const EMCIDeviceError error(SDL_GetError());
      SDL_FreeWAV(samples);
      throw error;
    }
    // The device starts paused, so the callback does not run before these are set.
    impl_->device = device;
    impl_->deviceSpec = obtained;
  }
  DeviceLock lock(impl_->device);
  impl_->samples = samples;
  impl_->length = byteCount;
  impl_->position = 0;
  impl_->playing = false;
}

void TMediaPlayer::Play() {
  if (!isOpen()) throw EMCIDeviceError::noDeviceOpen();
  {
    DeviceLock lock(impl_->device);
    if (impl_->position == impl_->length) impl_->position = 0;
    impl_->playing = true;
  }
  SDL_PauseAudioDevice(impl_->device, 0);
}

void TMediaPlayer::Close() {
  closeFile();
  closeDevice();
}

void TMediaPlayer::closeFile() {
  if (impl_->samples == nullptr) return;
  Uint8* samples = impl_->samples;
  {
    DeviceLock lock(impl_->device);
    impl_->samples = nullptr;
    impl_->length = 0;
    impl_->position = 0;
    impl_->playing = false;
  }
  SDL_FreeWAV(samples);
}

void TMediaPlayer::closeDevice() {
  if (impl_->device == 0) return;
  SDL_CloseAudioDevice(impl_->device);
  impl_->device = 0;
  impl_->deviceSpec = SDL_AudioSpec{};
}

bool TMediaPlayer::isOpen() const { return impl_->samples != nullptr; }

bool TMediaPlayer::isPlaying() const {
  if (!isOpen()) return false;
  DeviceLock lock(impl_->device);
  return impl_->playing && impl_->position < impl_->length;
}

std::size_t TMediaPlayer::position() const {
  if (!isOpen()) return 0;
  DeviceLock lock(impl_->device);
  return impl_->position;
}

std::size_t TMediaPlayer::length() const { return impl_->length; }

}  // namespace platform
