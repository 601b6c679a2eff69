// The headless backend: deterministic services for tests.  Its clock only
// moves when a test says so (ClockSet, ClockAdvance) or by a fixed step on
// every read (ClockSetStep), so that busy-wait loops still end.  A clock that
// is polled kSpinReads times in a row without being moved starts to step by
// 1 ms a read by itself: no busy wait can hang a test that forgot to move it,
// and the result is still the same on every run.
//
// Timer events have no thread here: whenever the clock moves forward, the
// events that fall due on the way run on the thread that moved it, in order
// of due time, each with the clock standing at its due time, before the
// call that moved it returns (platform/timer.h).
#include <atomic>
#include <cstdlib>

#include "platform/core/backends.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_state.h"

namespace plat {

namespace headless::clock {
std::atomic<uint32_t> g_now{1000};
std::atomic<uint32_t> g_step{0};
std::atomic<uint64_t> g_reads{0};
std::atomic<uint32_t> g_unmoved{0};
}  // namespace headless::clock

namespace {

using namespace headless::clock;

std::atomic<bool> g_haveTimers{false};  // timer events set (or not known to have gone)
constexpr uint32_t kSpinReads = 100000;

// True on a thread while it runs the events that fell due: a callback that
// moves or reads the clock moves it, and the loop below runs what that made
// due once the callback has returned.
thread_local bool t_running = false;

bool Create() {
  if (const char* start = std::getenv("VEXLA_CLOCK_START"); start && *start)
    g_now = static_cast<uint32_t>(std::strtoul(start, nullptr, 0));
  return true;
}

bool Before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

}  // namespace

// Moves the clock forward to `target`, running each event due on the way.
void headless::clock::MoveTo(uint32_t target) {
  if (t_running) {
    g_now = target;
    return;
  }
  t_running = true;
  while (auto due = TimerEarliestDue()) {
    const uint32_t now = g_now.load();
    if (Before(target, *due)) break;
    if (Before(now, *due)) g_now = *due;
    if (!TimerRunDue(g_now.load())) break;
    if (Before(target, g_now.load())) target = g_now.load();  // a callback moved it further
  }
  g_now = target;
  t_running = false;
  g_haveTimers = TimerEarliestDue().has_value();  // one-shot events that ran are gone
}

namespace {

uint32_t NowMs() {
  g_reads.fetch_add(1, std::memory_order_relaxed);
  uint32_t step = g_step.load(std::memory_order_relaxed);
  if (step == 0 && g_unmoved.fetch_add(1, std::memory_order_relaxed) >= kSpinReads) step = 1;
  const uint32_t now = g_now.fetch_add(step, std::memory_order_relaxed);
  if (step && g_haveTimers.load(std::memory_order_relaxed) && !t_running) {
    // The read moved the clock: the events due by its new value run now,
    // and the read still answers the time it was made at.
    g_now = now;
    MoveTo(now + step);
  }
  return now;
}

// No thread: events run when the clock moves.  Whether any are set is kept
// here, so that a clock read that steps need not ask the queue.
void Changed() { g_haveTimers = TimerEarliestDue().has_value(); }

const ClockOps kClock = {.now_ms = NowMs, .caps = ClockCapHandDriven};
const TimerOps kTimers = {.changed = Changed};

}  // namespace

void headless::clock::Advance(uint32_t ms) {
  g_unmoved = 0;
  MoveTo(g_now.load() + ms);
}


const Backend HeadlessBackend = {.name = "headless",
                                 .create = Create,
                                 .clock = &kClock,
                                 .files = &HeadlessFiles,
                                 .wave = &HeadlessWave,
                                 .videoMemory = &HeadlessVideoMemory,
                                 .window = &HeadlessWindow,
                                 .dsound = &HeadlessDSound,
                                 .timer = &kTimers,
                                 .display = &HeadlessDisplay};

}  // namespace plat
