// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayClock.h"

#include <cstdio>

namespace game {

// Turns a play time and a move count into display text, with timeText supplying the time inside
// statusText. 3,725,900 ms is 3725 whole seconds and reads 1:02:05.
std::string timeText(std::int64_t elapsedMs) {
  constexpr std::int64_t kSecondsPerDay = 86400;
  const std::int64_t seconds = elapsedMs < 0 ? 0 : (elapsedMs / 1000) % kSecondsPerDay;
  // The remainder above keeps hours at 23 or less, so 23:59:59 is the longest text.
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

std::string statusText(std::int64_t elapsedMs, std::int32_t moveCount) {
  return "Время игры: " + timeText(elapsedMs) + "  Количество ходов: " + std::to_string(moveCount);
}

}  // namespace game
