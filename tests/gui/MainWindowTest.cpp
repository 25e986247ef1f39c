// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's layout, its menu and shortcut keys, the end of the program and the help
// dialogs.

#include <sqlite3.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "CreateSkin.h"
#include "GuiSupport.h"
#include "MainForm.h"
#include "PravilaFM.h"
#include "ProgramInfFM.h"
#include "platform/desktop/Application.h"
#include "store/Registry.h"
#include "store/Settings.h"

using testsupport::errors;
using testsupport::StartFolderFixture;

namespace {

// Key clicks reach the menu shortcuts only in an active window, hence the wait. A failure here
// leaves only this function, so the calling test goes on with the failure recorded.
void activate(QWidget& window) {
  window.show();
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
}

QStringList labelTexts(QWidget& dialog) {
  QStringList texts;
  // Labels are found by object name, so the texts come in the order of their numbers and not of
  // their places. A missing label is skipped, which makes the list shorter and fails a comparison
  // with the full one.
  for (int n = 1; n <= 8; ++n) {
    if (auto* label = dialog.findChild<QLabel*>(QStringLiteral("Label%1").arg(n)))
      texts << label->text();
  }
  return texts;
}

}  // namespace

// Drives the real main window and checks what a user or the next start would find. Except for the
// error display, each test first sets up a start folder and then builds TForm1 over it, because
// the constructor already uses the store there. Commands run through their actions or key clicks,
// and results are read from the widgets, the global GameRunning and Form2, the collected errors
// and the store. A command that opens a modal dialog returns only after the dialog closes, so its
// handler is registered first and must close the dialog itself.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void layoutOfTheClientArea() {
    StartFolderFixture fx;
    TForm1 form;
    activate(form);
    QCOMPARE(form.windowTitle(), QStringLiteral("Квадрилки"));
    QCOMPARE(form.ClientArea->size(), testsupport::kClientSize);
    QCOMPARE(form.ClientArea->y(), form.menuBar()->height());
    QCOMPARE(form.size(), testsupport::kClientSize + QSize(0, form.menuBar()->height()));
    // Equal limits are what keep the window from being resized.
    QVERIFY(form.minimumSize() == form.maximumSize());
    QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
    using testsupport::kCellPitch;
    for (int cell = 1; cell <= game::kCells; ++cell) {
      QCOMPARE(form.cellImage(cell)->geometry(), testsupport::cellRect(cell));
      QVERIFY(form.cellImage(cell)->stretch());
    }
    const int board = testsupport::kBoardPixels;
    const int picture = testsupport::kGameOverPixels;
    QCOMPARE(form.gameOverImage()->geometry(), QRect(0, 0, board, board));
    QVERIFY(!form.gameOverImage()->stretch());
    // The end-of-game picture is made when it is first shown, at the screen's pixels.
    QVERIFY(form.gameOverImage()->picture().isNull());
    form.showGameOver();
    QCOMPARE(form.gameOverImage()->picture().size(), QSize(picture, picture));
    // The picture spans the whole board, so it has to be gone before the client area is grabbed
    // below.
    form.gameOverImage()->hide();
    QCOMPARE(form.StatusBar1->geometry(),
             QRect(0, testsupport::kStatusTop, board, testsupport::kStatusPixels));
    QVERIFY(!form.StatusBar1->isSizeGripEnabled());
    QCOMPARE(form.StatusPanel->text(), QString());
    QVERIFY(form.StatusPanel->width() > 200);
    QCOMPARE(form.Timer1->interval(), 1000);
    QVERIFY(!form.Timer1->isActive());

    // The one-pixel lines between and around the cells show the background, across the middle of
    // the first cell's row and column.
    const QImage shot = form.ClientArea->grab().toImage();
    // The corner pixel lies where two lines cross, so it serves as the reference for the
    // background colour.
    const QRgb background = shot.pixel(0, 0);
    const int inside = kCellPitch / 2;
    for (int n = 0; n <= game::kSide; ++n) {
      const int line = n * kCellPitch;
      QCOMPARE(shot.pixel(line, inside), background);
      QCOMPARE(shot.pixel(inside, std::min(line, (game::kSide - 1) * kCellPitch)), background);
    }
    // Without this, an area of one plain colour would pass the line checks.
    QVERIFY(shot.pixel(inside, inside) != background);
  }

  void menuCaptionsAndKeys() {
    StartFolderFixture fx;
    TForm1 form;
    struct Item {
      QMenu* group;
      QString groupCaption;
      QAction* action;
      QString caption;
      QKeySequence key;
    };
    // The order of the rows matters: within a group it is the order expected in the menu.
    const Item items[] = {
        {form.N1, "Игра", form.N2, "Новая игра", QKeySequence(Qt::Key_F2)},
        {form.N1, "Игра", form.N10, "Таблица рекордов", QKeySequence(Qt::Key_F5)},
        {form.N1, "Игра", form.N3, "Выход", QKeySequence(Qt::Key_F10)},
        {form.N8, "Настройки", form.N7, "Выбор шкуры", QKeySequence(Qt::Key_F4)},
        {form.N8, "Настройки", form.N9, "Выключить звук", QKeySequence(Qt::Key_F3)},
        {form.N8, "Настройки", form.N12, "Создать шкуру", QKeySequence()},
        {form.N8, "Настройки", form.N11, "Очистить реестр", QKeySequence()},
        {form.N4, "Помощь", form.N5, "Правила игры", QKeySequence(Qt::Key_F1)},
        {form.N4, "Помощь", form.N6, "О программе", QKeySequence()},
    };
    QList<QAction*> groups = form.menuBar()->actions();
    QCOMPARE(groups.size(), 3);
    QCOMPARE(groups[0]->menu(), form.N1);
    QCOMPARE(groups[1]->menu(), form.N8);
    QCOMPARE(groups[2]->menu(), form.N4);
    // Holds the next index expected in each menu; a menu not met before starts at 0. The four rows
    // of N8 therefore expect indexes 0 to 3.
    QMap<QMenu*, int> position;
    for (const Item& item : items) {
      QCOMPARE(item.group->title(), item.groupCaption);
      // value() gives a null pointer past the end, so a missing entry fails the comparison instead
      // of reading out of range.
      QCOMPARE(item.group->actions().value(position[item.group]++), item.action);
      QCOMPARE(item.action->text(), item.caption);
      QVERIFY(!item.action->text().contains('&'));
      QCOMPARE(item.action->shortcut(), item.key);
      QVERIFY(item.action->isEnabled());
    }
    // The loop above finds each listed entry; this one rules out extra ones, separators included,
    // since they count as actions too.
    for (QMenu* group : {form.N1, form.N8, form.N4})
      QCOMPARE(group->actions().size(), position[group]);
  }

  void modifiedShortcutsDoNothing() {
    StartFolderFixture fx;
    TForm1 form;
    activate(form);
    for (Qt::KeyboardModifier modifier : {Qt::ShiftModifier, Qt::ControlModifier}) {
      QTest::keyClick(&form, Qt::Key_F2, modifier);
      QCOMPARE(GameRunning, std::uint8_t{0});
      QTest::keyClick(&form, Qt::Key_F10, modifier);
      QVERIFY(form.isVisible());
    }
    // The plain key must still work, or the checks above would also pass in a window that no key
    // reaches.
    QTest::keyClick(&form, Qt::Key_F2);
    QCOMPARE(GameRunning, std::uint8_t{1});
  }

  // The menu keys act while a skin-maker window has the focus, and not while a modal dialog is
  // open.
  void shortcutsInOtherWindows() {
    StartFolderFixture fx;
    TForm1 form;
    activate(form);
    form.N12->trigger();
    // The skin maker is a child of the main window, which is how the test gets hold of it.
    QWidget* maker = form.findChild<TCreatSkin*>();
    QVERIFY(maker);
    activate(*maker);
    QTest::keyClick(maker, Qt::Key_F2);
    QCOMPARE(GameRunning, std::uint8_t{1});

    // Put back by hand, since the first half left it at 1 and a second start could not be noticed
    // otherwise.
    GameRunning = 0;
    // The key goes to the dialog while it is open; rejecting the dialog then lets the trigger
    // below return.
    testsupport::onNextModal([](QDialog& dialog) {
      QTest::keyClick(&dialog, Qt::Key_F2);
      dialog.reject();
    });
    form.N10->trigger();
    QCOMPARE(GameRunning, std::uint8_t{0});
  }

  void f10AndTheCloseBoxEndTheProgram() {
    StartFolderFixture fx;
    {
      TForm1 form;
      activate(form);
      QTest::keyClick(&form, Qt::Key_F10);
      QVERIFY(!form.isVisible());
    }
    {
      TForm1 form;
      activate(form);
      QVERIFY(form.close());
      QVERIFY(!form.isVisible());
    }
    QVERIFY(errors().isEmpty());
  }

  void eraseCommandSetsAnUnusableStoreAsideAndTheNextStartBeginsAfresh_data() {
    QTest::addColumn<QByteArray>("sql");
    // The empty statement selects the branch that writes plain bytes; the other row makes a real
    // database whose table has unexpected columns.
    QTest::newRow("not a database") << QByteArray();
    QTest::newRow("tables of another layout") << QByteArray("CREATE TABLE key(id, text)");
  }

  void eraseCommandSetsAnUnusableStoreAsideAndTheNextStartBeginsAfresh() {
    QFETCH(QByteArray, sql);
    StartFolderFixture fx;
    const QString storeFile = QString::fromStdString(fx.storeFile());
    // No window has run yet in this start folder, so the test makes the store's folder itself.
    QDir().mkpath(QFileInfo(storeFile).path());
    QByteArray bytes(4096, 'x');
    if (!sql.isEmpty()) {
      sqlite3* db = nullptr;
      QCOMPARE(sqlite3_open(fx.storeFile().c_str(), &db), SQLITE_OK);
      QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
      QFile file(storeFile);
      QVERIFY(file.open(QIODevice::ReadOnly));
      // The database is read back after it is closed, so the bytes compared later are those SQLite
      // finally wrote.
      bytes = file.readAll();
    } else {
      // The file object ends with this block, which flushes and closes the file before the window
      // opens the store.
      QFile file(storeFile);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(bytes);
    }
    {
      TForm1 form;
      // The constructor alone reports the unusable store, once, before the window is even shown.
      QCOMPARE(errors(), QStringList{"Failed to set data for 'InstDir'"});
      // Cleared so that the check after the block sees only what the erase command and the closing
      // report.
      errors().clear();
      activate(form);
      form.N11->trigger();
      QVERIFY(!form.isVisible());
    }
    QVERIFY(errors().isEmpty());
    const QStringList left = QFileInfo(storeFile).dir().entryList(QDir::Files);
    // One file means that the store was renamed, with neither a copy under the old name nor a new
    // store made yet.
    QCOMPARE(left.size(), 1);
    QVERIFY2(left[0].startsWith("registry.sqlite3.damaged-"), qPrintable(left[0]));
    QFile aside(QFileInfo(storeFile).dir().filePath(left[0]));
    QVERIFY(aside.open(QIODevice::ReadOnly));
    // Setting aside must keep the content byte for byte.
    QCOMPARE(aside.readAll(), bytes);

    // Only this second window creates a new store, and it does so without an error.
    TForm1 next;
    QVERIFY(errors().isEmpty());
    store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
    QVERIFY(reg.OpenKey(store::kKeyPath, false));
    QCOMPARE(reg.ReadString(store::kInstDir), fx.path() + "/");
    QCOMPARE(reg.ReadInteger(store::kPos1Xod), 29);
  }

  void eraseCommandRemovesTheKeyAndEnds() {
    StartFolderFixture fx;
    {
      TForm1 form;
      activate(form);
      form.N11->trigger();
      QVERIFY(!form.isVisible());
    }
    store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
    // The false argument keeps the key from being created, so this check does not bring back what
    // was erased.
    QVERIFY(!reg.OpenKey(store::kKeyPath, false));
    // A store that works is erased in place, not set aside.
    QCOMPARE(QFileInfo(QString::fromStdString(fx.storeFile())).dir().entryList(QDir::Files),
             QStringList{"registry.sqlite3"});

    // The next start from another folder fills everything anew from there.
    const std::string other = fx.path() + "/other";
    QDir().mkpath(QString::fromStdString(other));
    // The start folder is taken from the current directory, so changing it is enough to move the
    // next start.
    QDir::setCurrent(QString::fromStdString(other));
    TForm1 next;
    QVERIFY(reg.OpenKey(store::kKeyPath, false));
    QCOMPARE(reg.ReadString(store::kInstDir), other + "/");
    QCOMPARE(reg.ReadString(store::kSkinPath), other + "/skin/");
  }

  // The default display appends a full stop when the message's last UTF-8 byte is above '.'.
  void errorDisplayAppendsAFullStopByTheLastByte_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // With no last byte to look at, nothing is appended.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("a file name") << "Cannot open file /q/1.bmp"
                                 << "Cannot open file /q/1.bmp.";
    // The apostrophe is 0x27 and the full stop 0x2E, so the text stays as it is.
    QTest::newRow("an apostrophe") << "Failed to set data for 'InstDir'"
                                   << "Failed to set data for 'InstDir'";
    QTest::newRow("a full stop") << "Bitmap image is not valid."
                                 << "Bitmap image is not valid.";
    // The hyphen, 0x2D, is the value just below the full stop, and the slash in the next row,
    // 0x2F, the one just above: together they fix the limit.
    QTest::newRow("a hyphen, below the stop") << "a-"
                                              << "a-";
    QTest::newRow("a slash, above the stop") << "/q/"
                                             << "/q/.";
    // The last letter ends in the byte 0xB6. Compared as a signed char it would be negative and
    // get no full stop, so the row requires an unsigned comparison.
    QTest::newRow("Cyrillic") << "Нет файла ёж"
                              << "Нет файла ёж.";
    // One character of two UTF-16 units and four UTF-8 bytes, the last of them 0xA9.
    QTest::newRow("beyond the basic plane") << "🧩"
                                            << "🧩.";
  }

  void errorDisplayAppendsAFullStopByTheLastByte() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // The list of errors is shared, so it is emptied to leave just the one message.
    errors().clear();
    platform::TApplication::instance()->showError(message);
    QCOMPARE(errors(), QStringList{shown});
  }

  // Every command makes a fresh dialog and frees it once it has closed, however often it runs.
  void closedDialogsAreFreed_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("rules") << "N5";
    QTest::newRow("about") << "N6";
    QTest::newRow("record table") << "N10";
    QTest::newRow("choose skin") << "N7";
  }

  void closedDialogsAreFreed() {
    QFETCH(QString, command);
    StartFolderFixture fx;
    TForm1 form;
    activate(form);
    // The test data names the actions by their object names.
    auto* action = form.findChild<QAction*>(command);
    QVERIFY(action);
    QList<QPointer<QDialog>> opened;
    for (int i = 0; i < 3; ++i) {
      testsupport::onNextModal([&](QDialog& dialog) {
        // A QPointer turns null when its object is destroyed, so this proves that the earlier
        // dialogs were gone before this one opened.
        for (const QPointer<QDialog>& earlier : opened) QVERIFY(earlier.isNull());
        opened << &dialog;
        dialog.close();
      });
      action->trigger();
      // Checked straight after the command returns, with no events processed in between, so the
      // dialog may not linger until a later turn of the event loop.
      QVERIFY(form.findChildren<QDialog*>().isEmpty());
    }
    // If the handler never ran, the list would be empty and the loop below would pass without
    // checking anything.
    QCOMPARE(opened.size(), 3);
    for (const QPointer<QDialog>& dialog : opened) QVERIFY(dialog.isNull());
    QVERIFY(errors().isEmpty());
  }

  void rulesDialog() {
    StartFolderFixture fx;
    TForm1 form;
    activate(form);
    QList<QPointer<TForm2>> opened;
    for (int i = 0; i < 2; ++i) {
      testsupport::onNextModal([&](QDialog& dialog) {
        auto* rules = qobject_cast<TForm2*>(&dialog);
        QVERIFY(rules);
        // The earlier instance is gone by now, so this one is fresh.
        for (const QPointer<TForm2>& earlier : opened) QVERIFY(earlier.isNull());
        // The global points to the open dialog while it is shown and is null again after the
        // command, as checked at the end.
        QCOMPARE(Form2, rules);
        opened << rules;
        QCOMPARE(rules->windowTitle(), QStringLiteral("Правила игры"));
        QCOMPARE(labelTexts(*rules),
                 (QStringList{"Необходимо установить цифры", "в том порядке, в котором они ",
                              "появляются в момент запуска", "программы",
                              "Перемещение цифр производистся", "стрелками на клавиатуре",
                              "или щелчком мышки по ячейке,", "которую Вы хотите передвинуть"}));
        // Lines are 16 pixels apart, with a wider step of 24 from the fourth to the fifth, where
        // the second paragraph begins.
        const int tops[] = {8, 24, 40, 56, 80, 96, 112, 128};
        for (int n = 0; n < 8; ++n) {
          QLabel* label = rules->findChild<QLabel*>(QStringLiteral("Label%1").arg(n + 1));
          QCOMPARE(label->pos(), QPoint(8, tops[n]));
        }
        QCOMPARE(rules->size(), QSize(206 - 8, 188 - 27));
        QVERIFY(rules->isModal());
        // Enter and Escape do nothing: the dialog has no buttons.
        QTest::keyClick(rules, Qt::Key_Escape);
        QTest::keyClick(rules, Qt::Key_Return);
        QVERIFY(rules->isVisible());
        // Smaller than its texts, it scrolls.
        rules->resize(100, 80);
        auto* area = rules->findChild<QScrollArea*>();
        // Scroll bars appear only once the new size has been laid out, so the check retries while
        // events run. After that the vertical bar can be checked at once.
        QTRY_VERIFY(area->horizontalScrollBar()->isVisible());
        QVERIFY(area->verticalScrollBar()->isVisible());
        rules->close();
      });
      form.N5->trigger();
    }
    QCOMPARE(opened.size(), 2);
    // A closed dialog is freed, not kept.
    QVERIFY(opened[1].isNull());
    QCOMPARE(Form2, nullptr);
    QVERIFY(form.findChildren<TForm2*>().isEmpty());
  }

  void aboutDialog() {
    StartFolderFixture fx;
    TForm1 form;
    activate(form);
    // Set inside the handler and checked after the command; otherwise the test would pass even if
    // no dialog had opened.
    bool seen = false;
    testsupport::onNextModal([&](QDialog& dialog) {
      auto* about = qobject_cast<TForm3*>(&dialog);
      QVERIFY(about);
      seen = true;
      QCOMPARE(about->windowTitle(), QStringLiteral("О программе"));
      QCOMPARE(about->Label1->text(), QStringLiteral("Программа квадрилки"));
      QCOMPARE(about->Label1->pos(), QPoint(32, 72));
      QCOMPARE(about->Label5->text(), QStringLiteral("Версия:  2.1"));
      QCOMPARE(about->Label5->pos(), QPoint(56, 88));
      QCOMPARE(about->Label2->text(), QStringLiteral("С предложениями обращатся:"));
      QCOMPARE(about->Label2->pos(), QPoint(8, 104));
      // For this label and the next, only the position is compared, not the text.
      QCOMPARE(about->Label3->pos(), QPoint(40, 128));
      QCOMPARE(about->Label4->pos(), QPoint(32, 144));
      QCOMPARE(about->Image1->geometry(), QRect(8, 8, 150, 60));
      QCOMPARE(about->Image1->picture().size(), QSize(150, 60));
      // The expected size works out at 167 by 171 pixels.
      QCOMPARE(about->size(), QSize(175 - 8, 198 - 27));
      about->close();
    });
    form.N6->trigger();
    QVERIFY(seen);
  }
};

int main(int argc, char** argv) { return testsupport::runTests<MainWindowTest>(argc, argv); }

#include "MainWindowTest.moc"
