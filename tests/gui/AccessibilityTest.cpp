// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader learns of the windows through Qt's accessibility interfaces: the board's
// cells named by their tiles, their press action, the end-of-game picture and the dialogs' fields.

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "CreateSkin.h"
#include "F5.h"
#include "FEnterName6.h"
#include "GuiSupport.h"
#include "MainForm.h"
#include "NewSkinFM.h"
#include "PravilaFM.h"
#include "ProgramInfFM.h"
#include "store/Registry.h"
#include "store/Settings.h"

using testsupport::errors;
using testsupport::StartFolderFixture;

namespace {

QAccessibleInterface* accessible(QObject* object) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
  if (!iface) qFatal("no accessible interface for %s", qPrintable(object->objectName()));
  return iface;
}

QString nameOf(QObject* object) { return accessible(object)->text(QAccessible::Name); }

QStringList childNames(QObject* object) {
  QAccessibleInterface* iface = accessible(object);
  QStringList names;
  for (int i = 0; i < iface->childCount(); ++i) names << iface->child(i)->text(QAccessible::Name);
  return names;
}

// The names of the cells; the board's other children are the screen reader's speakers.
QStringList cellNames(TForm1& form) { return childNames(form.Panel1).mid(0, game::kCells); }

QStringList actionsOf(QObject* object) {
  QAccessibleActionInterface* actions = accessible(object)->actionInterface();
  return actions ? actions->actionNames() : QStringList();
}

// The accessible "Press" of a cell; it runs from the event loop, as it does for a screen reader.
void pressCell(TForm1& form, int cell) {
  accessible(form.cellImage(cell))
      ->actionInterface()
      ->doAction(QAccessibleActionInterface::pressAction());
  QCoreApplication::processEvents();
}

QString tileName(int tile) {
  return tile == game::kBlank ? QStringLiteral("Пусто") : QString::number(tile);
}

QStringList boardNames() {
  QStringList names;
  for (int cell = 1; cell <= game::kCells; ++cell) names << tileName(Board[cell]);
  return names;
}

// A fixture with a colour skin and a record table nobody can enter, so that a win asks for no name.
struct Game {
  StartFolderFixture fx;
  std::unique_ptr<TForm1> form;

  Game() {
    StartFolderFixture::writeColourSkin(fx.skinFolder());
    form = std::make_unique<TForm1>();
    store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
    reg.OpenKey(store::kKeyPath, false);
    for (int place = 1; place <= 3; ++place) reg.WriteInteger(store::placeMoves(place), -1);
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
  }

