// A program of its own for the tests of the backend choice, which is made
// once per process: it adds the test backends its arguments ask for, then
// prints the backend chosen ("backend=NAME") and, with --defaults or
// --timers, what the chosen backend's services do.
//   --add-failing NAME  a backend whose create fails
//   --add-empty NAME    a backend that brings no table at all
//   --defaults          the core's defaults at work (clock, files, wave,
//                       video window)
//   --timers            timer events run on a thread of their own, one at a
//                       time, and not after they were killed
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "platform/backend.h"
#include "platform/inspect.h"
#include "platform/timer.h"
#include "platform/vidmem.h"
#include "platform/wave.h"

namespace {

bool Fail() { return false; }

plat::Backend g_added[8];
size_t g_addedCount = 0;

void Add(const char* name, bool failing) {
  if (g_addedCount == std::size(g_added)) return;
  plat::Backend& b = g_added[g_addedCount++];
  b = {.name = name, .create = failing ? Fail : nullptr};
  if (!plat::AddBackend(&b)) std::printf("not added: %s\n", name);
}

void Defaults(const char* self) {
  const uint32_t a = plat::ClockMs(), b = plat::ClockMs();
  std::printf("clock %s\n", b - a < 1000 ? "runs" : "jumps");
  plat::FileHandle f = plat::FileOpenRead(self);
  char head[4] = {};
  std::printf("file %s\n", f != plat::InvalidFile && plat::FileRead(f, head, 4) == 4 &&
                                   std::memcmp(head, "\x7f" "ELF", 4) == 0
                               ? "read"
                               : "not read");
  plat::FileClose(f);
  const plat::WaveFormat format = plat::PcmFormat(22050, false, false);
  plat::WaveHandle device = nullptr;
  std::printf("wave open %u\n", plat::WaveOutOpen(&device, plat::WaveMapper, &format));
  std::printf("video window %s\n", plat::VideoWindow() ? "present" : "none");
}

// Timer events on a real thread: two periodic events of 1 ms whose
// callbacks take a while must never overlap, run on another thread than
// the one that set them, and stop once killed.
struct TimerRun {
  std::mutex lock;
  std::condition_variable cv;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false}, onCaller{false}, afterKill{false}, killed{false};
  std::atomic<int> runs{0};
  bool lastRan = false;
  std::thread::id caller = std::this_thread::get_id();
};
TimerRun g_run;

void Tick(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
  if (g_run.inside.fetch_add(1) != 0) g_run.overlapped = true;
  if (std::this_thread::get_id() == g_run.caller) g_run.onCaller = true;
  if (g_run.killed) g_run.afterKill = true;
  std::this_thread::sleep_for(std::chrono::microseconds(300));  // a callback that takes a while
  g_run.inside.fetch_sub(1);
  g_run.runs.fetch_add(1);
  g_run.cv.notify_all();
}

void Last(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
  std::lock_guard guard(g_run.lock);
  g_run.lastRan = true;
  g_run.cv.notify_all();
}

void Timers() {
  const uint32_t a = plat::TimerSetEvent(1, 0, Tick, 0, plat::TimerPeriodic);
  const uint32_t b = plat::TimerSetEvent(1, 0, Tick, 0, plat::TimerPeriodic);
  bool enough = false;
  {
    std::unique_lock guard(g_run.lock);
    enough = g_run.cv.wait_for(guard, std::chrono::seconds(20), [] { return g_run.runs >= 40; });
  }
  plat::TimerKillEvent(a);
  plat::TimerKillEvent(b);
  g_run.killed = true;
  // Events run in order: once a later one has run, a killed one had its chance.
  plat::TimerSetEvent(5, 0, Last, 0, plat::TimerOneShot);
  bool last = false;
  {
    std::unique_lock guard(g_run.lock);
    last = g_run.cv.wait_for(guard, std::chrono::seconds(20), [] { return g_run.lastRan; });
  }
  std::printf("timers ran %s, %s, %s, %s, last %s\n", enough ? "enough" : "too few",
              g_run.overlapped ? "overlapped" : "one at a time",
              g_run.onCaller ? "on the caller's thread" : "on their own thread",
              g_run.afterKill ? "after the kill" : "not after the kill", last ? "ran" : "did not run");
}

}  // namespace

int main(int argc, char** argv) {
  bool defaults = false, timers = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--add-failing" || arg == "--add-empty") && i + 1 < argc)
      Add(argv[++i], arg == "--add-failing");
    else if (arg == "--defaults")
      defaults = true;
    else if (arg == "--timers")
      timers = true;
  }
  std::printf("backend=%s\n", plat::BackendName());
  static const plat::Backend late{.name = "late"};
  std::printf("%s", plat::AddBackend(&late) ? "added after the choice\n" : "");
  if (defaults) Defaults(argv[0]);
  if (timers) Timers();
  return 0;
}
