// SPDX-License-Identifier: GPL-3.0-or-later
// A dialog whose activation handler fails: the dialog is on screen before the error box opens in
// front of it, and stays open once the box is closed.

#include <sqlite3.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "F5.h"
#include "GuiSupport.h"
#include "MainForm.h"
#include "NewSkinFM.h"
#include "store/Registry.h"
#include "store/Settings.h"

using testsupport::StartFolderFixture;

namespace {

// Each data row spoils one stored setting, triggers the menu action that opens a dialog, and
// leaves a 5 ms timer to answer what comes up, since the checks run only after the trigger has
// returned. The timer takes the error box first, notes its text and whether the dialog is already
// exposed behind it, and clicks OK. On a later tick it finds the dialog modal again and rejects
// it.
bool shownOnScreen(const QWidget* window) {
  return window && window->isVisible() && window->windowHandle() &&
         window->windowHandle()->isVisible() && window->windowHandle()->isExposed();
}

}  // namespace

class DialogOpeningTest : public QObject {
  Q_OBJECT

 private slots:
  void anActivationErrorIsShownInFrontOfTheDialog_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");
    QTest::newRow("F4, SkinPath an integer") << "F4"
                                             << "Invalid data type for 'SkinPath'";
    QTest::newRow("F5, Pos1Xod missing") << "F5"
                                         << "Failed to get data for 'Pos1Xod'";
  }

  void anActivationErrorIsShownInFrontOfTheDialog() {
    QFETCH(QString, command);
    QFETCH(QString, message);
    StartFolderFixture fx;
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    {
      // Spoiled after the main form is up, so that its start still meets an intact setting.
      store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
      QVERIFY(reg.OpenKey(store::kKeyPath, false));
      if (command == "F4") reg.WriteInteger(store::kSkinPath, 7);
    }
    if (command == "F5") {
      sqlite3* db = nullptr;
      QCOMPARE(sqlite3_open(fx.storeFile().c_str(), &db), SQLITE_OK);
      const int deleted =
          sqlite3_exec(db, "DELETE FROM value WHERE name = 'Pos1Xod'", nullptr, nullptr, nullptr);
      // Closed before the comparison, which leaves the function when it fails.
      sqlite3_close(db);
      QCOMPARE(deleted, SQLITE_OK);
    }
    // Reads the global at every call, so a dialog created during the trigger is found too.
    auto opened = [&]() -> QDialog* {
      return command == "F4" ? static_cast<QDialog*>(Form4) : static_cast<QDialog*>(Form5);
    };

    // Otherwise the message would go to the recorder and no box would open.
    const testsupport::RealErrorBoxes realBoxes;
    QString boxText;
    bool dialogShownBehindTheBox = false;
    bool dialogStayed = false;
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      auto* box = qobject_cast<QMessageBox*>(modal);
      // An empty boxText marks the box as still to come. A tick before the box is exposed does
      // nothing and the next one tries again.
      if (box && boxText.isEmpty() && shownOnScreen(box)) {
        boxText = box->text();
        dialogShownBehindTheBox = shownOnScreen(opened());
        box->button(QMessageBox::Ok)->click();
      } else if (!boxText.isEmpty() && modal && modal == opened() && modal->isVisible()) {
        // Being modal again proves that closing the box did not take the dialog down.
        dialogStayed = true;
        opened()->reject();
      }
    });
    answer.start();
    (command == "F4" ? form.N7 : form.N10)->trigger();
    QCOMPARE(boxText, message);
    QVERIFY(dialogShownBehindTheBox);
    QVERIFY(dialogStayed);
  }
};

int main(int argc, char** argv) { return testsupport::runTests<DialogOpeningTest>(argc, argv); }

#include "DialogOpeningTest.moc"
