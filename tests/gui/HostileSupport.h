// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Support for the window tests with hostile files and folders: the main window over a start
// folder, a watch that answers every modal dialog, and the store and dialogs read back as text.

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuiSupport.h"
#include "MainForm.h"

namespace testsupport {

QString qs(const std::string& text);

void writeFile(const std::string& path, const QByteArray& bytes);
QByteArray readFile(const std::string& path);
// Removes a file or a folder standing at `path`.
void clearPath(const std::string& path);

// No messages for an empty text, else the one message.
QStringList expectedErrors(const QString& message);

std::vector<QImage> cellPictures(TForm1& form);
bool picturesShowBoard(TForm1& form);

// Acts on every modal dialog that opens while it lives: notes its title and runs `act` on it; a
// dialog that `act` leaves open is rejected, so that the command that opened it returns.
class ModalWatch {
 public:
  explicit ModalWatch(std::function<void(QDialog&)> act = [](QDialog& d) { d.accept(); })
      : act_(std::move(act)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible() || busy_) return;
      busy_ = true;
      seen << dialog->windowTitle();
      act_(*dialog);
      if (dialog->isVisible()) dialog->reject();
      busy_ = false;
    });
    timer_.start();
  }

  QStringList seen;

 private:
  std::function<void(QDialog&)> act_;
  QTimer timer_;
  bool busy_ = false;
};

// The main window over a start folder with the colour skin, shown and active.
struct Game {
  StartFolderFixture fx;
  std::unique_ptr<TForm1> form;

  explicit Game(bool colourSkin = true);

  // Opens the main window; false when it did not become active. The test checks the result
  // itself (QVERIFY(g.start())), since a check in here would only leave this function.
  [[nodiscard]] bool start();
  // Down the last column, then right along the top row: the blank ends in cell 1 with the
  // solved order's tile below it (tile 5 at side 4).
  void dealBlankToTheCorner();
  // The blank climbs to cell testsupport::kThreeUpBlank; three presses of the up arrow win the
  // game with 3 moves.
  void dealThreeFromWinning();
  void win();
  void key(Qt::Key pressed);
  void unreachableRecords();
};

// The records as "name:moves" straight from the store file, so that a store the game cannot open
// is still read.
QStringList storedRecords(const std::string& file);

std::string storedText(const char* name);

// The labels of the record-table dialog as F5 shows them.
QStringList recordTableTexts(TForm1& form);

// What the choose-skin dialog showed after `path` was typed and OK pressed.
struct SkinDialogOutcome {
  bool closed = false;
  QString redLine;
};

SkinDialogOutcome chooseSkin(TForm1& form, const std::string& path);

}  // namespace testsupport
