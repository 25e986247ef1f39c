// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What SDL's disk driver plays, kept across devices. The driver starts its file anew with every
// device it opens, and the sound player opens a device for each sound: a FIFO takes the file's
// place, and a thread of the test's own appends whatever reaches it to one growing file, so that
// the file holds every sound played while the recorder lives, in order.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class DiskAudioRecorder {
 public:
  // Records into `file`; SDL_DISKAUDIOFILE is to name fifo().
  explicit DiskAudioRecorder(std::string file) : file_(std::move(file)), fifo_(file_ + ".fifo") {
    ::unlink(fifo_.c_str());
    if (::mkfifo(fifo_.c_str(), 0600) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) std::abort();
    // Opened for reading and writing, the FIFO never reads as ended between two devices.
    in_ = ::open(fifo_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    out_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (in_ < 0 || out_ < 0) std::abort();
    reader_ = std::thread([this] {
      for (;;) {
        pollfd ready[2] = {{in_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        ::poll(ready, 2, -1);
        if (ready[1].revents != 0) return;
        drain();
      }
    });
  }
  ~DiskAudioRecorder() {
    if (::write(stop_[1], "x", 1) != 1) std::abort();
    reader_.join();
    drain();
    for (const int fd : {in_, out_, stop_[0], stop_[1]}) ::close(fd);
    ::unlink(fifo_.c_str());
  }
  DiskAudioRecorder(const DiskAudioRecorder&) = delete;
  DiskAudioRecorder& operator=(const DiskAudioRecorder&) = delete;

  const std::string& fifo() const { return fifo_; }
  const std::string& file() const { return file_; }

  // Moves everything written to the FIFO so far into the file.
  void drain() {
    const std::lock_guard lock(mutex_);
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(in_, buffer, sizeof buffer);
      if (got <= 0) return;
      if (::write(out_, buffer, static_cast<std::size_t>(got)) != got) std::abort();
    }
  }

 private:
  std::string file_;
  std::string fifo_;
  int in_ = -1;
  int out_ = -1;
  int stop_[2] = {-1, -1};
  std::mutex mutex_;
  std::thread reader_;
};

}  // namespace testsupport
