// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The game's state shared by the main window and its dialogs: the game's variables and redrawing
// the board. The dialogs include this, not the main window.

#include <cstdint>
#include <string>

#include "game/Board.h"

// The game's variables, shared with the dialogs. Their values at load time are those that matter
// when start-up stops part-way; every new main window starts from them.
extern game::Board Board;         // the tile in each cell
extern std::uint8_t EmptyCell;    // the cell of the blank
extern std::int32_t MoveCount;    // effective moves since the last deal
extern std::uint8_t GameRunning;  // 1 while a game runs; a win leaves it at 1
extern std::int64_t StartTime;    // monotonic milliseconds at which the game was dealt
extern std::int64_t GameTime;     // play time in milliseconds as of the last clock tick
extern std::string PlayerName;    // the name last confirmed in the name-entry dialog
extern std::uint8_t SoundOff;     // 1 while sounds are off
extern std::string StartFolder;   // the current directory at start-up; empty when it had no name
extern std::string SoundFolder;   // stored InstDir + "sound/"
extern std::string SkinFolder;    // stored SkinPath

// StartFolder where something is to be written below it. Where the current directory had no name
// at start-up (removed, or a folder above it unreadable) it is never taken as "/": its name now,
// or else platform::ENoCurrentDir with the system's reason.
std::string namedStartFolder();

// Shows every cell's tile again from SkinFolder: at start-up, and when the choose-skin dialog has
// changed the folder. The first picture that cannot be loaded throws. It draws into the cells of
// the main window through its global instance Form1 (MainForm.h), which must exist.
void showBoard();
