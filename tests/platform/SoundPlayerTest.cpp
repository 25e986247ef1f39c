// SPDX-License-Identifier: GPL-3.0-or-later
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "TestFiles.h"
#include "platform/Errors.h"
#include "platform/sound/SoundPlayer.h"
#include "support/DiskAudio.h"
#include "support/ProcessCpu.h"
#include "support/ProcessHoldings.h"
#include "support/SoundFiles.h"
#include "support/WavFile.h"

using testsupport::kFanfareSound;
using testsupport::kMoveSound;
using testsupport::kRecordSound;

namespace platform {
namespace {

using Samples = std::vector<std::int16_t>;
using namespace std::chrono_literals;

constexpr std::uint32_t kRate = 22050;

// Mono samples that are never 0, the silence of signed 16-bit audio, so that what the disk driver
// wrote can be told from what was played. `sign` keeps two files apart.
Samples ramp(std::size_t count, int sign = 1) {
  Samples samples(count);
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = static_cast<std::int16_t>(sign * (1 + i % 20000));
  return samples;
}

Samples twice(const Samples& samples) {
  Samples both = samples;
  both.insert(both.end(), samples.begin(), samples.end());
  return both;
}

// A 16-bit PCM file; `samples` holds the channels of each frame one after the other.
kvtest::Bytes wavBytes(const Samples& samples, std::uint32_t rate = kRate,
                       std::uint16_t channels = 1) {
  const std::string bytes = testsupport::wavFile(samples, rate, channels);
  return kvtest::Bytes(bytes.begin(), bytes.end());
}

// Every player writes what it plays to a file through SDL's disk driver: played samples, and
// silence whenever nothing plays.
class PlatformSoundPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    playTo("out.raw");
  }

  void playTo(const std::string& name) {
    recorder.reset();
    recorder = std::make_unique<testsupport::DiskAudioRecorder>(folder.path(name));
    ::setenv("SDL_DISKAUDIOFILE", recorder->fifo().c_str(), 1);
  }

  std::string wav(const std::string& name, const Samples& samples, std::uint32_t rate = kRate,
                  std::uint16_t channels = 1) {
    const std::string path = folder.path(name);
    kvtest::writeFile(path, wavBytes(samples, rate, channels));
    return path;
  }

  // The samples the device received apart from silence, in order. Read after the player's device
  // is closed, when the driver has flushed its file.
  Samples heard(const std::string& name = "out.raw") {
    if (recorder && recorder->file() == folder.path(name)) recorder->drain();
    const kvtest::Bytes bytes = kvtest::readFile(folder.path(name));
    Samples samples;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const auto s = static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8);
      if (s != 0) samples.push_back(s);
    }
    return samples;
  }

  // Polls `condition` until it holds; false when it has not after ten seconds.
  static bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  bool silent() const {
    return eventually([&] { return !player.isPlaying(); });
  }

  bool started() const {
    return eventually([&] { return player.position() > 0; });
  }

  kvtest::TempFolder folder;
  std::unique_ptr<testsupport::DiskAudioRecorder> recorder;
  TMediaPlayer player;
};

TEST_F(PlatformSoundPlayer, OpenedFileWaitsAtItsStartUntilPlay) {
  const Samples sound = ramp(kRate / 5);
  player.FileName = wav(kMoveSound, sound);
  player.Open();
  EXPECT_TRUE(player.isOpen());
  EXPECT_EQ(player.length(), sound.size() * 2);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(player.position(), 0u);
  EXPECT_FALSE(player.isPlaying());
  player.Close();
  EXPECT_FALSE(player.isOpen());
  EXPECT_TRUE(heard().empty());
}

TEST_F(PlatformSoundPlayer, PlayHandsTheWholeFileToTheDevice) {
  const Samples sound = ramp(kRate / 5);
  player.FileName = wav(kMoveSound, sound);
  player.Open();
  player.Play();
  EXPECT_TRUE(player.isPlaying());
  ASSERT_TRUE(silent());
  EXPECT_EQ(player.position(), player.length());
  player.Close();
  EXPECT_EQ(heard(), sound);
}

TEST_F(PlatformSoundPlayer, PlayWhilePlayingLetsTheSoundGoOn) {
  const Samples sound = ramp(kRate);
  player.FileName = wav(kFanfareSound, sound);
  player.Open();
  player.Play();
  ASSERT_TRUE(started());
  const std::size_t before = player.position();
  player.Play();
  EXPECT_GE(player.position(), before);
  ASSERT_TRUE(silent());
  player.Close();
  EXPECT_EQ(heard(), sound);
}