  // The blank climbs three cells up the last column, and three moves up win.
  void dealColumnUp() { testsupport::dealThreeUp(*form); }
};

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  void theBoardIsAGroupOfNamedPictures() {
    Game g;
    QAccessibleInterface* board = accessible(g.form->Panel1);
    QCOMPARE(board->role(), QAccessible::Grouping);
    QCOMPARE(board->text(QAccessible::Name), QStringLiteral("Поле"));
    // The cells, then two speakers and a notice through which a screen reader hears each
    // command: hidden, nameless until a screen reader runs, never reached by the Tab key.
    QCOMPARE(board->childCount(), game::kCells + 3);
    const QAccessible::Role speakerRoles[] = {QAccessible::Client, QAccessible::Client,
                                              QAccessible::Notification};
    for (int i = 0; i < 3; ++i) {
      QAccessibleInterface* speaker = board->child(game::kCells + i);
      QCOMPARE(speaker->role(), speakerRoles[i]);
      QVERIFY(speaker->state().invisible);
      QVERIFY(speaker->text(QAccessible::Name).isEmpty());
      QCOMPARE(static_cast<QWidget*>(speaker->object())->focusPolicy(), Qt::NoFocus);
    }
    QCOMPARE(board->parent()->object(), g.form->ClientArea);
    // Each cell says where it stands, row and column counted from 1: "ряд 1, столбец 1" first,
    // row by row.
    QStringList places;
    for (int row = 1; row <= game::kSide; ++row)
      for (int column = 1; column <= game::kSide; ++column)
        places << QStringLiteral("ряд %1, столбец %2").arg(row).arg(column);
    for (int cell = 1; cell <= game::kCells; ++cell) {
      QAccessibleInterface* iface = board->child(cell - 1);
      QCOMPARE(iface->object(), g.form->cellImage(cell));
      QCOMPARE(iface->role(), QAccessible::Graphic);
      QCOMPARE(iface->text(QAccessible::Name), tileName(cell));
      QCOMPARE(iface->text(QAccessible::Description), places[cell - 1]);
      QVERIFY(!iface->state().focusable);
      QVERIFY(
          actionsOf(g.form->cellImage(cell)).contains(QAccessibleActionInterface::pressAction()));
    }
    // The board does not change what the eye sees or the Tab key reaches.
    QVERIFY(!g.form->Panel1->autoFillBackground());
    QCOMPARE(g.form->Panel1->focusPolicy(), Qt::NoFocus);

    QAccessibleInterface* end = accessible(g.form->gameOverImage());
    QCOMPARE(end->role(), QAccessible::Graphic);
    QCOMPARE(end->text(QAccessible::Name), QStringLiteral("GAME OVER"));
    QVERIFY(actionsOf(g.form->gameOverImage()).isEmpty());
    QVERIFY(end->state().invisible);
    QCOMPARE(childNames(g.form->ClientArea).mid(1, 1), QStringList{"GAME OVER"});
  }

  void namesFollowEveryMoveByKeyAndByPress() {
    Game g;
    g.dealColumnUp();
    QCOMPARE(cellNames(*g.form), boardNames());

    // Blank in cell 4 at side 4, b below: each move renames the two cells it touches and no
    // other.
    const int b = testsupport::kThreeUpBlank;
    const int down = game::kSide;
    const auto cells = [](int first, int second) {
      return QStringList{QStringLiteral("Image%1").arg(first),
                         QStringLiteral("Image%1").arg(second)};
    };
    struct Step {
      const char* how;
      int keyOrCell;
      QStringList changed;
    };
    const Step steps[] = {
        {"key", Qt::Key_Right, cells(b - 1, b)},
        {"press", b - 1 + down, cells(b - 1, b - 1 + down)},
        {"key", Qt::Key_Up, cells(b - 1 + down, b - 1 + 2 * down)},
        {"press", b + 2 * down, cells(b - 1 + 2 * down, b + 2 * down)},
        {"press", 1, {}},             // far from the blank: nothing moves
        {"press", b + 2 * down, {}},  // the blank itself
    };
    for (const Step& step : steps) {
      const QStringList before = cellNames(*g.form);
      const int moves = MoveCount;
      if (QByteArray(step.how) == "key")
        QTest::keyClick(g.form.get(), Qt::Key(step.keyOrCell));
      else
        pressCell(*g.form, step.keyOrCell);
      const QStringList after = cellNames(*g.form);
      QStringList changed;
      for (int cell = 1; cell <= game::kCells; ++cell)
        if (after[cell - 1] != before[cell - 1]) changed << QStringLiteral("Image%1").arg(cell);
      QCOMPARE(changed, step.changed);
      QCOMPARE(MoveCount, moves + (step.changed.isEmpty() ? 0 : 1));
      QCOMPARE(cellNames(*g.form), boardNames());
    }
    QVERIFY(errors().isEmpty());
  }

  void pressDoesNothingWhereAClickDoesNothing() {
    Game g;
    // Before the first deal, beside the blank.
    const int besideBlank = game::kCells - 1;
    pressCell(*g.form, besideBlank);
    QCOMPARE(MoveCount, 0);
    QCOMPARE(int(EmptyCell), game::kBlank);

    // Behind a modal dialog, where no click reaches the board; the blank in cell b.
    g.dealColumnUp();
    const int b = testsupport::kThreeUpBlank;
    bool seen = false;
    testsupport::onNextModal([&](QDialog& dialog) {
      seen = true;
      pressCell(*g.form, b - 1);
      QCOMPARE(int(EmptyCell), b);
      dialog.reject();
    });
    g.form->N10->trigger();
    QVERIFY(seen);
    pressCell(*g.form, b - 1);
    QCOMPARE(int(EmptyCell), b - 1);
    pressCell(*g.form, b);
    QCOMPARE(int(EmptyCell), b);

    // Covered by the end-of-game picture.
    for (int n = 0; n < 3; ++n) QTest::keyClick(g.form.get(), Qt::Key_Up);
    QVERIFY(g.form->gameOverImage()->isVisible());
    QVERIFY(!accessible(g.form->gameOverImage())->state().invisible);
    QVERIFY(accessible(g.form->cellImage(besideBlank))->state().invisible);
    const int moves = MoveCount;
    pressCell(*g.form, besideBlank);
    QCOMPARE(MoveCount, moves);
    QCOMPARE(int(EmptyCell), game::kBlank);

    // A cell freed while its press waits does not take the program down.
    g.form->N2Click();
    accessible(g.form->cellImage(besideBlank))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    g.form.reset();
    QCoreApplication::processEvents();
    QVERIFY(errors().isEmpty());
  }

  void recordTableReadsRowByRow() {
    StartFolderFixture fx;
    TForm1 form;
    bool seen = false;
    testsupport::onNextModal([&](QDialog& dialog) {
      seen = true;
      auto* table = qobject_cast<TForm5*>(&dialog);
      QVERIFY(table);
      QCOMPARE(childNames(table),
               (QStringList{"Закрыть", "1.", "Varlek", "29", "2.", "", "50", "3.", "", "75"}));
      dialog.reject();
    });
    form.N10->trigger();
    QVERIFY(seen);
  }

  // Orca reads a dialog's labels of three words or more as it opens, else its description: the
  // record table, the rules and About give every text in their description, and their labels
  // label the window, so that no label is read on its own instead.
  void windowsOfTextsSayThemAllInTheirDescription() {
    StartFolderFixture fx;
    TForm1 form;
    {
      store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
      reg.OpenKey(store::kKeyPath, false);
      reg.WriteString(store::placeName(2), "Анна Мария Луиза");
    }
    auto labelsLabelTheWindow = [](QWidget& window) {
      const QList<QLabel*> labels = window.findChildren<QLabel*>();
      QVERIFY(!labels.isEmpty());
      for (QLabel* label : labels) {
        const auto related = accessible(label)->relations(QAccessible::Labelled);
        QCOMPARE(related.size(), 1);
        QCOMPARE(related.first().first->object(), &window);
        QCOMPARE(accessible(label)->role(), QAccessible::StaticText);
        QCOMPARE(nameOf(label), label->text());
      }
    };
    bool seen = false;
    testsupport::onNextModal([&](QDialog& dialog) {
      seen = true;
      QCOMPARE(accessible(&dialog)->text(QAccessible::Description),
               QStringLiteral("1. Varlek, 29. 2. Анна Мария Луиза, 50. 3. пусто, 75"));
      labelsLabelTheWindow(dialog);
      dialog.reject();
    });
    form.N10->trigger();
    QVERIFY(seen);

    TForm3 about(&form);
    QCOMPARE(accessible(&about)->text(QAccessible::Description),
             QStringLiteral("Программа квадрилки Версия:  2.1 С предложениями обращатся: "
                            "varlek@example.org www.example.org"));
    QCOMPARE(nameOf(about.Image1), QStringLiteral("Логотип программы"));
    labelsLabelTheWindow(about);

    TForm2 rules(&form);
    QCOMPARE(
        accessible(&rules)->text(QAccessible::Description),
        QStringLiteral("Необходимо установить цифры в том порядке, в котором они  появляются в "
                       "момент запуска программы Перемещение цифр производистся стрелками на "
                       "клавиатуре или щелчком мышки по ячейке, которую Вы хотите передвинуть"));
    labelsLabelTheWindow(rules);

    // The other dialogs keep Qt's labels, read as they are.
    TForm4 skin(&form);
    QVERIFY(accessible(&skin)->text(QAccessible::Description).isEmpty());
    QVERIFY(accessible(skin.Label3)->relations(QAccessible::Labelled).isEmpty());
  }

  void editBoxesAreNamedByTheirLabels() {
    StartFolderFixture fx;
    TForm1 form;
    bool seen = false;
    testsupport::onNextModal([&](QDialog& dialog) {
      seen = true;
      auto* skin = qobject_cast<TForm4*>(&dialog);
      QVERIFY(skin);
      QAccessibleInterface* edit = accessible(skin->Edit1);
      QCOMPARE(edit->text(QAccessible::Name), skin->Label1->text());
      QCOMPARE(edit->text(QAccessible::Description), skin->Label3->text());
      const auto labels = edit->relations(QAccessible::Label);
      QCOMPARE(labels.size(), 1);
      QCOMPARE(labels.first().first->object(), skin->Label1);
      // The label gives no key of its own and takes no focus.
      QVERIFY(!skin->Label1->text().contains(QLatin1Char('&')));
      dialog.reject();
    });
    form.N7->trigger();
    QVERIFY(seen);

    TForm6 name(&form);
    QCOMPARE(nameOf(name.Edit1), QStringLiteral("Введите имя"));
    QCOMPARE(accessible(name.Edit1)->role(), QAccessible::EditableText);
  }

  void skinMakerIsAWindowWithANamedPreview() {
    StartFolderFixture fx;
    TForm1 form;
    form.N12Click();
    QPointer<TCreatSkin> maker = CreatSkin;
    QVERIFY(maker);
    QAccessibleInterface* window = accessible(maker);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Создать шкуру ???"));
    QAccessibleInterface* preview = accessible(maker->InImage);
    QCOMPARE(preview->role(), QAccessible::Graphic);
    QCOMPARE(preview->text(QAccessible::Name), QStringLiteral("Картинка"));
    QVERIFY(actionsOf(maker->InImage).isEmpty());
    // Other windows keep Qt's roles.
    QCOMPARE(accessible(&form)->role(), QAccessible::Window);
    QCOMPARE(accessible(form.ClientArea)->role(), QAccessible::Client);
    maker->close();
  }
};

int main(int argc, char** argv) { return testsupport::runTests<AccessibilityTest>(argc, argv); }

#include "AccessibilityTest.moc"
