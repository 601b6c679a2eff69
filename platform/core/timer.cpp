// Timer events: the queue of live events, the order they run in, killing,
// the resolutions begun, and the default way of running them, a thread of
// the platform layer that sleeps until the earliest event is due
// (platform/timer.h states the contract).
#include "platform/timer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/core/timer_queue.h"

namespace plat {

timers::Queue& timers::TheQueue() {
  static Queue* queue = new Queue;  // lives as long as the process
  return *queue;
}

namespace {

using namespace timers;

// One callback at a time, whichever thread runs them.
std::mutex g_runLock;

bool Before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

// The earliest live event (lock held), or null.
Timer* Earliest(Queue& q) {
  Timer* best = nullptr;
  for (Timer* t : q.live)
    if (!best || Before(t->due, best->due) || (t->due == best->due && t->order < best->order)) best = t;
  return best;
}

void Unlink(Queue& q, Timer* t) {
  q.live.erase(std::find(q.live.begin(), q.live.end(), t));
  q.count = q.live.size();
}

// ------------------------------------------------ the default: a thread

struct TimerThread {
  std::mutex lock;  // guards starting the thread
  std::thread thread;
  bool stop = false;  // under the queue's lock, so that the thread cannot miss it

  ~TimerThread() {
    Queue& q = TheQueue();
    {
      std::lock_guard guard(q.lock);
      stop = true;
    }
    q.changed.notify_all();
    std::lock_guard guard(lock);
    if (!thread.joinable()) return;
#if defined(_WIN32)
    // Windows runs this as the process ends, after it has ended every other
    // thread (the timer thread with them): there is nothing left to join.
    thread.detach();
    return;
#endif
    if (thread.get_id() == std::this_thread::get_id())
      thread.detach();  // the process ends inside a callback
    else
      thread.join();
  }

  void Run() {
    Queue& q = TheQueue();
    for (;;) {
      {
        std::unique_lock guard(q.lock);
        for (;;) {
          if (stop) return;
          Timer* t = Earliest(q);
          if (!t) {
            q.changed.wait(guard);
            continue;
          }
          const int32_t wait = static_cast<int32_t>(t->due - ClockMs());
          if (wait <= 0) break;
          q.changed.wait_for(guard, std::chrono::milliseconds(wait));
        }
      }
      while (TimerRunDue(ClockMs())) {
      }
    }
  }
};

TimerThread g_thread;  // stopped and joined at exit

void StartOrWake() {
  {
    std::lock_guard guard(g_thread.lock);
    if (!g_thread.thread.joinable()) g_thread.thread = std::thread([] { g_thread.Run(); });
  }
  TheQueue().changed.notify_all();
}

}  // namespace

void FillDefaults(TimerOps& ops) {
  if (!ops.changed) ops.changed = StartOrWake;
}

std::optional<uint32_t> TimerEarliestDue() {
  Queue& q = TheQueue();
  if (q.count.load(std::memory_order_relaxed) == 0) return std::nullopt;
  std::lock_guard guard(q.lock);
  if (Timer* t = Earliest(q)) return t->due;
  return std::nullopt;
}

bool TimerRunDue(uint32_t now) {
  Queue& q = TheQueue();
  if (q.count.load(std::memory_order_relaxed) == 0) return false;
  std::lock_guard run(g_runLock);
  Timer* t = nullptr;
  {
    std::lock_guard guard(q.lock);
    t = Earliest(q);
    if (!t || Before(now, t->due)) return false;
    if (t->periodic) {
      t->due += t->period;
      // Late by more than a period (a thread held up): the missed runs are
      // not made up in a burst; the next is a period after this one.
      if (!Before(now, t->due)) t->due = now + t->period;
    } else
      Unlink(q, t);  // runs once; its identifier lives until the callback returns
    q.running = t;
    q.runner = std::this_thread::get_id();
  }
  t->callback(t->id, 0, t->user, 0, 0);
  {
    std::lock_guard guard(q.lock);
    q.running = nullptr;
    q.runner = {};
    if (t->killed || !t->periodic) {
      HandleRemove(t);
      delete t;
    }
  }
  q.changed.notify_all();
  return true;
}

uint32_t TimerSetEvent(uint32_t delay, uint32_t resolution, TimerCallback callback, uintptr_t user,
                       uint32_t flags) {
  (void)resolution;
  if (!callback || delay < TimerPeriodMin || delay > TimerPeriodMax) return 0;
  if (flags & ~(TimerPeriodic | TimerKillSynchronous)) return 0;
  auto* t = new Timer;
  t->period = delay;
  t->periodic = (flags & TimerPeriodic) != 0;
  t->callback = callback;
  t->user = user;
  const uint32_t now = ClockMs();  // before the lock: a headless read may run events
  Queue& q = TheQueue();
  uint32_t id = 0;
  {
    std::lock_guard guard(q.lock);
    t->due = now + delay;
    t->order = q.nextOrder++;
    id = AddHandle(t);
    q.live.push_back(t);
    q.count = q.live.size();
  }
  CurrentBackend().timer->changed();
  return id;
}

TimerResult TimerKillEvent(uint32_t id) {
  Queue& q = TheQueue();
  {
    std::unique_lock guard(q.lock);
    Timer* t = CheckHandleId<Timer>(id);
    if (!t || t->killed) return TimerInvalidParam;
    t->killed = true;
    if (std::find(q.live.begin(), q.live.end(), t) != q.live.end()) Unlink(q, t);
    if (q.running == t) {
      // Freed when its callback returns; a kill from another thread waits
      // for that, so that the callback is over when the kill returns.
      if (q.runner != std::this_thread::get_id()) q.changed.wait(guard, [&] { return q.running != t; });
    } else {
      HandleRemove(t);
      delete t;
    }
  }
  CurrentBackend().timer->changed();
  return TimerOk;
}

TimerResult TimerBeginPeriod(uint32_t period) {
  if (period < TimerPeriodMin || period > TimerPeriodMax) return TimerNoCanDo;
  Queue& q = TheQueue();
  std::lock_guard guard(q.lock);
  q.periods.push_back(period);
  return TimerOk;
}

TimerResult TimerEndPeriod(uint32_t period) {
  Queue& q = TheQueue();
  std::lock_guard guard(q.lock);
  auto it = std::find(q.periods.begin(), q.periods.end(), period);
  if (it == q.periods.end()) return TimerNoCanDo;
  q.periods.erase(it);
  return TimerOk;
}

}  // namespace plat
