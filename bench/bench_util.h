// Helpers shared by the benchmark programs.
#pragma once

#include <chrono>

namespace vexla::bench {

/// Seconds per call of `f`, over at least 0.25 s (after one call that is not
/// timed, so that caches and lazily made data are warm).
template <typename F>
double SecondsPer(F f) {
  using Clock = std::chrono::steady_clock;
  f();
  int reps = 0;
  auto start = Clock::now();
  double elapsed = 0;
  do {
    f();
    ++reps;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < 0.25);
  return elapsed / reps;
}

}  // namespace vexla::bench
