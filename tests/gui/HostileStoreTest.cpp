// SPDX-License-Identifier: GPL-3.0-or-later
// A store the game cannot write or that another writer holds: a read-only file or folder at
// start-up, a store lost during a game, a second writer during the record entry. Each case ends in
// the program's own message, leaves the game usable and keeps every record.

#include <sqlite3.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <memory>
#include <thread>

#include "FEnterName6.h"
#include "GuiSupport.h"
#include "HostileSupport.h"
#include "MainForm.h"
#include "store/Settings.h"
#include "support/SoundFiles.h"
#include "support/Unprivileged.h"
#include "support/WriteProtect.h"

using testsupport::errors;
using testsupport::Game;
using testsupport::kFanfareSound;
using testsupport::ModalWatch;
using testsupport::picturesShowBoard;
using testsupport::qs;
using testsupport::readFile;
using testsupport::recordTableTexts;
using testsupport::RunAs;
using testsupport::storedRecords;
using testsupport::storedText;
using testsupport::Unprivileged;
using testsupport::writeFile;
using testsupport::WriteProtect;
using testsupport::writeTable;

class HostileStoreTest : public QObject {
  Q_OBJECT

 private slots:
  // Root may write where the mode bits refuse it, so the read-only stores are tried as nobody
  // too, in a start folder handed over to that user.
  void readOnlyStoreAtStartUp_data() {
    QTest::addColumn<bool>("folder");
    QTest::addColumn<RunAs>("user");
    for (const RunAs user : testsupport::permissionUsers()) {
      const QByteArray as = testsupport::describe(user);
      QTest::newRow("read-only file, " + as) << false << user;
      QTest::newRow("read-only folder, " + as) << true << user;
    }
  }

  // Without the right to write, the store has no open key for the game: start-up stops at the
  // first value, the record table says it cannot read the first count, and the file stays as
  // it was.
  void readOnlyStoreAtStartUp() {
    QFETCH(bool, folder);
    QFETCH(RunAs, user);
    Game g;
    QVERIFY(g.start());
    g.form.reset();
    const Unprivileged as(user, g.fx.path());
    QVERIFY(as.asAsked());
    const std::string file = g.fx.storeFile();
    const QDir storeFolder(qs(g.fx.path() + "/data/kvadrilki"));
    const QByteArray before = readFile(file);
    const QStringList listing = storeFolder.entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    QCOMPARE(listing, QStringList{"registry.sqlite3"});
    WriteProtect guard(folder ? storeFolder.path().toStdString() : file);
    if (!guard.active()) QSKIP("cannot make the store read-only here");

    QVERIFY(g.start());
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
    QTest::addColumn<RunAs>("user");
    QTest::newRow("damaged") << 0 << RunAs::Self;
    for (const RunAs user : testsupport::permissionUsers()) {
      const QByteArray as = testsupport::describe(user);
      QTest::newRow("read-only file, " + as) << 1 << user;
      QTest::newRow("read-only folder, " + as) << 2 << user;
    }
  }

