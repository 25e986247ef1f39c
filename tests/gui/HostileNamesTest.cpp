// SPDX-License-Identifier: GPL-3.0-or-later
// Record names that are long or full of quotes, semicolons and emoji, through the name entry, the
// store and the record table.

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "FEnterName6.h"
#include "GuiSupport.h"
#include "HostileSupport.h"
#include "MainForm.h"
#include "platform/desktop/ShownText.h"

using testsupport::errors;
using testsupport::Game;
using testsupport::ModalWatch;
using testsupport::recordTableTexts;
using testsupport::writeTable;

class HostileNamesTest : public QObject {
  Q_OBJECT

 private slots:
  // Names that are long or full of quotes, semicolons and emoji go into the store and come back
  // into the record table exactly as typed, in this run and after a new start.
  void oddNamesInTheRecordTable() {
    const QString names[] = {QStringLiteral("Ёж;'\"").repeated(2000),
                             QStringLiteral("O'Brien \"Bob\"; DROP TABLE value; --"),
                             QStringLiteral("🧩 ёлка 🎄 \\n %s")};
    QCOMPARE(names[0].toUcs4().size(), 10000);
    Game g;
    QVERIFY(g.start());
    writeTable({{{"A", 20}, {"B", 30}, {"C", 40}}});
    for (const QString& name : names) {
      g.dealThreeFromWinning();
      ModalWatch watch([&](QDialog& dialog) {
        auto* entry = qobject_cast<TForm6*>(&dialog);
        QVERIFY(entry);
        entry->Edit1->setText(name);
        entry->BitBtn1->click();
      });
      g.win();
      QCOMPARE(watch.seen, QStringList{"Введите имя"});
    }
    // A tie takes the higher place, so the last name leads. The long name is stored whole and
    // shown cut to a readable length.
    const QStringList shown{
        "1.", names[2], "3", "2.", names[1], "3", "3.", platform::shownText(names[0]), "3"};
    QCOMPARE(recordTableTexts(*g.form), shown);
    QCOMPARE(QString::fromStdString(testsupport::readTable()[2].name), names[0]);
    g.form.reset();
    QVERIFY(g.start());
    QCOMPARE(recordTableTexts(*g.form), shown);
    QVERIFY(errors().isEmpty());
  }

  // A start folder, a store folder, a skin folder and a picture whose names hold spaces, Cyrillic
};

int main(int argc, char** argv) { return testsupport::runTests<HostileNamesTest>(argc, argv); }

#include "HostileNamesTest.moc"
