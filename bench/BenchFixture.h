#pragma once
// What the in-process benchmarks run on: a temporary start folder with the first skin and the
// sounds, a settings store of its own, and the error messages the game showed.

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

namespace bench {

// The messages shown by the error display since the fixture was made.
QStringList& errors();

// A start folder (the current directory while the fixture lives) holding skin/ and sound/ copied
// from the shipped assets, and a settings store of its own (XDG_DATA_HOME points into the folder).
class StartFolderFixture {
 public:
  StartFolderFixture();
  ~StartFolderFixture();
  StartFolderFixture(const StartFolderFixture&) = delete;
  StartFolderFixture& operator=(const StartFolderFixture&) = delete;

  std::string path() const;         // the start folder, no trailing "/"
  std::string skinFolder() const;   // path() + "/skin/"
  std::string soundFolder() const;  // path() + "/sound/"

  // Writes a skin of sixteen plain colours with tiles of `side` pixels into `folder`.
  static void writeColourSkin(const std::string& folder, int side);

 private:
  QTemporaryDir dir_;
  QByteArray oldCwd_;
  QByteArray oldXdg_;
  bool hadXdg_ = false;
};

}  // namespace bench
