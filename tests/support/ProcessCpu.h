// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The processor time this process spends while it waits, as a share of one processor.

#include <time.h>

#include <chrono>

namespace testsupport {

inline double processSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// All threads together over the time that `wait` takes, divided by that time: 1 is one processor
// kept busy.
template <class Wait>
double cpuShareWhile(Wait wait) {
  using Clock = std::chrono::steady_clock;
  const double cpuBefore = processSeconds();
  const auto start = Clock::now();
  wait();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  return (processSeconds() - cpuBefore) / wall;
}

}  // namespace testsupport
