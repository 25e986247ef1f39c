// SPDX-License-Identifier: GPL-3.0-or-later
// Sound events through the real SDL player. SDL's disk driver writes what the program plays to a
// file in real time; the test sounds are constant levels, one level for each event of the game's
// table of sound events, so that the file tells which sound played, how much of it, and in which
// order. The driver names one file for every device of the process, and each player opens a
// device of its own while it plays: what two players play at once lands in the one file, a
// buffer of one between buffers of the other. The levels tell them apart: each check reads the
// events of the player it is about, and another player's sounds (a sound the main window may play
// on a second player) do not count in it.

#include <QAction>
#include <QFile>
#include <QTest>
#include <cstdlib>
#include <map>
#include <vector>

#include "GuiSupport.h"
#include "HostileSupport.h"
#include "MainForm.h"
#include "platform/desktop/Application.h"
#include "platform/sound/GameSounds.h"
#include "platform/sound/SoundPlayer.h"
#include "store/Registry.h"
#include "store/Settings.h"
#include "support/DiskAudio.h"
#include "support/SoundFiles.h"
#include "support/WavFile.h"

using platform::SoundEvent;
using testsupport::errors;
using testsupport::kFanfareSound;
using testsupport::kMoveSound;
using testsupport::kRecordSound;
using testsupport::StartFolderFixture;

namespace {

constexpr int kRate = 22050;
constexpr int kMoveSamples = kRate / 10;
constexpr int kFanfareSamples = kRate * 6 / 10;
constexpr int kRecordSamples = kRate / 5;

using Events = std::vector<SoundEvent>;

// The events of the main window's player MediaPlayer1, which these tests are about.
const Events kMainPlayerEvents = {SoundEvent::Move, SoundEvent::Fanfare, SoundEvent::Record};

// Every event of the table, for the checks that nothing plays at all.
Events allEvents() {
  Events events;
  for (const platform::SoundEventFile& entry : platform::kSoundEvents)
    events.push_back(entry.event);
  return events;
}

// The test file's level for each event: its place in the table, in thousands.
std::int16_t level(SoundEvent event) {
  for (std::size_t i = 0; i < std::size(platform::kSoundEvents); ++i) {
    if (platform::kSoundEvents[i].event == event) return std::int16_t(1000 * (i + 1));
  }
  return 0;
}

// The test file's length for each event; an event that no test here is about gets a short one.
int samplesOf(SoundEvent event) {
  switch (event) {
    case SoundEvent::Move:
      return kMoveSamples;
    case SoundEvent::Fanfare:
      return kFanfareSamples;
    case SoundEvent::Record:
      return kRecordSamples;
    default:
      return kRate / 10;
  }
}

QByteArray wav(SoundEvent event) {
  return QByteArray::fromStdString(testsupport::wavFile(
      std::vector<std::int16_t>(std::size_t(samplesOf(event)), level(event)), kRate));
}

// Every sound file of the table in `folder`, each event's at its own level.
void writeTestSounds(const std::string& folder) {
  for (const platform::SoundEventFile& entry : platform::kSoundEvents)
    testsupport::writeFile(folder + entry.file, wav(entry.event));
}

// Everything the disk driver has played in this run, in order.
testsupport::DiskAudioRecorder* recorder = nullptr;

QString diskFile() {
  recorder->drain();
  return QString::fromStdString(recorder->file());
}

// What the device has received of some events since a byte offset: how many samples of each,
// the events in the order their sounds appear, and the silence before the first of them. The
// samples of every other event are passed over, as if they had not been played.
struct Heard {
  std::map<SoundEvent, int> samples;
  QList<SoundEvent> order;
  int leadingSilence = 0;

  int of(SoundEvent event) const {
    const auto found = samples.find(event);
    return found == samples.end() ? 0 : found->second;
  }
};

Heard heardSince(qint64 from, const Events& events = kMainPlayerEvents) {
  QFile file(diskFile());
  Heard heard;
  if (!file.open(QIODevice::ReadOnly)) return heard;
  file.seek(from);
  const QByteArray bytes = file.readAll();
  std::map<std::int16_t, SoundEvent> byLevel;
  for (const SoundEvent event : events) byLevel.emplace(level(event), event);
  for (int i = 0; i + 1 < bytes.size(); i += 2) {
    const auto s = std::int16_t(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8);
    if (s == 0 && heard.order.isEmpty()) ++heard.leadingSilence;
    const auto found = byLevel.find(s);
    if (found == byLevel.end()) continue;
    ++heard.samples[found->second];
    if (heard.order.isEmpty() || heard.order.back() != found->second) heard.order << found->second;
  }
  return heard;
}

qint64 diskSize() { return QFileInfo(diskFile()).size(); }

// The presses of the up arrow that win the three-up deal (testsupport::dealThreeUp), at any side.
constexpr int kWinningPresses = 3;

struct Game {
  StartFolderFixture fx;
  std::unique_ptr<TForm1> form;

