// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged sound files met by the running game at start-up, in a new game, at the end of a game
// and at a record: the audio library's text is shown, the event's handler ends there, the board
// and the records are kept.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <functional>
#include <vector>

#include "GuiSupport.h"
#include "HostileSupport.h"
#include "MainForm.h"
#include "support/ProcessCpu.h"
#include "support/SoundFiles.h"
#include "support/WavFile.h"

using testsupport::cellPictures;
using testsupport::clearPath;
using testsupport::errors;
using testsupport::expectedErrors;
using testsupport::Game;
using testsupport::kFanfareSound;
using testsupport::kMoveSound;
using testsupport::kRecordSound;
using testsupport::kSoundFiles;
using testsupport::ModalWatch;
using testsupport::qs;
using testsupport::storedRecords;
using testsupport::writeFile;

namespace {

// A sound file that may not be what its name says.
struct SoundKind {
  const char* name;
  std::function<void(const std::string& path)> make;
  // The audio library's text for the file at `path`; empty when the file opens.
  std::function<QString(const std::string& path)> text;
};

const std::vector<SoundKind>& soundKinds() {
  auto fixed = [](const char* text) {
    return [text](const std::string&) { return QString::fromLatin1(text); };
  };
  static const std::vector<SoundKind> kinds = {
      {"missing", [](const std::string& path) { clearPath(path); },
       [](const std::string& path) { return qs("Couldn't open " + path + "."); }},
      {"empty", [](const std::string& path) { writeFile(path, {}); },
       fixed("Could not read RIFF header.")},
      {"cut inside its header",
       [](const std::string& path) {
         QFile file(qs(path));
         QVERIFY(file.resize(30));
       },
       fixed("Missing data chunk in WAVE file.")},
      // The audio library plays what there is of a file cut short in its samples.
      {"cut inside its samples",
       [](const std::string& path) {
         QFile file(qs(path));
         QVERIFY(file.resize(44 + (file.size() - 44) / 2));
       },
       fixed("")},
      {"text", [](const std::string& path) { writeFile(path, "this is no sound at all\n"); },
       fixed("Could not find RIFF or WAVE identifiers (not a Waveform file)")},
      {"RIFF of another kind",
       [](const std::string& path) { writeFile(path, QByteArray("RIFF\x04\0\0\0AVI ", 12)); },
       fixed("RIFF form type is not WAVE (not a Waveform file)")},
      {"folder",
       [](const std::string& path) {
         clearPath(path);
         QVERIFY(QDir().mkdir(qs(path)));
       },
       fixed("Could not read RIFF header.")},
  };
  return kinds;
}

enum class Event { StartUp, NewGame, EndOfGame, Record };

// A tenth of a second of 16-bit mono samples at 22050 Hz, its header claiming `rate`.
QByteArray wavClaiming(std::uint32_t rate) {
  constexpr int kSamples = 2205;
  std::vector<std::int16_t> samples(kSamples);
  for (int i = 0; i < kSamples; ++i) samples[std::size_t(i)] = std::int16_t(1000 + i);
  return QByteArray::fromStdString(testsupport::wavFile(samples, rate));
}

}  // namespace

class HostileSoundsTest : public QObject {
  Q_OBJECT