TEST_F(PlatformSoundPlayer, PlayAfterTheEndStartsAgainFromTheStart) {
  const Samples sound = ramp(kRate / 5);
  player.FileName = wav(kMoveSound, sound);
  player.Open();
  player.Play();
  ASSERT_TRUE(silent());
  player.Play();
  EXPECT_TRUE(player.isPlaying());
  ASSERT_TRUE(silent());
  player.Close();
  EXPECT_EQ(heard(), twice(sound));
}

TEST_F(PlatformSoundPlayer, OpenSilencesTheFileOpenedBefore) {
  const Samples fanfare = ramp(2 * kRate);
  const Samples record = ramp(kRate / 5, -1);
  player.FileName = wav(kFanfareSound, fanfare);
  player.Open();
  player.Play();
  ASSERT_TRUE(started());

  player.FileName = wav(kRecordSound, record);
  player.Open();
  EXPECT_EQ(player.position(), 0u);
  EXPECT_EQ(player.length(), record.size() * 2);
  EXPECT_FALSE(player.isPlaying());
  player.Play();
  ASSERT_TRUE(silent());
  player.Close();

  // The fanfare was cut off where the second file was opened; the second file played whole.
  const Samples all = heard();
  ASSERT_GT(all.size(), record.size());
  const Samples cut(all.begin(), all.end() - static_cast<std::ptrdiff_t>(record.size()));
  const Samples tail(all.end() - static_cast<std::ptrdiff_t>(record.size()), all.end());
  EXPECT_LT(cut.size(), fanfare.size());
  EXPECT_TRUE(std::equal(cut.begin(), cut.end(), fanfare.begin()));
  EXPECT_EQ(tail, record);
}

TEST_F(PlatformSoundPlayer, FailedOpenLeavesNothingOpen) {
  const std::string good = wav(kMoveSound, ramp(kRate / 10));
  kvtest::writeFile(folder.path("empty.wav"), "");
  kvtest::writeFile(folder.path("text.wav"), "this is no sound file, only some text to read");
  struct Case {
    std::string file;
    std::string textStart;
  };
  const std::vector<Case> cases = {
      {folder.path("missing.wav"), "Couldn't open " + folder.path("missing.wav")},
      {folder.path("empty.wav"), "Could not read RIFF header"},
      {folder.path("text.wav"), "Could not find RIFF or WAVE identifiers"},
      {folder.root(), "Could not read RIFF header"},
      {folder.path("cut.wav"), "Missing data chunk in WAVE file"},
      {wav("rate 0.wav", ramp(10), 0), "Invalid sample rate"},
      {wav("rate 4 GHz.wav", ramp(10), 0xffffffffu), "Sample rate exceeds limit of 2147483647"},
      // Outputs play up to 8 channels.
      {wav("nine channels.wav", ramp(9 * 10), kRate, 9), "Unsupported number of audio channels"},
  };
  kvtest::Bytes cut = wavBytes(ramp(100));
  cut.resize(30);
  kvtest::writeFile(folder.path("cut.wav"), cut);
  // The same texts whether the device opens with the file or waits (deferOutput) until later.
  for (const bool deferred : {false, true}) {
    TMediaPlayer one;
    if (deferred) one.deferOutput();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.file + (deferred ? " (device deferred)" : ""));
      one.FileName = good;
      one.Open();
      one.FileName = c.file;
      const std::string text = kvtest::thrownMessage<EMCIDeviceError>([&] { one.Open(); });
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(text.rfind(c.textStart, 0), 0u) << text;
      EXPECT_FALSE(one.isOpen());
      EXPECT_EQ(one.length(), 0u);
      EXPECT_EQ(one.hasOutput(), !deferred);
      EXPECT_EQ(kvtest::thrownMessage<EMCIDeviceError>([&] { one.Play(); }), "No MCI device open");
    }
  }
}

TEST_F(PlatformSoundPlayer, PlayWithNoFileOpenFails) {
  EXPECT_EQ(kvtest::thrownMessage<EMCIDeviceError>([&] { player.Play(); }), "No MCI device open");
  player.FileName = wav(kMoveSound, ramp(kRate / 10));
  player.Open();
  player.Close();
  EXPECT_EQ(kvtest::thrownMessage<EMCIDeviceError>([&] { player.Play(); }), "No MCI device open");
}

