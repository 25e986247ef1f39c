// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers for the platform tests: a temporary folder and its listing, whole-file reads and
// writes, a check for the exception a call throws, a child process and a small disk for it.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvtest {

using Bytes = std::vector<unsigned char>;

// A fresh folder, removed with everything in it when the object goes.
class TempFolder {
 public:
  TempFolder();
  // The folder's path without a trailing "/".
  std::string root() const;
  // root() + "/" + name
  std::string path(const std::string& name) const;

 private:
  QTemporaryDir dir_;
};

void writeFile(const std::string& path, const Bytes& bytes);
void writeFile(const std::string& path, const std::string& text);
Bytes readFile(const std::string& path);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> listing(const std::string& folder);

// What the descriptor `fd` gives until its end, which is then closed.
std::string readToEnd(int fd);
// Runs `write` over and over in a child process (until it throws) and watches `folder` until a
// file in it holds more than nothing but less than `full` bytes (for 60 s at most), then kills the
// child and waits for its end. True when such a file was seen.
bool killWhenPartWritten(const std::function<void()>& write, const std::string& folder,
                         std::size_t full);
// Runs `body` in a child process and returns what it wrote to its report, or a note of how the
// child ended when it did not end normally.
std::string inChild(const std::function<std::string()>& body);
// Makes `folder` a file system of `bytes` bytes for this process alone: a tmpfs in a mount
// namespace of its own (as root, or in a user namespace where those are allowed). Where neither
// works, files of this process are limited to `bytes` instead, which fails writes the same way.
// Returns how: "tmpfs", "file size limit" or "no limit". Only for a child process.
std::string limitSpace(const std::string& folder, std::size_t bytes);

// A FAT file system of `bytes` bytes mounted at `folder` through FUSE (fusefat over an image made
// by mkfs.vfat beside the folder) for this process alone, in a mount namespace of its own; it has
// neither rename-without-replace nor hard links. Only for a child process. Unmounted with the
// object.
class FatMount {
 public:
  FatMount(const std::string& folder, std::size_t bytes);
  ~FatMount();
  FatMount(const FatMount&) = delete;
  FatMount& operator=(const FatMount&) = delete;
  // Empty when mounted, else what is missing: "not installed: <tool>", or why it failed.
  const std::string& failure() const { return failure_; }

 private:
  std::string failure_;
  int server_ = -1;
};

std::uint32_t get32(const Bytes& bytes, std::size_t at);
void put16(Bytes& bytes, std::size_t at, std::uint16_t value);
void put32(Bytes& bytes, std::size_t at, std::uint32_t value);

// The message of the `Error` that `body` throws; records a failure when it throws nothing.
template <class Error, class Body>
std::string thrownMessage(Body body) {
  try {
    body();
  } catch (const Error& error) {
    return error.what();
  }
  ADD_FAILURE() << "nothing was thrown";
  return {};
}

}  // namespace kvtest