 private slots:
  void soundFile_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("event");
    const std::pair<const char*, Event> events[] = {{"start-up", Event::StartUp},
                                                    {"new game", Event::NewGame},
                                                    {"end of game", Event::EndOfGame},
                                                    {"record", Event::Record}};
    for (const auto& [name, event] : events) {
      for (int i = 0; i < int(soundKinds().size()); ++i)
        QTest::addRow("%s, %s", name, soundKinds()[i].name) << i << int(event);
    }
  }

  // Each event prepares its sound whether or not sounds are on. A file that does not open shows
  // the audio library's text and ends that event's handler; after it no sound is open, so that a
  // move with sounds on says so. A file that opens lets the event go on as usual.
  void soundFile() {
    QFETCH(int, kind);
    QFETCH(int, event);
    const SoundKind& k = soundKinds()[kind];
    const auto e = Event(event);
    const char* names[] = {kMoveSound, kMoveSound, kFanfareSound, kRecordSound};
    Game g;
    const std::string path = g.fx.soundFolder() + names[event];
    if (e == Event::StartUp) k.make(path);
    QVERIFY(g.start());
    if (e == Event::EndOfGame) g.unreachableRecords();
    if (e != Event::StartUp) {
      g.dealThreeFromWinning();
      QVERIFY(errors().isEmpty());
      k.make(path);
    }
    const game::Board before = Board;
    const std::vector<QImage> pictures = cellPictures(*g.form);
    const QStringList recordsBefore = storedRecords(g.fx.storeFile());
    const QString text = k.text(path);
    const QStringList expected = expectedErrors(text);
    ModalWatch watch;

    switch (e) {
      case Event::StartUp:
        QCOMPARE(errors(), expected);
        QCOMPARE(EmptyCell, std::uint8_t(text.isEmpty() ? game::kBlank : 0));
        QCOMPARE(g.form->cellImage(1)->picture().isNull(), !text.isEmpty());
        // A new game prepares the same file again.
        g.form->N2->trigger();
        QCOMPARE(errors(), expected + expected);
        QCOMPARE(GameRunning, std::uint8_t(text.isEmpty() ? 1 : 0));
        break;
      case Event::NewGame:
        g.form->N2->trigger();
        QCOMPARE(errors(), expected);
        QCOMPARE(GameRunning, std::uint8_t(text.isEmpty() ? 1 : 0));
        if (!text.isEmpty()) {
          QVERIFY(Board == before);
          QVERIFY(cellPictures(*g.form) == pictures);
          g.key(Qt::Key_Up);
          QVERIFY(Board == before);
          QCOMPARE(errors(), expected);
        }
        break;
      case Event::EndOfGame:
      case Event::Record:
        g.win();
        QCOMPARE(errors(), expected);
        QVERIFY(g.form->gameOverImage()->isVisible());
        if (e == Event::Record && text.isEmpty()) {
          QCOMPARE(watch.seen, QStringList{"Введите имя"});
          QCOMPARE(storedRecords(g.fx.storeFile()), (QStringList{":3", "Varlek:29", ":50"}));
        } else {
          QCOMPARE(watch.seen, QStringList{});
          QCOMPARE(storedRecords(g.fx.storeFile()), recordsBefore);
        }
        // A move on the hidden board plays the sound prepared last.
        g.key(Qt::Key_Right);
        QCOMPARE(int(EmptyCell), game::kCells - 1);
        QCOMPARE(errors(),
                 text.isEmpty() ? QStringList{} : expected + QStringList{"No MCI device open."});
        break;
    }
    QCOMPARE(g.form->MediaPlayer1.isOpen(), text.isEmpty());
    QCOMPARE(g.form->MediaPlayer1.FileName, path);
  }

  void anyRate_data() {
    QTest::addColumn<std::uint32_t>("rate");
    for (const std::uint32_t rate : {1u, 8u, 8000u, 44100u, 192000u, 2000000000u})
      QTest::addRow("%u Hz", rate) << rate;
  }

  // All three sounds claim the same rate: a game is dealt, won with a record and ended with F10,
  // no step waits on the audio thread, and the game rests while its sounds play.
  void anyRate() {
    QFETCH(std::uint32_t, rate);
    Game g;
    for (const char* name : kSoundFiles) writeFile(g.fx.soundFolder() + name, wavClaiming(rate));
    // Generous for a loaded machine; a device stalled by the header waits for minutes.
    constexpr qint64 kBoundMs = 2000;
    QElapsedTimer step;
    step.start();
    QVERIFY(g.start());
    QVERIFY2(step.restart() < kBoundMs, "start-up");
    g.dealThreeFromWinning();
    QVERIFY2(step.restart() < kBoundMs, "new game");
    ModalWatch watch;
    g.win();
    QVERIFY2(step.restart() < kBoundMs, "the winning moves and the name dialog");
    QCOMPARE(errors(), QStringList{});
    QVERIFY(g.form->gameOverImage()->isVisible());
    QCOMPARE(watch.seen, QStringList{"Введите имя"});
    QCOMPARE(storedRecords(g.fx.storeFile()), (QStringList{":3", "Varlek:29", ":50"}));
    g.key(Qt::Key_Right);
    const double cpu = testsupport::cpuShareWhile([] { QTest::qWait(1000); });
    QVERIFY2(cpu < 0.3, qPrintable(QStringLiteral("%1 of a processor at rest").arg(cpu)));
    step.restart();
    g.key(Qt::Key_F10);
    QVERIFY(!g.form->isVisible());
    g.form.reset();
    QVERIFY2(step.restart() < kBoundMs, "F10 and the end of the main window");
  }
};

int main(int argc, char** argv) { return testsupport::runTests<HostileSoundsTest>(argc, argv); }

#include "HostileSoundsTest.moc"
