#include "platform/SoundPlayer.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Errors.h"
#include "platform/FileSystem.h"

namespace platform {

// The audio thread reads and advances `position` and clears `playing`; the program's thread
// touches them only under the device lock. The device outlives the files played on it: closing an
// SDL device waits for its audio thread to finish a buffer period, which would make every new
// game wait, so a file of the same format is played on the device that is already open. When no
// audio output can be opened at all, files are still opened and checked, and played silently.
struct TMediaPlayer::Impl {
  SDL_AudioDeviceID device = 0;
  SDL_AudioSpec deviceSpec{};
  bool noOutput = false;
  bool opened = false;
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
    }
    if (impl.position == impl.length) impl.playing = false;
    std::memset(stream + copied, impl.deviceSpec.silence, static_cast<std::size_t>(size) - copied);
  }

  bool fits(const SDL_AudioSpec& spec) const {
    return device != 0 && spec.freq == deviceSpec.freq && spec.format == deviceSpec.format &&
           spec.channels == deviceSpec.channels;
  }
};

namespace {

// A sound file larger than this is refused as damaged: the game's sounds are short, and the whole
// file is held in memory.
constexpr std::size_t kMaxSoundFileBytes = 64u << 20;

// Locks the audio thread out while held; with no device there is no audio thread to lock out.
class DeviceLock {
 public:
  explicit DeviceLock(SDL_AudioDeviceID device) : device_(device) {
    if (device_ != 0) SDL_LockAudioDevice(device_);
  }
  ~DeviceLock() {
    if (device_ != 0) SDL_UnlockAudioDevice(device_);
  }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

 private:
  SDL_AudioDeviceID device_;
};

// The whole file, read through a descriptor opened without waiting, so that a FIFO or a device
// named as a sound is refused instead of blocking the game; SDL never opens the path itself.
// "Couldn't open" is SDL's own text for a file it cannot open. A folder reads as nothing, as
// SDL's file stream reads it.
std::vector<Uint8> readSoundFile(const std::string& path) {
  const RegularFile file(path);
  if (!file.isOpen()) {
    if (DirectoryExists(path)) return {};
    throw EMCIDeviceError("Couldn't open " + path);
  }
  if (file.size() > kMaxSoundFileBytes)
    throw EMCIDeviceError("Couldn't read " + path + ": the file is too large");
  // A file that fails to read is handed on empty, and SDL reports it as damaged.
  return file.readStart(file.size()).value_or(std::vector<Uint8>{});
}

// A read-only stream over bytes in memory that seeks and reads as SDL's file stream does: a seek
// past the end is allowed and reads nothing there, so that a damaged file is reported with the
// same text as when SDL reads it from disk.
class MemoryFile {
 public:
  static SDL_RWops* open(const std::vector<Uint8>& bytes) {
    SDL_RWops* stream = SDL_AllocRW();
    if (stream == nullptr) return nullptr;
    stream->type = SDL_RWOPS_UNKNOWN;
    stream->size = &MemoryFile::size;
    stream->seek = &MemoryFile::seek;
    stream->read = &MemoryFile::read;
    stream->write = &MemoryFile::write;
    stream->close = &MemoryFile::close;
    stream->hidden.unknown.data1 = new MemoryFile{&bytes, 0};
    return stream;
  }

 private:
  const std::vector<Uint8>* bytes_;
  Sint64 position_;

  MemoryFile(const std::vector<Uint8>* bytes, Sint64 position)
      : bytes_(bytes), position_(position) {}

