// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <system_error>

#include "MainForm.h"
#include "Version.h"
#include "platform/desktop/Application.h"
#include "store/Registry.h"
#include "store/Settings.h"
#include "support/RecordTable.h"

namespace testsupport {

// Drives the game's main window inside the test process and keeps a test from hanging on a dialog.
// runTestObject creates the application object, routes error texts into the list behind errors()
// and starts a watchdog before it hands control to QtTest. Within a test, scripted draws replace
// the random source so that a deal has a known result, and colours computed from tile numbers let
// shownTile turn pixels back into tiles. The modal helpers poll with timers, because a dialog's
// own event loop keeps those running while the code that opened it is blocked.
QRect cellRect(int cell) {
  return QRect(1 + kCellPitch * game::column(cell), 1 + kCellPitch * game::row(cell), kCellPixels,
               kCellPixels);
}

// ScriptedRandom repeats its last value, so the closing 1 also serves the steps after the fifth
// draw.
std::vector<int> threeUpDraws() {
  // 150 steps, three of them down, then left: no move while the blank is in the last column.
  return {150, 4, 4, 4, 1};
}

game::Board threeUpBoard() {
  game::Board board = game::solvedBoard();
  // At side 4 this sets cells 16, 12 and 8 to tiles 12, 8 and 4, which leaves cell 4 for the
  // blank.
  for (int cell = game::kCells; cell > kThreeUpBlank; cell -= game::kSide)
    board[cell] = static_cast<std::uint8_t>(cell - game::kSide);
  board[kThreeUpBlank] = static_cast<std::uint8_t>(game::kBlank);
  return board;
}

void dealThreeUp(TForm1& form) {
  // The script has to be in place before the click that deals. A new object each time starts again
  // at the first draw.
  form.setRandom(std::make_unique<ScriptedRandom>(threeUpDraws()));
  form.N2Click();
}

QStringList& errors() {
  static QStringList list;
  return list;
}

namespace {

void recordErrors() {
  platform::TApplication::instance()->setErrorSink([](const QString& text) { errors() << text; });
}

}  // namespace

RealErrorBoxes::RealErrorBoxes() { platform::TApplication::instance()->setErrorSink(nullptr); }

// Puts the recorder back, whatever sink was set before the object was created.
RealErrorBoxes::~RealErrorBoxes() { recordErrors(); }

int runTestObject(QObject& test, int argc, char** argv) {
  platform::TApplication app(argc, argv);
  app.Title = QString::fromUtf8(product::kTitle);
  recordErrors();

  // A dialog that nobody answers would hold the test until ctest's time-out. One that stays open
  // longer than any test keeps a dialog fails the running test and is closed; once the test has
  // failed, what it leaves open is closed sooner; when dialogs go unanswered in several tests the
  // fault is everywhere, and the run stops with the failures said.
  constexpr qint64 kUnansweredMs = 5000;
  constexpr qint64 kAfterFailureMs = 500;
  constexpr qsizetype kMostStuckTests = 3;
  QTimer watchdog;
  // A QPointer turns null when its dialog is destroyed, so a later dialog at the same address is
  // still timed as a new one.
  QPointer<QWidget> seen;
  QElapsedTimer since;
  QStringList stuckTests;
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != seen) {
      seen = modal;
      since.restart();
      return;
    }
    const qint64 bound = QTest::currentTestFailed() ? kAfterFailureMs : kUnansweredMs;
    // The null test comes first because the clock has not been started until some dialog has been
    // seen.
    if (modal == nullptr || since.elapsed() < bound) return;
    const QByteArray message = "the dialog '" + modal->windowTitle().toUtf8() +
                               "' stayed open unanswered for " +
                               QByteArray::number(since.elapsed()) + " ms";
    QTest::qFail(message.constData(), __FILE__, __LINE__);
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
    // Forgetting the dialog gives it a full new period if it survives the close, instead of a
    // failure at every tick.
    seen = nullptr;
    QString running = QString::fromLatin1(QTest::currentTestFunction());
    // The data tag makes two rows of one test function count as two stuck tests.
    if (QTest::currentDataTag()) running += '(' + QString::fromUtf8(QTest::currentDataTag()) + ')';
    if (!stuckTests.contains(running)) stuckTests << running;
    if (stuckTests.size() >= kMostStuckTests) {
      std::fprintf(stderr, "FAIL: dialogs went unanswered in %s; the run stops here\n",
                   qPrintable(stuckTests.join(", ")));
      std::fflush(stderr);
      // _Exit runs no destructors and need not flush streams, hence the fflush before it.
      std::_Exit(1);
    }
  });
  watchdog.start(200);
  return QTest::qExec(&test, argc, argv);
}

StartFolderFixture::StartFolderFixture() { errors().clear(); }

QRgb StartFolderFixture::tileColour(int tile) {
  // Colours far apart from each other in every channel combination.
  return qRgb((tile * 53) % 256, (tile * 97 + 40) % 256, (tile * 151 + 90) % 256);
}

