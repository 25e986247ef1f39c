// SPDX-License-Identifier: GPL-3.0-or-later
// The game on a machine where SDL can open no audio output: ALSA is asked for a device that does
// not exist. The game plays silently without a box; a sound file that is missing is still
// reported.

#include <QAction>
#include <QFile>
#include <QTest>

#include "GuiSupport.h"
#include "MainForm.h"
#include "store/Registry.h"
#include "store/Settings.h"
#include "support/SoundFiles.h"

using testsupport::errors;
using testsupport::kMoveSound;
using testsupport::kRecordSound;
using testsupport::ScriptedRandom;
using testsupport::shownTile;
using testsupport::StartFolderFixture;

class NoSoundOutputTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { errors().clear(); }

  void theGameIsPlayedSilentlyToTheRecord() {
    StartFolderFixture fx;
    StartFolderFixture::writeColourSkin(fx.skinFolder());
    TForm1 form;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(errors(), QStringList{});
    QVERIFY(form.MediaPlayer1.isOpen());
    QCOMPARE(shownTile(form, 1), 1);

    // F2 deals a game whose blank climbs three cells up; three presses of the up arrow win it.
    form.setRandom(std::make_unique<ScriptedRandom>(testsupport::threeUpDraws()));
    QTest::keyClick(&form, Qt::Key_F2);
    QCOMPARE(errors(), QStringList{});
    QCOMPARE(GameRunning, std::uint8_t{1});
    QCOMPARE(int(EmptyCell), testsupport::kThreeUpBlank);
    // The output is tried on the player's own thread once the window is shown: a sound dealt
    // before its answer waits for it, and nothing plays after it.
    QTRY_VERIFY_WITH_TIMEOUT(!form.MediaPlayer1.isPlaying(), 5000);

    QString title;
    testsupport::onNextModal([&](QDialog& dialog) {
      title = dialog.windowTitle();
      dialog.accept();
    });
    for (int i = 0; i < 3; ++i) QTest::keyClick(&form, Qt::Key_Up);
    QTRY_COMPARE_WITH_TIMEOUT(title, QStringLiteral("Введите имя"), 5000);
    QCOMPARE(errors(), QStringList{});
    QCOMPARE(MoveCount, 3);
    QVERIFY(form.gameOverImage()->isVisible());
    QCOMPARE(form.MediaPlayer1.FileName, fx.soundFolder() + kRecordSound);
    store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
    QVERIFY(reg.OpenKey(store::kKeyPath, false));
    QCOMPARE(reg.ReadInteger(store::kPos1Xod), 3);

    // Sounds switched off and on again change nothing either.
    QTest::keyClick(&form, Qt::Key_F3);
    QTest::keyClick(&form, Qt::Key_F3);
    QTest::keyClick(&form, Qt::Key_F2);
    QCOMPARE(errors(), QStringList{});
    QCOMPARE(GameRunning, std::uint8_t{1});
  }

  void aMissingSoundFileIsStillReported() {
    StartFolderFixture fx;
    const std::string shh = fx.soundFolder() + kMoveSound;
    QVERIFY(QFile::remove(QString::fromStdString(shh)));
    TForm1 form;
    form.show();
    QCOMPARE(errors(), QStringList{QString::fromStdString("Couldn't open " + shh + ".")});
    QVERIFY(!form.MediaPlayer1.isOpen());
    form.N2->trigger();
    QCOMPARE(errors().size(), 2);
    QCOMPARE(errors()[1], errors()[0]);
    QCOMPARE(GameRunning, std::uint8_t{0});
  }
};

int main(int argc, char** argv) {
  // SDL 2.26's ALSA driver opens the device AUDIODEV names.
  qputenv("SDL_AUDIODRIVER", "alsa");
  qputenv("AUDIODEV", "kv_no_such_device");
  return testsupport::runTests<NoSoundOutputTest>(argc, argv);
}

#include "NoSoundOutputTest.moc"
