// The timer operations of a backend (see platform/backend.h and
// platform/timer.h).
//
// The events themselves (their queue, the order they run in, killing) are
// the core's (core/timer.cpp).  A backend decides only who runs them:
// `changed` is called after an event was set or killed.  The default starts
// the core's timer thread on first use and wakes it to wait for the new
// earliest event.  A backend that runs events itself (headless: when its
// clock moves) sets `changed` to what it needs to know, and calls
// TimerRunDue itself.
#pragma once

#include <cstdint>
#include <optional>

namespace plat {

struct TimerOps {
  void (*changed)() = nullptr;
};

void FillDefaults(TimerOps& ops);

/// The due time of the earliest live event, if any.
std::optional<uint32_t> TimerEarliestDue();
/// Runs the earliest event due at `now` or before (as the clock reads, with
/// wrap-around) and answers true, or answers false when none is due.  Runs
/// one callback at a time whatever the threads calling it.
bool TimerRunDue(uint32_t now);

}  // namespace plat
