// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged skin tiles met by the running game: truncated, empty, of another format, a folder in a
// tile's place and a header that claims a huge picture, at start-up, in a move, in a new game and
// through the choose-skin dialog. Each case ends in the program's own message and leaves the game
// usable.

#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>

#include "GuiSupport.h"
#include "HostileSupport.h"
#include "MainForm.h"
#include "platform/pictures/Picture.h"
#include "store/Settings.h"

using testsupport::cellPictures;
using testsupport::chooseSkin;
using testsupport::clearPath;
using testsupport::errors;
using testsupport::expectedErrors;
using testsupport::Game;
using testsupport::picturesShowBoard;
using testsupport::qs;
using testsupport::ScriptedRandom;
using testsupport::shownTile;
using testsupport::SkinDialogOutcome;
using testsupport::StartFolderFixture;
using testsupport::storedText;
using testsupport::writeFile;

namespace {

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

void addTileRows(const std::function<bool(const TileKind&)>& wanted = nullptr) {
  QTest::addColumn<int>("kind");
  for (int i = 0; i < int(tileKinds().size()); ++i) {
    if (!wanted || wanted(tileKinds()[i])) QTest::newRow(tileKinds()[i].name) << i;
  }
}

// The cell below the top left corner, the first of the second row (5 at side 4), and its tile's
// file: a damaged tile there stops start-up after the whole first row, and the deal to the corner
// leaves its own tile there.
constexpr int kBelowCorner = testsupport::cellAt(2, 1);
const std::string kTileFile = std::to_string(kBelowCorner) + ".bmp";

// Peak resident memory of this process in kilobytes.
long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Starts a new peak measurement where the kernel allows it (clear_refs 5 resets the peak);
// elsewhere the old peak stands and the growth seen is a lower bound.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

class HostileTilesTest : public QObject {
  Q_OBJECT

 private slots:
  void tileAtStartUp_data() { addTileRows(); }

  // Start-up stops at the tile that cannot be read, with its message; a zero-length tile is an
  // empty picture and start-up goes on. A repaired skin deals as usual.
  void tileAtStartUp() {
    QFETCH(int, kind);
    const TileKind& k = tileKinds()[kind];
    Game g;
    const std::string tile = g.fx.skinFolder() + kTileFile;
    k.make(tile);
    QVERIFY(g.start());
    const QString message = tileMessage(k, tile);
    QCOMPARE(errors(), expectedErrors(message));
    for (int cell = 1; cell <= game::kCells; ++cell) {
      if (cell < kBelowCorner || (cell > kBelowCorner && message.isEmpty()))
        QCOMPARE(shownTile(*g.form, cell), cell);
      else
        QVERIFY(g.form->cellImage(cell)->picture().isNull());
    }
    QCOMPARE(EmptyCell, std::uint8_t(message.isEmpty() ? game::kBlank : 0));
    QCOMPARE(GameRunning, std::uint8_t{0});

    restoreTile(g.fx.skinFolder(), kBelowCorner);
    g.dealBlankToTheCorner();
    QCOMPARE(errors(), expectedErrors(message));
    QCOMPARE(GameRunning, std::uint8_t{1});
    QVERIFY(picturesShowBoard(*g.form));
  }

  void tileInAMove_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("tile");
    for (int i = 0; i < int(tileKinds().size()); ++i) {
      QTest::addRow("sliding tile %s", tileKinds()[i].name) << i << kBelowCorner;
      QTest::addRow("blank %s", tileKinds()[i].name) << i << game::kBlank;
    }
  }

  // The move up from the corner draws the blank into the cell below it first, then that cell's
  // tile into cell 1. A failed first load changes nothing; a failed second one leaves the cell
  // below showing the blank with the board unchanged. Either way the next move after a repair puts
  // every picture right.
  void tileInAMove() {
    QFETCH(int, kind);
    QFETCH(int, tile);
    const TileKind& k = tileKinds()[kind];
    Game g;
    QVERIFY(g.start());
    g.dealBlankToTheCorner();
    QCOMPARE(EmptyCell, std::uint8_t{1});
    QCOMPARE(int(Board[kBelowCorner]), kBelowCorner);
    const game::Board before = Board;
    const std::string path = g.fx.skinFolder() + std::to_string(tile) + ".bmp";
    k.make(path);

    g.key(Qt::Key_Up);
    const QString message = tileMessage(k, path);
    QCOMPARE(errors(), expectedErrors(message));
    if (message.isEmpty()) {
      QCOMPARE(int(EmptyCell), kBelowCorner);
      QCOMPARE(int(Board[1]), kBelowCorner);
      QCOMPARE(MoveCount, 1);
      const int emptyCell = tile == kBelowCorner ? 1 : kBelowCorner;
      QVERIFY(g.form->cellImage(emptyCell)->picture().isNull());
      QCOMPARE(shownTile(*g.form, 1 + kBelowCorner - emptyCell),
               tile == kBelowCorner ? game::kBlank : kBelowCorner);
    } else {
      QVERIFY(Board == before);
      QCOMPARE(EmptyCell, std::uint8_t{1});
      QCOMPARE(MoveCount, 0);
      QCOMPARE(shownTile(*g.form, 1), game::kBlank);
      QCOMPARE(shownTile(*g.form, kBelowCorner),
               tile == kBelowCorner ? game::kBlank : kBelowCorner);
    }

    restoreTile(g.fx.skinFolder(), tile);
    g.key(EmptyCell == 1 ? Qt::Key_Up : Qt::Key_Down);
    QCOMPARE(errors(), expectedErrors(message));
    QVERIFY(picturesShowBoard(*g.form));
    QVERIFY(game::isConsistent(Board, EmptyCell));
  }

