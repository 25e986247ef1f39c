// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShownText.h"

namespace platform {
namespace {

constexpr qsizetype kKept = 200;

}  // namespace

QString shownText(const QString& text) {
  if (text.size() <= 2 * kKept + 1) return text;
  // Cut between whole characters: a surrogate pair stays together.
  qsizetype head = kKept;
  if (text[head - 1].isHighSurrogate()) --head;
  qsizetype tail = text.size() - kKept;
  if (text[tail].isLowSurrogate()) ++tail;
  return text.left(head) + QChar(0x2026) + text.mid(tail);
}

}  // namespace platform
