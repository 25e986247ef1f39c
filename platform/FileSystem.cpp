/*
 * Opens regular files without waiting on them, reads their first bytes and answers simple
 * questions about folders and names. A RegularFile keeps its descriptor in a FileDescriptor, which
 * closes it at the end of its life. Failures come back as values: a closed file, no bytes, false
 * or an empty string.
 */
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

// Hands the descriptor over and leaves -1 behind, so the destructor has nothing to close.
int FileDescriptor::release() { return std::exchange(fd_, -1); }

RegularFile::RegularFile(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)) {
  // The type is checked on the open descriptor, not on the path, so the answer is about the very
  // file that will be read. Releasing before closing keeps the destructor from closing it again.
  if (fd_.get() >= 0 && (::fstat(fd_.get(), &info_) != 0 || !S_ISREG(info_.st_mode)))
    ::close(fd_.release());
}

std::optional<std::vector<unsigned char>> RegularFile::readStart(std::size_t count) const {
  if (!isOpen()) return std::nullopt;
  std::vector<unsigned char> bytes(std::min(count, size()));
  std::size_t done = 0;
  // One pread may give less than asked, so the loop goes on from `done`. An end of file met early,
  // as when the file has shrunk, stops it, and the resize cuts off the unread bytes.
  while (done < bytes.size()) {
    const ssize_t n =
        ::pread(fd_.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

// The folder and file helpers stand on std::filesystem; its error codes stand for the false or
// empty answers.
std::string GetCurrentDir() {
  std::error_code error;
  return std::filesystem::current_path(error).string();
}

bool DirectoryExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

bool FileExists(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  // Whatever exists and is not a folder counts, so a FIFO or a device answers true as well.
  return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

bool MkDir(const std::string& path) {
  std::error_code error;
  return std::filesystem::create_directory(path, error);
}

std::string ExtractFileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

}  // namespace platform