  void tileInANewGame_data() { addTileRows(); }

  // A new game stops at the tile with no game running: the board is back in the solved order,
  // the cells before the damaged tile are redrawn, the move count and the blank stay as they were
  // and the keys do nothing. With an empty tile picture the game is dealt and that tile shows
  // nothing.
  void tileInANewGame() {
    QFETCH(int, kind);
    const TileKind& k = tileKinds()[kind];
    Game g;
    QVERIFY(g.start());
    g.dealBlankToTheCorner();
    g.key(Qt::Key_Left);
    const std::vector<QImage> before = cellPictures(*g.form);
    const std::string path = g.fx.skinFolder() + kTileFile;
    k.make(path);

    g.form->setRandom(std::make_unique<ScriptedRandom>(std::vector<int>{150, 2}));
    g.form->N2->trigger();
    const QString message = tileMessage(k, path);
    QCOMPARE(errors(), expectedErrors(message));
    if (message.isEmpty()) {
      QCOMPARE(GameRunning, std::uint8_t{1});
      QCOMPARE(MoveCount, 0);
      for (int cell = 1; cell <= game::kCells; ++cell) {
        if (Board[cell] == kBelowCorner)
          QVERIFY(g.form->cellImage(cell)->picture().isNull());
        else
          QCOMPARE(shownTile(*g.form, cell), int(Board[cell]));
      }
    } else {
      QCOMPARE(GameRunning, std::uint8_t{0});
      QVERIFY(Board == game::solvedBoard());
      QCOMPARE(EmptyCell, std::uint8_t{2});
      QCOMPARE(MoveCount, 1);
      for (int cell = 1; cell <= game::kCells; ++cell) {
        if (cell < kBelowCorner)
          QCOMPARE(shownTile(*g.form, cell), cell);
        else
          QVERIFY(g.form->cellImage(cell)->picture() == before[cell - 1]);
      }
      g.key(Qt::Key_Right);
      QVERIFY(Board == game::solvedBoard());
      QCOMPARE(errors(), expectedErrors(message));
    }

    restoreTile(g.fx.skinFolder(), kBelowCorner);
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

  // The dialog checks only that the skin's files exist: a folder in place of a tile fails that
  // check and nothing changes. Any other tile is taken: the switch is stored, the cells before it
  // show the new skin, the others keep the old pictures.
  void tileThroughTheChooseSkinDialog() {
    QFETCH(int, kind);
    const TileKind& k = tileKinds()[kind];
    Game g(false);
    const std::string cats = g.fx.path() + "/cats/";
    StartFolderFixture::writeColourSkin(cats);
    k.make(cats + kTileFile);
    QVERIFY(g.start());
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
    QCOMPARE(errors(), expectedErrors(tileMessage(k, cats + kTileFile)));
    QCOMPARE(SkinFolder, cats);
    QCOMPARE(storedText(store::kSkinPath), cats);
    for (int cell = 1; cell <= game::kCells; ++cell) {
      if (cell < kBelowCorner)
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
    QVERIFY(g.start());
    g.form->N2->trigger();
    QVERIFY(chooseSkin(*g.form, g.fx.skinFolder()).closed);
    const long grown = peakKilobytes() - before;
    const QString invalid = QStringLiteral("Bitmap image is not valid.");
    QCOMPARE(errors(), (QStringList{invalid, invalid, invalid}));
    QVERIFY2(grown < 100 * 1024,
             qPrintable(QString("peak memory grew by %1 MB").arg(grown / 1024)));
  }
};

int main(int argc, char** argv) { return testsupport::runTests<HostileTilesTest>(argc, argv); }

#include "HostileTilesTest.moc"
