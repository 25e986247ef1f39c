// SPDX-License-Identifier: GPL-3.0-or-later
// Sound events through the real SDL player. SDL's disk driver writes what the program plays to a
// file in real time; the test sounds are constant levels, one level per file, so that the file
// tells which sound played, how much of it, and in which order.

#include <QAction>
#include <QFile>
#include <QTest>
#include <cstdlib>
#include <vector>

#include "GuiSupport.h"
#include "HostileSupport.h"
#include "MainForm.h"
#include "platform/desktop/Application.h"
#include "store/Registry.h"
#include "store/Settings.h"
#include "support/DiskAudio.h"
#include "support/SoundFiles.h"
#include "support/WavFile.h"

using testsupport::errors;
using testsupport::kFanfareSound;
using testsupport::kMoveSound;
using testsupport::kRecordSound;
using testsupport::ScriptedRandom;
using testsupport::StartFolderFixture;

namespace {

constexpr int kRate = 22050;
constexpr std::int16_t kMove = 1000;
constexpr std::int16_t kFanfare = 2000;
constexpr std::int16_t kRecord = 3000;
constexpr int kMoveSamples = kRate / 10;
constexpr int kFanfareSamples = kRate * 6 / 10;
constexpr int kRecordSamples = kRate / 5;

QByteArray wav(std::int16_t level, int samples) {
  return QByteArray::fromStdString(
      testsupport::wavFile(std::vector<std::int16_t>(std::size_t(samples), level), kRate));
}

// Everything the disk driver has played in this run, in order.
testsupport::DiskAudioRecorder* recorder = nullptr;

QString diskFile() {
  recorder->drain();
  return QString::fromStdString(recorder->file());
}

// How many samples of each level the device has received since `from` (a byte offset).
struct Heard {
  int move = 0;
  int fanfare = 0;
  int record = 0;
  QList<std::int16_t> order;  // the levels in the order they first appear
};

Heard heardSince(qint64 from) {
  QFile file(diskFile());
  Heard heard;
  if (!file.open(QIODevice::ReadOnly)) return heard;
  file.seek(from);
  const QByteArray bytes = file.readAll();
  for (int i = 0; i + 1 < bytes.size(); i += 2) {
    const auto s = std::int16_t(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8);
    if (s == kMove) ++heard.move;
    if (s == kFanfare) ++heard.fanfare;
    if (s == kRecord) ++heard.record;
    if (s != 0 && (heard.order.isEmpty() || heard.order.back() != s)) heard.order << s;
  }
  return heard;
}

qint64 diskSize() { return QFileInfo(diskFile()).size(); }

struct Game {
  StartFolderFixture fx;
  std::unique_ptr<TForm1> form;

  Game() {
    testsupport::writeFile(fx.soundFolder() + kMoveSound, wav(kMove, kMoveSamples));
    testsupport::writeFile(fx.soundFolder() + kFanfareSound, wav(kFanfare, kFanfareSamples));
    testsupport::writeFile(fx.soundFolder() + kRecordSound, wav(kRecord, kRecordSamples));
    form = std::make_unique<TForm1>();
    form->show();
    // The audio device opens once the window is on the screen; the disk driver starts its file
    // then, so that the tests count from there.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTRY_VERIFY(form->MediaPlayer1.hasOutput());
  }

  // A silent deal whose blank climbs to cell 4; three presses of the up arrow win it.
  void dealQuietly() {
    form->N9Click();
    form->setRandom(std::make_unique<ScriptedRandom>(std::vector<int>{150, 4}));
    form->N2Click();
    form->N9Click();
  }

  void noRecordPlace() {
    store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
    reg.OpenKey(store::kKeyPath, false);
    for (int p = 1; p <= 3; ++p) reg.WriteInteger(store::placeMoves(p), -1);
  }

  // A move as the key hook makes it: an error is shown, not thrown at the test.
  void up() {
    platform::TApplication::instance()->guard([this] { form->MoveUp(); });
  }

  void waitUntilQuiet() { QTRY_VERIFY_WITH_TIMEOUT(!form->MediaPlayer1.isPlaying(), 5000); }
};

}  // namespace

class SoundTest : public QObject {
  Q_OBJECT

