// The headless backend: deterministic services for tests.  Its clock only
// moves when a test says so (ClockSet, ClockAdvance) or by a fixed step on
// every read (ClockSetStep), so that busy-wait loops still end.  A clock that
// is polled kSpinReads times in a row without being moved starts to step by
// 1 ms a read by itself: no busy wait can hang a test that forgot to move it,
// and the result is still the same on every run.
#include <atomic>
#include <cstdlib>

#include "platform/backends.h"

namespace plat {
namespace {

std::atomic<uint32_t> g_now{1000};
std::atomic<uint32_t> g_step{0};
std::atomic<uint64_t> g_reads{0};
std::atomic<uint32_t> g_unmoved{0};  // reads since a test last moved the clock
constexpr uint32_t kSpinReads = 100000;

bool Create() {
  if (const char* start = std::getenv("VEXLA_CLOCK_START"); start && *start)
    g_now = static_cast<uint32_t>(std::strtoul(start, nullptr, 0));
  return true;
}

uint32_t NowMs() {
  g_reads.fetch_add(1, std::memory_order_relaxed);
  uint32_t step = g_step.load(std::memory_order_relaxed);
  if (step == 0 && g_unmoved.fetch_add(1, std::memory_order_relaxed) >= kSpinReads) step = 1;
  return g_now.fetch_add(step, std::memory_order_relaxed);
}

}  // namespace

void ClockSet(uint32_t ms) {
  g_now = ms;
  g_unmoved = 0;
}
void ClockAdvance(uint32_t ms) {
  g_now.fetch_add(ms);
  g_unmoved = 0;
}
void ClockSetStep(uint32_t msPerRead) {
  g_step = msPerRead;
  g_unmoved = 0;
}
uint64_t ClockReads() { return g_reads.load(); }

namespace detail {
const Backend HeadlessBackend = {"headless", Create, {NowMs}};
}

}  // namespace plat
