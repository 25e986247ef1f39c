// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers for the platform tests: a temporary folder, whole-file reads and writes, and a
// check for the exception a call throws.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdint>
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
