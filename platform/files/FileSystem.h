// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File-system helpers with the platform's semantics. Paths are UTF-8 strings.

#include <sys/stat.h>

#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

// The current directory as a full path without a trailing "/" (except "/" itself); empty when it
// has no name (removed, or a folder above it unreadable).
std::string GetCurrentDir();
// The same, but where the current directory has no name throws ENoCurrentDir with the system's
// reason: never "/" or "" in its place.
std::string namedCurrentDir();
// True when `path` names an existing folder; a trailing "/" tests the folder itself.
bool DirectoryExists(const std::string& path);
// True when a file (not a folder) of that name exists.
bool FileExists(const std::string& path);
// Makes one folder whose parent exists; false when it cannot (already there, parent missing).
bool MkDir(const std::string& path);
// An open file descriptor, closed with the object (-1 for none).
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor& operator=(FileDescriptor&&) = delete;
  int get() const { return fd_; }
  int release();

 private:
  int fd_;
};

// A regular file opened for reading, closed on exec and with the object, without ever waiting:
// a FIFO or a device is refused rather than waited on or read.
class RegularFile {
 public:
  // Not open when the file is missing, unreadable, or no regular file (a folder, a FIFO, a device).
  explicit RegularFile(const std::string& path);

  bool isOpen() const { return fd_.get() >= 0; }
  // The file's fstat, taken as it was opened.
  const struct stat& info() const { return info_; }
  std::size_t size() const { return static_cast<std::size_t>(info_.st_size); }
  // The first `count` bytes, fewer when the file is shorter; nothing when reading fails.
  std::optional<std::vector<unsigned char>> readStart(std::size_t count) const;

 private:
  FileDescriptor fd_;
  struct stat info_ {};
};
// Makes `bytes` the whole content of the file `path`, so that the name shows either the old file
// or all of the new one, never a part: the bytes go to a new file in the same folder (created
// exclusively, never through a link, with the mode a file created there gets), which is then
// renamed over the name. A link standing at the name is replaced by the file, not written through;
// links in the folder part of the path are followed. False on any failure (the folder may not be
// written, an existing file may not be, the disk is full), with the new file removed and the old
// one left as it was. The bytes reach the disk before the name is given, so that also after a
// power cut the name shows the old file or the whole new one.
bool replaceFile(const std::string& path, const std::vector<unsigned char>& bytes);
// Makes the file `path` with `bytes` as replaceFile does, but only where nothing has the name:
// whatever has it (a file, a link, a folder), also what another process put there while the bytes
// were written, stays as it is. On a file system without rename-without-replace and hard links
// (FAT, some network file systems) the name is first claimed by an exclusive create and the whole
// file renamed over that claim: only a start killed between those two calls leaves an empty file
// under the name. Returns an empty code when the file was made, std::errc::file_exists when the
// name was taken, or the system's reason of the failure (the new file then removed).
std::error_code createFile(const std::string& path, const std::vector<unsigned char>& bytes);
// Removes from `folder` what replaceFile and createFile left when they were cut short (a kill, a
// power cut): the regular files of this user that have the name only they give a new file. Only
// where no write to the folder is under way.
void removeUnfinishedFiles(const std::string& folder);
// The text after the last "/".
std::string ExtractFileName(const std::string& path);

}  // namespace platform
