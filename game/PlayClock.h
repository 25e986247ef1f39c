// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Play-time arithmetic and the status line text.

#include <cstdint>
#include <string>

namespace game {

// "H:MM:SS" of a play time in milliseconds; the fraction of a second is dropped and a time of a
// day or more shows only its part beyond whole days. Negative times read as 0:00:00.
std::string timeText(std::int64_t elapsedMs);

// "Время игры: " + time text + "  Количество ходов: " + moves, UTF-8.
std::string statusText(std::int64_t elapsedMs, std::int32_t moveCount);

}  // namespace game