  static MemoryFile& of(SDL_RWops* stream) {
    return *static_cast<MemoryFile*>(stream->hidden.unknown.data1);
  }
  static Sint64 SDLCALL size(SDL_RWops* stream) {
    return static_cast<Sint64>(of(stream).bytes_->size());
  }
  static Sint64 SDLCALL seek(SDL_RWops* stream, Sint64 offset, int whence) {
    MemoryFile& file = of(stream);
    const Sint64 base = whence == RW_SEEK_SET   ? 0
                        : whence == RW_SEEK_CUR ? file.position_
                                                : static_cast<Sint64>(file.bytes_->size());
    if (offset < -base) return SDL_SetError("Error seeking in datastream");
    file.position_ = base + offset;
    return file.position_;
  }
  static size_t SDLCALL read(SDL_RWops* stream, void* to, size_t size, size_t count) {
    MemoryFile& file = of(stream);
    const auto length = static_cast<Sint64>(file.bytes_->size());
    if (size == 0 || count == 0 || file.position_ >= length) return 0;
    const std::size_t available = static_cast<std::size_t>(length - file.position_);
    const std::size_t taken = count > available / size ? available : size * count;
    std::memcpy(to, file.bytes_->data() + file.position_, taken);
    file.position_ += static_cast<Sint64>(taken);
    return taken / size;
  }
  static size_t SDLCALL write(SDL_RWops*, const void*, size_t, size_t) {
    SDL_SetError("Error writing to datastream");
    return 0;
  }
  static int SDLCALL close(SDL_RWops* stream) {
    delete &of(stream);
    SDL_FreeRW(stream);
    return 0;
  }
};

// Said once per process, however many files are prepared.
void sayNoOutput(const char* reason) {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr, "kvadrilki: sounds are off: no audio output could be opened (%s)\n", reason);
}

}  // namespace

TMediaPlayer::TMediaPlayer() : impl_(std::make_unique<Impl>()) {}

TMediaPlayer::~TMediaPlayer() { Close(); }

void TMediaPlayer::Open() {
  closeFile();
  // SDL would otherwise turn SIGINT and SIGTERM into quit events that nobody reads, and the game
  // could no longer be ended by a signal.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const std::vector<Uint8> bytes = readSoundFile(FileName);
  SDL_RWops* stream = MemoryFile::open(bytes);
  if (stream == nullptr) throw EMCIDeviceError(SDL_GetError());
  SDL_AudioSpec wanted;
  Uint8* wavSamples = nullptr;
  Uint32 wavLength = 0;
  if (SDL_LoadWAV_RW(stream, 1, &wanted, &wavSamples, &wavLength) == nullptr) {
    throw EMCIDeviceError(SDL_GetError());
  }
  if (!impl_->noOutput && !impl_->fits(wanted)) {
    closeDevice();
    // A short buffer keeps the click of a move close to the key press.
    wanted.samples = 512;
    wanted.callback = &Impl::fill;
    wanted.userdata = impl_.get();
    SDL_AudioSpec obtained;
    SDL_AudioDeviceID newDevice = 0;
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      newDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    }
    if (newDevice == 0) {
      // A machine without sound output still plays the game: opening the output again would ask
      // the audio system on every new game for what it has already refused.
      impl_->noOutput = true;
      sayNoOutput(SDL_GetError());
    } else {
      // The device starts paused, so the callback does not run before these are set.
      impl_->device = newDevice;
      impl_->deviceSpec = obtained;
    }
  }
  DeviceLock lock(impl_->device);
  impl_->opened = true;
  impl_->samples = wavSamples;
  impl_->length = wavLength;
  impl_->position = 0;
  impl_->playing = false;
}

void TMediaPlayer::Play() {
  if (!isOpen()) throw EMCIDeviceError::noDeviceOpen();
  if (impl_->device == 0) return;
  {
    DeviceLock lock(impl_->device);
    if (impl_->position == impl_->length) impl_->position = 0;
    impl_->playing = impl_->length > 0;
  }
  SDL_PauseAudioDevice(impl_->device, 0);
}

void TMediaPlayer::Close() {
  closeFile();
  closeDevice();
}

void TMediaPlayer::closeFile() {
  if (!impl_->opened) return;
  Uint8* const freed = impl_->samples;
  {
    DeviceLock lock(impl_->device);
    impl_->opened = false;
    impl_->samples = nullptr;
    impl_->length = 0;
    impl_->position = 0;
    impl_->playing = false;
  }
  SDL_FreeWAV(freed);
}

void TMediaPlayer::closeDevice() {
  if (impl_->device == 0) return;
  SDL_CloseAudioDevice(impl_->device);
  impl_->device = 0;
  impl_->deviceSpec = SDL_AudioSpec{};
}

bool TMediaPlayer::isOpen() const { return impl_->opened; }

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