  Game() {
    writeTestSounds(fx.soundFolder());
    form = std::make_unique<TForm1>();
    form->show();
    // The audio device opens once the window is on the screen; the disk driver starts its file
    // then, so that the tests count from there.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTRY_VERIFY(form->MediaPlayer1.hasOutput());
  }

  // A silent three-up deal; kWinningPresses presses of the up arrow win it.
  void dealQuietly() {
    form->N9Click();
    testsupport::dealThreeUp(*form);
    form->N9Click();
  }

  void noRecordPlace() {
    store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
    reg.OpenKey(store::kKeyPath, false);
    for (int p = 1; p <= 3; ++p) reg.WriteInteger(store::placeMoves(p), -1);
  }

  // The winning presses, as the tests make them.
  void win() {
    for (int i = 0; i < kWinningPresses; ++i) form->MoveUp();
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
    writeTestSounds(fx.soundFolder());
    TForm1 form;
    QVERIFY(!form.MediaPlayer1.hasOutput());
    QVERIFY(form.MediaPlayer1.isOpen());
    form.N2Click();
    QVERIFY(form.MediaPlayer1.hasOutput());
    QTRY_VERIFY_WITH_TIMEOUT(!form.MediaPlayer1.isPlaying(), 5000);
    QTest::qWait(100);
    // The sound starts in the device's first buffer (at most 40 ms) and plays to its end.
    const Heard heard = heardSince(0, {SoundEvent::Move});
    QVERIFY2(heard.leadingSilence <= kRate * 30 / 1000,
             qPrintable(QString::number(heard.leadingSilence)));
    QCOMPARE(heard.of(SoundEvent::Move), kMoveSamples);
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
    QCOMPARE(heardSince(from).of(SoundEvent::Move), kMoveSamples);

    // Once it has ended, the next move plays it again from the start.
    g.form->MoveUp();
    g.waitUntilQuiet();
    QTest::qWait(100);
    QCOMPARE(heardSince(from).of(SoundEvent::Move), 2 * kMoveSamples);
    QVERIFY(errors().isEmpty());
  }

  // A second player sounding at the same moment, as a sound that the main window plays on a
  // player of its own would: the main player's move is heard whole, and alone among its events.
  void anotherPlayersSoundDoesNotCountAsTheMainPlayers() {
    Game g;
    g.dealQuietly();
    g.waitUntilQuiet();
    QTest::qWait(100);
    const std::string otherFile = g.fx.path() + "/other.wav";
    testsupport::writeFile(otherFile, QByteArray::fromStdString(testsupport::wavFile(
                                          std::vector<std::int16_t>(kRate / 2, -1234), kRate)));
    platform::TMediaPlayer other;
    other.FileName = otherFile;
    other.Open();
    const qint64 from = diskSize();
    other.Play();
    g.form->MoveUp();
    g.waitUntilQuiet();
    QTRY_VERIFY_WITH_TIMEOUT(!other.isPlaying(), 5000);
    QTest::qWait(100);
    const Heard heard = heardSince(from);
    QCOMPARE(heard.order, QList<SoundEvent>{SoundEvent::Move});
    QCOMPARE(heard.of(SoundEvent::Move), kMoveSamples);
    QVERIFY(errors().isEmpty());
  }

