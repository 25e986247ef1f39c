// SPDX-License-Identifier: GPL-3.0-or-later
// The board on screens of two device pixels per pixel: the tiles and the end-of-game picture are
// drawn with the screen's own pixels, and drawn again when the window moves to a screen of another
// ratio. The build runs the first two functions under QT_SCALE_FACTOR=2 and the last one on two
// offscreen screens of ratio 1 and 2 (screens-1x-2x.json).

#include <QFile>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "GuiSupport.h"
#include "MainForm.h"
#include "platform/pictures/JpegDecoder.h"
#include "platform/pictures/Picture.h"
#include "store/Registry.h"
#include "store/Settings.h"

using testsupport::errors;
using testsupport::ScriptedRandom;
using testsupport::StartFolderFixture;

namespace {

constexpr int kTileSide = 276;
// A cell in device pixels at ratio 2.
constexpr int kDoubleCell = 2 * testsupport::kCellPixels;

// The second colour of tile n's pattern.
QRgb partnerColour(int tile) { return StartFolderFixture::tileColour(tile) ^ 0x00ffffffu; }

// Tile n: a checkerboard of 2 x 2-pixel squares in its two colours, so that at 276 pixels each
// device pixel of a cell at ratio 2 covers one square and neighbouring device pixels differ.
void writePatternSkin(const std::string& folder) {
  for (int tile = 1; tile <= game::kCells; ++tile) {
    QImage image(kTileSide, kTileSide, QImage::Format_RGB32);
    for (int y = 0; y < kTileSide; ++y)
      for (int x = 0; x < kTileSide; ++x)
        image.setPixel(
            x, y, (x / 2 + y / 2) % 2 ? partnerColour(tile) : StartFolderFixture::tileColour(tile));
    platform::saveBitmap(image, folder + std::to_string(tile) + ".bmp");
  }
}

// Empty when the cell, as the screen shows it, is the pattern of `tile` at one device pixel per
// square over `side` device pixels; otherwise where it is not.
QString patternFault(TForm1& form, int cell, int tile, int side) {
  const QImage shot = form.cellImage(cell)->grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (shot.size() != QSize(side, side)) {
    return QStringLiteral("cell %1 is %2 x %3 device pixels")
        .arg(cell)
        .arg(shot.width())
        .arg(shot.height());
  }
  const QRgb own = StartFolderFixture::tileColour(tile) | 0xff000000u;
  const QRgb partner = partnerColour(tile) | 0xff000000u;
  const QRgb first = shot.pixel(0, 0);
  if (first != own && first != partner) {
    return QStringLiteral("cell %1 does not show tile %2").arg(cell).arg(tile);
  }
  const QRgb colours[2] = {first, first == own ? partner : own};
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      if (shot.pixel(x, y) != colours[(x + y) % 2]) {
        return QStringLiteral("cell %1 (tile %2) at device pixel %3,%4")
            .arg(cell)
            .arg(tile)
            .arg(x)
            .arg(y);
      }
    }
  }
  return {};
}

// The first fault of the whole board, or empty.
QString boardFault(TForm1& form, int side) {
  for (int cell = 1; cell <= game::kCells; ++cell) {
    const QString fault = patternFault(form, cell, Board[cell], side);
    if (!fault.isEmpty()) return fault;
  }
  return {};
}

// A window on the pattern skin whose wins ask for no name.
struct Game {
  StartFolderFixture fx;
  std::unique_ptr<TForm1> form;

  Game() {
    writePatternSkin(fx.skinFolder());
    form = std::make_unique<TForm1>();
    store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
    reg.OpenKey(store::kKeyPath, false);
    for (int place = 1; place <= 3; ++place) reg.WriteInteger(store::placeMoves(place), -1);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  }

  // A deal that ends solved, then two moves away and back: the game is won.
  void win() {
    std::vector<int> draws{150};
    for (int i = 0; i < 170; ++i) draws.push_back(i % 2 ? 3 : 4);
    form->setRandom(std::make_unique<ScriptedRandom>(draws));
    form->N2Click();
    form->MoveRight();
    form->MoveLeft();
    QVERIFY(form->gameOverImage()->isVisible());
  }
};