TEST_F(PlatformSoundPlayer, AFileWithoutSamplesIsASoundOfLengthZero) {
  player.FileName = wav(kMoveSound, {});
  player.Open();
  EXPECT_TRUE(player.isOpen());
  EXPECT_EQ(player.length(), 0u);
  for (int i = 0; i < 3; ++i) {
    player.Play();
    EXPECT_FALSE(player.isPlaying());
  }
  // A real sound after it plays whole on the same device.
  const Samples sound = ramp(kRate / 10);
  player.FileName = wav(kRecordSound, sound);
  player.Open();
  player.Play();
  ASSERT_TRUE(silent());
  player.Close();
  EXPECT_EQ(heard(), sound);
}

// A file whose format no output plays leaves the output to the files after it.
TEST_F(PlatformSoundPlayer, AFileNoOutputPlaysLeavesTheOutputToTheNextFile) {
  player.FileName = wav("nine channels.wav", ramp(9 * 10), kRate, 9);
  EXPECT_THROW(player.Open(), EMCIDeviceError);
  const Samples sound = ramp(kRate / 10);
  player.FileName = wav(kMoveSound, sound);
  player.Open();
  player.Play();
  ASSERT_TRUE(silent());
  player.Close();
  EXPECT_EQ(heard(), sound);
}

// A file at a rate that outputs do not play is played at the nearest rate they play, each device
// frame taking the file's frame of that moment; the channels of a frame stay together.
TEST_F(PlatformSoundPlayer, ARateOutsideWhatOutputsPlayIsPlayedAtTheNearestOne) {
  struct Case {
    std::uint32_t rate;
    std::uint16_t channels;
    Samples file;
    Samples played;
  };
  const std::vector<Case> cases = {
      {8, 1, {100, 200, 300}, {}},
      {4000, 2, {1, -1, 2, -2, 3, -3}, {1, -1, 1, -1, 2, -2, 2, -2, 3, -3, 3, -3}},
      {384000, 1, {1, 2, 3, 4, 5, 6, 7}, {1, 3, 5, 7}},
      {192000, 2, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const std::string out = "out" + std::to_string(n++) + ".raw";
    playTo(out);
    {
      TMediaPlayer one;
      one.FileName = wav("odd.wav", c.file, c.rate, c.channels);
      one.Open();
      EXPECT_EQ(one.length(), c.file.size() * 2);
      one.Play();
      ASSERT_TRUE(eventually([&] { return !one.isPlaying(); }));
      EXPECT_EQ(one.position(), one.length());
    }
    Samples expected = c.played;
    if (c.rate == 8) {
      // Each of the three frames lasts an eighth of a second: 1000 frames at 8 kHz.
      for (const std::int16_t s : c.file) expected.insert(expected.end(), 1000, s);
    }
    EXPECT_EQ(heard(out), expected);
  }
}

// Whatever rate a file claims, opening, playing, switching to another file and closing never wait
// for more than a short buffer, and a playing file keeps the processor at rest.
TEST_F(PlatformSoundPlayer, NoRateMakesThePlayerWaitOrSpin) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  const std::uint32_t rates[] = {1, 8, 8000, 44100, 192000, 2000000000};
  const std::string plain = wav(kMoveSound, ramp(kRate / 10));
  using Clock = std::chrono::steady_clock;
  const auto took = [](const std::function<void()>& act) {
    const auto start = Clock::now();
    act();
    return Clock::now() - start;
  };
  // Generous for a loaded machine; a stalled device waits seconds or forever.
  constexpr auto kBound = 500ms;
  for (const std::uint32_t rate : rates) {
    SCOPED_TRACE(rate);
    const std::string odd = wav("odd.wav", ramp(kRate), rate);
    auto one = std::make_unique<TMediaPlayer>();
    one->FileName = odd;
    EXPECT_LT(took([&] { one->Open(); }), kBound);
    EXPECT_LT(took([&] { one->Play(); }), kBound);
    const double cpu = testsupport::cpuShareWhile([] { std::this_thread::sleep_for(1s); });
    EXPECT_LT(cpu, 0.3) << "share of a processor while the file plays";
    one->FileName = plain;
    EXPECT_LT(took([&] { one->Open(); }), kBound);
    one->Play();
    one->FileName = odd;
    EXPECT_LT(took([&] { one->Open(); }), kBound);
    one->Play();
    EXPECT_LT(took([&] { one.reset(); }), kBound);
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
}

// Whether a thread whose name starts with `prefix` runs in this process.
bool threadRuns(const char* prefix) {
  const QStringList names = testsupport::threadNames();
  return std::any_of(names.begin(), names.end(), [prefix](const QString& name) {
    return name.startsWith(QLatin1String(prefix));
  });
}

// A silent player leaves no thread of the audio library running: a device's audio thread (SDL
// names it "SDLAudioP<device>"), which feeds silence a buffer at a time, ends with its device
// once the sound has ended, and ALSA's device watcher, which wakes ten times a second, ends when
// no device is open (here, where ALSA opens none).
TEST_F(PlatformSoundPlayer, ASilentPlayerLeavesNoAudioThreadRunning) {
  const Samples sound = ramp(kRate / 10);
  player.FileName = wav(kMoveSound, sound);
  player.Open();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_TRUE(eventually([] { return !threadRuns("SDLAudio"); }));
    player.Play();
    ASSERT_TRUE(started());
    EXPECT_TRUE(threadRuns("SDLAudioP"));
    ASSERT_TRUE(silent());
    EXPECT_TRUE(eventually([] { return !threadRuns("SDLAudio"); }));
  }
  player.Close();
  EXPECT_EQ(heard(), twice(sound));

  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  ::setenv("SDL_AUDIODRIVER", "alsa", 1);
  ::setenv("AUDIODEV", "kv_no_such_device", 1);
  {
    TMediaPlayer withoutOutput;
    withoutOutput.FileName = player.FileName;
    withoutOutput.Open();
    withoutOutput.Play();
    EXPECT_TRUE(eventually([] { return !threadRuns("SDLHotplug") && !threadRuns("SDLAudio"); }));
  }
  ::unsetenv("AUDIODEV");
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
}

