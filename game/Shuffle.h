// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The random deal: how many random steps a new game makes and which move each draw calls.

#include <cstdint>
#include <random>

#include "Board.h"

namespace game {

// A pseudo-random source with the two operations the deal needs.
class Random {
 public:
  virtual ~Random() = default;
  // Seeds the generator from the clock, so that every deal differs.
  virtual void randomize() = 0;
  // A whole number from a (inclusive) to b (exclusive) when a < b; a otherwise.
  virtual int range(int a, int b) = 0;
};

// The shipped generator: a 32-bit Mersenne twister seeded from the time of day in milliseconds.
class ClockRandom final : public Random {
 public:
  void randomize() override;
  int range(int a, int b) override;
  // Fixes the sequence, for a reproducible deal.
  void seed(std::uint32_t value);

 private:
  std::mt19937 engine_;
};

// The step counter of one deal: range(150, 210) + 20, that is 170 to 229.
std::uint8_t shuffleSteps(Random& random);

// The move called for a draw r of range(1, 5): 1 left, 2 right, 3 up, 4 down. Any other r
// throws std::out_of_range.
Move shuffleMove(int r);

}  // namespace game
