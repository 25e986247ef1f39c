// Hostile files and folders met by the running game: damaged skin tiles and sound files, a store
// that cannot be written or is held by another writer, odd names in the record table, folders
// with spaces, Cyrillic and quotes. Each case ends in the program's own message, leaves the game
// usable and keeps every record.

#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "../support/WriteProtect.h"
#include "CreateSkin.h"
#include "F5.h"
#include "FEnterName6.h"
#include "GuiSupport.h"
#include "MainForm.h"
#include "NewSkinFM.h"
#include "game/Records.h"
#include "platform/Picture.h"
#include "platform/ShownText.h"
#include "store/Registry.h"
#include "store/Settings.h"

using testsupport::errors;
using testsupport::ScriptedRandom;
using testsupport::shownTile;
using testsupport::StartFolderFixture;
using testsupport::WriteProtect;
using testsupport::writeTable;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

void writeFile(const std::string& path, const QByteArray& bytes) {
  QFile file(qs(path));
  QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(qs(path)));
  QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const std::string& path) {
  QFile file(qs(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Removes a file or a folder standing at `path`.
void clearPath(const std::string& path) {
  QFile::remove(qs(path));
  QDir(qs(path)).removeRecursively();
}

void put32(QByteArray& bytes, int at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

void put16(QByteArray& bytes, int at, std::uint16_t value) {
  bytes[at] = char(value & 0xff);
  bytes[at + 1] = char(value >> 8);
}

// The 54 header bytes of an uncompressed 24-bit BMP of the given size.
QByteArray bmpHeader(std::uint32_t width, std::uint32_t height) {
  QByteArray header(54, '\0');
  header[0] = 'B';
  header[1] = 'M';
  const std::uint64_t pixelBytes = std::uint64_t(width * 3 + 3) / 4 * 4 * height;
  put32(header, 2, std::uint32_t(std::min<std::uint64_t>(54 + pixelBytes, 0xffffffffu)));
  put32(header, 10, 54);
  put32(header, 14, 40);
  put32(header, 18, width);
  put32(header, 22, height);
  put16(header, 26, 1);
  put16(header, 28, 24);
  put32(header, 34, std::uint32_t(std::min<std::uint64_t>(pixelBytes, 0xffffffffu)));
  return header;
}

QImage plainTile(int tile) {
  QImage image(69, 69, QImage::Format_RGB32);
  image.fill(StartFolderFixture::tileColour(tile));
  return image;
}

// Puts colour tile `tile` back into `folder`, in place of whatever a test left there.
void restoreTile(const std::string& folder, int tile) {
  const std::string path = folder + std::to_string(tile) + ".bmp";
  clearPath(path);
  platform::saveBitmap(plainTile(tile), path);
}

// A skin tile file that the loader must not take for a picture.
struct TileKind {
  const char* name;
  std::function<void(const std::string& path)> make;
  enum Outcome { NotValid, CannotOpen, EmptyPicture } outcome;
};

const std::vector<TileKind>& tileKinds() {
  static const std::vector<TileKind> kinds = {
      {"truncated",
       [](const std::string& path) {
         platform::saveBitmap(plainTile(5), path);
         QFile file(qs(path));
         QVERIFY(file.resize(file.size() / 2));
       },
       TileKind::NotValid},
      {"zero length", [](const std::string& path) { writeFile(path, {}); }, TileKind::EmptyPicture},
      // Qt itself would read a PNG named .bmp; the game takes only what is a BMP.
      {"PNG named .bmp",
       [](const std::string& path) { QVERIFY(plainTile(5).save(qs(path), "PNG")); },
       TileKind::NotValid},
      {"text", [](const std::string& path) { writeFile(path, "not a picture at all\n"); },
       TileKind::NotValid},
      {"folder",
       [](const std::string& path) {
         clearPath(path);
         QVERIFY(QDir().mkdir(qs(path)));
       },
       TileKind::CannotOpen},
      {"header of 60000 x 60000",
       [](const std::string& path) {
         writeFile(path, bmpHeader(60000, 60000) + QByteArray(1000, '\x55'));
       },
       TileKind::NotValid},
  };
  return kinds;
}

QString tileMessage(const TileKind& kind, const std::string& path) {
  switch (kind.outcome) {
    case TileKind::NotValid:
      return QStringLiteral("Bitmap image is not valid.");
    case TileKind::CannotOpen:
      return qs("Cannot open file " + path + ".");
    case TileKind::EmptyPicture:
      break;
  }
  return {};
}

QStringList expectedErrors(const QString& message) {
  return message.isEmpty() ? QStringList{} : QStringList{message};
}

void addTileRows(const std::function<bool(const TileKind&)>& wanted = nullptr) {
  QTest::addColumn<int>("kind");
  for (int i = 0; i < int(tileKinds().size()); ++i) {
    if (!wanted || wanted(tileKinds()[i])) QTest::newRow(tileKinds()[i].name) << i;
  }
}

std::vector<QImage> cellPictures(TForm1& form) {
  std::vector<QImage> pictures;
  for (int cell = 1; cell <= 16; ++cell) pictures.push_back(form.cellImage(cell)->picture());
  return pictures;
}

bool picturesShowBoard(TForm1& form) {
  for (int cell = 1; cell <= 16; ++cell) {
    if (shownTile(form, cell) != Board[cell]) return false;
  }
  return true;
}

// Acts on every modal dialog that opens while it lives: notes its title and runs `act` on it; a
// dialog that `act` leaves open is rejected, so that the command that opened it returns.
class ModalWatch {
 public:
  explicit ModalWatch(std::function<void(QDialog&)> act = [](QDialog& d) { d.accept(); })
      : act_(std::move(act)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible() || busy_) return;
      busy_ = true;
      seen << dialog->windowTitle();
      act_(*dialog);
      if (dialog->isVisible()) dialog->reject();
      busy_ = false;
    });
    timer_.start();
  }

  QStringList seen;

 private:
  std::function<void(QDialog&)> act_;
  QTimer timer_;
  bool busy_ = false;
};

// The main window over a start folder with the colour skin, shown and active.
struct Game {
  StartFolderFixture fx;
  std::unique_ptr<TForm1> form;

  explicit Game(bool colourSkin = true) {
    if (colourSkin) StartFolderFixture::writeColourSkin(fx.skinFolder());
  }

  void start() {
    form = std::make_unique<TForm1>();
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
  }

  // Down three times, then right three times: the blank ends in cell 1 with tile 5 below it.
  void dealBlankToTheCorner() {
    form->setRandom(std::make_unique<ScriptedRandom>(std::vector<int>{150, 4, 4, 4, 2, 2, 2}));
    form->N2->trigger();
  }

  // The blank climbs to cell 4; three presses of the up arrow win the game with 3 moves.
  void dealThreeFromWinning() {
    form->setRandom(std::make_unique<ScriptedRandom>(std::vector<int>{150, 4}));
    form->N2->trigger();
  }

  void win() {
    for (int i = 0; i < 3; ++i) QTest::keyClick(form.get(), Qt::Key_Up);
  }

  void key(Qt::Key key) { QTest::keyClick(form.get(), key); }

  void unreachableRecords() {
    store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
    QVERIFY(reg.OpenKey(store::kKeyPath, false));
    for (int place = 1; place <= 3; ++place) reg.WriteInteger(store::placeMoves(place), -1);
  }
};

using Table = game::RecordTable;

// The records as "name:moves" straight from the store file, so that a store the game cannot open
// is still read.
QStringList storedRecords(const std::string& file) {
  QStringList rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    for (int p = 1; p <= 3; ++p) {
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(db,
                         "SELECT (SELECT data FROM value WHERE name = ?1), "
                         "(SELECT data FROM value WHERE name = ?2)",
                         -1, &stmt, nullptr);
      sqlite3_bind_text(stmt, 1, store::placeName(p), -1, SQLITE_STATIC);
      sqlite3_bind_text(stmt, 2, store::placeMoves(p), -1, SQLITE_STATIC);
      if (sqlite3_step(stmt) == SQLITE_ROW) {
        rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) +
                    ":" + QString::number(sqlite3_column_int(stmt, 1));
      }
      sqlite3_finalize(stmt);
    }
  }
  sqlite3_close_v2(db);
  return rows;
}

