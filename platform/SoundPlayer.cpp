#include "platform/SoundPlayer.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/Errors.h"

namespace platform {

// The audio thread reads and advances `position` and clears `playing`; the program's thread
// touches them only under the device lock.
struct TMediaPlayer::Impl {
  SDL_AudioDeviceID device = 0;
  Uint8* samples = nullptr;
  Uint32 length = 0;
  Uint32 position = 0;
  bool playing = false;
  Uint8 silence = 0;

  static void SDLCALL fill(void* self, Uint8* stream, int size) {
    Impl& impl = *static_cast<Impl*>(self);
    Uint32 copied = 0;
    if (impl.playing) {
      copied = std::min(static_cast<Uint32>(size), impl.length - impl.position);
      std::memcpy(stream, impl.samples + impl.position, copied);
      impl.position += copied;
      if (impl.position == impl.length) impl.playing = false;
    }
    std::memset(stream + copied, impl.silence, static_cast<std::size_t>(size) - copied);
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
  Close();
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    throw EMCIDeviceError(SDL_GetError());
  }
  SDL_AudioSpec wanted;
  Uint8* samples = nullptr;
  Uint32 length = 0;
  if (SDL_LoadWAV(FileName.c_str(), &wanted, &samples, &length) == nullptr) {
    throw EMCIDeviceError(SDL_GetError());
  }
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
  impl_->samples = samples;
  impl_->length = length;
  impl_->position = 0;
  impl_->playing = false;
  impl_->silence = obtained.silence;
}

void TMediaPlayer::Play() {
  if (impl_->device == 0) throw EMCIDeviceError::noDeviceOpen();
  {
    DeviceLock lock(impl_->device);
    if (impl_->position == impl_->length) impl_->position = 0;
    impl_->playing = true;
  }
  SDL_PauseAudioDevice(impl_->device, 0);
}

void TMediaPlayer::Close() {
  if (impl_->device == 0) return;
  SDL_CloseAudioDevice(impl_->device);
  SDL_FreeWAV(impl_->samples);
  *impl_ = Impl();
}

bool TMediaPlayer::isOpen() const { return impl_->device != 0; }

bool TMediaPlayer::isPlaying() const {
  if (impl_->device == 0) return false;
  DeviceLock lock(impl_->device);
  return impl_->playing && impl_->position < impl_->length;
}

std::size_t TMediaPlayer::position() const {
  if (impl_->device == 0) return 0;
  DeviceLock lock(impl_->device);
  return impl_->position;
}

std::size_t TMediaPlayer::length() const { return impl_->length; }

}  // namespace platform