// Players side by side, as the game may hold one for each kind of sound: their threads open and
// close devices at the same moments, starting the audio subsystem anew each round, and each player
// still plays its sound whole.
TEST_F(PlatformSoundPlayer, PlayersSideBySideEachPlayTheirSoundWhole) {
  constexpr int kPlayers = 4;
  constexpr int kRounds = 12;
  constexpr std::size_t kLength = kRate / 50;
  const auto level = [](int p) { return static_cast<std::int16_t>(1000 * (p + 1)); };
  std::vector<std::unique_ptr<TMediaPlayer>> players;
  for (int p = 0; p < kPlayers; ++p) {
    players.push_back(std::make_unique<TMediaPlayer>());
    players.back()->FileName =
        wav("player" + std::to_string(p) + ".wav", Samples(kLength, level(p)));
    players.back()->deferOutput();  // the first Play tries the output, on the player's thread
  }
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    for (auto& each : players) each->Open();
    for (auto& each : players) each->Play();
    for (auto& each : players) ASSERT_TRUE(eventually([&] { return !each->isPlaying(); }));
    for (auto& each : players) each->Close();
  }
  const Samples all = heard();
  for (int p = 0; p < kPlayers; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(std::count(all.begin(), all.end(), level(p)), kRounds * std::ptrdiff_t{kLength});
  }
}

