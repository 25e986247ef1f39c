// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick of the start-up benchmark: a bare Qt Widgets program with a window of the game's
// size, a menu bar of three menus and a status line, and nothing else, so that it starts Qt,
// loads the fonts and draws text as the game does, but reads no settings, pictures or sounds.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

#include "game/Board.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Квадрилки"));
  for (const char* title : {"Игра", "Настройки", "Помощь"}) {
    QMenu* menu = window.menuBar()->addMenu(QString::fromUtf8(title));
    menu->addAction(QStringLiteral("Новая игра"));
  }
  auto* board = new QWidget(&window);
  // The game's cells of 69 px at a pitch of 70 and the line left of the first: the status line
  // covers the board's last row of pixels.
  constexpr int kCellPitch = 70;
  board->setFixedSize(1 + game::kSide * kCellPitch, game::kSide * kCellPitch);
  window.setCentralWidget(board);
  window.statusBar()->setSizeGripEnabled(false);
  window.statusBar()->addWidget(new QLabel(QStringLiteral("Время: 0 с   Ходов: 0")), 1);
  window.show();
  return application.exec();
}
