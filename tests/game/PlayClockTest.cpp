// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <limits>

#include "game/PlayClock.h"

namespace game {
namespace {

// Checks how a play time in milliseconds becomes clock text, and how the status line joins that
// text with the move count, by comparing both against tables of exact strings.
constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

TEST(GameClock, TimeText) {
  struct Case {
    std::int64_t ms;
    const char* text;
  };
  // Part seconds are dropped, so 5999 ms reads 0:00:05, and so are whole days: a day and 61
  // seconds reads 0:01:01. Negative times read as zero; the smallest 64-bit value is among them
  // because it has no positive counterpart to negate into.
  const Case cases[] = {
      {0, "0:00:00"},
      {999, "0:00:00"},
      {5 * kSecond + 999, "0:00:05"},
      {5 * kMinute + 3 * kSecond, "0:05:03"},
      {59 * kMinute + 59 * kSecond, "0:59:59"},
      {kHour, "1:00:00"},
      {10 * kHour, "10:00:00"},
      {kDay - kSecond, "23:59:59"},
      {kDay - 1, "23:59:59"},
      {kDay, "0:00:00"},
      {kDay + 61 * kSecond, "0:01:01"},
      {3 * kDay + kHour + 500, "1:00:00"},
      {-1, "0:00:00"},
      {-5 * kMinute, "0:00:00"},
      {std::numeric_limits<std::int64_t>::min(), "0:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(timeText(c.ms), c.text) << c.ms << " ms";
}

TEST(GameClock, StatusText) {
  struct Case {
    std::int64_t ms;
    std::int32_t moves;
    const char* text;
  };
  // The time starts again after a day, but the count is printed in full with its sign, down to
  // both ends of its 32-bit range.
  const Case cases[] = {
      {0, 0, "Время игры: 0:00:00  Количество ходов: 0"},
      {5 * kMinute + 3 * kSecond, 47, "Время игры: 0:05:03  Количество ходов: 47"},
      {10 * kHour, 1000000, "Время игры: 10:00:00  Количество ходов: 1000000"},
      {kDay + kSecond, -3, "Время игры: 0:00:01  Количество ходов: -3"},
      {0, std::numeric_limits<std::int32_t>::max(),
       "Время игры: 0:00:00  Количество ходов: 2147483647"},
      {0, std::numeric_limits<std::int32_t>::min(),
       "Время игры: 0:00:00  Количество ходов: -2147483648"},
  };
  for (const Case& c : cases) EXPECT_EQ(statusText(c.ms, c.moves), c.text);
}

}  // namespace
}  // namespace game