 private slots:
  // A "Новая игра" before the window has been on the screen: the move sound, checked at start-up
  // without a device, opens the device with the first move and plays whole from its first buffer.
  void theFirstSoundOpensTheDeferredDeviceAndPlaysWhole() {
    StartFolderFixture fx;
    testsupport::writeFile(fx.soundFolder() + kMoveSound, wav(kMove, kMoveSamples));
    TForm1 form;
    QVERIFY(!form.MediaPlayer1.hasOutput());
    QVERIFY(form.MediaPlayer1.isOpen());
    form.N2Click();
    QVERIFY(form.MediaPlayer1.hasOutput());
    QTRY_VERIFY_WITH_TIMEOUT(!form.MediaPlayer1.isPlaying(), 5000);
    QTest::qWait(100);
    QFile file(diskFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    int leadingSilence = 0;
    while (2 * leadingSilence + 1 < bytes.size() && bytes[2 * leadingSilence] == 0 &&
           bytes[2 * leadingSilence + 1] == 0) {
      ++leadingSilence;
    }
    // The sound starts in the device's first buffer (at most 40 ms) and plays to its end.
    QVERIFY2(leadingSilence <= kRate * 30 / 1000, qPrintable(QString::number(leadingSilence)));
    QCOMPARE(heardSince(0).move, kMoveSamples);
    QVERIFY(errors().isEmpty());
  }

  void aMovePlaysThePreparedSoundWithoutRestartingIt() {
    Game g;
    g.dealQuietly();
    g.waitUntilQuiet();
    QTest::qWait(100);
    const qint64 from = diskSize();
    g.form->MoveUp();
    g.form->MoveDown();  // while the first is still playing: it goes on, not again from the start
    QVERIFY(g.form->MediaPlayer1.isPlaying());
    g.waitUntilQuiet();
    QTest::qWait(100);
    QCOMPARE(heardSince(from).move, kMoveSamples);

    // Once it has ended, the next move plays it again from the start.
    g.form->MoveUp();
    g.waitUntilQuiet();
    QTest::qWait(100);
    QCOMPARE(heardSince(from).move, 2 * kMoveSamples);
    QVERIFY(errors().isEmpty());
  }

  void soundsOffWritesNothing() {
    Game g;
    g.form->N9Click();
    QCOMPARE(g.form->N9->text(), QStringLiteral("Включить звук"));
    QCOMPARE(SoundOff, std::uint8_t{1});
    const qint64 from = diskSize();
    g.form->setRandom(std::make_unique<ScriptedRandom>(std::vector<int>{150, 4}));
    g.form->N2Click();
    QCOMPARE(g.form->MediaPlayer1.FileName, g.fx.soundFolder() + kMoveSound);
    testsupport::onNextModal([](QDialog& dialog) { dialog.accept(); });
    for (int i = 0; i < 3; ++i) g.form->MoveUp();  // a win with a record: prepared, not played
    QCOMPARE(g.form->MediaPlayer1.FileName, g.fx.soundFolder() + kRecordSound);
    QTest::qWait(300);
    const Heard heard = heardSince(from);
    QCOMPARE(heard.order, QList<std::int16_t>{});
    // Two presses bring the caption and the flag back.
    g.form->N9Click();
    QCOMPARE(g.form->N9->text(), QStringLiteral("Выключить звук"));
    QCOMPARE(SoundOff, std::uint8_t{0});
  }

  // The fanfare is prepared and stays silent: nothing reaches the device, the file stands at its
  // start.
  void aSoundsOffWinWithoutARecordIsSilent() {
    Game g;
    g.noRecordPlace();
    g.dealQuietly();
    g.waitUntilQuiet();
    g.form->N9Click();
    const qint64 from = diskSize();
    for (int i = 0; i < 3; ++i) g.form->MoveUp();
    QVERIFY(g.form->gameOverImage()->isVisible());
    QCOMPARE(g.form->MediaPlayer1.FileName, g.fx.soundFolder() + kFanfareSound);
    QVERIFY(g.form->MediaPlayer1.isOpen());
    QTest::qWait(300);
    QVERIFY(!g.form->MediaPlayer1.isPlaying());
    QCOMPARE(g.form->MediaPlayer1.position(), std::size_t{0});
    QCOMPARE(heardSince(from).order, QList<std::int16_t>{});
    QVERIFY(errors().isEmpty());
  }

  void theSwitchNeitherStopsNorChangesTheSound() {
    Game g;
    g.noRecordPlace();
    g.dealQuietly();
    g.waitUntilQuiet();
    const qint64 from = diskSize();
    for (int i = 0; i < 3; ++i) g.form->MoveUp();
    QVERIFY(g.form->MediaPlayer1.isPlaying());
    g.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(g.form.get()));
    QTest::keyClick(g.form.get(), Qt::Key_F3);
    QCOMPARE(SoundOff, std::uint8_t{1});
    QCOMPARE(g.form->MediaPlayer1.FileName, g.fx.soundFolder() + kFanfareSound);
    g.waitUntilQuiet();
    QTest::qWait(100);
    // The first two moves start the move sound and the win cuts it; how much of it reaches the
    // device before the cut depends on when the audio thread asks for its next buffer. After the
    // fanfare starts nothing else plays, and the fanfare plays whole.
    const Heard heard = heardSince(from);
    const QList<std::int16_t> fanfareOnly{kFanfare};
    const QList<std::int16_t> cutMoveThenFanfare{kMove, kFanfare};
    QVERIFY2(heard.order == fanfareOnly || heard.order == cutMoveThenFanfare,
             qPrintable(QStringLiteral("levels heard: %1").arg(heard.order.size())));
    QCOMPARE(heard.fanfare, kFanfareSamples);
  }

