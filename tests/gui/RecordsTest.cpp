// SPDX-License-Identifier: GPL-3.0-or-later
// The record table: which place a win earns, the name-entry dialog, nested wins and the
// record-table dialog.

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "F5.h"
#include "FEnterName6.h"
#include "GuiSupport.h"
#include "MainForm.h"
#include "game/Records.h"
#include "platform/desktop/Application.h"
#include "store/Registry.h"
#include "store/Settings.h"
#include "support/SoundFiles.h"

using testsupport::errors;
using testsupport::kFanfareSound;
using testsupport::kRecordSound;
using testsupport::readTable;
using testsupport::ScriptedRandom;
using testsupport::StartFolderFixture;
using testsupport::writeTable;

namespace {

using Table = game::RecordTable;

QString describe(const Table& t) {
  QStringList parts;
  for (const auto& r : t)
    parts << QString("(%1, %2)").arg(QString::fromStdString(r.name)).arg(r.moves);
  return parts.join(' ');
}

// Deals a game three moves from winning and makes two of them: one more press of the up arrow
// wins it.
void dealThreeFromWinning(TForm1& form) {
  testsupport::dealThreeUp(form);
  QTest::keyClick(&form, Qt::Key_Up);
  QTest::keyClick(&form, Qt::Key_Up);
}

// Answers the next name-entry dialog by typing `name` and pressing Enter.
void answerName(const QString& name, bool* asked = nullptr) {
  testsupport::onNextModal([name, asked](QDialog& dialog) {
    auto* entry = qobject_cast<TForm6*>(&dialog);
    QVERIFY(entry);
    if (asked) *asked = true;
    QCOMPARE(entry->windowTitle(), QStringLiteral("Введите имя"));
    QCOMPARE(QApplication::focusWidget(), entry->Edit1);
    // QtTest types ASCII only; other text is put in as an input method would.
    bool ascii = name.size() < 100;
    for (QChar c : name) ascii = ascii && c.unicode() < 128;
    if (ascii)
      QTest::keyClicks(entry->Edit1, name);
    else
      entry->Edit1->insert(name);
    QTest::keyClick(entry->Edit1, Qt::Key_Return);
  });
}

struct Window {
  StartFolderFixture fx;
  TForm1 form;
  Window() {
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
  }
};

}  // namespace

Q_DECLARE_METATYPE(game::RecordTable)

class RecordsTest : public QObject {
  Q_OBJECT

