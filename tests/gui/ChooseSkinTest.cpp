// SPDX-License-Identifier: GPL-3.0-or-later
// The choose-skin dialog: its layout, the checks of a typed path, the switch of the board to an
// accepted skin, and a skin made by the skin maker chosen and shown.

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "CreateSkin.h"
#include "GuiSupport.h"
#include "MainForm.h"
#include "NewSkinFM.h"
#include "platform/desktop/Application.h"
#include "platform/pictures/Picture.h"
#include "store/Registry.h"
#include "store/Settings.h"

using testsupport::errors;
using testsupport::ScriptedRandom;
using testsupport::shownTile;
using testsupport::StartFolderFixture;

namespace {

// This is also the text the label holds before any failure, while it is still hidden.
const QString kTryAgain = QStringLiteral("Ошибка !!! Попробуйте еще раз");
const QString kNoFolder = QStringLiteral("Каталог не существует");
const QString kNoFile = QStringLiteral("Один из файлов отсутствует");

// What the dialog showed when the test's action inside it was done.
struct Outcome {
  // Stays false when the command opened no dialog or one of another type, so a test can tell that
  // its action never ran.
  bool opened = false;
  bool closed = false;
  bool redLine = false;
  QString redLineText;
  QString editText;
};

// Runs F4's command; `act` runs inside the open dialog. A dialog still open afterwards is
// recorded and closed with Отмена, so that the command returns.
Outcome runDialog(TForm1& form, std::function<void(TForm4&)> act) {
  Outcome out;
  // The handler has to be set before the command, because N7Click returns after the modal dialog
  // has closed. For the same reason the references to `out` and `act` remain valid while the
  // handler runs.
  testsupport::onNextModal([&](QDialog& d) {
    auto* dialog = qobject_cast<TForm4*>(&d);
    if (!dialog) {
      d.reject();
      return;
    }
    out.opened = true;
    act(*dialog);
    out.closed = !dialog->isVisible();
    // isHidden reports the label's own state. isVisible would be false for any label of a closed
    // dialog, and a red line shown before an accepted path would be lost.
    out.redLine = !dialog->Label2->isHidden();
    out.redLineText = dialog->Label2->text();
    out.editText = dialog->Edit1->text();
    if (dialog->isVisible()) dialog->BitBtn1->click();
  });
  form.N7Click();
  return out;
}

// Types `text` into the path box and presses OK.
void typeAndAccept(TForm4& dialog, const QString& text) {
  // setText replaces the path the dialog filled in, and click runs the handler of OK before it
  // returns, so the result can be read at once.
  dialog.Edit1->setText(text);
  dialog.BitBtn2->click();
}

std::string storedSkinPath() {
  // Reads through a registry object of its own, so the tests compare what was stored and not just
  // the SkinFolder in memory.
  store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
  reg.OpenKey(store::kKeyPath, false);
  return reg.ReadString(store::kSkinPath);
}

// The pictures are held by value, so the list keeps the old skin after the form has loaded
// another. Comparing two lists compares size and pixels.
std::vector<QImage> cellPictures(TForm1& form) {
  std::vector<QImage> pictures;
  for (int cell = 1; cell <= game::kCells; ++cell)
    pictures.push_back(form.cellImage(cell)->picture());
  return pictures;
}

// The callers use this after a skin from writeColourSkin or one cut from colourPhoto is on the
// board. A failed QCOMPARE leaves just this helper; the test is marked as failed but its caller
// goes on.
void checkCellsShowBoard(TForm1& form) {
  for (int cell = 1; cell <= game::kCells; ++cell)
    QCOMPARE(shownTile(form, cell), int(Board[cell]));
}

// Paths in the store and in SkinFolder are UTF-8 bytes. This conversion keeps the Cyrillic ones
// intact for Qt.
QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Qt Test runs the private slots as separate tests. A test builds its StartFolderFixture before
// the TForm1, so the form finds the fixture's skin and is destroyed before the fixture.
// SkinFolder, Board and errors() are shared state outside the form, which is why cases that loop
// build both objects afresh.
class ChooseSkinTest : public QObject {
  Q_OBJECT

