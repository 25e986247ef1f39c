// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoundPlayer.h"

#include <SDL.h>
#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <vector>

#include "Errors.h"
#include "FileSystem.h"

namespace platform {

namespace {

// The audio library is loaded when the program asks for it, not with the program: it brings some
// thirty libraries of its own (sound servers, codecs, display protocols), and loading them on a
// thread of their own while the window is being made keeps them off the way to the first frame.
#define KV_AUDIO_FUNCTIONS(X) \
  X(SDL_AllocRW)              \
  X(SDL_BuildAudioCVT)        \
  X(SDL_CloseAudioDevice)     \
  X(SDL_FreeRW)               \
  X(SDL_FreeWAV)              \
  X(SDL_GetError)             \
  X(SDL_InitSubSystem)        \
  X(SDL_LoadWAV_RW)           \
  X(SDL_LockAudioDevice)      \
  X(SDL_OpenAudioDevice)      \
  X(SDL_PauseAudioDevice)     \
  X(SDL_SetError)             \
  X(SDL_SetHint)              \
  X(SDL_UnlockAudioDevice)    \
  X(SDL_WasInit)

constexpr char kAudioLibraryFile[] = "libSDL2-2.0.so.0";

struct AudioLibrary {
#define KV_AUDIO_MEMBER(name) decltype(&::name) name = nullptr;
  KV_AUDIO_FUNCTIONS(KV_AUDIO_MEMBER)
#undef KV_AUDIO_MEMBER
  // From ALSA, which the audio library brings along; null where it does not.
  decltype(&::snd_lib_error_set_handler) snd_lib_error_set_handler = nullptr;
  std::string error;  // why the library could not be loaded; empty when it was
};

AudioLibrary loadAudioLibrary() {
  AudioLibrary library;
  void* const handle = dlopen(kAudioLibraryFile, RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    library.error = dlerror();
    return library;
  }
#define KV_AUDIO_SYMBOL(name)                                               \
  library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  if (library.name == nullptr && library.error.empty())                     \
    library.error = "no " #name " in " + std::string(kAudioLibraryFile);
  KV_AUDIO_FUNCTIONS(KV_AUDIO_SYMBOL)
#undef KV_AUDIO_SYMBOL
  library.snd_lib_error_set_handler = reinterpret_cast<decltype(&::snd_lib_error_set_handler)>(
      dlsym(handle, "snd_lib_error_set_handler"));
  // The library stays loaded for the rest of the process.
  return library;
}

std::shared_future<AudioLibrary>& audioLibraryLoad() {
  static std::shared_future<AudioLibrary> load;
  return load;
}

std::once_flag audioLibraryStarted;

// The loaded library; waits for the load when it is still under way.
const AudioLibrary& sdl() {
  startLoadingAudioLibrary();
  const AudioLibrary& library = audioLibraryLoad().get();
  if (!library.error.empty()) {
    throw EMCIDeviceError("The audio library could not be loaded: " + library.error);
  }
  return library;
}

}  // namespace

void startLoadingAudioLibrary() {
  std::call_once(audioLibraryStarted, [] {
    audioLibraryLoad() = std::async(std::launch::async, loadAudioLibrary).share();
  });
}

// The audio thread reads and advances `frame` and clears `playing`; the program's thread touches
// them only under the device lock. The device outlives the files played on it: a file of the same
// device format is played on the device that is already open, and closing a device waits for its
// audio thread to finish one buffer, which is kept short in time at every rate. A file whose rate
// no output plays is played on a device at the nearest rate that outputs play, each device frame
// taking the file's frame at the same moment, so that the file's header never decides how long
// the audio thread sleeps or how often it wakes. When no audio output can be opened at all, files
// are still opened and checked, and played silently.
struct TMediaPlayer::Impl {
  SDL_AudioDeviceID device = 0;
  SDL_AudioSpec deviceSpec{};
  bool noOutput = false;
  bool outputDeferred = false;  // no device until openOutput() or Play()
  bool opened = false;
  SDL_AudioSpec fileSpec{};  // the open file's format
  Uint8* samples = nullptr;
  Uint32 length = 0;  // whole frames only
  Uint32 frameBytes = 1;
  Uint64 fileRate = 1;
  Uint64 frame = 0;  // device frames played since the file's start
  bool playing = false;

  // Byte offset of the file frame that device frame `at` plays, the length once past the end.
  Uint32 offsetOf(Uint64 at) const {
    const Uint64 fileFrame = deviceSpec.freq == 0 || fileRate == Uint64(deviceSpec.freq)
                                 ? at
                                 : at * fileRate / Uint64(deviceSpec.freq);
    return static_cast<Uint32>(std::min<Uint64>(fileFrame * frameBytes, length));
  }

