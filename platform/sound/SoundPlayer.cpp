// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoundPlayer.h"

#include <SDL.h>
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Errors.h"
#include "platform/files/FileSystem.h"

namespace platform {

namespace {

// The audio library is loaded when the program asks for it, not with the program: it brings some
// thirty libraries of its own (sound servers, codecs, display protocols), and loading them on a
// thread of their own while the window is being made keeps them off the way to the first frame.
#define KV_AUDIO_FUNCTIONS(X)  \
  X(SDL_AllocRW)               \
  X(SDL_BuildAudioCVT)         \
  X(SDL_CloseAudioDevice)      \
  X(SDL_FreeRW)                \
  X(SDL_FreeWAV)               \
  X(SDL_GetCurrentAudioDriver) \
  X(SDL_GetError)              \
  X(SDL_InitSubSystem)         \
  X(SDL_LoadWAV_RW)            \
  X(SDL_OpenAudioDevice)       \
  X(SDL_PauseAudioDevice)      \
  X(SDL_QuitSubSystem)         \
  X(SDL_SetError)              \
  X(SDL_SetHint)               \
  X(SDL_TLSCleanup)            \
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
  // SDL would otherwise turn SIGINT and SIGTERM into quit events that nobody reads, and the game
  // could no longer be ended by a signal. Set before any thread of the player uses the library.
  if (library.error.empty()) {
    library.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    library.SDL_TLSCleanup();
  }
  // The library stays loaded for the rest of the process.
  return library;
}

std::shared_future<AudioLibrary>& audioLibraryLoad() {
  // Never destroyed: a player that is itself a static may outlive the other statics of this file.
  static auto* const load = new std::shared_future<AudioLibrary>;
  return *load;
}

std::once_flag audioLibraryStarted;

// The library as loaded, or with the reason why it could not be; waits for the load when it is
// still under way.
const AudioLibrary& audioLibrary() {
  startLoadingAudioLibrary();
  return audioLibraryLoad().get();
}

// The loaded library; only called where the load has succeeded.
const AudioLibrary& sdl() {
  const AudioLibrary& library = audioLibrary();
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

// The device is open only while a sound plays or is about to: a device that is open, even one
// fed silence, is a playing stream for a sound server and wakes its audio thread a hundred times a
// second. A thread of the player's own, the keeper, opens a device when a sound is due and closes
// it once no sound plays, so that the program's thread never waits for the audio system (an open
// asks the sound server; a close waits for the audio thread to finish a buffer). The file's
// samples and the play state are shared with the keeper and the audio thread under one mutex; only
// the keeper opens and closes devices, one at a time, and an audio callback plays only on the
// device that is live and of the file's format. A file whose rate no output plays is played on a
// device at the nearest rate that outputs play, each device frame taking the file's frame at the
// same moment, so that the file's header never decides how long the audio thread sleeps or how
// often it wakes. When no audio output can be opened at all, files are still opened and checked,
// and played silently.
struct TMediaPlayer::Impl {
  // The program's thread alone.
  bool outputDeferred = false;  // no device tried until openOutput() or Play()
  bool tried = false;           // the output has been tried, or is being tried
  bool opened = false;
  bool decoded = false;  // the samples come from the audio library, which frees them

  std::mutex mutex;
  std::condition_variable changed;   // the keeper waits for it
  std::condition_variable answered;  // a trial of the output has an answer
  Uint8* samples = nullptr;
  Uint32 length = 0;  // whole frames only
  Uint32 frameBytes = 1;
  Uint64 fileRate = 1;
  SDL_AudioSpec wanted{};  // the device format for the open file; rate 0 with no file open
  Uint64 frame = 0;        // device frames played since the file's start
  bool playing = false;
  bool trial = false;  // open a device once to learn whether an output opens
  bool trialAnswered = false;
  bool noOutput = false;
  bool quit = false;
  SDL_AudioDeviceID device = 0;  // the live device
  SDL_AudioSpec deviceSpec{};
  std::thread keeper;

  // Byte offset of the file frame that device frame `at` plays, the length once past the end.
  Uint32 offsetOf(Uint64 at) const {
    const Uint64 fileFrame = wanted.freq == 0 || fileRate == Uint64(wanted.freq)
                                 ? at
                                 : at * fileRate / Uint64(wanted.freq);
    return static_cast<Uint32>(std::min<Uint64>(fileFrame * frameBytes, length));
  }

  bool deviceFitsFile() const {
    return device != 0 && wanted.freq == deviceSpec.freq && wanted.format == deviceSpec.format &&
           wanted.channels == deviceSpec.channels;
  }

  static void SDLCALL fill(void* self, Uint8* stream, int size) {
    Impl& impl = *static_cast<Impl*>(self);
    std::size_t copied = 0;
    Uint8 silence = 0;
    bool ended = false;
    {
      const std::lock_guard lock(impl.mutex);
      silence = impl.deviceSpec.silence;
      if (impl.playing && impl.samples && impl.deviceFitsFile()) {
        const std::size_t frames = static_cast<std::size_t>(size) / impl.frameBytes;
        if (impl.fileRate == Uint64(impl.wanted.freq)) {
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
        if (impl.offsetOf(impl.frame) == impl.length) {
          impl.playing = false;
          ended = true;
        }
      }
      copied *= impl.frameBytes;
    }
    std::memset(stream + copied, silence, static_cast<std::size_t>(size) - copied);
    if (ended) impl.changed.notify_one();
  }

  void keep();
  void startKeeper() {
    if (!keeper.joinable()) keeper = std::thread(&Impl::keep, this);
  }
  // Ends the keeper, which closes the device first.
  void stopKeeper() {
    if (!keeper.joinable()) return;
    {
      const std::lock_guard lock(mutex);
      quit = true;
    }
    changed.notify_one();
    keeper.join();
    const std::lock_guard lock(mutex);
    quit = false;
  }
  // The keeper's answer to a trial, under the mutex: the output has been tried.
  void answerTrial() {
    trial = false;
    trialAnswered = true;
    answered.notify_all();
  }
  // Asks the keeper to open a device once, to learn whether an output opens; with `wait`, waits
  // for the answer.
  void tryOutput(bool wait) {
    tried = true;
    std::unique_lock lock(mutex);
    trial = true;
    startKeeper();
    changed.notify_one();
    if (wait) answered.wait(lock, [this] { return trialAnswered; });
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

// The format of the trial device when no file is open: plain 16-bit mono sound.
SDL_AudioSpec plainSound() {
  SDL_AudioSpec plain{};
  plain.freq = 22050;
  plain.format = AUDIO_S16SYS;
  plain.channels = 1;
  return plain;
}

// The audio subsystem is the process's, shared by every player, and the audio library starts and
// ends it, and opens and closes its devices, safely from one thread at a time only: the players'
// threads take turns under this lock, which also counts the devices open, so that the subsystem,
// whose end closes every device, ends only once no player holds one.
struct AudioSystem {
  std::mutex mutex;
  int openDevices = 0;
};

AudioSystem& audioSystem() {
  // Never destroyed: a player that is itself a static may outlive the other statics of this file.
  static auto* const system = new AudioSystem;
  return *system;
}

// SDL's ALSA driver watches for new devices on a thread that wakes ten times a second for as long
// as the audio subsystem runs; with no device open the subsystem is ended, and the next sound
// starts it again. The other drivers watch without waking (a sound server tells of new devices)
// or not at all, and stay. Called under the audio system's lock.
void endPollingDriver(const AudioSystem& system) {
  if (system.openDevices > 0 || sdl().SDL_WasInit(SDL_INIT_AUDIO) == 0) return;
  const char* const driver = sdl().SDL_GetCurrentAudioDriver();
  if (driver != nullptr && std::strcmp(driver, "alsa") == 0)
    sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Opens an output for `wanted`; 0 when the audio library opens none, and `reason` says why.
SDL_AudioDeviceID openDevice(const SDL_AudioSpec& wanted, SDL_AudioSpec& obtained,
                             std::string& reason) {
  AudioSystem& system = audioSystem();
  const std::lock_guard lock(system.mutex);
  const QuietAudioLibrary quiet;
  SDL_AudioDeviceID device = 0;
  if (sdl().SDL_WasInit(SDL_INIT_AUDIO) != 0 || sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
    device = sdl().SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device != 0) {
    ++system.openDevices;
    return device;
  }
  reason = sdl().SDL_GetError();
  endPollingDriver(system);
  return 0;
}

// Closes a device that openDevice() opened; waits for its audio thread.
void closeDevice(SDL_AudioDeviceID device) {
  AudioSystem& system = audioSystem();
  const std::lock_guard lock(system.mutex);
  sdl().SDL_CloseAudioDevice(device);
  --system.openDevices;
  endPollingDriver(system);
}

// Lets a device that openDevice() opened play.
void startDevice(SDL_AudioDeviceID device) {
  const std::lock_guard lock(audioSystem().mutex);
  sdl().SDL_PauseAudioDevice(device, 0);
}

// Buffer periods that a device stays open after its last sound: the samples handed to it last
// are still in the audio library's and the sound server's buffers then.
constexpr int kDrainBuffers = 5;

// Said once per process, however many files are prepared.
void sayNoOutput(const std::string& reason) {
  static std::once_flag said;
  std::call_once(said, [&] {
    std::fprintf(stderr, "kvadrilki: sounds are off: no audio output could be opened (%s)\n",
                 reason.c_str());
  });
}

}  // namespace

void TMediaPlayer::Impl::keep() {
  // Named, so that the player's thread can be told from the others in a process listing.
  ::pthread_setname_np(::pthread_self(), kSoundThreadName);
  using Clock = std::chrono::steady_clock;
  std::unique_lock lock(mutex);
  // A device that has played stays open for a few buffer periods after its last sound, so that
  // the samples still on their way to the speaker are heard to the end: closing drops them.
  bool sounded = false;
  std::optional<Clock::time_point> closeAt;
  for (;;) {
    const bool due = !quit && !noOutput && (playing || trial);
    if (device != 0 && due) closeAt.reset();
    if (device != 0 && !due && sounded && !quit) {
      if (!closeAt) {
        closeAt = Clock::now() + std::chrono::milliseconds(kDrainBuffers * 1000 *
                                                           deviceSpec.samples / deviceSpec.freq);
      }
      if (Clock::now() < *closeAt) {
        changed.wait_until(lock, *closeAt);
        continue;
      }
    }
    if (device != 0 && (!due || (playing && !deviceFitsFile()))) {
      // Closing waits for the audio thread, which takes the mutex in its callback.
      const SDL_AudioDeviceID closing = device;
      device = 0;
      sounded = false;
      closeAt.reset();
      lock.unlock();
      closeDevice(closing);
      lock.lock();
      continue;
    }
    if (due && device == 0) {
      SDL_AudioSpec spec = wanted.freq != 0 ? wanted : plainSound();
      spec.samples = bufferFrames(spec.freq);
      spec.callback = &Impl::fill;
      spec.userdata = this;
      lock.unlock();
      SDL_AudioSpec obtained{};
      std::string reason;
      const SDL_AudioDeviceID newDevice = openDevice(spec, obtained, reason);
      lock.lock();
      answerTrial();
      if (newDevice == 0) {
        // A machine without sound output still plays the game: opening the output again would
        // ask the audio system on every sound for what it has already refused.
        noOutput = true;
        playing = false;
        sayNoOutput(reason);
        continue;
      }
      // The device starts paused; it plays once it is live.
      device = newDevice;
      deviceSpec = obtained;
      sounded = playing;
      lock.unlock();
      startDevice(newDevice);
      lock.lock();
      continue;
    }
    if (trial) {
      answerTrial();
      continue;
    }
    if (quit) break;
    changed.wait(lock);
  }
  trialAnswered = true;
  answered.notify_all();
  lock.unlock();
  // The audio library keeps its error texts per thread and frees them only when asked.
  sdl().SDL_TLSCleanup();
}

TMediaPlayer::TMediaPlayer() : impl_(std::make_unique<Impl>()) {}

TMediaPlayer::~TMediaPlayer() { Close(); }

void TMediaPlayer::Open() {
  closeFile();
  if (!audioLibrary().error.empty()) {
    // Without the audio library the game is silent, as without an output; a sound file that
    // cannot be opened is still reported, though none is decoded.
    readSoundFile(FileName);
    {
      const std::lock_guard lock(impl_->mutex);
      impl_->noOutput = true;
    }
    sayNoOutput("the audio library could not be loaded: " + audioLibrary().error);
    impl_->opened = true;
    return;
  }
  DecodedSound sound = decodeSound(FileName);
  checkPlayable(sound.spec);
  const Uint32 frameBytes = SDL_AUDIO_BITSIZE(sound.spec.format) / 8 * sound.spec.channels;
  {
    const std::lock_guard lock(impl_->mutex);
    impl_->samples = sound.samples.release();
    impl_->frameBytes = frameBytes;
    impl_->length = sound.length / frameBytes * frameBytes;
    impl_->fileRate = static_cast<Uint64>(sound.spec.freq);
    impl_->wanted = sound.spec;
    impl_->wanted.freq = deviceRate(sound.spec.freq);
    impl_->frame = 0;
    impl_->playing = false;
  }
  impl_->opened = true;
  impl_->decoded = true;
  if (!impl_->outputDeferred && !impl_->tried) impl_->tryOutput(true);
}

void TMediaPlayer::deferOutput() {
  if (!impl_->tried) impl_->outputDeferred = true;
}

void TMediaPlayer::openOutput() {
  if (!impl_->outputDeferred) return;
  impl_->outputDeferred = false;
  if (!impl_->tried && audioLibrary().error.empty()) impl_->tryOutput(false);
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

void TMediaPlayer::Play() {
  if (!isOpen()) throw EMCIDeviceError::noDeviceOpen();
  // The sound itself tries the output when it has not been tried.
  impl_->outputDeferred = false;
  impl_->tried = true;
  {
    const std::lock_guard lock(impl_->mutex);
    if (impl_->noOutput) return;
    if (impl_->offsetOf(impl_->frame) == impl_->length) impl_->frame = 0;
    impl_->playing = impl_->length > 0;
    if (!impl_->playing) return;
    impl_->startKeeper();
  }
  impl_->changed.notify_one();
}

void TMediaPlayer::Close() {
  closeFile();
  impl_->stopKeeper();
}

void TMediaPlayer::closeFile() {
  if (!impl_->opened) return;
  Uint8* freed = nullptr;
  {
    const std::lock_guard lock(impl_->mutex);
    freed = impl_->samples;
    impl_->samples = nullptr;
    impl_->wanted = SDL_AudioSpec{};
    impl_->length = 0;
    impl_->frame = 0;
    impl_->playing = false;
  }
  // No sound plays now: the keeper closes the device.
  impl_->changed.notify_one();
  impl_->opened = false;
  if (impl_->decoded) sdl().SDL_FreeWAV(freed);
  impl_->decoded = false;
}

bool TMediaPlayer::isOpen() const { return impl_->opened; }

bool TMediaPlayer::hasOutput() const { return !impl_->outputDeferred; }

bool TMediaPlayer::isPlaying() const {
  if (!isOpen()) return false;
  const std::lock_guard lock(impl_->mutex);
  return impl_->playing && impl_->offsetOf(impl_->frame) < impl_->length;
}

std::size_t TMediaPlayer::position() const {
  if (!isOpen()) return 0;
  const std::lock_guard lock(impl_->mutex);
  return impl_->offsetOf(impl_->frame);
}

std::size_t TMediaPlayer::length() const { return impl_->length; }

}  // namespace platform