 private slots:
  void layoutAndActivation() {
    StartFolderFixture fx;
    TForm1 form;
    form.show();
    // The checks run inside the dialog, and a failed one returns from the lambda alone. Without
    // this flag the test would pass if the dialog never opened.
    bool checked = false;
    runDialog(form, [&](TForm4& d) {
      checked = true;
      QCOMPARE(d.windowTitle(), QStringLiteral("Путь расположения шкуры"));
      QCOMPARE(d.size(), QSize(317 - 8, 176 - 27));
      // With neither a close button nor a system menu, the window frame offers no way out beside
      // the dialog's own buttons and keys.
      QVERIFY(!(d.windowFlags() & Qt::WindowCloseButtonHint));
      QVERIFY(!(d.windowFlags() & Qt::WindowSystemMenuHint));
      QCOMPARE(d.Label1->text(),
               QStringLiteral("Введите путь и имя каталога где находятся \".bmp\" файлы"));
      QCOMPARE(d.Label1->pos(), QPoint(0, 8));
      QCOMPARE(d.Edit1->geometry(), QRect(8, 32, 289, 21));
      QCOMPARE(d.Label3->text(), QStringLiteral("Необходимо вводить: /XXX/....../XXX/"));
      QCOMPARE(d.Label3->pos(), QPoint(40, 56));
      QCOMPARE(d.Label2->pos(), QPoint(40, 80));
      QCOMPARE(d.Label2->text(), kTryAgain);
      // The label already holds its text while hidden; a failure has to show it, not just set it.
      QVERIFY(d.Label2->isHidden());
      QVERIFY(d.Label2->font().bold());
      QCOMPARE(d.Label2->font().pixelSize(), 13);
      QCOMPARE(d.Label2->palette().color(QPalette::WindowText), QColor(Qt::red));
      QCOMPARE(d.BitBtn1->text(), QStringLiteral("Отмена"));
      QCOMPARE(d.BitBtn1->geometry(), QRect(8, 112, 120, 25));
      QCOMPARE(d.BitBtn2->text(), QStringLiteral("OK"));
      QCOMPARE(d.BitBtn2->geometry(), QRect(176, 112, 120, 25));
      QVERIFY(!d.BitBtn1->icon().isNull());
      QVERIFY(!d.BitBtn2->icon().isNull());
      QVERIFY(d.BitBtn2->isDefault());
      QCOMPARE(d.cancelButton, d.BitBtn1);
      // Focus arrives through the event loop after the dialog is shown, so the check waits for it.
      // The cast gives both sides the same type, as QCOMPARE requires.
      QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d.Edit1));
      QCOMPARE(d.Edit1->text(), qs(fx.skinFolder()));
      // The dialog lies over the main window.
      QVERIFY(form.frameGeometry().contains(d.frameGeometry().center()));
    });
    QVERIFY(checked);
    QVERIFY(errors().isEmpty());
  }

  void typedPaths() {
    enum class Folder { None, ColourSkin, LastMissing, FirstMissing, LastIsFolder };
    struct Case {
      const char* name;
      Folder prepare;
      const char* folder;  // below the start folder, created as `prepare` says
      const char* typed;   // '@' stands for the start folder
      QString redLine;     // empty when the path is accepted
    };
    // The cases follow the order of the checks: the form of the text, then the folder, then its
    // files. "@/cats" names a complete skin and is still refused for its missing final slash, and
    // the blank in "@/cats/ " is not trimmed. The first and the last tile are removed in turn to
    // cover both ends of the search.
    const Case cases[] = {
        {"empty", Folder::None, "", "", kTryAgain},
        {"no final separator", Folder::ColourSkin, "cats/", "@/cats", kTryAgain},
        {"trailing blank", Folder::ColourSkin, "cats/", "@/cats/ ", kTryAgain},
        {"final backslash", Folder::ColourSkin, "cats/", "@/cats\\", kTryAgain},
        {"missing folder", Folder::None, "", "@/nowhere/", kNoFolder},
        {"a file, not a folder", Folder::None, "", "@/skin/1.bmp/", kNoFolder},
        {"the last tile missing", Folder::LastMissing, "cats/", "@/cats/", kNoFile},
        {"1.bmp missing", Folder::FirstMissing, "cats/", "@/cats/", kNoFile},
        {"the last tile a folder", Folder::LastIsFolder, "cats/", "@/cats/", kNoFile},
        {"the current skin", Folder::None, "", "@/skin/", QString()},
        {"a new colour skin", Folder::ColourSkin, "cats/", "@/cats/", QString()},
        {"doubled separator kept", Folder::ColourSkin, "cats/", "@/cats//", QString()},
        {"blanks, Cyrillic, quotes", Folder::ColourSkin, "my skins/Кошки \"милые\" 'x'/",
         "@/my skins/Кошки \"милые\" 'x'/", QString()},
    };
    // The blank's file, the last the dialog looks for.
    const std::string lastTile = std::to_string(game::kCells) + ".bmp";
    for (const Case& c : cases) {
      qInfo("case: %s", c.name);
      StartFolderFixture fx;
      // With Folder::None the `folder` field is empty, so this is the start folder itself, and
      // nothing is written to it.
      const std::string folder = fx.path() + "/" + c.folder;
      switch (c.prepare) {
        case Folder::None:
          break;
        case Folder::ColourSkin:
          StartFolderFixture::writeColourSkin(folder);
          break;
        case Folder::LastMissing:
          StartFolderFixture::writeColourSkin(folder);
          // The removal is checked too: with the file still there the path would be accepted, and
          // the case would fail for the wrong reason.
          QVERIFY(QFile::remove(qs(folder + lastTile)));
          break;
        case Folder::FirstMissing:
          StartFolderFixture::writeColourSkin(folder);
          QVERIFY(QFile::remove(qs(folder + "1.bmp")));
          break;
        case Folder::LastIsFolder:
          StartFolderFixture::writeColourSkin(folder);
          QVERIFY(QFile::remove(qs(folder + lastTile)));
          // A folder now bears the tile's name. A test for mere existence would accept it, so this
          // case requires that the dialog looks for a file.
          QVERIFY(QDir().mkpath(qs(folder + lastTile)));
          break;
      }
      TForm1 form;
      // Taken before the dialog opens, as the reference for the paths that must leave the board
      // alone.
      const std::vector<QImage> before = cellPictures(form);
      const QString typed = QString::fromUtf8(c.typed).replace('@', qs(fx.path()));

      const Outcome out = runDialog(form, [&](TForm4& d) { typeAndAccept(d, typed); });
      QVERIFY(out.opened);
      QVERIFY(errors().isEmpty());
      if (c.redLine.isEmpty()) {
        QVERIFY(out.closed);
        // An accepted path is kept exactly as typed, so "@/cats//" retains both slashes in memory
        // and in the store.
        QCOMPARE(qs(SkinFolder), typed);
        QCOMPARE(qs(storedSkinPath()), typed);
        // The one accepted case that prepares nothing is the current skin, whose reloading must
        // give the same pictures. The others bring a new colour skin, which can be checked against
        // Board.
        if (c.prepare == Folder::ColourSkin)
          checkCellsShowBoard(form);
        else
          QVERIFY(cellPictures(form) == before);
      } else {
        // A refusal leaves the dialog open with the typed text in place for correction, and the
        // folder in memory, the stored path and the pictures all stay as they were.
        QVERIFY(!out.closed);
        QVERIFY(out.redLine);
        QCOMPARE(out.redLineText, c.redLine);
        QCOMPARE(out.editText, typed);
        QCOMPARE(SkinFolder, fx.skinFolder());
        QCOMPARE(storedSkinPath(), fx.skinFolder());
        QVERIFY(cellPictures(form) == before);
      }
    }
  }

  void redLineKeepsTheTextOfTheLastFailure() {
    StartFolderFixture fx;
    TForm1 form;
    const QString missing = qs(fx.path() + "/nowhere/");
    QStringList seen;
    runDialog(form, [&](TForm4& d) {
      // An empty text shows the line but does not set its words, so it repeats the previous
      // failure: after the missing folder it still says kNoFolder. The start folder without a
      // final slash does set kTryAgain, and the last empty text then shows that.
      for (const QString& text : {QString(), missing, QString(), qs(fx.path()), QString()}) {
        typeAndAccept(d, text);
        QVERIFY(d.Label2->isVisible());
        seen << d.Label2->text();
      }
    });
    QCOMPARE(seen, (QStringList{kTryAgain, kNoFolder, kNoFolder, kTryAgain, kTryAgain}));
  }

  void switchDuringAGameKeepsTheGame() {
    StartFolderFixture fx;
    StartFolderFixture::writeColourSkin(fx.skinFolder());
    const std::string dogs = fx.path() + "/dogs/";
    StartFolderFixture::writeColourSkin(dogs, 30);
    TForm1 form;
    std::int64_t now = 1000;
    // The lambda refers to `now`, so the test moves the clock by assigning to it. It rests at
    // 62000 while the dialog is open, and a timer tick meanwhile finds no later time than the
    // values saved below.
    form.playClock = [&now] { return now; };
    // Scripted numbers in place of random ones give the same deal on each run.
    form.setRandom(std::make_unique<ScriptedRandom>(std::vector<int>{150, 2, 4, 2, 4, 2, 1, 3}));
    form.N2Click();
    form.MoveDown();
    now = 62000;
    form.Timer1Timer();
    // On a solved board tile n is in cell n, and a switch that ignored the positions would go
    // unnoticed.
    QVERIFY(Board != game::solvedBoard());
    // Saved after the last tick and before the dialog, so any difference later comes from the
    // switch of skins.
    const game::Board board = Board;
    const std::uint8_t empty = EmptyCell;
    const std::int32_t moves = MoveCount;
    const std::int64_t start = StartTime, played = GameTime;
    const QString status = form.StatusPanel->text();

    const Outcome out = runDialog(form, [&](TForm4& d) { typeAndAccept(d, qs(dogs)); });
    QVERIFY(out.closed);
    QVERIFY(errors().isEmpty());
    QCOMPARE(SkinFolder, dogs);
    QVERIFY(Board == board);
    QCOMPARE(EmptyCell, empty);
    QCOMPARE(MoveCount, moves);
    // Typed as std::uint8_t because QCOMPARE needs the same type on both sides.
    QCOMPARE(GameRunning, std::uint8_t{1});
    QCOMPARE(StartTime, start);
    QCOMPARE(GameTime, played);
    QVERIFY(form.Timer1->isActive());
    QCOMPARE(form.StatusPanel->text(), status);
    for (int cell = 1; cell <= game::kCells; ++cell) {
      // The dogs skin was written with 30 as its tile side, so the size shows that the cell took
      // its picture from that folder.
      QCOMPARE(form.cellImage(cell)->picture().size(), QSize(30, 30));
      QVERIFY(!form.cellImage(cell)->isHidden());
    }
    checkCellsShowBoard(form);

    // The game goes on with the new pictures.
    form.MoveUp();
    // The count goes on from its value before the dialog, so loading a skin has not started a new
    // game.
    QCOMPARE(MoveCount, moves + 1);
    checkCellsShowBoard(form);
    // The blank has a picture file of its own, and it too must come from the new skin after a
    // move.
    QCOMPARE(form.cellImage(EmptyCell)->picture().size(), QSize(30, 30));
  }

  void reopeningShowsTheNewPathAndNoRedLine() {
    StartFolderFixture fx;
    const std::string cats = fx.path() + "/cats/";
    StartFolderFixture::writeColourSkin(cats);
    TForm1 form;
    const Outcome first = runDialog(form, [&](TForm4& d) {
      // The first try lacks the final slash and is refused, which brings up the red line; the
      // second succeeds in the same dialog.
      typeAndAccept(d, qs(fx.path() + "/cats"));
      typeAndAccept(d, qs(cats));
    });
    QVERIFY(first.closed);
    // Accepting a path does not hide the line again, so this proves that the first try was
    // refused.
    QVERIFY(first.redLine);
    // The action is empty, so runDialog records the fresh dialog and closes it with Отмена.
    const Outcome again = runDialog(form, [](TForm4&) {});
    QVERIFY(again.opened);
    QCOMPARE(again.editText, qs(cats));
    // A new opening starts from the hidden line and the original text, whatever the dialog before
    // it showed.
    QVERIFY(!again.redLine);
    QCOMPARE(again.redLineText, kTryAgain);
  }

  void enterAndEscape() {
    struct Case {
      const char* name;
      Qt::Key key;
      Qt::KeyboardModifiers modifiers;
      bool goodPath;
      // Closing and switching are separate results: Escape with a good path closes the dialog but
      // must not take the skin.
      bool closes;
      bool switches;
    };
    const Case cases[] = {
        {"Return, good path", Qt::Key_Return, Qt::NoModifier, true, true, true},
        {"keypad Enter, good path", Qt::Key_Enter, Qt::KeypadModifier, true, true, true},
        {"Return, bad path", Qt::Key_Return, Qt::NoModifier, false, false, false},
        {"Escape, good path", Qt::Key_Escape, Qt::NoModifier, true, true, false},
    };
    for (const Case& c : cases) {
      qInfo("case: %s", c.name);
      StartFolderFixture fx;
      const std::string cats = fx.path() + "/cats/";
      StartFolderFixture::writeColourSkin(cats);
      TForm1 form;
      // The bad path is the same folder without its final slash, so the two differ in one
      // character.
      const QString typed = qs(c.goodPath ? cats : fx.path() + "/cats");
      const Outcome out = runDialog(form, [&](TForm4& d) {
        d.Edit1->setText(typed);
        // The key goes to the edit box, where the player is typing, and has to reach the dialog's
        // buttons from there.
        QTest::keyClick(d.Edit1, c.key, c.modifiers);
      });
      QCOMPARE(out.closed, c.closes);
      // In these cases the line shows exactly when the dialog stays open, as a refused path does
      // both.
      QCOMPARE(out.redLine, !c.closes);
      QCOMPARE(SkinFolder, c.switches ? cats : fx.skinFolder());
      QCOMPARE(storedSkinPath(), c.switches ? cats : fx.skinFolder());
      QVERIFY(errors().isEmpty());
    }
  }

  // Tab visits the edit box and the two buttons and nothing else; Enter presses the focused
  // button, and OK, the default button, from the edit box.
  void keyboardInTheDialog_data() {
    // Holds an object name, looked up with findChild once the dialog exists; the widgets are not
    // there yet when the rows are made.
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QList<int>>("clicks");  // Отмена, OK
    QTest::newRow("edit box") << "Edit1" << QList<int>{0, 1};
    QTest::newRow("Отмена") << "BitBtn1" << QList<int>{1, 0};
    QTest::newRow("OK") << "BitBtn2" << QList<int>{0, 1};
  }

  void keyboardInTheDialog() {
    QFETCH(QString, focus);
    QFETCH(QList<int>, clicks);
    StartFolderFixture fx;
    TForm1 form;
    form.show();
    runDialog(form, [&](TForm4& d) {
      // The round below is expected to start from the edit box, so the test first waits until
      // focus has arrived there.
      QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d.Edit1));
      // Three presses of Tab visit four places, counting the start, and the last must be the start
      // again.
      QCOMPARE(testsupport::tabCycle(d, 3),
               (QList<QWidget*>{d.Edit1, d.BitBtn1, d.BitBtn2, d.Edit1}));
      // After a full round the typed text lands in the edit box again (Tab selected all of it).
      QTest::keyClick(d.windowHandle(), 'x');
      // The key was sent to the window, not to a widget, so it shows where focus really is. The
      // selected path was replaced by the one letter.
      QCOMPARE(d.Edit1->text(), QStringLiteral("x"));
      // A lone "x" has no final slash and would be refused; the current folder gives OK a path it
      // can accept.
      d.Edit1->setText(qs(fx.skinFolder()));
      // The buttons are listed in the order of the `clicks` column, Отмена and then OK.
      QCOMPARE(testsupport::clicksOnEnter(d, d.findChild<QWidget*>(focus), {d.BitBtn1, d.BitBtn2}),
               clicks);
    });
    QVERIFY(errors().isEmpty());
  }

  void storedSkinPathOfAnotherType() {
    StartFolderFixture fx;
    TForm1 form;
    {
      store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
      QVERIFY(reg.OpenKey(store::kKeyPath, false));
      // Written after the form was built, so the form has started with a valid path and the dialog
      // is the first to meet the number.
      reg.WriteInteger(store::kSkinPath, 7);
    }
    const Outcome out = runDialog(form, [](TForm4&) {});
    QVERIFY(out.opened);
    QCOMPARE(errors(), QStringList{"Invalid data type for 'SkinPath'"});
    // The failed read is reported but does not stop the dialog, which opens with an empty box.
    QCOMPARE(out.editText, QString());
  }

  void failedWriteChangesNothing() {
    StartFolderFixture fx;
    const std::string cats = fx.path() + "/cats/";
    StartFolderFixture::writeColourSkin(cats);
    TForm1 form;
    const std::vector<QImage> before = cellPictures(form);
    const Outcome out = runDialog(form, [&](TForm4& d) {
      // The store file is replaced by something that is no database: the write cannot open it.
      const QString store = qs(fx.storeFile());
      const QString junk = store + ".junk";
      QFile file(junk);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(QByteArray(4096, 'x'));
      file.close();
      // The junk file was closed first, so its bytes are written out, and it lies beside the
      // store, so the rename stays within one file system and replaces the store in a single step.
      QVERIFY(std::rename(junk.toUtf8().constData(), store.toUtf8().constData()) == 0);
      typeAndAccept(d, qs(cats));
    });
    // The path itself is good, so only the failed write can keep the dialog open. The folder in
    // memory and the pictures must not change before the store has accepted the path.
    QVERIFY(!out.closed);
    QCOMPARE(errors(), QStringList{"Failed to set data for 'SkinPath'"});
    QCOMPARE(SkinFolder, fx.skinFolder());
    QVERIFY(cellPictures(form) == before);
  }

  void unreadableTileAfterTheSwitch() {
    struct Case {
      const char* name;
      QByteArray tile5;
      QStringList errors;
      int switchedUpTo;  // cells 1 to this one show the new skin
    };
    // Tiles load in cell order. The damaged 5.bmp raises an error that stops the loading, so cells
    // 1 to 4 are new and the rest old. An empty file raises none: cell 5 loses its picture and the
    // loading runs on to the last cell.
    const Case cases[] = {
        {"damaged", QByteArray("BMnot a picture at all"), {"Bitmap image is not valid."}, 4},
        {"zero length", QByteArray(), {}, game::kCells},
    };
    for (const Case& c : cases) {
      qInfo("case: %s", c.name);
      StartFolderFixture fx;
      const std::string cats = fx.path() + "/cats/";
      StartFolderFixture::writeColourSkin(cats);
      QFile tile(qs(cats + "5.bmp"));
      // Truncate removes the old tile, so the zero length case is complete although nothing is
      // written to it.
      QVERIFY(tile.open(QIODevice::WriteOnly | QIODevice::Truncate));
      tile.write(c.tile5);
      tile.close();
      TForm1 form;
      const std::vector<QImage> before = cellPictures(form);
      // What the player sees as each message appears: the dialog still up and cells 1 to 4
      // already showing the new skin.
      QList<bool> dialogUp;
      QList<int> switched;
      // This sink still adds to errors(), which is checked below, and also records the state at
      // the moment of the message, which is gone once runDialog returns.
      platform::TApplication::instance()->setErrorSink([&](const QString& text) {
        errors() << text;
        dialogUp << (Form4 && Form4->isVisible());
        // No deal was made, so cell n should show tile n. The loop counts such cells from the
        // first and stops at the first mismatch: with 5.bmp damaged it ends at 4.
        int n = 0;
        while (n < game::kCells && shownTile(form, n + 1) == n + 1) ++n;
        switched << n;
      });
      // The sink above refers to local lists. The guard puts a plain one back before they are
      // destroyed, also when a failed check leaves the test early.
      auto restore = qScopeGuard([] {
        platform::TApplication::instance()->setErrorSink(
            [](const QString& text) { errors() << text; });
      });

      const Outcome out = runDialog(form, [&](TForm4& d) { typeAndAccept(d, qs(cats)); });
      QVERIFY(out.closed);
      QCOMPARE(errors(), c.errors);
      // The expected lists have one entry for each message, so the zero length case expects both
      // to be empty.
      QCOMPARE(dialogUp, QList<bool>(c.errors.size(), true));
      QCOMPARE(switched, QList<int>(c.errors.size(), c.switchedUpTo));
      // The new folder is kept in memory and in the store even though one of its tiles could not
      // be read.
      QCOMPARE(SkinFolder, cats);
      QCOMPARE(storedSkinPath(), cats);
      for (int cell = 1; cell <= game::kCells; ++cell) {
        if (cell == 5 && c.tile5.isEmpty())
          QVERIFY(form.cellImage(cell)->picture().isNull());
        else if (cell <= c.switchedUpTo)
          QCOMPARE(shownTile(form, cell), cell);
        else
          QVERIFY(form.cellImage(cell)->picture() == before[cell - 1]);
      }
    }
  }

  void skinFromTheMakerIsChosenAndShown() {
    StartFolderFixture fx;
    // Blocks of the tile colours, cut into the colour skin.
    constexpr int side = 40;
    const QImage picture = StartFolderFixture::colourPhoto(side);
    const std::string source = fx.path() + "/holiday photo.bmp";
    platform::saveBitmap(picture, source);

    TForm1 form;
    form.setRandom(std::make_unique<ScriptedRandom>(std::vector<int>{150, 2, 4, 2, 4, 2, 1, 3}));
    form.N2Click();
    form.N12Click();
    // A QPointer turns null when its object is deleted, so the test can watch the window go
    // without touching freed memory.
    QPointer<TCreatSkin> maker = CreatSkin;
    QVERIFY(maker);
    // Stands in for the file dialog and returns the picture at once. The path is captured by
    // value, so the maker can hold the function for as long as it lives.
    maker->executeOpenDialog = [source] { return source; };
    maker->BtnLoadPicture->click();
    maker->BtnNewSkinOK->click();
    QVERIFY(errors().isEmpty());
    // The window is deleted through the event loop after OK, so the test waits for it.
    QTRY_VERIFY(maker.isNull());
    // Making a skin does not select it; the board keeps its folder until the choose-skin dialog
    // accepts the new one.
    QCOMPARE(SkinFolder, fx.skinFolder());

    // The maker names the folder after the whole file name, extension included, with "Skin" added,
    // and puts it inside the current skin's folder.
    const std::string made = fx.skinFolder() + "holiday photo.bmpSkin/";
    const Outcome out = runDialog(form, [&](TForm4& d) { typeAndAccept(d, qs(made)); });
    QVERIFY(out.closed);
    QVERIFY(errors().isEmpty());
    QCOMPARE(SkinFolder, made);
    // The game was dealt before the skin was made, so the new pictures must follow the dealt
    // positions, not the cell numbers.
    checkCellsShowBoard(form);
    QCOMPARE(form.cellImage(1)->picture().size(), QSize(side, side));
  }
};

int main(int argc, char** argv) { return testsupport::runTests<ChooseSkinTest>(argc, argv); }

#include "ChooseSkinTest.moc"