std::string storedText(const char* name) {
  store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
  if (!reg.OpenKey(store::kKeyPath, false)) return "<no key>";
  return reg.ReadString(name);
}

// The labels of the record-table dialog as F5 shows them.
QStringList recordTableTexts(TForm1& form) {
  QStringList texts;
  ModalWatch watch([&](QDialog& dialog) {
    auto* table = qobject_cast<TForm5*>(&dialog);
    QVERIFY(table);
    for (QLabel* label : {table->Label1, table->Label2, table->Label3, table->Label4, table->Label5,
                          table->Label6, table->Label7, table->Label8, table->Label9})
      texts << label->text();
    table->BitBtn1->click();
  });
  form.N10->trigger();
  return texts;
}

// What the choose-skin dialog showed after `path` was typed and OK pressed.
struct SkinDialogOutcome {
  bool closed = false;
  QString redLine;
};

SkinDialogOutcome chooseSkin(TForm1& form, const std::string& path) {
  SkinDialogOutcome out;
  ModalWatch watch([&](QDialog& dialog) {
    auto* skin = qobject_cast<TForm4*>(&dialog);
    QVERIFY(skin);
    skin->Edit1->setText(qs(path));
    skin->BitBtn2->click();
    out.closed = !skin->isVisible();
    if (!skin->Label2->isHidden()) out.redLine = skin->Label2->text();
    if (skin->isVisible()) skin->BitBtn1->click();
  });
  form.N7->trigger();
  return out;
}