  static void SDLCALL fill(void* self, Uint8* stream, int size) {
    Impl& impl = *static_cast<Impl*>(self);
    const std::size_t frames = static_cast<std::size_t>(size) / impl.frameBytes;
    std::size_t copied = 0;
    if (impl.playing && impl.samples) {
      if (impl.fileRate == Uint64(impl.deviceSpec.freq)) {
        const Uint32 from = impl.offsetOf(impl.frame);
        copied = std::min<std::size_t>(frames, (impl.length - from) / impl.frameBytes);
        std::memcpy(stream, impl.samples + from, copied * impl.frameBytes);
      } else {
        for (; copied < frames; ++copied) {
          const Uint32 from = impl.offsetOf(impl.frame + copied);
          if (from == impl.length) break;
          std::memcpy(stream + copied * impl.frameBytes, impl.samples + from, impl.frameBytes);
        }
      }
      impl.frame += copied;
    }
    if (impl.offsetOf(impl.frame) == impl.length) impl.playing = false;
    std::memset(stream + copied * impl.frameBytes, impl.deviceSpec.silence,
                static_cast<std::size_t>(size) - copied * impl.frameBytes);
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

// The rates that audio outputs play. A file of another rate plays on a device at the nearest one.
constexpr int kLowestOutputRate = 8000;
constexpr int kHighestOutputRate = 192000;

int deviceRate(int fileRate) { return std::clamp(fileRate, kLowestOutputRate, kHighestOutputRate); }

// A device buffer lasts from 20 to 40 ms at every device rate: short enough that the click of a
// move follows its key press and that closing a device never waits long for its audio thread.
Uint16 bufferFrames(int rate) {
  return static_cast<Uint16>(std::bit_ceil(static_cast<unsigned>(rate / 50)));
}

// Silences the audio library's own error printing while held: ALSA prints a handful of lines for
// every output it cannot open, and the game says once, in one line, that sounds are off.
class QuietAudioLibrary {
 public:
  QuietAudioLibrary() {
    if (sdl().snd_lib_error_set_handler) sdl().snd_lib_error_set_handler(&quiet);
  }
  ~QuietAudioLibrary() {
    if (sdl().snd_lib_error_set_handler) sdl().snd_lib_error_set_handler(nullptr);
  }
  QuietAudioLibrary(const QuietAudioLibrary&) = delete;
  QuietAudioLibrary& operator=(const QuietAudioLibrary&) = delete;

 private:
  static void quiet(const char*, int, const char*, int, const char*, ...) {}
};

struct FreeWav {
  void operator()(Uint8* samples) const { sdl().SDL_FreeWAV(samples); }
};

// A WAV file's samples as the audio library decoded them.
struct DecodedSound {
  SDL_AudioSpec spec{};
  std::unique_ptr<Uint8, FreeWav> samples;
  Uint32 length = 0;
};

// Locks the audio thread out while held; with no device there is no audio thread to lock out.
class DeviceLock {
 public:
  explicit DeviceLock(SDL_AudioDeviceID device) : device_(device) {
    if (device_ != 0) sdl().SDL_LockAudioDevice(device_);
  }
  ~DeviceLock() {
    if (device_ != 0) sdl().SDL_UnlockAudioDevice(device_);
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
    SDL_RWops* stream = sdl().SDL_AllocRW();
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
    if (offset < -base) return sdl().SDL_SetError("Error seeking in datastream");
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
    sdl().SDL_SetError("Error writing to datastream");
    return 0;
  }
  static int SDLCALL close(SDL_RWops* stream) {
    delete &of(stream);
    sdl().SDL_FreeRW(stream);
    return 0;
  }
};

// Reads and decodes the whole file; a file that cannot be read or decoded throws the audio
// library's text.
DecodedSound decodeSound(const std::string& path) {
  const std::vector<Uint8> bytes = readSoundFile(path);
  SDL_RWops* stream = MemoryFile::open(bytes);
  if (stream == nullptr) throw EMCIDeviceError(sdl().SDL_GetError());
  DecodedSound sound;
  Uint8* samples = nullptr;
  if (sdl().SDL_LoadWAV_RW(stream, 1, &sound.spec, &samples, &sound.length) == nullptr) {
    throw EMCIDeviceError(sdl().SDL_GetError());
  }
  sound.samples.reset(samples);
  return sound;
}

// Opens an output for `wanted`, 0 when the audio library opens none.
SDL_AudioDeviceID openDevice(const SDL_AudioSpec& wanted, SDL_AudioSpec& obtained) {
  const QuietAudioLibrary quiet;
  if (sdl().SDL_WasInit(SDL_INIT_AUDIO) == 0 && sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    return 0;
  return sdl().SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
}

// Whether an output opens for plain 16-bit mono sound: when it does, an output that failed to open
// for a file failed because of the file's format.
bool anOutputOpens() {
  SDL_AudioSpec plain{};
  plain.freq = 22050;
  plain.format = AUDIO_S16SYS;
  plain.channels = 1;
  plain.samples = bufferFrames(plain.freq);
  plain.callback = [](void*, Uint8* stream, int size) {
    std::memset(stream, 0, static_cast<std::size_t>(size));
  };
  SDL_AudioSpec obtained;
  const SDL_AudioDeviceID probe = openDevice(plain, obtained);
  if (probe == 0) return false;
  sdl().SDL_CloseAudioDevice(probe);
  return true;
}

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
  sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  DecodedSound sound = decodeSound(FileName);
  if (impl_->outputDeferred) {
    checkPlayable(sound.spec);
  } else {
    readyDevice(sound.spec);
  }
  const Uint32 frameBytes = SDL_AUDIO_BITSIZE(sound.spec.format) / 8 * sound.spec.channels;
  DeviceLock lock(impl_->device);
  impl_->opened = true;
  impl_->fileSpec = sound.spec;
  impl_->samples = sound.samples.release();
  impl_->frameBytes = frameBytes;
  impl_->length = sound.length / frameBytes * frameBytes;
  impl_->fileRate = static_cast<Uint64>(sound.spec.freq);
  impl_->frame = 0;
  impl_->playing = false;
}

void TMediaPlayer::deferOutput() {
  if (impl_->device == 0) impl_->outputDeferred = true;
}

void TMediaPlayer::openOutput() {
  if (!impl_->outputDeferred) return;
  impl_->outputDeferred = false;
  if (impl_->opened) readyDevice(impl_->fileSpec);
}

void TMediaPlayer::checkPlayable(const SDL_AudioSpec& file) {
  // The device refuses more channels than an output has (SDL_OpenAudioDevice's own text); the
  // library's converter refuses every other format that no output plays. The rate is the
  // device's: the player itself maps the file's rate onto it.
  if (file.channels > 8) throw EMCIDeviceError("Unsupported number of audio channels.");
  const int rate = deviceRate(file.freq);
  SDL_AudioCVT conversion;
  if (sdl().SDL_BuildAudioCVT(&conversion, file.format, file.channels, rate, file.format,
                              file.channels, rate) < 0) {
    throw EMCIDeviceError(sdl().SDL_GetError());
  }
}

void TMediaPlayer::readyDevice(const SDL_AudioSpec& file) {
  if (impl_->noOutput) return;
  SDL_AudioSpec wanted = file;
  wanted.freq = deviceRate(file.freq);
  if (impl_->fits(wanted)) return;
  closeDevice();
  wanted.samples = bufferFrames(wanted.freq);
  wanted.callback = &Impl::fill;
  wanted.userdata = impl_.get();
  SDL_AudioSpec obtained;
  const SDL_AudioDeviceID newDevice = openDevice(wanted, obtained);
  if (newDevice == 0) {
    const std::string reason = sdl().SDL_GetError();
    if (anOutputOpens()) throw EMCIDeviceError(reason);
    // A machine without sound output still plays the game: opening the output again would ask
    // the audio system on every new game for what it has already refused.
    impl_->noOutput = true;
    sayNoOutput(reason.c_str());
    return;
  }
  // The device starts paused, so the callback does not run before the file is set.
  impl_->device = newDevice;
  impl_->deviceSpec = obtained;
}

void TMediaPlayer::Play() {
  if (!isOpen()) throw EMCIDeviceError::noDeviceOpen();
  openOutput();
  if (impl_->device == 0) return;
  {
    DeviceLock lock(impl_->device);
    if (impl_->offsetOf(impl_->frame) == impl_->length) impl_->frame = 0;
    impl_->playing = impl_->length > 0;
  }
  sdl().SDL_PauseAudioDevice(impl_->device, 0);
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
    impl_->fileSpec = SDL_AudioSpec{};
    impl_->samples = nullptr;
    impl_->length = 0;
    impl_->frame = 0;
    impl_->playing = false;
  }
  sdl().SDL_FreeWAV(freed);
}

void TMediaPlayer::closeDevice() {
  if (impl_->device == 0) return;
  sdl().SDL_CloseAudioDevice(impl_->device);
  impl_->device = 0;
  impl_->deviceSpec = SDL_AudioSpec{};
}

bool TMediaPlayer::isOpen() const { return impl_->opened; }

bool TMediaPlayer::hasOutput() const { return !impl_->outputDeferred; }

bool TMediaPlayer::isPlaying() const {
  if (!isOpen()) return false;
  DeviceLock lock(impl_->device);
  return impl_->playing && impl_->offsetOf(impl_->frame) < impl_->length;
}

std::size_t TMediaPlayer::position() const {
  if (!isOpen()) return 0;
  DeviceLock lock(impl_->device);
  return impl_->offsetOf(impl_->frame);
}

std::size_t TMediaPlayer::length() const { return impl_->length; }

}  // namespace platform
