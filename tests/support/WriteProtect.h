// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Makes a file or folder unwritable for the tests, also when they run as root.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace testsupport {

// The mode bits stop an ordinary user; root ignores them, so then the immutable attribute is set
// as well (that needs CAP_LINUX_IMMUTABLE and a file system that has it, such as ext4 or tmpfs).
// active() tells whether the path is really unwritable now.
class WriteProtect {
 public:
  explicit WriteProtect(std::string path) : path_(std::move(path)) {
    struct stat info {};
    if (stat(path_.c_str(), &info) != 0) return;
    folder_ = S_ISDIR(info.st_mode);
    mode_ = info.st_mode & 07777;
    chmod(path_.c_str(), mode_ & ~0222);
    if (writable()) immutable_ = setImmutable(true);
    active_ = !writable();
  }
  ~WriteProtect() { release(); }
  WriteProtect(const WriteProtect&) = delete;
  WriteProtect& operator=(const WriteProtect&) = delete;

  bool active() const { return active_; }
  void release() {
    if (immutable_) setImmutable(false);
    immutable_ = false;
    if (mode_ != 0) chmod(path_.c_str(), mode_);
    mode_ = 0;
  }

 private:
  bool writable() const {
    if (!folder_) {
      const int fd = open(path_.c_str(), O_WRONLY);
      if (fd >= 0) close(fd);
      return fd >= 0;
    }
    const std::string probe = path_ + "/probe";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
  }

  bool setImmutable(bool on) const {
    const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
  }

  std::string path_;
  bool folder_ = false;
  mode_t mode_ = 0;
  bool immutable_ = false;
  bool active_ = false;
};

}  // namespace testsupport
