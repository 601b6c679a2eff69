// Timer events: callbacks after a delay, once or periodically, shaped like
// the system's multimedia timers (set an event, kill it, begin and end a
// timer resolution).
//
// Callbacks from another thread.  This is the one contract for every
// callback the platform layer makes on a thread that is not the caller's
// (timer events; the SDL sound device's mixer, platform/sdl/sdl_wave.cpp):
//  - Timer callbacks run on the timer thread, never inside TimerSetEvent or
//    TimerKillEvent.  On the SDL backend (and any backend without timers of
//    its own) that is one thread of the platform layer, started with the
//    first event.  On the headless backend there is no such thread: a
//    callback runs on the thread that moves the clock (ClockSet,
//    ClockAdvance, or a clock read that steps it), before that call returns,
//    with the clock reading the event's due time; events due at the same
//    time run in the order they were set.  So a test's run is the same every
//    time.
//  - Callbacks run one at a time: two timer callbacks never overlap, on any
//    backend.  A callback that runs long delays the next ones; a periodic
//    event that is late by a whole period or more runs once and goes on a
//    period later (on the headless backend, where the clock stands at each
//    due time in turn, it is never late: a long move of the clock runs it
//    once for every period).
//  - A callback may set and kill events, its own included (a one-shot event
//    that kills itself is usual), and read the clock.  It may not wait for
//    the thread that sets or kills its events, and what it shares with
//    other threads it guards itself (a lock held briefly on both sides);
//    the platform layer takes no lock of the caller's.
//  - On the headless backend a clock read may run callbacks: a service of
//    the platform layer reads the clock before it takes a lock that a
//    callback may need (as the headless wave devices do).
//  - TimerKillEvent called outside the event's own callback waits until a
//    callback of that event that is running has returned: after it, the
//    callback does not run again.  Do not kill an event while holding a lock
//    that its callback takes.
//  - The SDL mixer callback (which finishes wave buffers) runs on SDL's
//    audio thread and touches only the mixer's voices and the done bits of
//    the headers written to them (platform/wave.h).
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace plat {

/// The callback of an event: its identifier, a message (always 0), the
/// user value given to TimerSetEvent, two reserved values (0).
using TimerCallback = void (*)(uint32_t id, uint32_t message, uintptr_t user, uintptr_t reserved1,
                               uintptr_t reserved2);

/// TimerSetEvent flags.
inline constexpr uint32_t TimerOneShot = 0x0;     ///< once, after the delay
inline constexpr uint32_t TimerPeriodic = 0x1;    ///< every `delay` ms until killed
inline constexpr uint32_t TimerKillSynchronous = 0x100;  ///< accepted; every kill is synchronous

/// Results: 0 is success.
enum TimerResult : uint32_t {
  TimerOk = 0,
  TimerInvalidParam = 11,  ///< no such event
  TimerNoCanDo = 97,       ///< a resolution outside the range, or one not begun
};

/// The shortest and longest delays and resolutions, in ms.
inline constexpr uint32_t TimerPeriodMin = 1;
inline constexpr uint32_t TimerPeriodMax = 1000000;

/// Starts an event: `callback` is called with `user` once `delay` ms have
/// passed on the platform clock (and then every `delay` ms with
/// TimerPeriodic).  `resolution` (0: as fine as possible) is how late an
/// event may run; the events of the platform layer run within a millisecond
/// whatever it is.  Returns the event's identifier (never reused), or 0 when
/// the delay lies outside TimerPeriodMin..TimerPeriodMax, the callback is
/// null or the flags are unknown.
PLAT_API uint32_t TimerSetEvent(uint32_t delay, uint32_t resolution, TimerCallback callback,
                                uintptr_t user, uint32_t flags);
/// Stops an event (a one-shot event that has run is gone by itself).
/// TimerInvalidParam when `id` names no live event.
PLAT_API TimerResult TimerKillEvent(uint32_t id);

/// Requests a timer resolution of `period` ms until the matching
/// TimerEndPeriod.  TimerNoCanDo outside TimerPeriodMin..TimerPeriodMax.
PLAT_API TimerResult TimerBeginPeriod(uint32_t period);
/// Ends a resolution begun with the same value; TimerNoCanDo when none is.
PLAT_API TimerResult TimerEndPeriod(uint32_t period);

}  // namespace plat
