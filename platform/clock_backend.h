// The clock operations of a backend (see platform/backend.h).
#pragma once

#include <cstdint>

namespace plat {

struct ClockOps {
  /// The system millisecond clock, wrapping at 2^32.  Default: the machine's
  /// monotonic clock in milliseconds, cut to 32 bits.
  uint32_t (*now_ms)() = nullptr;
  /// ClockCapHandDriven when the clock moves only when it is told to (so
  /// that real-time measurements mean nothing on it).
  uint32_t caps = 0;
};

inline constexpr uint32_t ClockCapHandDriven = 0x1;

void FillDefaults(ClockOps& ops);

}  // namespace plat
