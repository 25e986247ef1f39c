// SPDX-License-Identifier: GPL-3.0-or-later
// The skin maker: its window, loading a picture, cutting it into a tile file per cell, and the ways
// a maker window ends.

#include <sched.h>
#include <sys/mount.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <functional>

#include "CreateSkin.h"
#include "GuiSupport.h"
#include "HostileSupport.h"
#include "MainForm.h"
#include "platform/pictures/Picture.h"
#include "platform/sound/SoundPlayer.h"
#include "store/Registry.h"
#include "store/Settings.h"
#include "support/ProcessHoldings.h"
#include "support/Unprivileged.h"
#include "support/WriteProtect.h"

using testsupport::errors;
using testsupport::StartFolderFixture;

namespace {

const QString kTooSmall =
    QStringLiteral("Слишком маленькая картинка: нужно не меньше %1 × %1 точек.").arg(game::kSide);

// A picture's side that the maker cuts into tiles of `tile` pixels: 4 tiles of that size at side 4.
constexpr int across(int tile) { return game::kSide * tile; }

// Every pixel tells where it came from: red and green the low bytes of x and y, blue their high
// bits over a base that keeps it apart from black and white.
QRgb sourceColour(int x, int y) {
  return qRgb(x & 0xff, y & 0xff, 0x80 | ((x >> 8) << 4) | (y >> 8));
}

QImage coordinatePicture(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.setPixel(x, y, sourceColour(x, y));
  return picture;
}

// A 32-bit BMP with bit fields and an alpha mask (version 5 header, rows top-down) whose every
// pixel is half transparent.
QByteArray halfTransparentBitmap(const QImage& picture) {
  const int width = picture.width(), height = picture.height();
  QByteArray bytes(14 + 124, '\0');
  const auto put32 = [&bytes](int at, std::uint32_t value) {
    qToLittleEndian(value, bytes.data() + at);
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, static_cast<std::uint32_t>(14 + 124 + width * height * 4));
  put32(10, 14 + 124);
  put32(14, 124);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(-height));
  qToLittleEndian(std::uint16_t{1}, bytes.data() + 26);
  qToLittleEndian(std::uint16_t{32}, bytes.data() + 28);
  put32(30, 3);
  put32(34, static_cast<std::uint32_t>(width * height * 4));
  put32(54, 0x00ff0000u);
  put32(58, 0x0000ff00u);
  put32(62, 0x000000ffu);
  put32(66, 0xff000000u);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const QRgb pixel = picture.pixel(x, y);
      const char bgra[4] = {static_cast<char>(qBlue(pixel)), static_cast<char>(qGreen(pixel)),
                            static_cast<char>(qRed(pixel)), static_cast<char>(0x80)};
      bytes.append(bgra, 4);
    }
  }
  return bytes;
}

// An 8 x 8 run-length coded 8-bit BMP with the colour table {green, red}: the bottom row a run of
// red, the next one a run of index 9 (past the table), then the end of the picture, which leaves
// the six top rows to index 0.
QByteArray skippingBitmap() {
  const QByteArray codes("\x08\x01\x00\x00\x08\x09\x00\x01", 8);
  QByteArray bytes(14 + 40 + 8, '\0');
  const auto put32 = [&bytes](int at, std::uint32_t value) {
    qToLittleEndian(value, bytes.data() + at);
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, static_cast<std::uint32_t>(bytes.size() + codes.size()));
  put32(10, 14 + 40 + 8);
  put32(14, 40);
  put32(18, 8);
  put32(22, 8);
  qToLittleEndian(std::uint16_t{1}, bytes.data() + 26);
  qToLittleEndian(std::uint16_t{8}, bytes.data() + 28);
  put32(30, 1);
  put32(34, static_cast<std::uint32_t>(codes.size()));
  put32(46, 2);
  put32(54, 0x0000c800u);  // green, as blue, green, red, 0
  put32(58, 0x00c80000u);  // red
  return bytes + codes;
}

// Writes a picture as BMP through the program's writer, as a half-transparent 32-bit BMP
// ("alpha"), or in another kind through Qt.
void writePicture(const QImage& picture, const std::string& path, const char* kind = "bmp") {
  if (qstrcmp(kind, "bmp") == 0) {
    platform::saveBitmap(picture, path);
  } else if (qstrcmp(kind, "alpha") == 0) {
    QFile file(QString::fromStdString(path));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(halfTransparentBitmap(picture));
  } else {
    QVERIFY(picture.save(QString::fromStdString(path), kind));
  }
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

QRgb rgb(QRgb pixel) { return pixel | 0xff000000u; }

// A new maker window from the menu command, with its open dialog answered by `file`.
TCreatSkin* newMaker(TForm1& form, const std::string& file) {
  form.N12Click();
  TCreatSkin* maker = CreatSkin;
  if (maker) maker->executeOpenDialog = [file] { return file; };
  return maker;
}

// A new maker window of `form`, shown, whose open dialog is the real one.
TCreatSkin* shownMaker(TForm1& form) {
  form.N12Click();
  TCreatSkin* maker = CreatSkin;
  maker->show();
  return maker;
}

void answer(TCreatSkin& maker, const std::string& file) {
  maker.executeOpenDialog = [file] { return file; };
}

// A tile file read back as the board reads it; a null image when it is missing or unreadable.
QImage readTile(const std::string& path) {
  try {
    return platform::loadBitmap(path);
  } catch (const std::exception&) {
    return {};
  }
}

// The first pixel of tile `tile` that differs from what the cut must give, or "" when none does.
// `previous` is the tile written before it: pixels whose source lies outside the picture keep it.
QString tileMismatch(const QImage& tile, int number, int side, int x0, int y0,
                     const QSize& pictureSize, const QImage& previous) {
  if (tile.size() != QSize(side, side))
    return QStringLiteral("tile %1 is %2 x %3").arg(number).arg(tile.width()).arg(tile.height());
  const int r = game::row(number), c = game::column(number);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const int sx = x0 + c * side + x, sy = y0 + r * side + y;
      QRgb expected;
      if (sx >= 0 && sy >= 0 && sx < pictureSize.width() && sy < pictureSize.height())
        expected = sourceColour(sx, sy);
      else
        expected = number == 1 ? qRgb(255, 255, 255) : rgb(previous.pixel(x, y));
      if (number == game::kBlank && x >= side - 10 && y >= side - 10) {
        const bool outline = x == side - 10 || y == side - 10 || x == side - 1 || y == side - 1;
        expected = outline ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
      }
      if (rgb(tile.pixel(x, y)) != expected)
        return QStringLiteral("tile %1 pixel %2,%3 is %4, not %5")
            .arg(number)
            .arg(x)
            .arg(y)
            .arg(rgb(tile.pixel(x, y)), 8, 16)
            .arg(expected, 8, 16);
    }
  }
  return {};
}