  // A store that becomes unusable while a game runs: the win is not recorded (silently, as the
  // record entry does without a key), the record table reports its first read, and nothing is
  // written into the file. Once the store is usable again the next win is recorded.
  void storeLostDuringAGame() {
    QFETCH(int, how);
    QFETCH(RunAs, user);
    Game g;
    QVERIFY(g.start());
    const Unprivileged as(user, g.fx.path());
    QVERIFY(as.asAsked());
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
      QVERIFY(g.form->gameOverImage()->isVisible());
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
    QVERIFY(g.start());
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

  void winWhileAnotherHoldsTheStore_data() {
    QTest::addColumn<int>("releaseAfterMs");  // -1: held past the store's wait
    QTest::newRow("held throughout") << -1;
    QTest::newRow("released during the wait") << 700;
  }

  // Another program holds the store, readers shut out, as a record-earning game is won. Reading
  // the places waits for it once: when it lets go meanwhile the name dialog comes and the record
  // is entered; when it does not, the error names the count that could not be read, within one
  // wait, and the table stays as it was.
  void winWhileAnotherHoldsTheStore() {
    QFETCH(int, releaseAfterMs);
    Game g;
    QVERIFY(g.start());
    writeTable({{{"A", 20}, {"B", 30}, {"C", 40}}});
    const QStringList before = storedRecords(g.fx.storeFile());
    g.dealThreeFromWinning();
    g.key(Qt::Key_Up);
    g.key(Qt::Key_Up);

    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open_v2(g.fx.storeFile().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread releaser;
    if (releaseAfterMs >= 0) {
      releaser = std::thread([other, releaseAfterMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(releaseAfterMs));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
      });
    }
    QElapsedTimer waited;
    QStringList seen;
    {
      ModalWatch watch([](QDialog& dialog) {
        auto* entry = qobject_cast<TForm6*>(&dialog);
        QVERIFY(entry);
        entry->Edit1->setText(QStringLiteral("Me"));
        entry->BitBtn1->click();
      });
      waited.start();
      g.key(Qt::Key_Up);
      seen = watch.seen;
    }
    const qint64 elapsed = waited.elapsed();
    if (releaser.joinable()) releaser.join();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(other);
    QVERIFY(g.form->gameOverImage()->isVisible());

    if (releaseAfterMs >= 0) {
      QCOMPARE(seen, QStringList{"Введите имя"});
      QVERIFY(errors().isEmpty());
      QCOMPARE(storedRecords(g.fx.storeFile()), (QStringList{"Me:3", "A:20", "B:30"}));
      return;
    }
    QCOMPARE(seen, QStringList{});
    QCOMPARE(errors(), QStringList{"Failed to get data for 'Pos1Xod'"});
    QVERIFY2(elapsed >= 4500 && elapsed < 9000, qPrintable(QString::number(elapsed)));
    QCOMPARE(storedRecords(g.fx.storeFile()), before);
    QCOMPARE(g.form->MediaPlayer1.FileName, g.fx.soundFolder() + kFanfareSound);
  }

  void notAFileWhereTheStoreGoes_data() {
    QTest::addColumn<unsigned>("expectedKind");
    QTest::newRow("a folder") << unsigned{S_IFDIR};
    QTest::newRow("a FIFO") << unsigned{S_IFIFO};
    // A link to a link back to it.
    QTest::newRow("a link loop") << unsigned{S_IFLNK};
  }

  // A folder, a FIFO or a loop of links where the store file goes: start-up does not wait on it
  // and stops at the first value, as with any store it cannot use; "Очистить реестр" sets it
  // aside, and the next start begins with the defaults.
  void notAFileWhereTheStoreGoes() {
    QFETCH(unsigned, expectedKind);
    Game g;
    const std::string file = g.fx.storeFile();
    const QDir storeFolder(qs(g.fx.path() + "/data/kvadrilki"));
    QVERIFY(storeFolder.mkpath("."));
    switch (expectedKind) {
      case S_IFIFO:
        QCOMPARE(mkfifo(file.c_str(), 0600), 0);
        break;
      case S_IFLNK: {
        const std::string loopOther = g.fx.path() + "/data/loop";
        QCOMPARE(symlink(loopOther.c_str(), file.c_str()), 0);
        QCOMPARE(symlink(file.c_str(), loopOther.c_str()), 0);
        break;
      }
      default:
        QVERIFY(storeFolder.mkpath("registry.sqlite3"));
        writeFile(file + "/inside", "kept");
    }
    const auto kind = [](const std::string& path) {
      struct stat info {};
      return lstat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
    };

    QElapsedTimer started;
    started.start();
    QVERIFY(g.start());
    QVERIFY2(started.elapsed() < 5000, qPrintable(QString::number(started.elapsed())));
    QCOMPARE(errors(), QStringList{"Failed to set data for 'InstDir'"});
    QCOMPARE(kind(file), expectedKind);

    errors().clear();
    g.form->N11->trigger();
    QVERIFY(!g.form->isVisible());
    QVERIFY(errors().isEmpty());
    const QStringList left = storeFolder.entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                                   QDir::NoDotAndDotDot);
    QCOMPARE(left.size(), 1);
    QVERIFY2(left[0].startsWith("registry.sqlite3.damaged-"), qPrintable(left[0]));
    const std::string aside = storeFolder.filePath(left[0]).toStdString();
    QCOMPARE(kind(aside), expectedKind);
    if (expectedKind == S_IFDIR) QCOMPARE(readFile(aside + "/inside"), QByteArray("kept"));

    g.form.reset();
    QVERIFY(g.start());
    QVERIFY(errors().isEmpty());
    QCOMPARE(storedText(store::kInstDir), g.fx.path() + "/");
    QVERIFY(picturesShowBoard(*g.form));
  }
};

int main(int argc, char** argv) { return testsupport::runTests<HostileStoreTest>(argc, argv); }

#include "HostileStoreTest.moc"
