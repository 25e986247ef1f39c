#include "BenchFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <cstdlib>

#include "platform/Picture.h"

namespace bench {

QStringList& errors() {
  static QStringList list;
  return list;
}

namespace {

void copyFolder(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const QString& name : QDir(from).entryList(QDir::Files)) {
    QFile::copy(from + '/' + name, to + '/' + name);
  }
}

}  // namespace

StartFolderFixture::StartFolderFixture() {
  oldCwd_ = QDir::currentPath().toUtf8();
  hadXdg_ = std::getenv("XDG_DATA_HOME") != nullptr;
  if (hadXdg_) oldXdg_ = std::getenv("XDG_DATA_HOME");
  copyFolder(QStringLiteral(KV_ASSETS_DIR "/skin"), dir_.path() + "/skin");
  copyFolder(QStringLiteral(KV_ASSETS_DIR "/sound"), dir_.path() + "/sound");
  setenv("XDG_DATA_HOME", (dir_.path() + "/data").toUtf8().constData(), 1);
  QDir::setCurrent(dir_.path());
  errors().clear();
}

StartFolderFixture::~StartFolderFixture() {
  QDir::setCurrent(QString::fromUtf8(oldCwd_));
  if (hadXdg_)
    setenv("XDG_DATA_HOME", oldXdg_.constData(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

std::string StartFolderFixture::path() const { return dir_.path().toStdString(); }
std::string StartFolderFixture::skinFolder() const { return path() + "/skin/"; }
std::string StartFolderFixture::soundFolder() const { return path() + "/sound/"; }

void StartFolderFixture::writeColourSkin(const std::string& folder, int side) {
  QDir().mkpath(QString::fromStdString(folder));
  for (int tile = 1; tile <= 16; ++tile) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(qRgb(tile * 15, 255 - tile * 15, (tile * 97) % 256));
    platform::saveBitmap(image, folder + std::to_string(tile) + ".bmp");
  }
}

}  // namespace bench
