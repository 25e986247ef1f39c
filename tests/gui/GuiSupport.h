// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Support for the in-process window tests: a temporary start folder with the first skin and the
// sounds, a private settings store, recorded error messages and helpers for modal dialogs.

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "game/Board.h"
#include "game/Records.h"
#include "game/Shuffle.h"
#include "support/StartFolder.h"

class QPushButton;
class TForm1;

namespace testsupport {

// The main window as the player sees it at game::kSide cells a side: cells of 69 pixels, a line
// of the background between them and around the board, the status line of 22 pixels directly
// below the last row of cells, and the GAME OVER picture over the board without its last line.
// At side 4: cells 70 pixels apart, a client area of 281 x 302, a picture of 280 x 280.
constexpr int kCellPixels = 69;
constexpr int kCellPitch = kCellPixels + 1;
constexpr int kBoardPixels = 1 + game::kSide * kCellPitch;
constexpr int kGameOverPixels = game::kSide * kCellPitch;
constexpr int kStatusTop = kGameOverPixels;
constexpr int kStatusPixels = 22;
constexpr QSize kClientSize(kBoardPixels, kStatusTop + kStatusPixels);
static_assert(game::kSide != 4 ||
                  (kBoardPixels == 281 && kGameOverPixels == 280 && kClientSize == QSize(281, 302)),
              "the window of the 4 x 4 board is 281 x 302 pixels below the menu bar");

// The cell in `row` and `column`, both counted from 1 as the player counts them.
constexpr int cellAt(int row, int column) { return (row - 1) * game::kSide + column; }
// Where cell `cell` stands in the client area.
QRect cellRect(int cell);

// A deal whose blank climbs three cells up the last column from the solved order and then stays:
// three presses of the up arrow win it with 3 moves. The blank ends in kThreeUpBlank (cell 4 at
// side 4), the three tiles it passed stand one cell lower each.
constexpr int kThreeUpBlank = cellAt(game::kSide - 3, game::kSide);
static_assert(game::kSide >= 4, "the three-up deal climbs three rows above the last");
std::vector<int> threeUpDraws();
game::Board threeUpBoard();
void dealThreeUp(TForm1& form);

// Runs a QtTest object under the program's application object, with the error display replaced by
// a recorder. Use in main(): return testsupport::runTests<MyTest>(argc, argv);
int runTestObject(QObject& test, int argc, char** argv);
template <typename Test>
int runTests(int argc, char** argv) {
  Test test;
  return runTestObject(test, argc, argv);
}

// The messages shown by the default error display since the last clear, full stops included.
QStringList& errors();

// While it lives, the default error display shows the real message box instead of recording.
class RealErrorBoxes {
 public:
  RealErrorBoxes();
  ~RealErrorBoxes();
  RealErrorBoxes(const RealErrorBoxes&) = delete;
  RealErrorBoxes& operator=(const RealErrorBoxes&) = delete;
};

// The start folder of a window test; each one begins with no error recorded.
class StartFolderFixture : public StartFolder {
 public:
  StartFolderFixture();

  // Writes a skin of game::kCells plain colours (tile n gets colour tileColour(n)) into `folder`.
  static void writeColourSkin(const std::string& folder, int side = 69);
  static QRgb tileColour(int tile);
  // A picture of square blocks of `block` pixels in the tile colours, game::kSide a row, block n
  // where the skin maker cuts tile n, with one spare column on each side so that the grid starts
  // at column 0.
  static QImage colourPhoto(int block);
  // Makes a folder below the start folder the current directory and removes it, so that the
  // current directory has no name; the destructor goes back to a named one.
  void enterRemovedFolder() const;
  // The error shown for a current directory without a name, full stop included.
  static QString removedFolderError();
};

// The record table in the settings store of the running test (the key must exist).
void writeTable(const game::RecordTable& table);
game::RecordTable readTable();

// A fixed sequence of draws for the deal; once used up it repeats its last value.
class ScriptedRandom : public game::Random {
 public:
  explicit ScriptedRandom(std::vector<int> draws) : draws_(std::move(draws)) {}
  void randomize() override { ++seeds; }
  int range(int a, int b) override;
  int seeds = 0;

 private:
  std::vector<int> draws_;
  std::size_t next_ = 0;
};

// Runs `action` on the next modal dialog that opens (polling from the event loop) and returns at
// once; the dialog is found as the application's active modal widget. Fails the test through
// QFAIL-like reporting when no dialog opens within `timeoutMs`.
void onNextModal(std::function<void(QDialog&)> action, int timeoutMs = 5000);

// Runs `action` and waits `waitMs` more; true when a modal dialog opened meanwhile (it is
// accepted at once, so that nothing waits on it).
bool opensModal(const std::function<void()>& action, int waitMs = 300);

// The widgets that hold the focus as Tab is pressed `presses` times in the active `window`,
// starting with its focus widget before the first press.
QList<QWidget*> tabCycle(QWidget& window, int presses);

// Gives `focus` the focus in the active `window`, presses Enter there as a real X server delivers
// it, and returns how often each of `buttons` was clicked.
QList<int> clicksOnEnter(QWidget& window, QWidget* focus, const QList<QPushButton*>& buttons);

// The tile each cell shows, read from the cell pictures of a colour skin (0 when unknown).
int shownTile(TForm1& form, int cell);

}  // namespace testsupport