QImage StartFolderFixture::colourPhoto(int block) {
  const int side = game::kSide * block;
  QImage photo(side + 2, side, QImage::Format_RGB32);
  for (int y = 0; y < photo.height(); ++y) {
    for (int x = 0; x < photo.width(); ++x) {
      // With blocks of 10 at side 4 the photo is 42 wide; x = 40 and 41 give column 4, which is
      // clamped to 3, so both extra columns repeat the last tile's colour.
      const int column = std::clamp(x / block, 0, game::kSide - 1), row = y / block;
      photo.setPixel(x, y, tileColour(row * game::kSide + column + 1));
    }
  }
  return photo;
}

void StartFolderFixture::writeColourSkin(const std::string& folder, int side) {
  StartFolder::writeColourSkin(folder, side, tileColour);
}

// The folder must be entered before it is removed. A failed QVERIFY leaves only this function, so
// the caller still runs on.
void StartFolderFixture::enterRemovedFolder() const {
  const QString gone = QString::fromStdString(path() + "/removed");
  QVERIFY(QDir().mkpath(gone));
  QVERIFY(QDir::setCurrent(gone));
  QVERIFY(QDir().rmdir(gone));
}

QString StartFolderFixture::removedFolderError() {
  return "Не удалось определить текущую папку: " +
         QString::fromStdString(
             std::make_error_code(std::errc::no_such_file_or_directory).message()) +
         ".";
}

void writeTable(const game::RecordTable& table) {
  store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
  QVERIFY(reg.OpenKey(store::kKeyPath, false));
  writeRecordTable(reg, table);
}

game::RecordTable readTable() {
  store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
  reg.OpenKey(store::kKeyPath, false);
  return readRecordTable(reg);
}

// The range is half open: a drawn 4 passes range(1, 5) but becomes 1 in range(1, 4). Such a
// replaced draw is still used up, and an empty script gives a.
int ScriptedRandom::range(int a, int b) {
  if (draws_.empty()) return a;
  const int value = draws_[std::min(next_, draws_.size() - 1)];
  ++next_;
  return value < a || value >= b ? a : value;
}

// Call this before the code that opens the dialog, since that code may block. A dialog already
// open at the call is not taken for the next one.
void onNextModal(std::function<void(QDialog&)> action, int timeoutMs) {
  QWidget* const before = QApplication::activeModalWidget();
  auto* timer = new QTimer(qApp);
  auto waited = std::make_shared<int>(0);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [=] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (dialog && modal != before && dialog->isVisible() &&
        QApplication::activeWindow() == dialog) {
      // Stopped before the action runs, as an event loop inside the action would otherwise let the
      // timer fire and run it twice.
      timer->stop();
      timer->deleteLater();
      action(*dialog);
      // A failed check inside the action must not leave the test waiting on an open dialog.
      if (QTest::currentTestFailed() && dialog->isVisible()) dialog->reject();
      return;
    }
    *waited += 10;
    // Counts ticks, not clock time: at 5000 ms the 501st tick fails the test, later than that if
    // ticks are delayed.
    if (*waited > timeoutMs) {
      timer->stop();
      timer->deleteLater();
      QTest::qFail(qPrintable(QStringLiteral("no modal dialog opened within %1 ms").arg(timeoutMs)),
                   __FILE__, __LINE__);
    }
  });
  timer->start();
}

bool opensModal(const std::function<void()>& action, int waitMs) {
  QWidget* const before = QApplication::activeModalWidget();
  bool opened = false;
  QTimer watcher;
  watcher.setInterval(10);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog && dialog != before) {
      opened = true;
      dialog->accept();
    }
  });
  watcher.start();
  // If the action blocks in a dialog, the watcher accepts it from the dialog's own loop; the wait
  // afterwards catches one that opens late.
  action();
  QTest::qWait(waitMs);
  return opened;
}

// Returns one entry more than there are presses; an entry is null when no widget has the focus.
QList<QWidget*> tabCycle(QWidget& window, int presses) {
  QList<QWidget*> seen{QApplication::focusWidget()};
  for (int n = 0; n < presses; ++n) {
    QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
    seen << QApplication::focusWidget();
  }
  return seen;
}

QList<int> clicksOnEnter(QWidget& window, QWidget* focus, const QList<QPushButton*>& buttons) {
  // The spies must be connected before the key press, and their order gives the counts the order
  // of the buttons.
  std::vector<std::unique_ptr<QSignalSpy>> spies;
  for (QPushButton* button : buttons)
    spies.push_back(std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
  focus->setFocus();
  if (QApplication::focusWidget() != focus)
    qWarning("the focus did not reach %s", qPrintable(focus->objectName()));
  QTest::keyClick(window.windowHandle(), Qt::Key_Return);
  QList<int> counts;
  for (const auto& spy : spies) counts << int(spy->count());
  return counts;
}

int shownTile(TForm1& form, int cell) {
  const QImage picture = form.cellImage(cell)->picture();
  if (picture.isNull()) return 0;
  // Setting the alpha bits on both sides leaves only red, green and blue to compare. The match is
  // exact, so a blended colour gives 0.
  const QRgb colour = picture.pixel(picture.width() / 2, picture.height() / 2) | 0xff000000u;
  for (int tile = 1; tile <= game::kCells; ++tile) {
    if (colour == (StartFolderFixture::tileColour(tile) | 0xff000000u)) return tile;
  }
  return 0;
}

}  // namespace testsupport
