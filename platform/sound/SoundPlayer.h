// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A player for one WAV file at a time, over SDL2 audio.

#include <memory>
#include <string>

struct SDL_AudioSpec;

namespace platform {

// The name of each player's own thread, which opens and closes its audio device.
inline constexpr char kSoundThreadName[] = "kv-sound";

// Starts loading the audio library on a thread of its own, once per process; the first player
// that needs it waits for the load. Calling it well before the first file is opened keeps the load
// off the way to the first frame. While the library loads, the dynamic loader lets no other
// thread load a library or start a thread.
void startLoadingAudioLibrary();

class TMediaPlayer {
 public:
  TMediaPlayer();
  ~TMediaPlayer();
  TMediaPlayer(const TMediaPlayer&) = delete;
  TMediaPlayer& operator=(const TMediaPlayer&) = delete;

  std::string FileName;

  // Closes the open file (silencing it), reads, decodes and checks FileName synchronously. Only a
  // regular file is read, and never waited on. A file that cannot be opened, is no valid WAV or
  // has a format that no output plays throws EMCIDeviceError with the audio library's text
  // ("Couldn't open <FileName>" for a missing or special file) and leaves no file open. A rate
  // outside what outputs play (8 to 192 kHz) is played at the nearest of them. A newly opened
  // file stands at its start; a file without samples is a sound of length zero. The first Open of
  // a player whose output is not deferred also tries the audio output and waits for the answer.
  // When no audio output can be opened, or the audio library cannot be loaded, the file is still
  // opened (without the library it is only read), one line on standard error says that sounds are
  // off, and every later file of this player is played silently.
  void Open();
  // Starts the open file from its current position, rewinding first only when it has reached its
  // end; a file still playing goes on undisturbed. Returns at once: the player's own thread opens
  // an audio device for the sound, and closes it once no sound plays, so that a silent player
  // holds no device and no sound server stream. No open file throws EMCIDeviceError("No MCI
  // device open"); without an audio output it does nothing.
  void Play();
  // Closes the open file and the audio device, if any; waits for the device to close.
  void Close();

  // From now on no Open tries the audio output: the first try waits until openOutput(), or the
  // first Play, so that the sound server's connection is off the way to the first frame. Does
  // nothing once the output has been tried.
  void deferOutput();
  // After deferOutput(), tries the audio output on the player's own thread without waiting: the
  // line that sounds are off comes from there then. Does nothing when no output is deferred.
  void openOutput();

  bool isOpen() const;
  // True once the player has tried the audio output, or will at its first Open: always, unless
  // the output is deferred.
  bool hasOutput() const;
  // True between a Play and the moment the last sample has been handed to the device.
  bool isPlaying() const;
  // Playback position and length of the open file in bytes (0 with no file open).
  std::size_t position() const;
  std::size_t length() const;

 private:
  // Throws, with the audio library's text, for a file format that no output plays.
  static void checkPlayable(const SDL_AudioSpec& file);
  void closeFile();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
