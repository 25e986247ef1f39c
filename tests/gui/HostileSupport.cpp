// SPDX-License-Identifier: GPL-3.0-or-later
#include "HostileSupport.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "F5.h"
#include "NewSkinFM.h"
#include "game/Records.h"
#include "store/Registry.h"
#include "store/Settings.h"

namespace testsupport {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A failed check in here leaves only this function: the test is marked as failed but its next
// statements still run.
void writeFile(const std::string& path, const QByteArray& bytes) {
  QFile file(qs(path));
  QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(qs(path)));
  QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, so the result does not tell a missing file from a
// zero-length one.
QByteArray readFile(const std::string& path) {
  QFile file(qs(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Neither call needs to know what stands at the path: the first does not remove a folder, and the
// second finds nothing left once a file is gone.
void clearPath(const std::string& path) {
  QFile::remove(qs(path));
  QDir(qs(path)).removeRecursively();
}

QStringList expectedErrors(const QString& message) {
  return message.isEmpty() ? QStringList{} : QStringList{message};
}

std::vector<QImage> cellPictures(TForm1& form) {
  // Cells count from 1 and the vector from 0, so the picture of cell 5 is at index 4.
  std::vector<QImage> pictures;
  for (int cell = 1; cell <= game::kCells; ++cell)
    pictures.push_back(form.cellImage(cell)->picture());
  return pictures;
}

bool picturesShowBoard(TForm1& form) {
  for (int cell = 1; cell <= game::kCells; ++cell) {
    if (shownTile(form, cell) != Board[cell]) return false;
  }
  return true;
}

Game::Game(bool colourSkin) {
  if (colourSkin) StartFolderFixture::writeColourSkin(fx.skinFolder());
}

bool Game::start() {
  // The window is built here and not in the constructor, so a test can damage files of the start
  // folder between the two.
  form = std::make_unique<TForm1>();
  form->show();
  form->activateWindow();
  return QTest::qWaitForWindowActive(form.get());
}

void Game::dealBlankToTheCorner() {
  // Down the last column to the top, then right along the top row to its start.
  std::vector<int> draws{150};
  // At side 4 the script is 150, 4, 4, 4, 2, 2, 2: the blank goes from cell 16 up to 12, 8 and 4,
  // then along to 3, 2 and 1.
  draws.insert(draws.end(), game::kSide - 1, 4);
  draws.insert(draws.end(), game::kSide - 1, 2);
  // The script has to be in place before the command runs, because the deal draws from it.
  form->setRandom(std::make_unique<ScriptedRandom>(draws));
  form->N2->trigger();
}

void Game::dealThreeFromWinning() {
  form->setRandom(std::make_unique<ScriptedRandom>(threeUpDraws()));
  form->N2->trigger();
}

void Game::win() {
  for (int i = 0; i < 3; ++i) QTest::keyClick(form.get(), Qt::Key_Up);
}

void Game::key(Qt::Key pressed) { QTest::keyClick(form.get(), pressed); }

// Gives every place -1 moves, fewer than a game can take. The key must exist already, as it is
// opened without being created.
void Game::unreachableRecords() {
  store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
  QVERIFY(reg.OpenKey(store::kKeyPath, false));
  for (int place = 1; place <= game::kPlaces; ++place)
    reg.WriteInteger(store::placeMoves(place), -1);
}

QStringList storedRecords(const std::string& file) {
  QStringList rows;
  sqlite3* db = nullptr;
  // Opened read-only, a missing file is an error and is not created; the list then stays empty.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    for (int p = 1; p <= game::kPlaces; ++p) {
      sqlite3_stmt* stmt = nullptr;
      // The outer SELECT yields one row even when a name is absent, so such a place reads as ":0"
      // and the later ones keep their positions. If the table itself is missing, the statement
      // stays null and no row is added.
      sqlite3_prepare_v2(db,
                         "SELECT (SELECT data FROM value WHERE name = ?1), "
                         "(SELECT data FROM value WHERE name = ?2)",
                         -1, &stmt, nullptr);
      // SQLITE_STATIC makes no copy, so the name must stay valid until the statement is finalized.
      sqlite3_bind_text(stmt, 1, store::placeName(p), -1, SQLITE_STATIC);
      sqlite3_bind_text(stmt, 2, store::placeMoves(p), -1, SQLITE_STATIC);
      if (sqlite3_step(stmt) == SQLITE_ROW) {
        rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) +
                    ":" + QString::number(sqlite3_column_int(stmt, 1));
      }
      sqlite3_finalize(stmt);
    }
  }
  // Needed after a failed open too, since SQLite usually hands out a handle even then.
  sqlite3_close_v2(db);
  return rows;
}

std::string storedText(const char* name) {
  store::TRegistry reg(store::HKEY_LOCAL_MACHINE());
  if (!reg.OpenKey(store::kKeyPath, false)) return "<no key>";
  return reg.ReadString(name);
}

QStringList recordTableTexts(TForm1& form) {
  QStringList texts;
  // The watch must exist before the command is triggered: the command returns only after the
  // dialog closes, and the watch's timer fires meanwhile.
  ModalWatch watch([&](QDialog& dialog) {
    auto* table = qobject_cast<TForm5*>(&dialog);
    QVERIFY(table);
    for (QLabel* label : {table->Label1, table->Label2, table->Label3, table->Label4, table->Label5,
                          table->Label6, table->Label7, table->Label8, table->Label9})
      texts << label->text();
    table->BitBtn1->click();
  });
  form.N10->trigger();
  return texts;
}

SkinDialogOutcome chooseSkin(TForm1& form, const std::string& path) {
  SkinDialogOutcome out;
  ModalWatch watch([&](QDialog& dialog) {
    auto* skin = qobject_cast<TForm4*>(&dialog);
    QVERIFY(skin);
    skin->Edit1->setText(qs(path));
    skin->BitBtn2->click();
    // Read before the other button is pressed below, which would close the dialog in either case.
    out.closed = !skin->isVisible();
    // isHidden() tells the label's own state; isVisible() would also be false just because the
    // dialog has closed.
    if (!skin->Label2->isHidden()) out.redLine = skin->Label2->text();
    if (skin->isVisible()) skin->BitBtn1->click();
  });
  form.N7->trigger();
  return out;
}

}  // namespace testsupport
