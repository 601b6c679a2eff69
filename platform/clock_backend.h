// The clock operations of a backend (see platform/backend.h).
#pragma once

#include <cstdint>

namespace plat {

struct ClockOps {
  /// The system millisecond clock, wrapping at 2^32.  Default: the machine's
  /// monotonic clock in milliseconds, cut to 32 bits.
  uint32_t (*now_ms)() = nullptr;
};

void FillDefaults(ClockOps& ops);

}  // namespace plat
