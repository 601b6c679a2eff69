// Inside the timer service: the queue of live events and what it records
// (platform/core/timer.cpp; its test API reads it too).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/handle_registry.h"
#include "platform/timer.h"

namespace plat::timers {

struct Timer : HandleObject {
  static constexpr HandleKind kKind = HandleKind::Timer;
  uint32_t due = 0;
  uint32_t period = 0;
  bool periodic = false;
  bool killed = false;
  TimerCallback callback = nullptr;
  uintptr_t user = 0;
  uint64_t order = 0;  // set order: events due at the same time run in it
};

struct Queue {
  std::mutex lock;
  std::condition_variable changed;  // an event was set, killed or has run
  std::vector<Timer*> live;         // set and not killed (or one-shot not run)
  std::atomic<size_t> count{0};     // live.size(), read without the lock
  uint64_t nextOrder = 0;
  Timer* running = nullptr;         // the event whose callback runs now
  std::thread::id runner;           // the thread running it
  std::vector<uint32_t> periods;    // resolutions begun, not ended
};

/// The queue (lives as long as the process).
Queue& TheQueue();

}  // namespace plat::timers
