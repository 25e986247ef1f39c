// SPDX-License-Identifier: GPL-3.0-or-later
// Start, store, skin and picture folders whose names hold spaces, Cyrillic and quotes: stored and
// read back exactly, with sounds, skins and the skin maker working below them.

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdlib>

#include "CreateSkin.h"
#include "GuiSupport.h"
#include "HostileSupport.h"
#include "MainForm.h"
#include "platform/pictures/Picture.h"
#include "store/Settings.h"
#include "support/SoundFiles.h"

using testsupport::chooseSkin;
using testsupport::errors;
using testsupport::Game;
using testsupport::kMoveSound;
using testsupport::kSoundFiles;
using testsupport::picturesShowBoard;
using testsupport::qs;
using testsupport::StartFolderFixture;
using testsupport::storedText;

class HostileFoldersTest : public QObject {
  Q_OBJECT

 private slots:
  // and quotes: the folders are stored and read back exactly, the sounds play, the skins show,
  // and the skin maker writes below the start folder.
  void oddFolderNames() {
    Game g(false);
    const std::string odd = " \"Квадрилки\" 'v2'; №1";
    const std::string start = g.fx.path() + "/Мои игры" + odd;
    QVERIFY(QDir().mkpath(qs(start + "/sound")));
    StartFolderFixture::writeColourSkin(start + "/skin/");
    for (const char* sound : kSoundFiles)
      QVERIFY(QFile::copy(qs(g.fx.soundFolder() + sound), qs(start + "/sound/" + sound)));
    const std::string data = g.fx.path() + "/данные 'игрока' \"x\"";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const std::string file = data + "/kvadrilki/registry.sqlite3";
    QVERIFY(QDir::setCurrent(qs(start)));

    QVERIFY(g.start());
    QVERIFY(errors().isEmpty());
    QVERIFY(QFile::exists(qs(file)));
    QCOMPARE(storedText(store::kInstDir), start + "/");
    QCOMPARE(storedText(store::kSkinPath), start + "/skin/");
    QCOMPARE(g.form->MediaPlayer1.FileName, start + "/sound/" + kMoveSound);
    QVERIFY(picturesShowBoard(*g.form));

    g.dealBlankToTheCorner();
    QTRY_VERIFY_WITH_TIMEOUT(!g.form->MediaPlayer1.isPlaying(), 5000);
    g.key(Qt::Key_Up);
    QVERIFY(g.form->MediaPlayer1.isPlaying());
    // The audio device takes the whole sound.
    QTRY_VERIFY_WITH_TIMEOUT(!g.form->MediaPlayer1.isPlaying(), 5000);
    QCOMPARE(g.form->MediaPlayer1.position(), g.form->MediaPlayer1.length());

    // Blocks of the tile colours, cut into the colour skin.
    constexpr int side = 40;
    const QImage photo = StartFolderFixture::colourPhoto(side);
    const std::string picture = g.fx.path() + "/фото" + odd + ".bmp";
    platform::saveBitmap(photo, picture);
    g.form->N12->trigger();
    QPointer<TCreatSkin> maker = CreatSkin;
    QVERIFY(maker);
    maker->executeOpenDialog = [picture] { return picture; };
    maker->BtnLoadPicture->click();
    maker->BtnNewSkinOK->click();
    QVERIFY(errors().isEmpty());
    const std::string made = start + "/skin/фото" + odd + ".bmpSkin/";
    for (int tile = 1; tile <= game::kCells; ++tile)
      QVERIFY(QFile::exists(qs(made + std::to_string(tile) + ".bmp")));

    QVERIFY(chooseSkin(*g.form, made).closed);
    QVERIFY(errors().isEmpty());
    QCOMPARE(SkinFolder, made);
    QCOMPARE(storedText(store::kSkinPath), made);
    QVERIFY(picturesShowBoard(*g.form));

    // A later start from elsewhere reads both folders back.
    g.form.reset();
    QVERIFY(QDir::setCurrent(qs(g.fx.path())));
    QVERIFY(g.start());
    QVERIFY(errors().isEmpty());
    QCOMPARE(SoundFolder, start + "/sound/");
    QCOMPARE(SkinFolder, made);
    QCOMPARE(g.form->MediaPlayer1.FileName, start + "/sound/" + kMoveSound);
    QVERIFY(g.form->MediaPlayer1.isOpen());
    QVERIFY(picturesShowBoard(*g.form));
  }
};

int main(int argc, char** argv) { return testsupport::runTests<HostileFoldersTest>(argc, argv); }

#include "HostileFoldersTest.moc"