// Audio set-ups in which SDL can open no output: files are still opened and checked, played
// without sound, and a file that cannot be opened still fails as with a device.
TEST_F(PlatformSoundPlayer, WithoutAnAudioOutputFilesOpenAndPlaySilently) {
  struct Case {
    const char* name;
    const char* driver;
    const char* variable;
    const char* value;
  };
  const std::string unwritable = folder.path("no such folder/out.raw");
  const std::vector<Case> cases = {
      {"a driver that does not exist", "kv-no-such-driver", nullptr, nullptr},
      {"ALSA with a device that does not exist", "alsa", "AUDIODEV", "kv_no_such_device"},
      {"the disk driver, its file not writable", "disk", "SDL_DISKAUDIOFILE", unwritable.c_str()},
  };
  const Samples sound = ramp(kRate / 10);
  const std::string good = wav(kMoveSound, sound);
  const std::string empty = wav("empty.wav", {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ::setenv("SDL_AUDIODRIVER", c.driver, 1);
    if (c.variable) ::setenv(c.variable, c.value, 1);
    {
      TMediaPlayer silentPlayer;
      for (const std::string& file : {good, empty, good}) {
        silentPlayer.FileName = file;
        silentPlayer.Open();
        EXPECT_TRUE(silentPlayer.isOpen());
        silentPlayer.Play();
        silentPlayer.Play();
        EXPECT_FALSE(silentPlayer.isPlaying());
      }
      EXPECT_EQ(silentPlayer.length(), sound.size() * 2);
      silentPlayer.FileName = folder.path("missing.wav");
      EXPECT_EQ(kvtest::thrownMessage<EMCIDeviceError>([&] { silentPlayer.Open(); }),
                "Couldn't open " + folder.path("missing.wav"));
      EXPECT_FALSE(silentPlayer.isOpen());
      EXPECT_EQ(kvtest::thrownMessage<EMCIDeviceError>([&] { silentPlayer.Play(); }),
                "No MCI device open");
    }
    if (c.variable) ::unsetenv(c.variable);
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
}

// In a process of its own, so that the line has not been said before: two players preparing
// several files on a machine without output say it once.
int linesSayingSoundsAreOff() {
  std::FILE* log = std::tmpfile();
  if (log == nullptr || ::dup2(::fileno(log), STDERR_FILENO) < 0) return 100;
  ::setenv("SDL_AUDIODRIVER", "kv-no-such-driver", 1);
  kvtest::TempFolder folder;
  const std::string file = folder.path(kMoveSound);
  kvtest::writeFile(file, wavBytes(ramp(100)));
  for (int p = 0; p < 2; ++p) {
    TMediaPlayer player;
    player.FileName = file;
    for (int i = 0; i < 3; ++i) {
      player.Open();
      player.Play();
    }
  }
  std::fflush(stderr);
  std::rewind(log);
  int lines = 0;
  char line[1024];
  while (std::fgets(line, sizeof line, log)) {
    if (std::string(line).find("sounds are off: no audio output could be opened") !=
        std::string::npos) {
      ++lines;
    }
  }
  return lines;
}

TEST(PlatformSoundPlayerWithoutOutput, SaysOnceOnStandardErrorThatSoundsAreOff) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(linesSayingSoundsAreOff()), ::testing::ExitedWithCode(1), "");
}

// In a process of its own, its standard error going to `log`: ALSA is asked for a device that does
// not exist while a file is prepared and played.
void prepareWithoutAlsaDevice(const std::string& log) {
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) std::_Exit(100);
  ::setenv("SDL_AUDIODRIVER", "alsa", 1);
  ::setenv("AUDIODEV", "kv_no_such_device", 1);
  kvtest::TempFolder folder;
  TMediaPlayer player;
  player.FileName = folder.path(kMoveSound);
  kvtest::writeFile(player.FileName, wavBytes(ramp(100)));
  player.Open();
  player.Play();
  std::fflush(stderr);
  std::_Exit(0);
}

TEST(PlatformSoundPlayerWithoutOutput, TheGamesLineIsTheOnlyLineOnStandardError) {
  // A new process, so that the line has not been said before; the child runs this body again and
  // writes where the parent reads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  kvtest::TempFolder folder;
  if (std::getenv("KV_STDERR_LOG") == nullptr)
    ::setenv("KV_STDERR_LOG", folder.path("stderr.txt").c_str(), 1);
  const std::string log = std::getenv("KV_STDERR_LOG");
  EXPECT_EXIT(prepareWithoutAlsaDevice(log), ::testing::ExitedWithCode(0), "");
  const kvtest::Bytes bytes = kvtest::readFile(log);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "kvadrilki: sounds are off: no audio output could be opened (ALSA: Couldn't open audio "
            "device: No such file or directory)\n");
  ::unsetenv("KV_STDERR_LOG");
}

// In a process of its own, which ends through exit(): a player that is itself a static, made
// before the audio library is first used, is destroyed after the player's own statics, and still
// closes its file and its device.
void exitWithAStaticPlayer(const std::string& file) {
  static TMediaPlayer player;
  player.FileName = file;
  player.Open();
  player.Play();
  std::exit(0);
}

TEST(PlatformSoundPlayerAtExit, APlayerThatIsAStaticClosesCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  kvtest::TempFolder folder;
  const std::string file = folder.path(kMoveSound);
  kvtest::writeFile(file, wavBytes(ramp(kRate)));
  EXPECT_EXIT(exitWithAStaticPlayer(file), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform
