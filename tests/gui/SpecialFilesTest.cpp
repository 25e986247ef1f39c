// SPDX-License-Identifier: GPL-3.0-or-later
// Special files where the game expects a tile or a sound: a FIFO that nobody writes and a
// character device without end. The game refuses them at once with the message for a file it
// cannot open and stays usable. A regression would block the test inside open(), so a watchdog
// ends the process with a message instead.

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QFile>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "GuiSupport.h"
#include "MainForm.h"
#include "support/SoundFiles.h"

using testsupport::errors;
using testsupport::kMoveSound;
using testsupport::ScriptedRandom;
using testsupport::shownTile;
using testsupport::StartFolderFixture;

namespace {

// Ends the process when it is not destroyed within `seconds`.
class Watchdog {
 public:
  explicit Watchdog(int seconds)
      : thread_([this, seconds] {
          std::unique_lock<std::mutex> hold(lock_);
          if (!done_.wait_for(hold, std::chrono::seconds(seconds), [this] { return over_; })) {
            std::fprintf(stderr, "FAIL: the game blocked on a special file for %d s\n", seconds);
            std::fflush(nullptr);
            std::_Exit(1);
          }
        }) {}
  ~Watchdog() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      over_ = true;
    }
    done_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex lock_;
  std::condition_variable done_;
  bool over_ = false;
  std::thread thread_;
};

// Puts a special file of `kind` in place of `path`: a FIFO, or a link to /dev/zero.
void makeSpecial(const std::string& path, const QString& kind) {
  QFile::remove(QString::fromStdString(path));
  if (kind == "fifo")
    QCOMPARE(::mkfifo(path.c_str(), 0644), 0);
  else
    QCOMPARE(::symlink("/dev/zero", path.c_str()), 0);
}

QString cannotOpen(const std::string& path, bool sound) {
  return QString::fromStdString((sound ? "Couldn't open " : "Cannot open file ") + path + ".");
}

}  // namespace

class SpecialFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { errors().clear(); }

  void atStartUp_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"fifo", "/dev/zero"}) {
      QTest::addRow("tile, %s", kind) << "skin/1.bmp" << kind;
      QTest::addRow("sound, %s", kind)
          << QStringLiteral("sound/") + QString::fromLatin1(kMoveSound) << kind;
    }
  }

  // The window appears with the message; once the file is a proper one again, F2 deals.
  void atStartUp() {
    QFETCH(QString, file);
    QFETCH(QString, kind);
    StartFolderFixture fx;
    StartFolderFixture::writeColourSkin(fx.skinFolder());
    const std::string path = fx.path() + "/" + file.toStdString();
    const bool sound = file.startsWith("sound/");
    const QByteArray original = [&] {
      QFile f(QString::fromStdString(path));
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    makeSpecial(path, kind);
    std::unique_ptr<TForm1> form;
    {
      Watchdog watchdog(20);
      form = std::make_unique<TForm1>();
      form->show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(errors(), QStringList{cannotOpen(path, sound)});

    QFile::remove(QString::fromStdString(path));
    QFile restored(QString::fromStdString(path));
    QVERIFY(restored.open(QIODevice::WriteOnly));
    restored.write(original);
    restored.close();
    form->N2->trigger();
    QCOMPARE(errors().size(), 1);
    QCOMPARE(GameRunning, std::uint8_t{1});
  }

  void inAMove_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("/dev/zero") << "/dev/zero";
  }

  // The blank's picture turns special mid-game: the next move reports it and changes nothing.
  void inAMove() {
    QFETCH(QString, kind);
    StartFolderFixture fx;
    StartFolderFixture::writeColourSkin(fx.skinFolder());
    TForm1 form;
    form.show();
    form.setRandom(std::make_unique<ScriptedRandom>(testsupport::threeUpDraws()));
    form.N2->trigger();
    QCOMPARE(errors(), QStringList{});
    const game::Board before = Board;
    const std::string blank = fx.skinFolder() + std::to_string(game::kBlank) + ".bmp";
    makeSpecial(blank, kind);
    {
      Watchdog watchdog(20);
      form.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&form));
      QTest::keyClick(&form, Qt::Key_Up);
    }
    QCOMPARE(errors(), QStringList{cannotOpen(blank, false)});
    QVERIFY(Board == before);
    // The tile below the blank, which the move would have slid up, stays where it is.
    const int below = testsupport::kThreeUpBlank + game::kSide;
    QCOMPARE(shownTile(form, below), int(Board[below]));
  }
};

int main(int argc, char** argv) { return testsupport::runTests<SpecialFilesTest>(argc, argv); }

#include "SpecialFilesTest.moc"