// Peak resident memory of this process in kilobytes.
long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Starts a new peak measurement where the kernel allows it (clear_refs 5 resets the peak);
// elsewhere the old peak stands and the growth seen is a lower bound.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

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

class HostileInputTest : public QObject {
  Q_OBJECT

 private slots:
  void tileAtStartUp_data() { addTileRows(); }

  // Start-up stops at the tile that cannot be read, with its message; a zero-length tile is an
  // empty picture and start-up goes on. A repaired skin deals as usual.
  void tileAtStartUp() {
    QFETCH(int, kind);
    const TileKind& k = tileKinds()[kind];
    Game g;
    const std::string tile = g.fx.skinFolder() + "5.bmp";
    k.make(tile);
    g.start();
    const QString message = tileMessage(k, tile);
    QCOMPARE(errors(), expectedErrors(message));
    for (int cell = 1; cell <= 16; ++cell) {
      if (cell < 5 || (cell > 5 && message.isEmpty()))
        QCOMPARE(shownTile(*g.form, cell), cell);
      else
        QVERIFY(g.form->cellImage(cell)->picture().isNull());
    }
    QCOMPARE(EmptyCell, std::uint8_t(message.isEmpty() ? 16 : 0));
    QCOMPARE(GameRunning, std::uint8_t{0});

    restoreTile(g.fx.skinFolder(), 5);
    g.dealBlankToTheCorner();
    QCOMPARE(errors(), expectedErrors(message));
    QCOMPARE(GameRunning, std::uint8_t{1});
    QVERIFY(picturesShowBoard(*g.form));
  }

