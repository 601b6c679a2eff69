// The millisecond clock: the backend's, or by default the machine's
// monotonic clock counted from the machine's start (as the system clock it
// stands for is) and cut to 32 bits, so that it wraps like that clock.
#include <time.h>

#include "platform/backend.h"

namespace plat {
namespace {

uint32_t MachineMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                               static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

}  // namespace

void FillDefaults(ClockOps& ops) {
  if (!ops.now_ms) ops.now_ms = MachineMs;
}

uint32_t ClockMs() { return CurrentBackend().clock->now_ms(); }

bool ClockIsHandDriven() { return (CurrentBackend().clock->caps & ClockCapHandDriven) != 0; }

}  // namespace plat
