// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the main window: the defaults it stores, the folders it reads back, the solved
// board it draws, and where each failing step leaves the program.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <functional>

#include "GuiSupport.h"
#include "HostileSupport.h"
#include "MainForm.h"
#include "platform/desktop/Application.h"
#include "store/Registry.h"
#include "store/Settings.h"
#include "support/SoundFiles.h"
#include "support/WavFile.h"

using testsupport::errors;
using testsupport::kMoveSound;
using testsupport::StartFolderFixture;
using testsupport::writeFile;

namespace {

// The table rows call this before a form exists, so no start has filled the store yet; that is why
// OpenKey gets true here, while the tests that look after a start pass false. Writing a number
// under a name that start-up reads as text provokes the "Invalid data type" message.
void storeInteger(const char* name, int value) {
  store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
  reg.OpenKey(store::kKeyPath, true);
  reg.WriteInteger(name, value);
}

// Counts the cells that hold a picture. Start-up loads tiles in ascending order and stops at the
// first failure, so the count tells how far it got: with tile 7 missing it is 6, although the
// files after it are present.
int loadedCells(TForm1& form) {
  int n = 0;
  for (int cell = 1; cell <= game::kCells; ++cell)
    n += form.cellImage(cell)->picture().isNull() ? 0 : 1;
  return n;
}

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void firstStartStoresTheDefaultsAndDrawsTheSolvedBoard() {
    StartFolderFixture fx;
    TForm1 form;
    QVERIFY2(errors().isEmpty(), qPrintable(errors().join('|')));

    store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
    QVERIFY(reg.OpenKey(store::kKeyPath, false));
    QCOMPARE(reg.ReadString(store::kInstDir), fx.path() + "/");
    QCOMPARE(reg.ReadString(store::kSkinPath), fx.path() + "/skin/");
    QCOMPARE(reg.ReadString(store::kPos1Name), std::string("Varlek"));
    QCOMPARE(reg.ReadInteger(store::kPos1Xod), 29);
    QCOMPARE(reg.ReadString(store::kPos2Name), std::string());
    QVERIFY(reg.ValueExists(store::kPos2Name));
    QCOMPARE(reg.ReadInteger(store::kPos2Xod), 50);
    QVERIFY(reg.ValueExists(store::kPos3Name));
    QCOMPARE(reg.ReadInteger(store::kPos3Xod), 75);

    QCOMPARE(StartFolder, fx.path());
    QCOMPARE(SoundFolder, fx.path() + "/sound/");
    QCOMPARE(SkinFolder, fx.skinFolder());
    QCOMPARE(form.MediaPlayer1.FileName, fx.path() + "/sound/" + kMoveSound);
    QVERIFY(form.MediaPlayer1.isOpen());
    QVERIFY(!form.MediaPlayer1.isPlaying());
    QCOMPARE(int(EmptyCell), game::kBlank);
    QCOMPARE(GameRunning, std::uint8_t{0});
    QCOMPARE(SoundOff, std::uint8_t{0});
    QCOMPARE(MoveCount, 0);
    QVERIFY(Board == game::solvedBoard());
    for (int cell = 1; cell <= game::kCells; ++cell) {
      QVERIFY(form.cellImage(cell)->isVisibleTo(&form));
      const QImage expected(
          QString::fromStdString(fx.skinFolder() + std::to_string(cell) + ".bmp"));
      QCOMPARE(form.cellImage(cell)->picture().convertToFormat(QImage::Format_RGB32),
               expected.convertToFormat(QImage::Format_RGB32));
    }
    QVERIFY(!form.gameOverImage()->isVisibleTo(&form));
    QVERIFY(!form.Timer1->isActive());
  }