  void tileInAMove_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("tile");
    for (int i = 0; i < int(tileKinds().size()); ++i) {
      QTest::addRow("sliding tile %s", tileKinds()[i].name) << i << 5;
      QTest::addRow("blank %s", tileKinds()[i].name) << i << 16;
    }
  }

  // The move up from the corner draws the blank into cell 5 first, then tile 5 into cell 1. A
  // failed first load changes nothing; a failed second one leaves cell 5 showing the blank with
  // the board unchanged. Either way the next move after a repair puts every picture right.
  void tileInAMove() {
    QFETCH(int, kind);
    QFETCH(int, tile);
    const TileKind& k = tileKinds()[kind];
    Game g;
    g.start();
    g.dealBlankToTheCorner();
    QCOMPARE(EmptyCell, std::uint8_t{1});
    QCOMPARE(Board[5], std::uint8_t{5});
    const game::Board before = Board;
    const std::string path = g.fx.skinFolder() + std::to_string(tile) + ".bmp";
    k.make(path);

    g.key(Qt::Key_Up);
    const QString message = tileMessage(k, path);
    QCOMPARE(errors(), expectedErrors(message));
    if (message.isEmpty()) {
      QCOMPARE(EmptyCell, std::uint8_t{5});
      QCOMPARE(Board[1], std::uint8_t{5});
      QCOMPARE(MoveCount, 1);
      const int emptyCell = tile == 5 ? 1 : 5;
      QVERIFY(g.form->cellImage(emptyCell)->picture().isNull());
      QCOMPARE(shownTile(*g.form, 6 - emptyCell), tile == 5 ? 16 : 5);
    } else {
      QVERIFY(Board == before);
      QCOMPARE(EmptyCell, std::uint8_t{1});
      QCOMPARE(MoveCount, 0);
      QCOMPARE(shownTile(*g.form, 1), 16);
      QCOMPARE(shownTile(*g.form, 5), tile == 5 ? 16 : 5);
    }

    restoreTile(g.fx.skinFolder(), tile);
    g.key(EmptyCell == 1 ? Qt::Key_Up : Qt::Key_Down);
    QCOMPARE(errors(), expectedErrors(message));
    QVERIFY(picturesShowBoard(*g.form));
    QVERIFY(game::isConsistent(Board, EmptyCell));
  }

  void tileInANewGame_data() { addTileRows(); }

  // A new game stops at the tile with no game running: the board is back in the solved order,
  // the first four cells are redrawn, the move count and the blank stay as they were and the
  // keys do nothing. With an empty tile picture the game is dealt and that tile shows nothing.
  void tileInANewGame() {
    QFETCH(int, kind);
    const TileKind& k = tileKinds()[kind];
    Game g;
    g.start();
    g.dealBlankToTheCorner();
    g.key(Qt::Key_Left);
    const std::vector<QImage> before = cellPictures(*g.form);
    const std::string path = g.fx.skinFolder() + "5.bmp";
    k.make(path);

    g.form->setRandom(std::make_unique<ScriptedRandom>(std::vector<int>{150, 2}));
    g.form->N2->trigger();
    const QString message = tileMessage(k, path);
    QCOMPARE(errors(), expectedErrors(message));
    if (message.isEmpty()) {
      QCOMPARE(GameRunning, std::uint8_t{1});
      QCOMPARE(MoveCount, 0);
      for (int cell = 1; cell <= 16; ++cell) {
        if (Board[cell] == 5)
          QVERIFY(g.form->cellImage(cell)->picture().isNull());
        else
          QCOMPARE(shownTile(*g.form, cell), int(Board[cell]));
      }
    } else {
      QCOMPARE(GameRunning, std::uint8_t{0});
      QVERIFY(Board == game::solvedBoard());
      QCOMPARE(EmptyCell, std::uint8_t{2});
      QCOMPARE(MoveCount, 1);
      for (int cell = 1; cell <= 16; ++cell) {
        if (cell < 5)
          QCOMPARE(shownTile(*g.form, cell), cell);
        else
          QVERIFY(g.form->cellImage(cell)->picture() == before[cell - 1]);
      }
      g.key(Qt::Key_Right);
      QVERIFY(Board == game::solvedBoard());
      QCOMPARE(errors(), expectedErrors(message));
    }

    restoreTile(g.fx.skinFolder(), 5);
    g.form->N2->trigger();
    QCOMPARE(errors(), expectedErrors(message));
    QCOMPARE(GameRunning, std::uint8_t{1});
    QVERIFY(picturesShowBoard(*g.form));
  }

  // A damaged BMP and a zero-length tile are the choose-skin dialog's own tests.
  void tileThroughTheChooseSkinDialog_data() {
    addTileRows([](const TileKind& k) {
      return k.outcome != TileKind::EmptyPicture && QByteArray(k.name) != "text";
    });
  }

  // The dialog checks only that the sixteen files exist: a folder in place of a tile fails that
  // check and nothing changes. Any other tile is taken: the switch is stored, the cells before it
  // show the new skin, the others keep the old pictures.
  void tileThroughTheChooseSkinDialog() {
    QFETCH(int, kind);
    const TileKind& k = tileKinds()[kind];
    Game g(false);
    const std::string cats = g.fx.path() + "/cats/";
    StartFolderFixture::writeColourSkin(cats);
    k.make(cats + "5.bmp");
    g.start();
    const std::vector<QImage> before = cellPictures(*g.form);

    const SkinDialogOutcome out = chooseSkin(*g.form, cats);
    if (k.outcome == TileKind::CannotOpen) {
      QVERIFY(!out.closed);
      QCOMPARE(out.redLine, QStringLiteral("Один из файлов отсутствует"));
      QVERIFY(errors().isEmpty());
      QCOMPARE(SkinFolder, g.fx.skinFolder());
      QCOMPARE(storedText(store::kSkinPath), g.fx.skinFolder());
      QVERIFY(cellPictures(*g.form) == before);
      return;
    }
    QVERIFY(out.closed);
    QCOMPARE(errors(), expectedErrors(tileMessage(k, cats + "5.bmp")));
    QCOMPARE(SkinFolder, cats);
    QCOMPARE(storedText(store::kSkinPath), cats);
    for (int cell = 1; cell <= 16; ++cell) {
      if (cell < 5)
        QCOMPARE(shownTile(*g.form, cell), cell);
      else
        QVERIFY(g.form->cellImage(cell)->picture() == before[cell - 1]);
    }
  }

  void hugeHeaderKeepsMemoryBounded_data() {
    QTest::addColumn<qint64>("fileSize");
    QTest::newRow("with 1000 bytes of pixels") << qint64(54 + 1000);
    QTest::newRow("with 300 MB of pixels") << qint64(300) * 1024 * 1024;
  }

  // A tile whose header claims 60000 x 60000 pixels is refused at start-up, in a new game and
  // through the choose-skin dialog without the memory that such a picture (or such a file)
  // would take.
  void hugeHeaderKeepsMemoryBounded() {
    QFETCH(qint64, fileSize);
    Game g;
    const std::string path = g.fx.skinFolder() + "5.bmp";
    writeFile(path, bmpHeader(60000, 60000));
    {
      // Grown as a sparse file: it takes no disk space and reads as zeros.
      QFile file(qs(path));
      QVERIFY(file.resize(fileSize));
    }
    resetPeak();
    const long before = peakKilobytes();
    g.start();
    g.form->N2->trigger();
    QVERIFY(chooseSkin(*g.form, g.fx.skinFolder()).closed);
    const long grown = peakKilobytes() - before;
    const QString invalid = QStringLiteral("Bitmap image is not valid.");
    QCOMPARE(errors(), (QStringList{invalid, invalid, invalid}));
    QVERIFY2(grown < 100 * 1024,
             qPrintable(QString("peak memory grew by %1 MB").arg(grown / 1024)));
  }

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
    g.start();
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

  void readOnlyStoreAtStartUp_data() {
    QTest::addColumn<bool>("folder");
    QTest::newRow("read-only file") << false;
    QTest::newRow("read-only folder") << true;
  }

  // Without the right to write, the store has no open key for the game: start-up stops at the
  // first value, the record table says it cannot read the first count, and the file stays as
  // it was.
  void readOnlyStoreAtStartUp() {
    QFETCH(bool, folder);
    Game g;
    g.start();
    g.form.reset();
    const std::string file = g.fx.storeFile();
    const QDir storeFolder(qs(g.fx.path() + "/data/kvadrilki"));
    const QByteArray before = readFile(file);
    const QStringList listing = storeFolder.entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    QCOMPARE(listing, QStringList{"registry.sqlite3"});
    WriteProtect guard(folder ? storeFolder.path().toStdString() : file);
    if (!guard.active()) QSKIP("cannot make the store read-only here");

    g.start();
    QCOMPARE(errors(), QStringList{"Failed to set data for 'InstDir'"});
    QCOMPARE(SkinFolder, std::string());
    QVERIFY(g.form->cellImage(1)->picture().isNull());
    QCOMPARE(recordTableTexts(*g.form), (QStringList{"1.", "", "", "2.", "", "", "3.", "", ""}));
    QCOMPARE(errors(),
             (QStringList{"Failed to set data for 'InstDir'", "Failed to get data for 'Pos1Xod'"}));
    g.form.reset();
    guard.release();
    QVERIFY(readFile(file) == before);
    QCOMPARE(storeFolder.entryList(QDir::NoDotAndDotDot | QDir::AllEntries), listing);
  }

  void storeLostDuringAGame_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("damaged") << 0;
    QTest::newRow("read-only file") << 1;
    QTest::newRow("read-only folder") << 2;
  }

  // A store that becomes unusable while a game runs: the win is not recorded (silently, as the
  // record entry does without a key), the record table reports its first read, and nothing is
  // written into the file. Once the store is usable again the next win is recorded.
  void storeLostDuringAGame() {
    QFETCH(int, how);
    Game g;
    g.start();
    const std::string file = g.fx.storeFile();
    const QByteArray before = readFile(file);
    g.dealThreeFromWinning();
    std::unique_ptr<WriteProtect> guard;
    if (how == 0) {
      writeFile(file, QByteArray(4096, 'x'));
    } else {
      guard = std::make_unique<WriteProtect>(how == 1 ? file : g.fx.path() + "/data/kvadrilki");
      if (!guard->active()) QSKIP("cannot make the store read-only here");
    }
    const QByteArray spoilt = readFile(file);

    {
      ModalWatch watch;
      g.win();
      QVERIFY(g.form->Image17->isVisible());
      QCOMPARE(watch.seen, QStringList{});
    }
    QVERIFY(errors().isEmpty());
    QCOMPARE(recordTableTexts(*g.form), (QStringList{"1.", "", "", "2.", "", "", "3.", "", ""}));
    QCOMPARE(errors(), QStringList{"Failed to get data for 'Pos1Xod'"});
    if (guard) guard->release();
    QVERIFY(readFile(file) == spoilt);

    if (how == 0) writeFile(file, before);
    errors().clear();
    g.dealThreeFromWinning();
    {
      ModalWatch watch([](QDialog& dialog) {
        auto* entry = qobject_cast<TForm6*>(&dialog);
        QVERIFY(entry);
        entry->Edit1->setText(QStringLiteral("Later"));
        entry->BitBtn1->click();
      });
      g.win();
      QCOMPARE(watch.seen, QStringList{"Введите имя"});
    }
    QVERIFY(errors().isEmpty());
    QCOMPARE(storedRecords(file), (QStringList{"Later:3", "Varlek:29", ":50"}));
  }

  void recordWaitsForAnotherWriter_data() {
    QTest::addColumn<QByteArray>("begin");
    QTest::newRow("exclusive lock") << QByteArray("BEGIN EXCLUSIVE");
    QTest::newRow("write lock") << QByteArray("BEGIN IMMEDIATE");
  }

  // Another writer (a second copy of the game, say) holds the store while this game enters its
  // record. The game's writes wait for it and go through; the record the other writer stored
  // meanwhile is kept and moves down below the new one.
  void recordWaitsForAnotherWriter() {
    QFETCH(QByteArray, begin);
    Game g;
    g.start();
    writeTable({{{"A", 20}, {"B", 30}, {"C", 40}}});
    g.dealThreeFromWinning();

    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open_v2(g.fx.storeFile().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    sqlite3_busy_timeout(other, 5000);
    auto exec = [other](const char* sql) {
      return sqlite3_exec(other, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    std::thread releaser;
    bool otherWrote = false;
    bool otherCommitted = false;
    {
      ModalWatch watch([&](QDialog& dialog) {
        auto* entry = qobject_cast<TForm6*>(&dialog);
        QVERIFY(entry);
        otherWrote = exec(begin.constData()) &&
                     exec("UPDATE value SET data = 'Other' WHERE name = 'Pos2Name'") &&
                     exec("UPDATE value SET data = 25 WHERE name = 'Pos2Xod'");
        // Held well inside the store's wait for a busy file.
        releaser = std::thread([&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          otherCommitted = exec("COMMIT");
        });
        entry->Edit1->setText(QStringLiteral("Me"));
        entry->BitBtn1->click();
      });
      g.win();
      QCOMPARE(watch.seen, QStringList{"Введите имя"});
    }
    if (releaser.joinable()) releaser.join();
    sqlite3_close_v2(other);
    QVERIFY(otherWrote);
    QVERIFY(otherCommitted);
    QVERIFY(errors().isEmpty());
    QCOMPARE(storedRecords(g.fx.storeFile()), (QStringList{"Me:3", "A:20", "Other:25"}));
  }

  // Names that are long or full of quotes, semicolons and emoji go into the store and come back
  // into the record table exactly as typed, in this run and after a new start.
  void oddNamesInTheRecordTable() {
    const QString names[] = {QStringLiteral("Ёж;'\"").repeated(2000),
                             QStringLiteral("O'Brien \"Bob\"; DROP TABLE value; --"),
                             QStringLiteral("🧩 ёлка 🎄 \\n %s")};
    QCOMPARE(names[0].toUcs4().size(), 10000);
    Game g;
    g.start();
    writeTable({{{"A", 20}, {"B", 30}, {"C", 40}}});
    for (const QString& name : names) {
      g.dealThreeFromWinning();
      ModalWatch watch([&](QDialog& dialog) {
        auto* entry = qobject_cast<TForm6*>(&dialog);
        QVERIFY(entry);
        entry->Edit1->setText(name);
        entry->BitBtn1->click();
      });
      g.win();
      QCOMPARE(watch.seen, QStringList{"Введите имя"});
    }
    // A tie takes the higher place, so the last name leads. The long name is stored whole and
    // shown cut to a readable length.
    const QStringList shown{
        "1.", names[2], "3", "2.", names[1], "3", "3.", platform::shownText(names[0]), "3"};
    QCOMPARE(recordTableTexts(*g.form), shown);
    QCOMPARE(QString::fromStdString(testsupport::readTable()[2].name), names[0]);
    g.form.reset();
    g.start();
    QCOMPARE(recordTableTexts(*g.form), shown);
    QVERIFY(errors().isEmpty());
  }

  // A start folder, a store folder, a skin folder and a picture whose names hold spaces, Cyrillic
  // and quotes: the folders are stored and read back exactly, the sounds play, the skins show,
  // and the skin maker writes below the start folder.
  void oddFolderNames() {
    Game g(false);
    const std::string odd = " \"Квадрилки\" 'v2'; №1";
    const std::string start = g.fx.path() + "/Мои игры" + odd;
    QVERIFY(QDir().mkpath(qs(start + "/sound")));
    StartFolderFixture::writeColourSkin(start + "/skin/");
    for (const char* sound : {"shh.wav", "truba.wav", "finish.wav"})
      QVERIFY(QFile::copy(qs(g.fx.soundFolder() + sound), qs(start + "/sound/" + sound)));
    const std::string data = g.fx.path() + "/данные 'игрока' \"x\"";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const std::string file = data + "/kvadrilki/registry.sqlite3";
    QVERIFY(QDir::setCurrent(qs(start)));

    g.start();
    QVERIFY(errors().isEmpty());
    QVERIFY(QFile::exists(qs(file)));
    QCOMPARE(storedText(store::kInstDir), start + "/");
    QCOMPARE(storedText(store::kSkinPath), start + "/skin/");
    QCOMPARE(g.form->MediaPlayer1.FileName, start + "/sound/shh.wav");
    QVERIFY(picturesShowBoard(*g.form));

    g.dealBlankToTheCorner();
    QTRY_VERIFY_WITH_TIMEOUT(!g.form->MediaPlayer1.isPlaying(), 5000);
    g.key(Qt::Key_Up);
    QVERIFY(g.form->MediaPlayer1.isPlaying());
    // The audio device takes the whole sound.
    QTRY_VERIFY_WITH_TIMEOUT(!g.form->MediaPlayer1.isPlaying(), 5000);
    QCOMPARE(g.form->MediaPlayer1.position(), g.form->MediaPlayer1.length());

    // Blocks of the sixteen tile colours, with a spare column on each side of the grid.
    constexpr int side = 40;
    QImage photo(4 * side + 2, 4 * side, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
      for (int x = 0; x < photo.width(); ++x) {
        const int column = std::clamp(x / side, 0, 3), row = y / side;
        photo.setPixel(x, y, StartFolderFixture::tileColour(4 * row + column + 1));
      }
    }
    const std::string picture = g.fx.path() + "/фото" + odd + ".bmp";
    platform::saveBitmap(photo, picture);
    g.form->N12->trigger();
    QPointer<TCreatSkin> maker = CreatSkin;
    QVERIFY(maker);
    maker->ExecuteOpenDialog = [picture] { return picture; };
    maker->BtnLoadPicture->click();
    maker->BtnNewSkinOK->click();
    QVERIFY(errors().isEmpty());
    const std::string made = start + "/skin/фото" + odd + ".bmpSkin/";
    for (int tile = 1; tile <= 16; ++tile)
      QVERIFY(QFile::exists(qs(made + std::to_string(tile) + ".bmp")));

    QVERIFY(chooseSkin(*g.form, made).closed);
    QVERIFY(errors().isEmpty());
    QCOMPARE(SkinFolder, made);
    QCOMPARE(storedText(store::kSkinPath), made);
    QVERIFY(picturesShowBoard(*g.form));

    // A later start from elsewhere reads both folders back.
    g.form.reset();
    QVERIFY(QDir::setCurrent(qs(g.fx.path())));
    g.start();
    QVERIFY(errors().isEmpty());
    QCOMPARE(SoundFolder, start + "/sound/");
    QCOMPARE(SkinFolder, made);
    QCOMPARE(g.form->MediaPlayer1.FileName, start + "/sound/shh.wav");
    QVERIFY(g.form->MediaPlayer1.isOpen());
    QVERIFY(picturesShowBoard(*g.form));
  }
};

int main(int argc, char** argv) { return testsupport::runTests<HostileInputTest>(argc, argv); }

#include "HostileInputTest.moc"
