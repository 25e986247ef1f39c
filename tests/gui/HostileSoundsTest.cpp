// Damaged sound files met by the running game at start-up, in a new game, at the end of a game
// and at a record: the audio library's text is shown, the event's handler ends there, the board
// and the records are kept.

#include <QDir>
#include <QFile>
#include <QTest>
#include <functional>

#include "GuiSupport.h"
#include "HostileSupport.h"
#include "MainForm.h"

using testsupport::cellPictures;
using testsupport::clearPath;
using testsupport::errors;
using testsupport::expectedErrors;
using testsupport::Game;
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

enum class SoundEvent { StartUp, NewGame, EndOfGame, Record };

}  // namespace

class HostileSoundsTest : public QObject {
  Q_OBJECT

 private slots:
  void soundFile_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("event");
    const std::pair<const char*, SoundEvent> events[] = {{"start-up", SoundEvent::StartUp},
                                                         {"new game", SoundEvent::NewGame},
                                                         {"end of game", SoundEvent::EndOfGame},
                                                         {"record", SoundEvent::Record}};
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
    const auto e = SoundEvent(event);
    const char* names[] = {"shh.wav", "shh.wav", "truba.wav", "finish.wav"};
    Game g;
    const std::string path = g.fx.soundFolder() + names[event];
    if (e == SoundEvent::StartUp) k.make(path);
    QVERIFY(g.start());
    if (e == SoundEvent::EndOfGame) g.unreachableRecords();
    if (e != SoundEvent::StartUp) {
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
      case SoundEvent::StartUp:
        QCOMPARE(errors(), expected);
        QCOMPARE(EmptyCell, std::uint8_t(text.isEmpty() ? 16 : 0));
        QCOMPARE(g.form->cellImage(1)->picture().isNull(), !text.isEmpty());
        // A new game prepares the same file again.
        g.form->N2->trigger();
        QCOMPARE(errors(), expected + expected);
        QCOMPARE(GameRunning, std::uint8_t(text.isEmpty() ? 1 : 0));
        break;
      case SoundEvent::NewGame:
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
      case SoundEvent::EndOfGame:
      case SoundEvent::Record:
        g.win();
        QCOMPARE(errors(), expected);
        QVERIFY(g.form->Image17->isVisible());
        if (e == SoundEvent::Record && text.isEmpty()) {
          QCOMPARE(watch.seen, QStringList{"Введите имя"});
          QCOMPARE(storedRecords(g.fx.storeFile()), (QStringList{":3", "Varlek:29", ":50"}));
        } else {
          QCOMPARE(watch.seen, QStringList{});
          QCOMPARE(storedRecords(g.fx.storeFile()), recordsBefore);
        }
        // A move on the hidden board plays the sound prepared last.
        g.key(Qt::Key_Right);
        QCOMPARE(EmptyCell, std::uint8_t{15});
        QCOMPARE(errors(),
                 text.isEmpty() ? QStringList{} : expected + QStringList{"No MCI device open."});
        break;
    }
    QCOMPARE(g.form->MediaPlayer1.isOpen(), text.isEmpty());
    QCOMPARE(g.form->MediaPlayer1.FileName, path);
  }
};

int main(int argc, char** argv) { return testsupport::runTests<HostileSoundsTest>(argc, argv); }

#include "HostileSoundsTest.moc"