  void aRecordCutsTheFanfare() {
    Game g;
    g.dealQuietly();
    g.waitUntilQuiet();
    const qint64 from = diskSize();
    testsupport::onNextModal([](QDialog& dialog) {
      QTest::qWait(150);
      dialog.accept();
    });
    for (int i = 0; i < 3; ++i) g.form->MoveUp();
    g.waitUntilQuiet();
    QTest::qWait(100);
    const Heard heard = heardSince(from);
    QCOMPARE(heard.record, kRecordSamples);
    QVERIFY(heard.fanfare < kFanfareSamples);
    QVERIFY(heard.order.indexOf(kRecord) > heard.order.lastIndexOf(kFanfare));

    // After the win the arrow keys play the record sound.
    const qint64 later = diskSize();
    g.form->MoveRight();
    g.waitUntilQuiet();
    QTest::qWait(100);
    QCOMPARE(heardSince(later).record, kRecordSamples);
    QVERIFY(errors().isEmpty());
  }

  void aWinWithoutARecordPlaysTheWholeFanfare() {
    Game g;
    g.noRecordPlace();
    g.dealQuietly();
    g.waitUntilQuiet();
    const qint64 from = diskSize();
    for (int i = 0; i < 3; ++i) g.form->MoveUp();
    g.waitUntilQuiet();
    QTest::qWait(100);
    const Heard heard = heardSince(from);
    QCOMPARE(heard.fanfare, kFanfareSamples);
    QCOMPARE(heard.record, 0);
  }

  void aMissingFanfareWithSoundsOffIsStillReported() {
    Game g;
    g.dealQuietly();
    g.form->N9Click();
    QFile::remove(QString::fromStdString(g.fx.soundFolder() + kFanfareSound));
    QVERIFY(!testsupport::opensModal([&] {
      for (int i = 0; i < 3; ++i) g.up();
    }));
    QCOMPARE(errors().size(), 1);
    QVERIFY(errors()[0].startsWith("Couldn't open"));
    store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
    reg.OpenKey(store::kKeyPath, false);
    QCOMPARE(reg.ReadInteger(store::kPos1Xod), 29);
    // With sounds off the moves after it go on without an error.
    platform::TApplication::instance()->guard([&] { g.form->MoveRight(); });
    QCOMPARE(errors().size(), 1);
  }

  // After a failed prepare no file is open: every move with sounds on reports it, and a board
  // solved by such a move is not taken as won (the end-of-game check comes after the sound).
  void aFailedPrepareMakesMovesReportAndHidesTheWin() {
    Game g;
    g.noRecordPlace();
    g.dealQuietly();
    QFile::remove(QString::fromStdString(g.fx.soundFolder() + kFanfareSound));
    for (int i = 0; i < 3; ++i) g.up();
    QCOMPARE(errors().size(), 1);
    QVERIFY(!g.form->MediaPlayer1.isOpen());
    g.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(g.form.get()));
    QTest::keyClick(g.form.get(), Qt::Key_Right);
    QTest::keyClick(g.form.get(), Qt::Key_Left);
    QVERIFY(Board == game::solvedBoard());
    QCOMPARE(errors(), (QStringList{errors()[0], "No MCI device open.", "No MCI device open."}));
    QCOMPARE(MoveCount, 5);
  }
};

int main(int argc, char** argv) {
  // The disk driver writes to this file for the whole run.
  QTemporaryDir audio;
  qputenv("SDL_AUDIODRIVER", "disk");
  testsupport::DiskAudioRecorder played((audio.path() + "/played.raw").toStdString());
  recorder = &played;
  qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(played.fifo()));
  return testsupport::runTests<SoundTest>(argc, argv);
}

#include "SoundTest.moc"
