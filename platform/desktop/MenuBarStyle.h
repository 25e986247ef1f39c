// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The menu bar's keyboard mode made visible in the style in force.

class QMenuBar;

namespace platform {

// While `bar` is worked from the keyboard (after Alt, with no menu dropped down), its current title
// is drawn highlighted: as the style draws the title of an open menu, where the style itself draws
// that title like any other (Fusion, the default, does). A style that marks it itself keeps its
// own look, and everything else is drawn as the style draws it. Call once, on a bar that has no
// style of its own; the bar owns what it is given.
void showKeyboardModeTitle(QMenuBar& bar);

// The menus of `bar` keep a gap between a command and its key whatever the theme's font: a row
// that QMenu measures without the room of its own key (the first row with a key) is given that
// room, as every later row has it. Call once the menus are made; the bar owns what it is given.
void keepKeyGaps(QMenuBar& bar);

}  // namespace platform
