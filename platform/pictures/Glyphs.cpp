// SPDX-License-Identifier: GPL-3.0-or-later
#include "Glyphs.h"

#include <QBitmap>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPushButton>

namespace platform {

namespace {

// Cuts out square number `index`, its side being the strip's height: in a 36 x 18 strip, index 1
// starts at x = 18.
QPixmap transparentHalf(const QImage& strip, int index) {
  const int side = strip.height();
  // The 32-bit format lets the loop treat a row as QRgb values and gives each pixel an alpha to
  // clear.
  QImage half = strip.copy(index * side, 0, side, side).convertToFormat(QImage::Format_ARGB32);
  // Read before the loop, which clears this pixel too; each half has its own key.
  const QRgb key = half.pixel(0, side - 1);
  for (int y = 0; y < side; ++y) {
    auto* line = reinterpret_cast<QRgb*>(half.scanLine(y));
    for (int x = 0; x < side; ++x)
      if (line[x] == key) line[x] = qRgba(0, 0, 0, 0);
  }
  return QPixmap::fromImage(half);
}

QIcon glyphIcon(Glyph glyph) {
  const QImage strip(glyph == Glyph::Ok ? QStringLiteral(":/assets/glyph-ok.bmp")
                                        : QStringLiteral(":/assets/glyph-cancel.bmp"));
  QIcon icon;
  // An unreadable or too narrow strip yields an empty icon.
  if (strip.isNull() || strip.width() < 2 * strip.height()) return icon;
  icon.addPixmap(transparentHalf(strip, 0), QIcon::Normal);
  // Without this pixmap Qt would derive the disabled look from the normal one.
  icon.addPixmap(transparentHalf(strip, 1), QIcon::Disabled);
  return icon;
}

}  // namespace

void setGlyph(QPushButton& button, Glyph glyph) {
  button.setIcon(glyphIcon(glyph));
  button.setIconSize(QSize(18, 18));
}

}  // namespace platform