  void soundsOffWritesNothing() {
    Game g;
    g.form->N9Click();
    QCOMPARE(g.form->N9->text(), QStringLiteral("Включить звук"));
    QCOMPARE(SoundOff, std::uint8_t{1});
    const qint64 from = diskSize();
    testsupport::dealThreeUp(*g.form);
    QCOMPARE(g.form->MediaPlayer1.FileName, g.fx.soundFolder() + kMoveSound);
    testsupport::onNextModal([](QDialog& dialog) { dialog.accept(); });
    g.win();  // a win with a record: prepared, not played
    QCOMPARE(g.form->MediaPlayer1.FileName, g.fx.soundFolder() + kRecordSound);
    QTest::qWait(300);
    // No player plays anything.
    QCOMPARE(heardSince(from, allEvents()).order, QList<SoundEvent>{});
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
    g.win();
    QVERIFY(g.form->gameOverImage()->isVisible());
    QCOMPARE(g.form->MediaPlayer1.FileName, g.fx.soundFolder() + kFanfareSound);
    QVERIFY(g.form->MediaPlayer1.isOpen());
    QTest::qWait(300);
    QVERIFY(!g.form->MediaPlayer1.isPlaying());
    QCOMPARE(g.form->MediaPlayer1.position(), std::size_t{0});
    QCOMPARE(heardSince(from, allEvents()).order, QList<SoundEvent>{});
    QVERIFY(errors().isEmpty());
  }

  void theSwitchNeitherStopsNorChangesTheSound() {
    Game g;
    g.noRecordPlace();
    g.dealQuietly();
    g.waitUntilQuiet();
    const qint64 from = diskSize();
    g.win();
    QVERIFY(g.form->MediaPlayer1.isPlaying());
    g.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(g.form.get()));
    QTest::keyClick(g.form.get(), Qt::Key_F3);
    QCOMPARE(SoundOff, std::uint8_t{1});
    QCOMPARE(g.form->MediaPlayer1.FileName, g.fx.soundFolder() + kFanfareSound);
    g.waitUntilQuiet();
    QTest::qWait(100);
    // The moves before the winning one start the move sound and the win cuts it; how much of it
    // reaches the device before the cut depends on when the audio thread asks for its next
    // buffer. After the fanfare starts nothing else plays, and the fanfare plays whole.
    const Heard heard = heardSince(from);
    const QList<SoundEvent> fanfareOnly{SoundEvent::Fanfare};
    const QList<SoundEvent> cutMoveThenFanfare{SoundEvent::Move, SoundEvent::Fanfare};
    QVERIFY2(heard.order == fanfareOnly || heard.order == cutMoveThenFanfare,
             qPrintable(QStringLiteral("sounds heard: %1").arg(heard.order.size())));
    QCOMPARE(heard.of(SoundEvent::Fanfare), kFanfareSamples);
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
    g.win();
    g.waitUntilQuiet();
    QTest::qWait(100);
    const Heard heard = heardSince(from);
    QCOMPARE(heard.of(SoundEvent::Record), kRecordSamples);
    QVERIFY(heard.of(SoundEvent::Fanfare) < kFanfareSamples);
    QVERIFY(heard.order.indexOf(SoundEvent::Record) > heard.order.lastIndexOf(SoundEvent::Fanfare));

    // After the win the arrow keys play the record sound.
    const qint64 later = diskSize();
    g.form->MoveRight();
    g.waitUntilQuiet();
    QTest::qWait(100);
    QCOMPARE(heardSince(later).of(SoundEvent::Record), kRecordSamples);
    QVERIFY(errors().isEmpty());
  }

  void aWinWithoutARecordPlaysTheWholeFanfare() {
    Game g;
    g.noRecordPlace();
    g.dealQuietly();
    g.waitUntilQuiet();
    const qint64 from = diskSize();
    g.win();
    g.waitUntilQuiet();
    QTest::qWait(100);
    const Heard heard = heardSince(from);
    QCOMPARE(heard.of(SoundEvent::Fanfare), kFanfareSamples);
    QCOMPARE(heard.of(SoundEvent::Record), 0);
  }

  void aMissingFanfareWithSoundsOffIsStillReported() {
    Game g;
    g.dealQuietly();
    g.form->N9Click();
    QFile::remove(QString::fromStdString(g.fx.soundFolder() + kFanfareSound));
    QVERIFY(!testsupport::opensModal([&] {
      for (int i = 0; i < kWinningPresses; ++i) g.up();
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
    for (int i = 0; i < kWinningPresses; ++i) g.up();
    QCOMPARE(errors().size(), 1);
    QVERIFY(!g.form->MediaPlayer1.isOpen());
    g.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(g.form.get()));
    QTest::keyClick(g.form.get(), Qt::Key_Right);
    QTest::keyClick(g.form.get(), Qt::Key_Left);
    QVERIFY(Board == game::solvedBoard());
    QCOMPARE(errors(), (QStringList{errors()[0], "No MCI device open.", "No MCI device open."}));
    QCOMPARE(MoveCount, kWinningPresses + 2);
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
