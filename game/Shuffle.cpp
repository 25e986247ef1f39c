// SPDX-License-Identifier: GPL-3.0-or-later
#include "Shuffle.h"

#include <chrono>
#include <ctime>
#include <stdexcept>

namespace game {

// Supplies a deal's random draws and maps them to a step count and moves. Both shuffleSteps and
// range's callers depend on the engine's state, which repeats the same default sequence in each
// run unless randomize or seed is called first.
void ClockRandom::randomize() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  // 01:00:00.250 local time gives 3,600,250; a whole day's milliseconds fit in 32 bits.
  const long dayMillis =
      (local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec) * 1000L + millis;
  seed(static_cast<std::uint32_t>(dayMillis));
}

int ClockRandom::range(int a, int b) {
  // The distribution includes its upper bound, hence b - 1 below; an empty range returns without
  // using up a draw.
  if (b <= a) return a;
  return std::uniform_int_distribution<int>(a, b - 1)(engine_);
}

void ClockRandom::seed(std::uint32_t value) { engine_.seed(value); }

std::uint8_t shuffleSteps(Random& random) {
  // The largest sum, 209 + 20 = 229, still fits in a byte.
  return static_cast<std::uint8_t>(random.range(150, 210) + 20);
}

Move shuffleMove(int r) {
  switch (r) {
    case 1:
      return Move::Left;
    case 2:
      return Move::Right;
    case 3:
      return Move::Up;
    case 4:
      return Move::Down;
  }
  throw std::out_of_range("shuffle draw out of range");
}

}  // namespace game
