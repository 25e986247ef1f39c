// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The OK and cancel glyphs of bitmap buttons: an 18 x 18 picture and its greyed twin side by side,
// with the colour of the lower-left pixel marking the transparent background.

class QPushButton;

namespace platform {

enum class Glyph { Ok, Cancel };

// Gives `button` the glyph at 18 x 18.
void setGlyph(QPushButton& button, Glyph glyph);

}  // namespace platform
