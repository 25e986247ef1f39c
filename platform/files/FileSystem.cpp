// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Errors.h"

namespace platform {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

int FileDescriptor::release() { return std::exchange(fd_, -1); }

RegularFile::RegularFile(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)) {
  if (fd_.get() >= 0 && (::fstat(fd_.get(), &info_) != 0 || !S_ISREG(info_.st_mode)))
    ::close(fd_.release());
}

std::optional<std::vector<unsigned char>> RegularFile::readStart(std::size_t count) const {
  if (!isOpen()) return std::nullopt;
  std::vector<unsigned char> bytes(std::min(count, size()));
  std::size_t done = 0;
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

namespace {

// The system's reason of the last failed call.
std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

std::error_code writeAll(int fd, const std::vector<unsigned char>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return lastError();
    if (n == 0) return std::make_error_code(std::errc::io_error);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// New files are named ".kvadrilki-" + 16 hexadecimal digits + ".part" until they are whole: hidden,
// telling whose they are, and made by nothing else, so that what a write cut short leaves behind
// can be told from the player's own files.
constexpr char kTemporaryStart[] = ".kvadrilki-";
constexpr char kTemporaryEnd[] = ".part";
constexpr std::size_t kTemporaryDigits = 16;

std::string temporaryName() {
  unsigned char random[kTemporaryDigits / 2] = {};
  // Should it fail, the zeros make a name that the exclusive create refuses once it exists.
  (void)::getrandom(random, sizeof random, 0);
  char digits[kTemporaryDigits + 1] = {};
  for (std::size_t i = 0; i < sizeof random; ++i)
    std::snprintf(digits + 2 * i, 3, "%02x", static_cast<unsigned>(random[i]));
  return std::string(kTemporaryStart) + digits + kTemporaryEnd;
}

bool isTemporaryName(const std::string& name) {
  const std::size_t start = sizeof kTemporaryStart - 1;
  const std::size_t end = sizeof kTemporaryEnd - 1;
  return name.size() == start + kTemporaryDigits + end && name.rfind(kTemporaryStart, 0) == 0 &&
         name.compare(start + kTemporaryDigits, end, kTemporaryEnd) == 0 &&
         std::all_of(name.begin() + start, name.begin() + start + kTemporaryDigits,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Whether `name` in `dir` is still the file `claimed`.
bool stillThere(int dir, const std::string& name, const struct stat& claimed) {
  struct stat now {};
  return ::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
         now.st_dev == claimed.st_dev && now.st_ino == claimed.st_ino;
}

// Where a file system has neither rename-without-replace nor hard links (FAT, some network file
// systems), an exclusive create claims the name and the whole file is renamed over that empty
// claim, which is the game's own; a claim that something else replaced meanwhile is left alone.
std::error_code nameOverOwnClaim(int dir, const std::string& temporary, const std::string& name) {
  const FileDescriptor claim(
      ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (claim.get() < 0) return lastError();
  struct stat claimed {};
  if (::fstat(claim.get(), &claimed) != 0) return lastError();
  if (!stillThere(dir, name, claimed)) return std::make_error_code(std::errc::file_exists);
  if (::renameat(dir, temporary.c_str(), dir, name.c_str()) == 0) return {};
  const std::error_code error = lastError();
  if (stillThere(dir, name, claimed)) ::unlinkat(dir, name.c_str(), 0);
  return error;
}

// Gives the file `temporary` the name `name` in the folder `dir` only where nothing has that name;
// whatever has it, also what got it a moment ago, stays.
std::error_code nameWithoutReplacing(int dir, const std::string& temporary,
                                     const std::string& name) {
  if (::renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return lastError();
  // A file system without that rename (some network and FUSE ones): a hard link is never made
  // over a name either.
  if (::linkat(dir, temporary.c_str(), dir, name.c_str(), 0) == 0) {
    ::unlinkat(dir, temporary.c_str(), 0);
    return {};
  }
  // EPERM is how FAT refuses a hard link.
  if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) return lastError();
  return nameOverOwnClaim(dir, temporary, name);
}

enum class AtTheName { Replace, Keep };

// Writes `bytes` to a new file beside `path`, forces them to the disk and then gives the file the
// name: over what has it (Replace) or only where nothing has it (Keep).
std::error_code writeWhole(const std::string& path, const std::vector<unsigned char>& bytes,
                           AtTheName atTheName) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  if (name.empty()) return std::make_error_code(std::errc::is_a_directory);
  const FileDescriptor dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return lastError();
  // A file already there is replaced only where it could have been written in place.
  struct stat old {};
  if (atTheName == AtTheName::Replace &&
      ::fstatat(dir.get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode) &&
      ::faccessat(dir.get(), name.c_str(), W_OK, AT_EACCESS) != 0)
    return lastError();

  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = temporaryName();
    fd = ::openat(dir.get(), temporary.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return lastError();
  }
  if (fd < 0) return lastError();
  FileDescriptor out(fd);
  // On the disk before the name: after a power cut the name has the whole file or none.
  std::error_code error = writeAll(out.get(), bytes);
  if (!error && ::fsync(out.get()) != 0) error = lastError();
  if (!error && ::close(out.release()) != 0) error = lastError();
  if (!error) {
    if (atTheName == AtTheName::Keep)
      error = nameWithoutReplacing(dir.get(), temporary, name);
    else if (::renameat(dir.get(), temporary.c_str(), dir.get(), name.c_str()) != 0)
      error = lastError();
  }
  if (error) ::unlinkat(dir.get(), temporary.c_str(), 0);
  return error;
}

}  // namespace

bool replaceFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  return !writeWhole(path, bytes, AtTheName::Replace);
}

std::error_code createFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  return writeWhole(path, bytes, AtTheName::Keep);
}

void removeUnfinishedFiles(const std::string& folder) {
  const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return;
  std::vector<std::string> leftovers;
  FileDescriptor listed(::dup(dir.get()));
  if (DIR* const entries = listed.get() >= 0 ? ::fdopendir(listed.get()) : nullptr) {
    listed.release();  // the stream owns it now, and closes it with itself
    while (const dirent* entry = ::readdir(entries))
      if (isTemporaryName(entry->d_name)) leftovers.emplace_back(entry->d_name);
    ::closedir(entries);
  }
  for (const std::string& name : leftovers) {
    struct stat info {};
    if (::fstatat(dir.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
      ::unlinkat(dir.get(), name.c_str(), 0);
  }
}

// The folder and file helpers stand on std::filesystem; its error codes stand for the false or
// empty answers.
std::string GetCurrentDir() {
  std::error_code error;
  return std::filesystem::current_path(error).string();
}

std::string namedCurrentDir() {
  std::error_code error;
  std::string path = std::filesystem::current_path(error).string();
  if (error || path.empty() || path.front() != '/')
    throw ENoCurrentDir(error ? error : std::make_error_code(std::errc::no_such_file_or_directory));
  return path;
}

bool DirectoryExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

bool FileExists(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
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