std::uint32_t le32(const QByteArray& bytes, int at) {
  return qFromLittleEndian<std::uint32_t>(bytes.constData() + at);
}
std::uint16_t le16(const QByteArray& bytes, int at) {
  return qFromLittleEndian<std::uint16_t>(bytes.constData() + at);
}

QByteArray fileBytes(const std::string& path) {
  QFile file(qs(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList tileNames() {
  QStringList names;
  for (int tile = 1; tile <= game::kCells; ++tile) names << QString::number(tile) + ".bmp";
  names.sort();
  return names;
}

// Everything in a folder, hidden names included.
QStringList entries(const std::string& folder) {
  return QDir(qs(folder))
      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Cuts `source` in a new maker window of `form`; the window stays for the caller to look at.
TCreatSkin* cut(TForm1& form, const std::string& source) {
  TCreatSkin* maker = newMaker(form, source);
  maker->BtnLoadPicture->click();
  maker->BtnNewSkinOK->click();
  return maker;
}

// The threads a maker window could leave behind: all but the sound output's, which come and go
// with the sounds.
QStringList makersThreads() {
  QStringList names = testsupport::threadNames();
  names.removeIf([](const QString& name) {
    return name.startsWith(QLatin1String("SDL")) ||
           name == QLatin1String(platform::kSoundThreadName);
  });
  return names;
}

// Runs `body` in the next modal dialog, which must be the skin maker's open dialog, shown in
// `folder`; the dialog is closed afterwards whatever `body` did or checked.
void inNextOpenDialog(const std::string& folder, std::function<void(QFileDialog*)> body) {
  testsupport::onNextModal([folder, body](QDialog& d) {
    auto closeAnyway = qScopeGuard([&d] {
      if (d.isVisible()) d.reject();
    });
    auto* dialog = qobject_cast<QFileDialog*>(&d);
    QVERIFY(dialog);
    dialog->setDirectory(qs(folder));
    body(dialog);
  });
}

}  // namespace

class SkinMakerTest : public QObject {
  Q_OBJECT

 private slots:
  void windowLayout() {
    StartFolderFixture fx;
    TForm1 form;
    form.show();
    TCreatSkin* maker = newMaker(form, "");
    QVERIFY(maker);
    QVERIFY(maker->isWindow());
    QVERIFY(maker->isVisible());
    QCOMPARE(maker->parentWidget(), &form);
    QVERIFY(!maker->testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(maker->windowTitle(), QStringLiteral("Создать шкуру ???"));
    QCOMPARE(maker->size(), QSize(294 - 8, 357 - 27));
    QVERIFY(maker->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(maker->windowFlags() & Qt::WindowSystemMenuHint);
    QVERIFY(!(maker->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(maker->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.frameGeometry().contains(maker->frameGeometry().center()));

    QCOMPARE(maker->InImage->geometry(), QRect(0, 0, 281, 289));
    QVERIFY(maker->InImage->picture().isNull());
    QVERIFY(maker->OutImage->isHidden());
    QCOMPARE(maker->BtnNewSkinOK->geometry(), QRect(208, 296, 75, 25));
    QCOMPARE(maker->BtnNewSkinOK->text(), QStringLiteral("OK"));
    QVERIFY(!maker->BtnNewSkinOK->isEnabled());
    QVERIFY(maker->BtnNewSkinOK->isDefault());
    QCOMPARE(maker->BtnNewSkinCancel->geometry(), QRect(0, 296, 75, 25));
    QCOMPARE(maker->BtnNewSkinCancel->text(), QStringLiteral("Отмена"));
    QCOMPARE(maker->BtnLoadPicture->geometry(), QRect(80, 296, 121, 25));
    QCOMPARE(maker->BtnLoadPicture->text(), QStringLiteral("Открыть *.bmp файл"));
    QVERIFY(!maker->BtnNewSkinOK->icon().isNull());
    QVERIFY(!maker->BtnNewSkinCancel->icon().isNull());

    // A disabled OK does nothing.
    maker->BtnNewSkinOK->click();
    QVERIFY(maker->isVisible());
    QVERIFY(QDir(qs(fx.skinFolder())).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    // The open dialog exists while it is open.
    QVERIFY(!maker->OpenPictureDialog1);
    form.N12Click();
    QPointer<TCreatSkin> opening = CreatSkin;
    testsupport::onNextModal([&](QDialog& d) {
      auto closeAnyway = qScopeGuard([&d] {
        if (d.isVisible()) d.reject();
      });
      QFileDialog* open = opening->OpenPictureDialog1;
      QVERIFY(open);
      QCOMPARE(static_cast<QDialog*>(open), &d);
      QCOMPARE(open->nameFilters(), QStringList{"Bitmaps (*.bmp)"});
      QVERIFY(open->testOption(QFileDialog::DontUseNativeDialog));
      QVERIFY(open->findChild<QLabel*>(QStringLiteral("PicturePreview")));
    });
    opening->BtnLoadPicture->click();
    QVERIFY(!opening || !opening->OpenPictureDialog1);
  }

  void cutsEachTileFromItsSourceRectangle_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("x0");
    QTest::addColumn<int>("y0");
    // The pictures are tiles of the given side across the board plus a margin; the grid stands
    // half the margin less one pixel in from the longer side's start. The sizes named are those
    // of side 4.
    const auto row = [](const char* kind, int width, int height, int side, int x0, int y0) {
      const QByteArray prefix = QByteArray(kind) == "ico"     ? "icon "
                                : QByteArray(kind) == "alpha" ? "half-transparent "
                                                              : "";
      QTest::addRow("%s%dx%d", prefix.constData(), width, height)
          << width << height << QByteArray(kind) << side << x0 << y0;
    };
    row("bmp", across(50) + 100, across(50), 50, 49, 0);
    row("bmp", across(50) + 1, across(50) + 101, 50, 0, 49);
    row("bmp", across(16), across(16), 16, -1, 0);
    row("bmp", across(16) + 1, across(16), 16, -1, 0);
    row("bmp", across(16) + 2, across(16), 16, 0, 0);
    row("bmp", across(16), across(16) + 1, 16, 0, -1);
    row("bmp", across(10) + 3, across(10), 10, 0, 0);
    row("bmp", across(1) + 2, across(1) + 2, 1, -1, 0);
    row("bmp", across(1), across(1) + 5, 1, 0, 1);
    row("ico", across(22) + 2, across(22) + 42, 22, 0, 19);
    // Alpha is not read: the tiles hold the stored colours, not colours blended over anything.
    row("alpha", across(50) + 100, across(50), 50, 49, 0);
  }

  void cutsEachTileFromItsSourceRectangle() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QByteArray, kind);
    QFETCH(int, side);
    QFETCH(int, x0);
    QFETCH(int, y0);
    StartFolderFixture fx;
    const std::string name =
        "pic" + std::to_string(width) + "." + (kind == "alpha" ? "bmp" : kind.toStdString());
    const std::string source = fx.path() + "/pictures/" + name;
    QDir().mkpath(qs(fx.path() + "/pictures"));
    writePicture(coordinatePicture(width, height), source, kind.constData());

    TForm1 form;
    const std::vector<QImage> board = [&] {
      std::vector<QImage> pictures;
      for (int cell = 1; cell <= game::kCells; ++cell)
        pictures.push_back(form.cellImage(cell)->picture());
      return pictures;
    }();
    TCreatSkin* maker = newMaker(form, source);
    maker->BtnLoadPicture->click();
    QVERIFY(errors().isEmpty());
    QVERIFY(maker->BtnNewSkinOK->isEnabled());
    QCOMPARE(maker->InImage->picture().size(), QSize(width, height));
    maker->BtnNewSkinOK->click();
    QVERIFY(errors().isEmpty());
    QVERIFY(maker->isHidden());

    const std::string folder = fx.skinFolder() + name + "Skin/";
    QCOMPARE(QDir(qs(folder)).entryList(QDir::Files).size(), game::kCells);
    QImage previous;
    for (int tile = 1; tile <= game::kCells; ++tile) {
      const QImage written = readTile(folder + std::to_string(tile) + ".bmp");
      const QString mismatch =
          tileMismatch(written, tile, side, x0, y0, QSize(width, height), previous);
      QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
      previous = written;
    }

    // The maker leaves the board and the stored skin alone.
    QCOMPARE(SkinFolder, fx.skinFolder());
    store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
    QVERIFY(reg.OpenKey(store::kKeyPath, false));
    QCOMPARE(reg.ReadString(store::kSkinPath), fx.skinFolder());
    for (int cell = 1; cell <= game::kCells; ++cell)
      QVERIFY(form.cellImage(cell)->picture() == board[cell - 1]);
  }

  // A JPEG is cut as it shows: four flat quarters give tiles of their colours.
  void aJpegIsCut() {
    StartFolderFixture fx;
    const QRgb quarters[4] = {qRgb(230, 20, 20), qRgb(20, 200, 30), qRgb(30, 40, 220),
                              qRgb(250, 250, 250)};
    // The quarters meet between two tiles, after half the rows and columns (rounded down).
    const int half = game::kSide / 2, middle = 40 * half;
    QImage picture(across(40), across(40), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        picture.setPixel(x, y, quarters[(y >= middle) * 2 + (x >= middle)]);
    const std::string source = fx.path() + "/photo.JPG";
    writePicture(picture, source, "jpg");
    TForm1 form;
    TCreatSkin* maker = newMaker(form, source);
    maker->BtnLoadPicture->click();
    maker->BtnNewSkinOK->click();
    QVERIFY(errors().isEmpty());
    for (int tile = 1; tile <= game::kCells; ++tile) {
      const QImage written =
          readTile(fx.skinFolder() + "photo.JPGSkin/" + std::to_string(tile) + ".bmp");
      QCOMPARE(written.size(), QSize(40, 40));
      const int row = (tile - 1) / game::kSide, column = (tile - 1) % game::kSide;
      const QRgb expected = quarters[(row >= half) * 2 + (column >= half)];
      const QRgb centre = written.pixel(20, 20);
      QVERIFY2(std::abs(qRed(centre) - qRed(expected)) < 16 &&
                   std::abs(qGreen(centre) - qGreen(expected)) < 16 &&
                   std::abs(qBlue(centre) - qBlue(expected)) < 16,
               qPrintable(QStringLiteral("tile %1 shows %2").arg(tile).arg(centre, 8, 16)));
    }
  }

  void tileFileFormat() {
    StartFolderFixture fx;
    const std::string source = fx.path() + "/frame.bmp";
    writePicture(coordinatePicture(across(10) + 3, across(10)), source);
    TForm1 form;
    TCreatSkin* maker = newMaker(form, source);
    maker->BtnLoadPicture->click();
    maker->BtnNewSkinOK->click();
    QVERIFY(errors().isEmpty());

    // Side 10: 30 bytes of pixels per row, padded to 32.
    for (int tile = 1; tile <= game::kCells; ++tile) {
      QFile file(qs(fx.skinFolder() + "frame.bmpSkin/" + std::to_string(tile) + ".bmp"));
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QByteArray bytes = file.readAll();
      QCOMPARE(bytes.size(), 14 + 40 + 32 * 10);
      QCOMPARE(bytes.left(2), QByteArray("BM"));
      QCOMPARE(le32(bytes, 2), 374u);
      QCOMPARE(le32(bytes, 6), 0u);
      QCOMPARE(le32(bytes, 10), 54u);
      QCOMPARE(le32(bytes, 14), 40u);
      QCOMPARE(le32(bytes, 18), 10u);
      QCOMPARE(le32(bytes, 22), 10u);  // positive: rows bottom-up
      QCOMPARE(le16(bytes, 26), std::uint16_t{1});
      QCOMPARE(le16(bytes, 28), std::uint16_t{24});
      QCOMPARE(le32(bytes, 30), 0u);
      QCOMPARE(le32(bytes, 34), 320u);
      if (tile == 1) {
        // The first stored pixel is the bottom-left one, blue first: source pixel (0, 9).
        QCOMPARE(bytes.mid(54, 3), QByteArray("\x80\x09\x00", 3));
        QCOMPARE(bytes.mid(54 + 32 * 9, 3), QByteArray("\x80\x00\x00", 3));
      }
    }
  }

  void cuttingAgainOverwrites() {
    StartFolderFixture fx;
    QDir().mkpath(qs(fx.path() + "/a"));
    QDir().mkpath(qs(fx.path() + "/b"));
    const std::string first = fx.path() + "/a/same.bmp", second = fx.path() + "/b/same.bmp";
    writePicture(coordinatePicture(across(20), across(20)), first);
    QImage other(across(25) + 20, across(25), QImage::Format_RGB32);
    other.fill(qRgb(10, 200, 30));
    writePicture(other, second);

    TForm1 form;
    for (const std::string& source : {first, first, second}) {
      TCreatSkin* maker = newMaker(form, source);
      maker->BtnLoadPicture->click();
      maker->BtnNewSkinOK->click();
      QVERIFY(errors().isEmpty());
    }
    const std::string folder = fx.skinFolder() + "same.bmpSkin/";
    QCOMPARE(QDir(qs(fx.skinFolder())).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{"same.bmpSkin"});
    for (int tile = 1; tile <= game::kCells; ++tile) {
      const QImage written = readTile(folder + std::to_string(tile) + ".bmp");
      QCOMPARE(written.size(), QSize(25, 25));
      QCOMPARE(rgb(written.pixel(5, 5)), qRgb(10, 200, 30));
    }
  }

  void tileThatCannotBeCreated() {
    struct Case {
      const char* name;
      bool removeSkinFolder;
      int blockedTile;  // made a folder beforehand; 0 for none
      int failing;      // the tile named in the message
    };
    const Case cases[] = {
        {"no skin folder", true, 0, 1},
        {"5.bmp is a folder", false, 5, 5},
    };
    for (const Case& c : cases) {
      qInfo("case: %s", c.name);
      StartFolderFixture fx;
      const std::string source = fx.path() + "/p.bmp";
      writePicture(coordinatePicture(across(10), across(10)), source);
      const std::string folder = fx.skinFolder() + "p.bmpSkin/";
      if (c.removeSkinFolder) QVERIFY(QDir(qs(fx.skinFolder())).removeRecursively());
      if (c.blockedTile)
        QVERIFY(QDir().mkpath(qs(folder + std::to_string(c.blockedTile) + ".bmp")));
      TForm1 form;
      errors().clear();
      TCreatSkin* maker = newMaker(form, source);
      maker->BtnLoadPicture->click();
      maker->BtnNewSkinOK->click();
      QCOMPARE(errors(), QStringList{"Cannot create file " +
                                     qs(folder + std::to_string(c.failing) + ".bmp") + "."});
      QVERIFY(maker->isVisible());
      for (int tile = 1; tile <= game::kCells; ++tile)
        QCOMPARE(QFileInfo(qs(folder + std::to_string(tile) + ".bmp")).isFile(), tile < c.failing);
    }
  }

  // A link standing where a tile goes is replaced by the tile, whatever it points at; the
  // player's file behind it stays as it was and nothing is made at a link's missing target.
  void linksAtTileNamesAreReplaced() {
    StartFolderFixture fx;
    const std::string source = fx.path() + "/p.bmp";
    writePicture(coordinatePicture(across(10), across(10)), source);
    const std::string folder = fx.skinFolder() + "p.bmpSkin/";
    QVERIFY(QDir().mkpath(qs(folder)));
    const std::string letter = fx.path() + "/letter.txt", missing = fx.path() + "/made.bmp";
    {
      QFile file(qs(letter));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("the player's own");
    }
    QVERIFY(QFile::link(qs(letter), qs(folder + "5.bmp")));
    QVERIFY(QFile::link(qs(missing), qs(folder + "9.bmp")));
    QVERIFY(QFile::link(qs(fx.path()), qs(folder + std::to_string(game::kBlank) + ".bmp")));

    TForm1 form;
    TCreatSkin* maker = cut(form, source);
    QVERIFY(errors().isEmpty());
    QVERIFY(maker->isHidden());
    QCOMPARE(fileBytes(letter), QByteArray("the player's own"));
    QVERIFY(!QFileInfo::exists(qs(missing)));
    QCOMPARE(entries(folder), tileNames());
    QImage previous;
    for (int tile = 1; tile <= game::kCells; ++tile) {
      const std::string path = folder + std::to_string(tile) + ".bmp";
      QVERIFY2(!QFileInfo(qs(path)).isSymLink(), path.c_str());
      const QImage written = readTile(path);
      const QString mismatch =
          tileMismatch(written, tile, 10, -1, 0, QSize(across(10), across(10)), previous);
      QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
      previous = written;
    }
  }

  // A skin folder that the player made a link to another place is written into.
  void aSkinFolderThatIsALinkIsHonoured() {
    StartFolderFixture fx;
    const std::string source = fx.path() + "/p.bmp";
    writePicture(coordinatePicture(across(10), across(10)), source);
    const std::string elsewhere = fx.path() + "/elsewhere";
    QVERIFY(QDir().mkpath(qs(elsewhere)));
    QVERIFY(QFile::link(qs(elsewhere), qs(fx.skinFolder() + "p.bmpSkin")));
    TForm1 form;
    cut(form, source);
    QVERIFY(errors().isEmpty());
    QCOMPARE(entries(elsewhere), tileNames());
    QVERIFY(QFileInfo(qs(fx.skinFolder() + "p.bmpSkin")).isSymLink());
  }

  // A tile that may not be written stops the cut there: the tiles before it are new, it and the
  // later ones keep their old bytes, and no other file is left in the folder.
  void aReadOnlyTileStopsTheCut_data() {
    QTest::addColumn<testsupport::RunAs>("user");
    for (const testsupport::RunAs user : testsupport::permissionUsers())
      QTest::newRow(testsupport::describe(user)) << user;
  }

  // Root may replace a read-only file, so the tile's own mode bits are tried as nobody too.
  void aReadOnlyTileStopsTheCut() {
    QFETCH(testsupport::RunAs, user);
    StartFolderFixture fx;
    const std::string source = fx.path() + "/p.bmp";
    writePicture(coordinatePicture(across(10), across(10)), source);
    const std::string folder = fx.skinFolder() + "p.bmpSkin/";
    StartFolderFixture::writeColourSkin(folder, 12);
    std::vector<QByteArray> before;
    for (int tile = 1; tile <= game::kCells; ++tile)
      before.push_back(fileBytes(folder + std::to_string(tile) + ".bmp"));
    const testsupport::Unprivileged as(user, fx.path());
    QVERIFY(as.asAsked());
    testsupport::WriteProtect guard(folder + "5.bmp");
    if (!guard.active()) QSKIP("cannot make a tile read-only here");

    TForm1 form;
    TCreatSkin* maker = cut(form, source);
    guard.release();
    QCOMPARE(errors(), QStringList{"Cannot create file " + qs(folder) + "5.bmp."});
    QVERIFY(maker->isVisible());
    QCOMPARE(entries(folder), tileNames());
    for (int tile = 1; tile <= game::kCells; ++tile) {
      const std::string path = folder + std::to_string(tile) + ".bmp";
      QCOMPARE(fileBytes(path) == before[tile - 1], tile >= 5);
    }
  }

  // A disk that fills up stops the cut at the tile that does not fit: the tiles before it stay
  // whole, and neither it nor a part of it is left. The full disk is a small tmpfs mounted for
  // this test's thread alone, in a mount namespace of its own.
  void aFullDiskStopsTheCutAtTheTileThatDoesNotFit() {
    StartFolderFixture fx;
    const std::string source = fx.path() + "/p.bmp";
    writePicture(coordinatePicture(across(100), across(100)), source);
    const std::string folder = fx.skinFolder() + "p.bmpSkin/";
    QVERIFY(QDir().mkpath(qs(folder)));
    // Tiles of side 100 take 30054 bytes, eight pages each: room for three and a half.
    const std::string size = "size=" + std::to_string(28 * 4096);
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) != 0)
      QSKIP("no file system of a fixed size can be mounted here");
    auto unmount = qScopeGuard([&] { umount2(folder.c_str(), MNT_DETACH); });

    TForm1 form;
    TCreatSkin* maker = cut(form, source);
    QCOMPARE(errors(), QStringList{"Cannot create file " + qs(folder) + "4.bmp."});
    QVERIFY(maker->isVisible());
    QCOMPARE(entries(folder), (QStringList{"1.bmp", "2.bmp", "3.bmp"}));
    for (int tile = 1; tile <= 3; ++tile)
      QCOMPARE(readTile(folder + std::to_string(tile) + ".bmp").size(), QSize(100, 100));
  }

  // After F4 chose another skin the maker still writes below the start folder's skin/.
  void tilesLandBelowTheStartFolderWhicheverSkinIsChosen() {
    StartFolderFixture fx;
    const std::string chosen = fx.path() + "/chosen/";
    StartFolderFixture::writeColourSkin(chosen);
    const std::string source = fx.path() + "/p.bmp";
    writePicture(coordinatePicture(across(10), across(10)), source);
    TForm1 form;
    form.show();
    QVERIFY(testsupport::chooseSkin(form, chosen).closed);
    QCOMPARE(SkinFolder, chosen);

    TCreatSkin* maker = cut(form, source);
    QVERIFY(errors().isEmpty());
    QVERIFY(maker->isHidden());
    QCOMPARE(entries(fx.skinFolder() + "p.bmpSkin/"), tileNames());
    QCOMPARE(entries(chosen), tileNames());
    QCOMPARE(SkinFolder, chosen);
  }

  // Started from a folder removed since, the maker has no start folder to write below: it says why
  // and writes nothing, never below "/skin/".
  void aStartFolderWithoutANameGetsNoSkin() {
    StartFolderFixture fx;
    { TForm1 first; }
    const std::string source = fx.path() + "/p.bmp";
    writePicture(coordinatePicture(across(10), across(10)), source);
    fx.enterRemovedFolder();
    TForm1 form;
    QVERIFY2(errors().isEmpty(), qPrintable(errors().join('|')));
    TCreatSkin* maker = cut(form, source);
    QCOMPARE(errors(), QStringList{StartFolderFixture::removedFolderError()});
    QVERIFY(maker->isVisible());
    QVERIFY(!QFileInfo::exists(QStringLiteral("/skin/p.bmpSkin")));
  }

  void pictureTooSmall_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // One pixel short of a pixel a tile, across or down (3 at side 4).
    const int thin = game::kSide - 1;
    QTest::addRow("%dx500", thin) << thin << 500;
    QTest::addRow("500x%d", thin) << 500 << thin;
    QTest::newRow("zero-length file") << 0 << 0;
  }

  void pictureTooSmall() {
    QFETCH(int, width);
    QFETCH(int, height);
    StartFolderFixture fx;
    const std::string source = fx.path() + "/tiny.bmp";
    if (width == 0) {
      QFile file(qs(source));
      QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
      writePicture(coordinatePicture(width, height), source);
    }
    TForm1 form;
    TCreatSkin* maker = newMaker(form, source);
    maker->BtnLoadPicture->click();
    QVERIFY(errors().isEmpty());
    QVERIFY(maker->BtnNewSkinOK->isEnabled());
    maker->BtnNewSkinOK->click();
    QCOMPARE(errors(), QStringList{kTooSmall});
    QVERIFY(maker->isVisible());
    QVERIFY(!QDir(qs(fx.skinFolder() + "tiny.bmpSkin")).exists());
  }

  void loadFailureKeepsThePreview() {
    QByteArray pngBytes;
    {
      QBuffer buffer(&pngBytes);
      QVERIFY(buffer.open(QIODevice::WriteOnly));
      QVERIFY(coordinatePicture(across(10) + 20, across(10)).save(&buffer, "PNG"));
    }
    struct Case {
      const char* name;
      const char* file;
      QByteArray content;
      QString message;
    };
    const Case cases[] = {
        {"unknown extension", "photo.xyz", QByteArray("anything"),
         "Unknown picture file extension (.xyz)"},
        {"damaged bitmap", "broken.bmp", QByteArray("BM\x10\x00garbage", 12),
         "Bitmap image is not valid."},
        {"missing file", "gone.bmp", QByteArray(), QString()},
        {"a kind the loader does not know", "photo.png", pngBytes,
         "Unknown picture file extension (.png)"},
        {"no extension", "photo", pngBytes, "Unknown picture file extension (.)"},
        {"a metafile", "drawing.WMF", QByteArray(64, '\1'), "Bitmap image is not valid."},
    };
    for (const Case& c : cases) {
      for (bool loadedBefore : {false, true}) {
        qInfo("case: %s%s", c.name, loadedBefore ? " after a good load" : "");
        StartFolderFixture fx;
        const std::string good = fx.path() + "/good.bmp";
        writePicture(coordinatePicture(across(10) + 20, across(10)), good);
        const std::string bad = fx.path() + "/" + c.file;
        if (!c.message.isEmpty()) {
          QFile file(qs(bad));
          QVERIFY(file.open(QIODevice::WriteOnly));
          file.write(c.content);
        }
        const QString message =
            c.message.isEmpty() ? "Cannot open file " + qs(bad) + "." : c.message;
        TForm1 form;
        TCreatSkin* maker = newMaker(form, good);
        if (loadedBefore) maker->BtnLoadPicture->click();
        const QImage before = maker->InImage->picture();
        answer(*maker, bad);
        maker->BtnLoadPicture->click();
        QCOMPARE(errors(), QStringList{message});
        QVERIFY(maker->isVisible());
        QCOMPARE(maker->FileName(), bad);
        QVERIFY(maker->InImage->picture() == before);
        QCOMPARE(maker->BtnNewSkinOK->isEnabled(), loadedBefore);
        if (!loadedBefore) continue;

        // OK cuts the previous picture into a folder named after the new file.
        errors().clear();
        maker->BtnNewSkinOK->click();
        QVERIFY(errors().isEmpty());
        const QImage tile1 = readTile(fx.skinFolder() + c.file + "Skin/1.bmp");
        QCOMPARE(tile1.size(), QSize(10, 10));
        QCOMPARE(rgb(tile1.pixel(0, 0)), sourceColour(9, 0));
      }
    }
  }

  void cancellingTheOpenDialog() {
    StartFolderFixture fx;
    const std::string source = fx.path() + "/picture.bmp";
    writePicture(coordinatePicture(across(10) + 20, across(10)), source);
    TForm1 form;

    // Before any file was chosen the window goes away.
    QPointer<TCreatSkin> first = newMaker(form, "");
    first->BtnLoadPicture->click();
    QVERIFY(errors().isEmpty());
    QVERIFY(first && first->isHidden());
    QTRY_VERIFY(first.isNull());

    // After a choice the same file is read again.
    TCreatSkin* maker = newMaker(form, source);
    maker->BtnLoadPicture->click();
    QCOMPARE(maker->InImage->picture().size(), QSize(across(10) + 20, across(10)));
    writePicture(coordinatePicture(30, 50), source);
    answer(*maker, "");
    maker->BtnLoadPicture->click();
    QVERIFY(errors().isEmpty());
    QVERIFY(maker->isVisible());
    QCOMPARE(maker->FileName(), source);
    QCOMPARE(maker->InImage->picture().size(), QSize(30, 50));
    QVERIFY(maker->BtnNewSkinOK->isEnabled());
  }

  void theRealOpenDialog() {
    StartFolderFixture fx;
    const std::string source = fx.path() + "/shown.bmp";
    writePicture(coordinatePicture(200, 100), source);
    const std::string skipping = fx.path() + "/skipping.bmp";
    {
      QFile file(qs(skipping));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(skippingBitmap());
    }
    TForm1 form;
    QPointer<TCreatSkin> maker = shownMaker(form);
    QSize previewSize;
    inNextOpenDialog(fx.path(), [&](QFileDialog* dialog) {
      // Pick the file in the list as a click does, then confirm the name as typed.
      auto* model = dialog->findChild<QFileSystemModel*>();
      auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(model && list && name);
      QTRY_VERIFY(model->index(qs(source)).isValid());
      list->setCurrentIndex(model->index(qs(source)));
      auto* preview = dialog->findChild<QLabel*>(QStringLiteral("PicturePreview"));
      QTRY_VERIFY(!preview->pixmap().isNull());
      previewSize = preview->pixmap().size();
      // The preview reads through the maker's own loader: pixels the codes skip show the
      // table's first colour, an index past the table black.
      QTRY_VERIFY(model->index(qs(skipping)).isValid());
      list->setCurrentIndex(model->index(qs(skipping)));
      QTRY_COMPARE(preview->pixmap().size(), QSize(8, 8));
      const QImage shown = preview->pixmap().toImage();
      for (int y = 0; y < 8; ++y) {
        const QRgb expected = y < 6 ? qRgb(0, 200, 0) : y == 6 ? qRgb(0, 0, 0) : qRgb(200, 0, 0);
        for (int x = 0; x < 8; ++x) QCOMPARE(rgb(shown.pixel(x, y)), expected);
      }
      list->setCurrentIndex(model->index(qs(source)));
      name->setText(QStringLiteral("shown.bmp"));
      static_cast<QDialog*>(dialog)->accept();
    });
    maker->BtnLoadPicture->click();
    QCOMPARE(previewSize, QSize(160, 80));
    QVERIFY(errors().isEmpty());
    QCOMPARE(maker->FileName(), source);
    QCOMPARE(maker->InImage->picture().size(), QSize(200, 100));

    testsupport::onNextModal([](QDialog& d) { d.reject(); });
    maker->BtnLoadPicture->click();
    QVERIFY(maker);
    QVERIFY(maker->isVisible());
  }

  // While the open dialog is open it follows its folder: a picture that arrives there is listed.
  // Once it has closed it watches nothing, so a folder that keeps changing beside an open maker
  // window (a download) costs the window nothing.
  void aClosedOpenDialogWatchesNothing() {
    StartFolderFixture fx;
    const std::string downloads = fx.path() + "/downloads";
    QVERIFY(QDir().mkpath(qs(downloads)));
    const std::string source = downloads + "/picture.bmp";
    writePicture(coordinatePicture(across(10) + 20, across(10)), source);
    TForm1 form;
    form.show();
    const int watchesBefore = testsupport::inotifyWatches();
    QPointer<TCreatSkin> maker = shownMaker(form);
    int watchesOpen = 0;
    inNextOpenDialog(downloads, [&](QFileDialog* dialog) {
      auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(list && name);
      QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 1);
      writePicture(coordinatePicture(8, 8), downloads + "/arrived.bmp");
      QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 2);
      watchesOpen = testsupport::inotifyWatches();
      name->setText(QStringLiteral("picture.bmp"));
      static_cast<QDialog*>(dialog)->accept();
    });
    maker->BtnLoadPicture->click();
    QVERIFY(maker && maker->isVisible());
    QCOMPARE(maker->FileName(), source);
    QVERIFY2(watchesOpen > watchesBefore, "the open dialog watches no folder");
    for (int part = 0; part < 10; ++part)
      writePicture(coordinatePicture(8, 8), downloads + "/part" + std::to_string(part) + ".bmp");
    QTest::qWait(50);
    QCOMPARE(testsupport::inotifyWatches(), watchesBefore);
  }

  // The open dialog opens in the folder it was left in, in the same maker window and in a new one.
  void theOpenDialogOpensWhereItWasLeft() {
    StartFolderFixture fx;
    const std::string pictures = fx.path() + "/pictures";
    QVERIFY(QDir().mkpath(qs(pictures)));
    const std::string source = pictures + "/picture.bmp";
    writePicture(coordinatePicture(across(10) + 20, across(10)), source);
    TForm1 form;
    form.show();
    QPointer<TCreatSkin> maker = shownMaker(form);
    inNextOpenDialog(pictures, [&](QFileDialog* dialog) {
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(name);
      name->setText(QStringLiteral("picture.bmp"));
      static_cast<QDialog*>(dialog)->accept();
    });
    maker->BtnLoadPicture->click();
    QCOMPARE(maker->FileName(), source);

    QStringList shown;
    const auto folderShown = [&shown] {
      testsupport::onNextModal([&shown](QDialog& d) {
        if (auto* dialog = qobject_cast<QFileDialog*>(&d)) shown << dialog->directory().path();
        d.reject();
      });
    };
    folderShown();
    maker->BtnLoadPicture->click();
    QVERIFY(maker && maker->isVisible());
    maker->close();
    QTRY_VERIFY(maker.isNull());
    maker = shownMaker(form);
    folderShown();
    maker->BtnLoadPicture->click();
    QCOMPARE(shown, (QStringList{qs(pictures), qs(pictures)}));
  }

  // A maker window and its open dialog give back what they took once they have closed: after many
  // rounds the heap holds what it held after the first, and the threads are those of before.
  void roundsGiveBackWhatTheyTook() {
    StartFolderFixture fx;
    const std::string source = fx.path() + "/picture.bmp";
    writePicture(coordinatePicture(across(10) + 20, across(10)), source);
    TForm1 form;
    form.show();
    const QStringList idleThreads = makersThreads();
    constexpr int kRounds = 120;
    constexpr std::size_t kAllowance = 1 << 20;
    std::size_t afterFirst = 0;
    for (int round = 1; round <= kRounds; ++round) {
      QPointer<TCreatSkin> maker = shownMaker(form);
      inNextOpenDialog(fx.path(), [&](QFileDialog* dialog) {
        auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(list && name);
        QTRY_VERIFY(list->model()->rowCount(list->rootIndex()) > 0);
        dialog->grab();  // drawn whole, its icons too
        name->setText(QStringLiteral("picture.bmp"));
        static_cast<QDialog*>(dialog)->accept();
      });
      maker->BtnLoadPicture->click();
      QVERIFY(maker);
      QCOMPARE(maker->FileName(), source);
      maker->close();
      QTRY_VERIFY(maker.isNull());
      if (round == 1) afterFirst = testsupport::heapInUse();
    }
    const std::size_t afterAll = testsupport::heapInUse();
    QVERIFY2(afterAll < afterFirst + kAllowance,
             qPrintable(QStringLiteral("the heap grew by %1 kB from round 1 to round %2")
                            .arg((static_cast<double>(afterAll) - afterFirst) / 1024, 0, 'f', 0)
                            .arg(kRounds)));
    QCOMPARE(makersThreads(), idleThreads);
    QVERIFY(errors().isEmpty());
  }

  // The open dialog is the platform's own and runs a loop of its own: the arrows pressed there
  // browse its file list and move no tile, so a move that would fail cannot close it either. In
  // the maker window itself the arrows move tiles as in every window of the program.
  void arrowsInTheOpenDialogLeaveTheBoardAlone() {
    StartFolderFixture fx;
    StartFolderFixture::writeColourSkin(fx.skinFolder());
    const std::string source = fx.path() + "/picture.bmp";
    writePicture(coordinatePicture(across(10) + 20, across(10)), source);
    TForm1 form;
    form.show();
    testsupport::dealThreeUp(form);  // the blank three cells up: Up moves the tile below it
    QPointer<TCreatSkin> maker = shownMaker(form);
    const QString blank = qs(fx.skinFolder() + std::to_string(game::kBlank) + ".bmp");
    QByteArray blankBytes;
    bool openThroughout = false;
    inNextOpenDialog(fx.path(), [&](QFileDialog* dialog) {
      auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
      QVERIFY(list);
      list->setFocus();
      for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_Up})
        QTest::keyClick(dialog->windowHandle(), key);
      QCOMPARE(MoveCount, 0);
      // A move would fail now; the dialog stays all the same.
      QFile file(blank);
      QVERIFY(file.open(QIODevice::ReadOnly));
      blankBytes = file.readAll();
      file.close();
      QVERIFY(file.remove());
      QTest::keyClick(dialog->windowHandle(), Qt::Key_Up);
      openThroughout = dialog->isVisible();
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(name);
      name->setText(QStringLiteral("picture.bmp"));
      static_cast<QDialog*>(dialog)->accept();
    });
    maker->BtnLoadPicture->click();
    QVERIFY(openThroughout);
    QVERIFY(maker);
    QCOMPARE(maker->FileName(), source);
    QCOMPARE(MoveCount, 0);
    QCOMPARE(int(EmptyCell), testsupport::kThreeUpBlank);
    QVERIFY(errors().isEmpty());

    QFile file(blank);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(blankBytes);
    file.close();
    maker->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(maker));
    QTest::keyClick(maker->windowHandle(), Qt::Key_Up);
    QCOMPARE(MoveCount, 1);
    QCOMPARE(int(EmptyCell), testsupport::kThreeUpBlank + game::kSide);
    QVERIFY(errors().isEmpty());
  }

  // Tab visits the three buttons and nothing else; Enter presses the focused one, and OK where no
  // button has the focus.
  void keyboardInTheWindow_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QList<int>>("clicks");  // OK, Отмена, Открыть
    QTest::newRow("OK") << "BtnNewSkinOK" << QList<int>{1, 0, 0};
    QTest::newRow("Отмена") << "BtnNewSkinCancel" << QList<int>{0, 1, 0};
    QTest::newRow("Открыть") << "BtnLoadPicture" << QList<int>{0, 0, 1};
    QTest::newRow("no button") << "InImage" << QList<int>{1, 0, 0};
  }

  void keyboardInTheWindow() {
    QFETCH(QString, focus);
    QFETCH(QList<int>, clicks);
    StartFolderFixture fx;
    const std::string source = fx.path() + "/p.bmp";
    writePicture(coordinatePicture(across(10), across(10)), source);
    TForm1 form;
    form.show();
    QPointer<TCreatSkin> maker = newMaker(form, source);
    maker->BtnLoadPicture->click();
    QVERIFY(maker->BtnNewSkinOK->isEnabled());
    maker->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(maker));
    maker->BtnNewSkinOK->setFocus();
    QCOMPARE(testsupport::tabCycle(*maker, 3),
             (QList<QWidget*>{maker->BtnNewSkinOK, maker->BtnNewSkinCancel, maker->BtnLoadPicture,
                              maker->BtnNewSkinOK}));
    QWidget* target = maker->findChild<QWidget*>(focus);
    target->setFocusPolicy(Qt::StrongFocus);  // stands for a control that is no button
    QCOMPARE(
        testsupport::clicksOnEnter(
            *maker, target, {maker->BtnNewSkinOK, maker->BtnNewSkinCancel, maker->BtnLoadPicture}),
        clicks);
    QVERIFY(errors().isEmpty());
  }

  void howAWindowEnds() {
    StartFolderFixture fx;
    const std::string source = fx.path() + "/picture.bmp";
    writePicture(coordinatePicture(across(10) + 20, across(10)), source);
    TForm1 form;
    form.show();

    QPointer<TCreatSkin> one = newMaker(form, source);
    QPointer<TCreatSkin> two = newMaker(form, source);
    QVERIFY(one && two && one != two);
    QVERIFY(one->isVisible() && two->isVisible());

    // The close box closes the window for good: it is freed with its picture, the other stays.
    one->close();
    QTRY_VERIFY(one.isNull());
    QVERIFY(two->isVisible());

    // Отмена destroys, and writes nothing.
    two->BtnLoadPicture->click();
    two->BtnNewSkinCancel->click();
    QTRY_VERIFY(two.isNull());
    QVERIFY(QDir(qs(fx.skinFolder())).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    // Esc presses Отмена, Enter presses OK once a picture is loaded.
    QPointer<TCreatSkin> keys = newMaker(form, source);
    QTest::keyClick(keys.data(), Qt::Key_Return);
    QVERIFY(keys->isVisible());
    keys->BtnLoadPicture->click();
    QTest::keyClick(keys.data(), Qt::Key_Return);
    QVERIFY(QFile::exists(
        qs(fx.skinFolder() + "picture.bmpSkin/" + std::to_string(game::kBlank) + ".bmp")));
    QTRY_VERIFY(keys.isNull());
    QPointer<TCreatSkin> escaped = newMaker(form, source);
    QTest::keyClick(escaped.data(), Qt::Key_Escape);
    QTRY_VERIFY(escaped.isNull());
    QVERIFY(errors().isEmpty());
  }
};

int main(int argc, char** argv) { return testsupport::runTests<SkinMakerTest>(argc, argv); }

#include "SkinMakerTest.moc"