 private slots:
  void placeRule_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(placeRows().size()); ++i) QTest::newRow(placeRows()[i].name) << i;
  }

  // A table before, the moves of a win, and the table after; a place means the name dialog.
  void placeRule() {
    QFETCH(int, index);
    const PlaceRow& row = placeRows()[index];
    Window w;
    writeTable(row.before);
    dealThreeFromWinning(w.form);
    MoveCount = row.moves - 1;
    bool asked = false;
    if (row.asks) answerName("new", &asked);
    QTest::keyClick(&w.form, Qt::Key_Up);
    QVERIFY(w.form.gameOverImage()->isVisible());
    QCOMPARE(asked, row.asks);
    QCOMPARE(describe(readTable()), describe(row.after));
    QVERIFY(errors().isEmpty());
    QCOMPARE(w.form.MediaPlayer1.FileName,
             w.fx.soundFolder() + (row.asks ? kRecordSound : kFanfareSound));
  }

  void unreadableCountsEndTheCallBeforeAnyDialog_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("wrong type") << 0;
    QTest::newRow("missing") << 1;
  }

  void unreadableCountsEndTheCallBeforeAnyDialog() {
    QFETCH(int, kind);
    Window w;
    {
      store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
      reg.OpenKey(store::kKeyPath, false);
      reg.WriteInteger(store::kPos1Xod, 5);
      if (kind == 0) reg.WriteString(store::kPos2Xod, "ab");
    }
    if (kind == 1) {
      // A value removed from outside while the program runs.
      sqlite3* db = nullptr;
      QCOMPARE(sqlite3_open(w.fx.storeFile().c_str(), &db), SQLITE_OK);
      QCOMPARE(
          sqlite3_exec(db, "DELETE FROM value WHERE name = 'Pos2Xod'", nullptr, nullptr, nullptr),
          SQLITE_OK);
      sqlite3_close(db);
    }
    const Table before = readTableLenient();
    dealThreeFromWinning(w.form);
    MoveCount = 9;
    QVERIFY(!testsupport::opensModal([&] { QTest::keyClick(&w.form, Qt::Key_Up); }));
    QCOMPARE(errors(), QStringList{kind == 0 ? "Invalid data type for 'Pos2Xod'"
                                             : "Failed to get data for 'Pos2Xod'"});
    QCOMPARE(describe(readTableLenient()), describe(before));
    QCOMPARE(w.form.MediaPlayer1.FileName, w.fx.soundFolder() + kFanfareSound);
  }

  void noStoreRecordsNothingSilently() {
    Window w;
    dealThreeFromWinning(w.form);
    store::TRegistry(store::HKEY_LOCAL_MACHINE()).DeleteKey(store::kKeyPath);
    QVERIFY(!testsupport::opensModal([&] { QTest::keyClick(&w.form, Qt::Key_Up); }));
    QVERIFY(errors().isEmpty());
  }

  void nameIsTakenExactlyAsTyped() {
    Window w;
    const QString names[] = {"",
                             "  Вася  ",
                             "O'Brien\"; DROP TABLE value; --",
                             "😀 ёлка",
                             QString(10000, QChar('x')),
                             QString(40000, QChar('y'))};
    for (const QString& name : names) {
      writeTable({{{"A", 20}, {"B", 30}, {"C", 40}}});
      dealThreeFromWinning(w.form);
      answerName(name);
      QTest::keyClick(&w.form, Qt::Key_Up);
      QCOMPARE(QString::fromStdString(readTable()[0].name), name);
      QCOMPARE(QString::fromStdString(PlayerName), name);
    }
    QVERIFY(errors().isEmpty());
  }

  // Enter presses the focused button: the record table's "Закрыть", the name dialog's OK, which
  // as the default button also takes Enter from the edit box. Tab visits these controls alone.
  void dialogButtonsAnswerEnter() {
    Window w;
    using Widgets = QList<QWidget*>;
    bool checked = false;
    testsupport::onNextModal([&](QDialog& dialog) {
      auto* table = qobject_cast<TForm5*>(&dialog);
      QVERIFY(table);
      QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(table->BitBtn1));
      QCOMPARE(testsupport::tabCycle(*table, 2),
               (Widgets{table->BitBtn1, table->BitBtn1, table->BitBtn1}));
      QCOMPARE(testsupport::clicksOnEnter(*table, table->BitBtn1, {table->BitBtn1}), QList<int>{1});
      checked = !table->isVisible();
    });
    w.form.N10->trigger();
    QVERIFY(checked);
    for (bool onButton : {false, true}) {
      checked = false;
      testsupport::onNextModal([&](QDialog& dialog) {
        auto* entry = qobject_cast<TForm6*>(&dialog);
        QVERIFY(entry);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(entry->Edit1));
        QCOMPARE(testsupport::tabCycle(*entry, 2),
                 (Widgets{entry->Edit1, entry->BitBtn1, entry->Edit1}));
        QWidget* focus = onButton ? static_cast<QWidget*>(entry->BitBtn1) : entry->Edit1;
        QCOMPARE(testsupport::clicksOnEnter(*entry, focus, {entry->BitBtn1}), QList<int>{1});
        checked = !entry->isVisible();
      });
      platform::TApplication::instance()->execModal(*new TForm6(&w.form));
      QVERIFY(checked);
    }
    QVERIFY(errors().isEmpty());
  }

  void closingTheNameDialogOtherwiseKeepsTheLastName() {
    Window w;
    PlayerName = "Earlier";
    dealThreeFromWinning(w.form);
    testsupport::onNextModal([](QDialog& d) {
      QTest::keyClicks(d.findChild<QLineEdit*>(), "ignored");
      QTest::keyClick(&d, Qt::Key_Escape);  // no cancel button: Escape does nothing
      QVERIFY(d.isVisible());
      d.close();
    });
    QTest::keyClick(&w.form, Qt::Key_Up);
    QCOMPARE(readTable()[0].name, std::string("Earlier"));
    QCOMPARE(readTable()[0].moves, 3);
  }

  // A win asks for a name; inside the dialog right and left win again and a second dialog asks
  // for the place that the same test finds in the table as it stands then.
  void nestedWinKeepsBothResults() {
    Window w;
    dealThreeFromWinning(w.form);
    MoveCount = 29;  // the winning move makes it 30: place 2 of the default table
    QStringList order;
    testsupport::onNextModal([&](QDialog& outer) {
      order << "outer opened";
      auto* edit = outer.findChild<QLineEdit*>();
      QTest::keyClicks(edit, "Outer");
      answerName("Inner");
      QTest::keyClick(edit, Qt::Key_Right);
      QTest::keyClick(edit, Qt::Key_Left);  // solved again with 32 moves: place 2 again
      order << "inner closed";
      const Table afterInner = readTable();
      QCOMPARE(describe(afterInner), describe({{{"Varlek", 29}, {"Inner", 32}, {"", 50}}}));
      QTest::keyClick(edit, Qt::Key_Return);
    });
    QTest::keyClick(&w.form, Qt::Key_Up);
    QCOMPARE(order, (QStringList{"outer opened", "inner closed"}));
    QCOMPARE(describe(readTable()), describe({{{"Varlek", 29}, {"Outer", 32}, {"Inner", 32}}}));
    QVERIFY(errors().isEmpty());
  }

  // A click on the last cell that wins opens the name dialog inside the cell's handler. The down
  // arrow pressed in the dialog takes the blank up to the cell above; once the dialog is closed,
  // the handler's later try finds it there, slides the tile of the last cell up and wins again.
  void aWinningClickGoesOnTryingWhenTheNameDialogCloses() {
    Window w;
    // One move right from the solved order, then only no-ops: the blank stands beside the last
    // cell.
    w.form.setRandom(std::make_unique<ScriptedRandom>(std::vector<int>{150, 2, 3}));
    w.form.N2Click();
    QCOMPARE(int(EmptyCell), game::kCells - 1);
    int answered = 0;
    const auto answer = [&answered](QDialog& dialog, const QString& name, bool downFirst) {
      auto* entry = qobject_cast<TForm6*>(&dialog);
      QVERIFY(entry);
      if (downFirst) QTest::keyClick(entry->Edit1, Qt::Key_Down);
      QTest::keyClicks(entry->Edit1, name);
      ++answered;
      QTest::keyClick(entry->Edit1, Qt::Key_Return);
    };
    testsupport::onNextModal([&](QDialog& first) {
      answer(first, "First", true);
      // Armed once the first dialog is closed, so that it waits for the next one.
      testsupport::onNextModal([&](QDialog& second) { answer(second, "Second", false); });
    });
    QTest::mouseClick(w.form.cellImage(game::kCells), Qt::LeftButton);
    QCOMPARE(answered, 2);
    QCOMPARE(int(EmptyCell), game::kBlank);
    QCOMPARE(MoveCount, 3);
    // Each result is the count as its name is confirmed: the first takes the down arrow's move.
    QCOMPARE(describe(readTable()), describe({{{"First", 2}, {"Second", 3}, {"Varlek", 29}}}));
    QVERIFY(errors().isEmpty());
  }

  // Another game on the same store writes while the name dialog is open: the place is chosen
  // again from the table as it stands when the name is confirmed.
  void placeIsChosenAgainFromTheTableAsItStandsWhenTheNameIsConfirmed_data() {
    QTest::addColumn<int>("moves");
    QTest::addColumn<Table>("meanwhile");
    QTest::addColumn<Table>("after");
    const Table defaults{{{"Varlek", 29}, {"", 50}, {"", 75}}};
    QTest::newRow("overtaken, one place lower")
        << 59 << Table{{{"A", 46}, {"Varlek", 900}, {"", 950}}}
        << Table{{{"A", 46}, {"B", 59}, {"Varlek", 900}}};
    QTest::newRow("overtaken off the table") << 59 << Table{{{"A", 10}, {"C", 11}, {"D", 12}}}
                                             << Table{{{"A", 10}, {"C", 11}, {"D", 12}}};
    QTest::newRow("the table got worse") << 40 << Table{{{"X", 900}, {"Y", 901}, {"Z", 902}}}
                                         << Table{{{"B", 40}, {"X", 900}, {"Y", 901}}};
  }

  void placeIsChosenAgainFromTheTableAsItStandsWhenTheNameIsConfirmed() {
    QFETCH(int, moves);
    QFETCH(Table, meanwhile);
    QFETCH(Table, after);
    Window w;
    writeTable({{{"Varlek", 100}, {"", 200}, {"", 300}}});
    dealThreeFromWinning(w.form);
    MoveCount = moves - 1;
    testsupport::onNextModal([&](QDialog& dialog) {
      writeTable(meanwhile);
      QTest::keyClicks(dialog.findChild<QLineEdit*>(), "B");
      QTest::keyClick(dialog.findChild<QLineEdit*>(), Qt::Key_Return);
    });
    QTest::keyClick(&w.form, Qt::Key_Up);
    QCOMPARE(describe(readTable()), describe(after));
    QVERIFY(errors().isEmpty());
  }

  // Another program holds the store's write lock when the name is confirmed: one bounded wait,
  // then the failure names the value that could not be written, and nothing is half written.
  void aBusyStoreFailsOnceNamingTheValueItCouldNotWrite() {
    Window w;
    dealThreeFromWinning(w.form);
    MoveCount = 29;  // place 2 of the default table
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(w.fx.storeFile().c_str(), &other), SQLITE_OK);
    QElapsedTimer confirmed;
    testsupport::onNextModal([&](QDialog& dialog) {
      QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
      QTest::keyClicks(dialog.findChild<QLineEdit*>(), "Busy");
      confirmed.start();
      QTest::keyClick(dialog.findChild<QLineEdit*>(), Qt::Key_Return);
    });
    QTest::keyClick(&w.form, Qt::Key_Up);
    const qint64 frozen = confirmed.elapsed();
    QCOMPARE(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    QCOMPARE(errors(), QStringList{"Failed to set data for 'Pos2Name'"});
    QVERIFY2(frozen < 7000, qPrintable(QString("the window froze %1 ms").arg(frozen)));
    QCOMPARE(describe(readTable()), describe({{{"Varlek", 29}, {"", 50}, {"", 75}}}));
  }

  // A lower place whose values cannot be read is free: the result moving down fills it, and the
  // new record is stored.
  void anUnreadableLowerPlaceIsOverwrittenAndTheRecordKept_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("after");
    QTest::newRow("Pos2Xod text") << "Pos2Xod"
                                  << "(new, 10) (A, 20) (C, 40)";
    QTest::newRow("Pos2Name number") << "Pos2Name"
                                     << "(new, 10) (A, 20) (C, 40)";
    QTest::newRow("Pos3Xod text") << "Pos3Xod"
                                  << "(new, 10) (A, 20) (B, 30)";
    QTest::newRow("Pos3Name number") << "Pos3Name"
                                     << "(new, 10) (A, 20) (B, 30)";
  }

  void anUnreadableLowerPlaceIsOverwrittenAndTheRecordKept() {
    QFETCH(QString, value);
    QFETCH(QString, after);
    Window w;
    writeTable({{{"A", 20}, {"B", 30}, {"C", 40}}});
    {
      store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
      QVERIFY(reg.OpenKey(store::kKeyPath, false));
      if (value.endsWith("Xod"))
        reg.WriteString(value.toStdString(), "ab");
      else
        reg.WriteInteger(value.toStdString(), 7);
    }
    dealThreeFromWinning(w.form);
    MoveCount = 9;
    bool asked = false;
    answerName("new", &asked);
    QTest::keyClick(&w.form, Qt::Key_Up);
    QVERIFY(asked);
    QCOMPARE(describe(readTable()), after);
    QVERIFY(errors().isEmpty());
  }

  // The clock stops before the record is taken: it stands still while the name is asked for, and
  // also when the fanfare is missing and no record is taken at all.
  void theClockStopsBeforeTheRecordIsTaken() {
    Window w;
    dealThreeFromWinning(w.form);
    bool checked = false;
    testsupport::onNextModal([&](QDialog& dialog) {
      QVERIFY(!w.form.Timer1->isActive());
      const QString status = w.form.StatusPanel->text();
      QTest::qWait(1300);
      QCOMPARE(w.form.StatusPanel->text(), status);
      checked = true;
      QTest::keyClick(dialog.findChild<QLineEdit*>(), Qt::Key_Return);
    });
    QTest::keyClick(&w.form, Qt::Key_Up);
    QVERIFY(checked);
    QVERIFY(!w.form.Timer1->isActive());

    QFile::remove(QString::fromStdString(w.fx.soundFolder() + kFanfareSound));
    dealThreeFromWinning(w.form);
    QVERIFY(w.form.Timer1->isActive());
    QVERIFY(!testsupport::opensModal([&] { QTest::keyClick(&w.form, Qt::Key_Up); }));
    QCOMPARE(errors().size(), 1);
    QVERIFY2(errors()[0].startsWith("Couldn't open"), qPrintable(errors()[0]));
    QVERIFY(w.form.gameOverImage()->isVisible());
    QVERIFY(!w.form.Timer1->isActive());
  }

  void recordTableDialog() {
    Window w;
    auto check = [&](QStringList expected) {
      bool seen = false;
      testsupport::onNextModal([&](QDialog& dialog) {
        auto* table = qobject_cast<TForm5*>(&dialog);
        QVERIFY(table);
        seen = true;
        QCOMPARE(table->windowTitle(), QStringLiteral("Таблица рекордов"));
        QStringList texts;
        for (QLabel* l : {table->Label1, table->Label2, table->Label3, table->Label4, table->Label5,
                          table->Label6, table->Label7, table->Label8, table->Label9})
          texts << l->text();
        QCOMPARE(texts, expected);
        // A long name runs over the moves column, unclipped.
        if (table->Label5->text().size() > 100)
          QVERIFY(table->Label5->geometry().right() > table->Label6->x());
        const int tops[] = {16, 56, 96};
        const int heights[] = {21, 17, 11};
        QLabel* rows[3][3] = {{table->Label1, table->Label2, table->Label3},
                              {table->Label4, table->Label5, table->Label6},
                              {table->Label7, table->Label8, table->Label9}};
        for (int r = 0; r < 3; ++r) {
          const int lefts[] = {16, 40, 216};
          for (int c = 0; c < 3; ++c) {
            QCOMPARE(rows[r][c]->pos(), QPoint(lefts[c], tops[r]));
            QCOMPARE(rows[r][c]->font().pixelSize(), heights[r]);
          }
        }
        QCOMPARE(table->BitBtn1->geometry(), QRect(8, 128, 265, 25));
        QCOMPARE(table->BitBtn1->text(), QStringLiteral("Закрыть"));
        QTest::keyClick(table, Qt::Key_Escape);
        QVERIFY(!table->isVisible());
      });
      w.form.N10->trigger();
      QVERIFY(seen);
    };
    check({"1.", "Varlek", "29", "2.", "", "50", "3.", "", "75"});
    writeTable({{{"Аня", 12}, {QString(300, 'W').toStdString(), 13}, {"Я", 14}}});
    check({"1.", "Аня", "12", "2.", QString(300, 'W'), "13", "3.", "Я", "14"});
    QVERIFY(errors().isEmpty());
  }

  void aHugeStoredNameIsShownCutAndKeptWhole() {
    Window w;
    const std::string huge = "Начало" + std::string(4 * 1024 * 1024, 'n') + "Конец";
    writeTable({{{"Varlek", 29}, {huge, 50}, {"", 75}}});
    bool seen = false;
    testsupport::onNextModal([&](QDialog& dialog) {
      auto* table = qobject_cast<TForm5*>(&dialog);
      QVERIFY(table);
      seen = true;
      const QString shown = table->Label5->text();
      QVERIFY2(shown.size() <= 401, qPrintable(QString::number(shown.size())));
      QVERIFY(shown.startsWith(QStringLiteral("Начало")));
      QVERIFY(shown.endsWith(QStringLiteral("Конец")));
      QCOMPARE(table->Label6->text(), QStringLiteral("50"));
      table->BitBtn1->click();
    });
    w.form.N10->trigger();
    QVERIFY(seen);
    QCOMPARE(readTable()[1].name, huge);
    QVERIFY(errors().isEmpty());
  }

  void recordTableDialogWithAFailingRead() {
    Window w;
    {
      store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
      reg.OpenKey(store::kKeyPath, false);
      reg.WriteString(store::kPos2Xod, "ab");
    }
    testsupport::onNextModal([](QDialog& dialog) {
      auto* table = qobject_cast<TForm5*>(&dialog);
      QCOMPARE(table->Label2->text(), QStringLiteral("Varlek"));
      QCOMPARE(table->Label3->text(), QStringLiteral("29"));
      QCOMPARE(table->Label5->text(), QString());
      QCOMPARE(table->Label6->text(), QString());
      QCOMPARE(table->Label8->text(), QString());
      QVERIFY(table->isVisible());
      table->BitBtn1->click();
    });
    w.form.N10->trigger();
    QCOMPARE(errors(), QStringList{"Invalid data type for 'Pos2Xod'"});
  }

 private:
  struct PlaceRow {
    const char* name;
    Table before;
    int moves;
    bool asks;
    Table after;
  };

  static Table readTableLenient() {
    store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
    reg.OpenKey(store::kKeyPath, false);
    Table t;
    for (int p = 1; p <= game::kPlaces; ++p) {
      t[p - 1].name = reg.ReadString(store::placeName(p));
      try {
        t[p - 1].moves = reg.ReadInteger(store::placeMoves(p));
      } catch (const std::exception&) {
        t[p - 1].moves = -999;
      }
    }
    return t;
  }

  static const std::vector<PlaceRow>& placeRows() {
    static const Table defaults{{{"Varlek", 29}, {"", 50}, {"", 75}}};
    static const Table abc{{{"A", 20}, {"B", 30}, {"C", 40}}};
    static const std::vector<PlaceRow> rows = {
        {"default, 30 takes place 2",
         defaults,
         30,
         true,
         {{{"Varlek", 29}, {"new", 30}, {"", 50}}}},
        {"default, tie 29 takes place 1",
         defaults,
         29,
         true,
         {{{"new", 29}, {"Varlek", 29}, {"", 50}}}},
        {"default, 75 takes place 3",
         defaults,
         75,
         true,
         {{{"Varlek", 29}, {"", 50}, {"new", 75}}}},
        {"default, 76 earns nothing", defaults, 76, false, defaults},
        {"better than all moves everyone down",
         abc,
         10,
         true,
         {{{"new", 10}, {"A", 20}, {"B", 30}}}},
        {"between 2 and 3", abc, 35, true, {{{"A", 20}, {"B", 30}, {"new", 35}}}},
        {"worse than all", abc, 41, false, abc},
    };
    return rows;
  }
};

int main(int argc, char** argv) { return testsupport::runTests<RecordsTest>(argc, argv); }

#include "RecordsTest.moc"
