// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A start where Qt finds no display to open a window on ends in one line on standard error and
// status 1, instead of Qt's several lines of plugin advice and an abort.

namespace platform {

// Call once before the application object is made, with the program's arguments. Qt's own choice
// of its platform (-platform, QT_QPA_PLATFORM, the desktop session) is left to Qt. While Qt opens
// its platform, its messages are held back; when no platform opens, the line
// "kvadrilki: не удалось открыть окно: …" names the display that failed (X11's DISPLAY or -display,
// Wayland's WAYLAND_DISPLAY, another platform by its name) and the program ends with status 1.
// When a platform opens, the messages held back follow on as Qt would have shown them.
void endQuietlyWithoutDisplay(int argc, char** argv);

}  // namespace platform
