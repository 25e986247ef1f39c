// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window TForm1 with all of its handlers; the game's variables are in GameState.h.

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "GameState.h"
#include "game/Board.h"
#include "game/Shuffle.h"
#include "platform/desktop/Accessibility.h"
#include "platform/desktop/ImageControl.h"
#include "platform/sound/GameSounds.h"
#include "platform/sound/SoundPlayer.h"

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QStatusBar;
class QTimer;

class TForm1;

extern TForm1* Form1;

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  QWidget* ClientArea;
  QMenuBar* MainMenu1;
  QStatusBar* StatusBar1;
  QLabel* StatusPanel;  // panel 0, spanning the bar
  QMenu* N1;
  QAction* N2;
  QAction* N3;
  QMenu* N4;
  QAction* N5;
  QAction* N6;
  QTimer* Timer1;
  QWidget* Panel1;  // holds the cells
  platform::TImage* Image1;
  platform::TImage* Image2;
  platform::TImage* Image3;
  platform::TImage* Image4;
  platform::TImage* Image5;
  platform::TImage* Image6;
  platform::TImage* Image7;
  platform::TImage* Image8;
  platform::TImage* Image9;
  platform::TImage* Image10;
  platform::TImage* Image11;
  platform::TImage* Image12;
  platform::TImage* Image13;
  platform::TImage* Image14;
  platform::TImage* Image15;
  platform::TImage* Image16;
  QAction* N7;
  platform::TImage* Image17;
  platform::TMediaPlayer MediaPlayer1;
  QMenu* N8;
  QAction* N9;
  QAction* N10;
  QAction* N11;
  QAction* N12;

  void FormCreate();
  void ApplicationEvents1Message(QKeyEvent& msg);
  void MoveDown();
  void MoveUp();
  void MoveRight();
  void MoveLeft();
  void AddName();
  void StartProgramm();
  void N2Click();
  void EndOfGame();
  void N5Click();
  void N6Click();
  void Timer1Timer();
  void N3Click();
  void N7Click();
  void Image16Click();
  void Image15Click();
  void Image14Click();
  void Image13Click();
  void Image12Click();
  void Image11Click();
  void Image10Click();
  void Image9Click();
  void Image8Click();
  void Image7Click();
  void Image6Click();
  void Image5Click();
  void Image4Click();
  void Image3Click();
  void Image2Click();
  void Image1Click();
  void N9Click();
  void N10Click();
  void N11Click();
  void N12Click();

  // The picture control of cell 1 to game::kCells.
  platform::TImage* cellImage(int cell) const { return cells_[cell - 1]; }
  // The GAME OVER picture that covers the board after a win (Image17 while the board has
  // sixteen cells; a larger board's cells take that name).
  platform::TImage* gameOverImage() const { return Image17; }
  // Shows tile `tile` in cell `cell`: loads SkinFolder + tile + ".bmp" into its picture.
  void showTile(int cell, int tile);
  // Covers the board with the end-of-game picture, made the first time it is shown.
  void showGameOver();
  // Sets the sound player's file to the event's file in SoundFolder and opens it, whether sounds
  // are on or off.
  void prepareSound(platform::SoundEvent event);
  // Plays the sound prepared last, unless sounds are off.
  void playSound();

  // The deal's random source and the play clock (monotonic milliseconds); tests replace them.
  void setRandom(std::unique_ptr<game::Random> random);
  std::function<std::int64_t()> playClock;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void createMenu();
  void createClientArea();
  void slide(game::Move move);
  void cellClick(int cell);
  void setStatus(std::int64_t playTime);
  // Names cell `cell` on the bus after tile `tile`.
  void nameCell(int cell, int tile);
  // Says `text` (UTF-8) through a screen reader, if one runs.
  void announce(const std::string& text, platform::Spoken kind = platform::Spoken::Focus);

  std::array<platform::TImage*, game::kCells> cells_{};
  std::unique_ptr<game::Random> random_;
  bool centred_ = false;
  bool dealing_ = false;
  bool gameOverMade_ = false;
};
