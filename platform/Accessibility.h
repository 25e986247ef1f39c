// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the accessibility bus (AT-SPI) learns of the program's own controls beyond Qt's defaults:
// picture controls are images, and one that takes clicks has a "Press" action; a plain widget
// given an accessible name is a group of the controls it holds; a plain top-level widget is a
// window.

namespace platform {

// Installs the interfaces above for every widget created from then on. Called once by the
// application object; calling it again changes nothing.
void installAccessibility();

}  // namespace platform
