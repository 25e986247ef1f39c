// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A start folder for running the game in-process, shared by the window tests and the benchmarks.

#include <QByteArray>
#include <QRgb>
#include <QTemporaryDir>
#include <string>

namespace testsupport {

// A temporary folder, the current directory while the object lives, holding skin/ and sound/
// copied from the shipped assets, and a settings store of its own (XDG_DATA_HOME points into the
// folder).
class StartFolder {
 public:
  StartFolder();
  ~StartFolder();
  StartFolder(const StartFolder&) = delete;
  StartFolder& operator=(const StartFolder&) = delete;

  std::string path() const;         // the start folder, no trailing "/"
  std::string storeFile() const;    // the settings database file
  std::string skinFolder() const;   // path() + "/skin/"
  std::string soundFolder() const;  // path() + "/sound/"

  // Writes a skin of game::kCells plain tiles of `side` pixels into `folder`; tile n is colour(n).
  static void writeColourSkin(const std::string& folder, int side, QRgb (*colour)(int tile));

 private:
  QTemporaryDir dir_;
  QByteArray oldCwd_;
  QByteArray oldXdg_;
  bool hadXdg_ = false;
};

}  // namespace testsupport
