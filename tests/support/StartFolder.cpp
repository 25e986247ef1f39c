// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartFolder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <cstdlib>

#include "game/Board.h"
#include "platform/pictures/Picture.h"

namespace testsupport {
namespace {

// Copies only the files directly inside `from`, not its subfolders. The target folder is made
// first because QFile::copy does not create folders.
void copyFolder(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const QString& name : QDir(from).entryList(QDir::Files)) {
    QFile::copy(from + '/' + name, to + '/' + name);
  }
}

}  // namespace

StartFolder::StartFolder() {
  oldCwd_ = QDir::currentPath().toUtf8();
  // Kept apart from the value, so that a variable that was unset can be told from one set to an
  // empty string.
  hadXdg_ = std::getenv("XDG_DATA_HOME") != nullptr;
  // The QByteArray holds its own copy of the text, which the setenv below may overwrite or free.
  if (hadXdg_) oldXdg_ = std::getenv("XDG_DATA_HOME");
  copyFolder(QStringLiteral(KV_ASSETS_DIR "/skin"), dir_.path() + "/skin");
  copyFolder(QStringLiteral(KV_ASSETS_DIR "/sound"), dir_.path() + "/sound");
  setenv("XDG_DATA_HOME", (dir_.path() + "/data").toUtf8().constData(), 1);
  QDir::setCurrent(dir_.path());
}

StartFolder::~StartFolder() {
  // Leaves the temporary folder before `dir_` removes it, which happens when the members are
  // destroyed after this body.
  QDir::setCurrent(QString::fromUtf8(oldCwd_));
  if (hadXdg_)
    setenv("XDG_DATA_HOME", oldXdg_.constData(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

std::string StartFolder::path() const { return dir_.path().toStdString(); }
std::string StartFolder::storeFile() const { return path() + "/data/kvadrilki/registry.sqlite3"; }
std::string StartFolder::skinFolder() const { return path() + "/skin/"; }
std::string StartFolder::soundFolder() const { return path() + "/sound/"; }

// `folder` must end in "/", since the file name is appended directly: "skin/" gives skin/1.bmp,
// but "skin" would give skin1.bmp.
void StartFolder::writeColourSkin(const std::string& folder, int side, QRgb (*colour)(int tile)) {
  QDir().mkpath(QString::fromStdString(folder));
  for (int tile = 1; tile <= game::kCells; ++tile) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour(tile));
    platform::saveBitmap(image, folder + std::to_string(tile) + ".bmp");
  }
}

}  // namespace testsupport