  void laterStartsKeepStoredFoldersAndWriteNothing() {
    StartFolderFixture fx;
    { TForm1 first; }
    QFile file(QString::fromStdString(fx.storeFile()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Taken after the first form is gone; comparing the whole content later catches a change to
    // any value, not just to the folders.
    const QByteArray before = file.readAll();
    file.close();

    // A second start from another current directory keeps the stored folders.
    const std::string other = fx.path() + "/elsewhere";
    QVERIFY(QDir().mkpath(QString::fromStdString(other)));
    QDir::setCurrent(QString::fromStdString(other));
    TForm1 second;
    QVERIFY2(errors().isEmpty(), qPrintable(errors().join('|')));
    // StartFolder follows the current directory, whereas the sound folder comes from the stored
    // InstDir. Had the second start computed its defaults afresh, the next check would see
    // "/elsewhere/sound/".
    QCOMPARE(StartFolder, other);
    QCOMPARE(SoundFolder, fx.path() + "/sound/");
    QCOMPARE(SkinFolder, fx.skinFolder());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
  }

  // A start from a removed folder: the first start says why and stores nothing, not "/" as the
  // folders, so that the next start from a folder that has a name stores that one; a later start
  // needs no start folder and plays with the stored folders.
  void aStartFolderWithoutANameIsNeverStored() {
    StartFolderFixture fx;
    const QString why = StartFolderFixture::removedFolderError();
    fx.enterRemovedFolder();
    {
      TForm1 first;
      QCOMPARE(errors(), QStringList{why});
      QCOMPARE(StartFolder, std::string());
      QCOMPARE(SkinFolder, std::string());
      QCOMPARE(SoundFolder, std::string());
      QCOMPARE(loadedCells(first), 0);
      store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
      for (const char* name :
           {store::kInstDir, store::kSkinPath, store::kPos1Name, store::kPos1Xod})
        QVERIFY2(!reg.OpenKey(store::kKeyPath, false) || !reg.ValueExists(name), name);
    }
    errors().clear();
    QDir::setCurrent(QString::fromStdString(fx.path()));
    { TForm1 named; }
    QVERIFY2(errors().isEmpty(), qPrintable(errors().join('|')));
    {
      store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
      QVERIFY(reg.OpenKey(store::kKeyPath, false));
      QCOMPARE(reg.ReadString(store::kInstDir), fx.path() + "/");
      QCOMPARE(reg.ReadString(store::kSkinPath), fx.skinFolder());
    }
    fx.enterRemovedFolder();
    TForm1 later;
    QVERIFY2(errors().isEmpty(), qPrintable(errors().join('|')));
    QCOMPARE(SkinFolder, fx.skinFolder());
    QCOMPARE(loadedCells(later), game::kCells);
  }

  void stoppedStartUp_data() {
    // The column carries only an index into rows(), because Row holds callables, which are not
    // plain test data. stoppedStartUp looks the row up again by that index.
    QTest::addColumn<int>("row");
    for (int i = 0; i < static_cast<int>(rows().size()); ++i) QTest::newRow(rows()[i].name) << i;
  }

  // Each failing step shows its message, stops start-up there and leaves the later variables at
  // their load-time values; the window opens all the same with no game running.
  void stoppedStartUp() {
    QFETCH(int, row);
    const Row& r = rows()[row];
    StartFolderFixture fx;
    r.arrange(fx);
    TForm1 form;
    QCOMPARE(errors(), QStringList{QString::fromStdString(r.message(fx))});
    // Start-up checks the sounds without the audio device, which waits for the window.
    QVERIFY(!form.MediaPlayer1.hasOutput());
    QCOMPARE(SoundFolder, r.soundFolderSet ? fx.soundFolder() : std::string());
    QCOMPARE(SkinFolder, r.skinFolderSet ? fx.skinFolder() : std::string());
    QCOMPARE(form.MediaPlayer1.isOpen(), r.soundPrepared);
    QCOMPARE(loadedCells(form), r.cellsLoaded);
    QCOMPARE(EmptyCell, std::uint8_t{0});
    QCOMPARE(GameRunning, std::uint8_t{0});
    QVERIFY(Board == game::solvedBoard());

    // Nothing moves until a new game, not even the tile beside the blank's corner.
    form.show();
    QTest::keyClick(&form, Qt::Key_Right);
    QTest::mouseClick(form.cellImage(game::kCells - 1), Qt::LeftButton);
    QCOMPARE(MoveCount, 0);
    QCOMPARE(errors().size(), 1);
  }

  // A stored folder of megabytes is used as it is, but the box shows a readable cut of it.
  void aHugeStoredSkinPathIsShownCut() {
    StartFolderFixture fx;
    const std::string huge = "/" + std::string(8 * 1024 * 1024, 'k') + "/";
    {
      TForm1 first;
      store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
      // The first start has created the key, so it is opened with false and only the skin path is
      // replaced.
      QVERIFY(reg.OpenKey(store::kKeyPath, false));
      reg.WriteString(store::kSkinPath, huge);
    }
    // Leaves only what the second start reports for the count below.
    errors().clear();
    QElapsedTimer started;
    started.start();
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY2(started.elapsed() < 5000, qPrintable(QString::number(started.elapsed())));
    QCOMPARE(SkinFolder, huge);
    QCOMPARE(errors().size(), 1);
    const QString shown = errors()[0];
    // Uncut, the message would have 8,388,633 characters: 17 before the path, 8,388,610 of folder,
    // then "1.bmp" and the full stop.
    QVERIFY2(shown.size() <= 401, qPrintable(QString::number(shown.size())));
    QVERIFY(shown.startsWith("Cannot open file /kkk"));
    QVERIFY(shown.endsWith(QString("kkk/1.bmp.")));
    // Both ends of the message survive, so the ellipsis stands for a cut in the middle.
    QVERIFY(shown.contains(QChar(0x2026)));
  }

  void damagedStoreIsNeitherUsedNorReplaced() {
    StartFolderFixture fx;
    // QFile::open creates no folders, and no start has made this one yet.
    QDir().mkpath(QString::fromStdString(fx.path() + "/data/kvadrilki"));
    QFile file(QString::fromStdString(fx.storeFile()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray junk(4096, 'x');
    file.write(junk);
    file.close();
    TForm1 form;
    QCOMPARE(errors(), QStringList{"Failed to set data for 'InstDir'"});
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), junk);
  }

 private:
  // One way for start-up to fail and the state it leaves. The last four fields follow the order of
  // the steps, so once one is false the later ones must be false or 0 too.
  struct Row {
    const char* name;
    std::function<void(StartFolderFixture&)> arrange;
    // A function, since some messages contain the fixture's folder, known only when the test runs.
    std::function<std::string(StartFolderFixture&)> message;
    bool soundFolderSet;
    bool skinFolderSet;
    bool soundPrepared;
    int cellsLoaded;
  };

  // Built on the first call and kept for the whole run, so references and indexes into it stay
  // valid between the data function and the test.
  static const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"store cannot be created",
         [](StartFolderFixture& fx) {
           // The store's folder lies below a regular file, so it can never be made.
           QFile blocker(QString::fromStdString(fx.path() + "/data"));
           blocker.open(QIODevice::WriteOnly);
         },
         [](StartFolderFixture&) { return std::string("Failed to set data for 'InstDir'"); }, false,
         false, false, 0},
        {"InstDir not text", [](StartFolderFixture&) { storeInteger(store::kInstDir, 7); },
         [](StartFolderFixture&) { return std::string("Invalid data type for 'InstDir'"); }, false,
         false, false, 0},
        {"SkinPath not text", [](StartFolderFixture&) { storeInteger(store::kSkinPath, 7); },
         [](StartFolderFixture&) { return std::string("Invalid data type for 'SkinPath'"); }, true,
         false, false, 0},
        {"move sound missing",
         [](StartFolderFixture& fx) {
           QFile::remove(QString::fromStdString(fx.soundFolder() + kMoveSound));
         },
         [](StartFolderFixture& fx) {
           return "Couldn't open " + fx.soundFolder() + kMoveSound + ".";
         },
         true, true, false, 0},
        // A move sound whose RIFF header is cut short after five bytes stops start-up before the
        // tiles, also when a tile is missing.
        {"move sound's RIFF header cut short, tile 7 missing",
         [](StartFolderFixture& fx) {
           // Five bytes are the "RIFF" mark and one byte of the four-byte size that follows it.
           writeFile(fx.soundFolder() + kMoveSound, QByteArray("RIFF\x04", 5));
           QFile::remove(QString::fromStdString(fx.skinFolder() + "7.bmp"));
         },
         [](StartFolderFixture&) { return std::string("Could not read RIFF header."); }, true, true,
         false, 0},
        // A format that no output plays is found without opening one.
        {"move sound of nine channels",
         [](StartFolderFixture& fx) {
           // Ninety samples make ten whole frames of nine channels, so the data is complete and
           // only the channel count is refused.
           writeFile(fx.soundFolder() + kMoveSound,
                     QByteArray::fromStdString(
                         testsupport::wavFile(std::vector<std::int16_t>(90, 1), 22050, 9)));
         },
         [](StartFolderFixture&) { return std::string("Unsupported number of audio channels."); },
         true, true, false, 0},
        {"tile 7 missing",
         [](StartFolderFixture& fx) {
           QFile::remove(QString::fromStdString(fx.skinFolder() + "7.bmp"));
         },
         [](StartFolderFixture& fx) { return "Cannot open file " + fx.skinFolder() + "7.bmp."; },
         true, true, true, 6},
    };
    return table;
  }
};

int main(int argc, char** argv) { return testsupport::runTests<StartupTest>(argc, argv); }

#include "StartupTest.moc"