QImage decodedGameOver() {
  QFile file(QStringLiteral(":/assets/gameover.jpg"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return platform::decodeJpeg(file.readAll()).convertToFormat(QImage::Format_RGB32);
}

// Empty when `shot` shows the end-of-game picture at `ratio` device pixels per pixel and, above
// ratio 1, without the 2 x 2 blocks of a picture doubled pixel by pixel.
QString gameOverFault(const QImage& shot, int ratio) {
  const QImage original = decodedGameOver();
  const int side = original.width() * ratio;
  if (shot.width() < side || shot.height() < side) return QStringLiteral("the picture is cut");
  const QImage drawn = shot.copy(0, 0, side, side).convertToFormat(QImage::Format_RGB32);
  // Compared with the picture, each device pixel is off by little.
  const QImage back =
      drawn.scaled(original.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  long difference = 0;
  for (int y = 0; y < original.height(); ++y) {
    for (int x = 0; x < original.width(); ++x) {
      const QRgb a = original.pixel(x, y), b = back.pixel(x, y);
      difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                    std::abs(qBlue(a) - qBlue(b));
    }
  }
  const double mean = double(difference) / (3.0 * original.width() * original.height());
  if (mean > 3.0) return QStringLiteral("the picture differs by %1 per channel").arg(mean);
  if (ratio == 1) return {};
  long blocks = 0, plain = 0;
  for (int y = 0; y + 1 < side; y += 2) {
    for (int x = 0; x + 1 < side; x += 2, ++blocks) {
      const QRgb p = drawn.pixel(x, y);
      if (drawn.pixel(x + 1, y) == p && drawn.pixel(x, y + 1) == p &&
          drawn.pixel(x + 1, y + 1) == p)
        ++plain;
    }
  }
  if (plain * 4 > blocks) {
    return QStringLiteral("%1 of %2 blocks of 2 x 2 device pixels are one colour")
        .arg(plain)
        .arg(blocks);
  }
  return {};
}

}  // namespace

class HiDpiTest : public QObject {
  Q_OBJECT

 private slots:
  void tilesShowDetailFinerThanTwoByTwoBlocks() {
    Game g;
    QCOMPARE(g.form->devicePixelRatioF(), 2.0);
    QVERIFY2(boardFault(*g.form, kDoubleCell).isEmpty(),
             qPrintable(boardFault(*g.form, kDoubleCell)));
    // Moved tiles are drawn the same way: the blank goes left from its corner, then up.
    g.form->MoveRight();
    g.form->MoveDown();
    QCOMPARE(int(EmptyCell), game::kCells - 1 - game::kSide);
    QVERIFY2(boardFault(*g.form, kDoubleCell).isEmpty(),
             qPrintable(boardFault(*g.form, kDoubleCell)));
    QVERIFY(errors().isEmpty());
  }

  void theEndOfGamePictureIsDrawnWithTheScreensPixels() {
    Game g;
    QCOMPARE(g.form->devicePixelRatioF(), 2.0);
    g.win();
    const QString fault = gameOverFault(g.form->gameOverImage()->grab().toImage(), 2);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
  }

  void aMoveToAScreenOfAnotherRatioRedrawsTheBoard() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QVERIFY2(screens.size() == 2 && screens[0]->devicePixelRatio() == 1 &&
                 screens[1]->devicePixelRatio() == 2,
             "needs the offscreen screens of ratio 1 and 2");
    Game g;
    QCOMPARE(g.form->devicePixelRatioF(), 1.0);
    std::vector<QImage> single;
    for (int cell = 1; cell <= game::kCells; ++cell) {
      single.push_back(g.form->cellImage(cell)->picture());
      QCOMPARE(single.back().size(), QSize(testsupport::kCellPixels, testsupport::kCellPixels));
    }

    const auto moveTo = [&](QScreen* screen) {
      g.form->move(screen->geometry().topLeft() + QPoint(100, 100));
      QTRY_COMPARE(g.form->devicePixelRatioF(), screen->devicePixelRatio());
    };
    moveTo(screens[1]);
    QTRY_COMPARE(g.form->cellImage(game::kCells)->picture().devicePixelRatio(), 2.0);
    QVERIFY2(boardFault(*g.form, kDoubleCell).isEmpty(),
             qPrintable(boardFault(*g.form, kDoubleCell)));

    // Back on the first screen, a tile that cannot be read again keeps its picture, without a
    // message; the others are what they were there.
    QVERIFY(QFile::remove(QString::fromStdString(g.fx.skinFolder() + "1.bmp")));
    moveTo(screens[0]);
    QTRY_COMPARE(g.form->cellImage(game::kCells)->picture().devicePixelRatio(), 1.0);
    for (int cell = 2; cell <= game::kCells; ++cell)
      QVERIFY(g.form->cellImage(cell)->picture() == single[cell - 1]);
    QCOMPARE(g.form->cellImage(1)->picture().devicePixelRatio(), 2.0);
    QCOMPARE(errors(), QStringList());

    writePatternSkin(g.fx.skinFolder());
    g.win();
    QCOMPARE(g.form->gameOverImage()->picture().size(),
             QSize(testsupport::kGameOverPixels, testsupport::kGameOverPixels));
    QString fault = gameOverFault(g.form->gameOverImage()->grab().toImage(), 1);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    moveTo(screens[1]);
    QTRY_COMPARE(g.form->gameOverImage()->picture().devicePixelRatio(), 2.0);
    fault = gameOverFault(g.form->gameOverImage()->grab().toImage(), 2);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
  }
};

int main(int argc, char** argv) { return testsupport::runTests<HiDpiTest>(argc, argv); }

#include "HiDpiTest.moc"
