// Timer events on the win32 backend: they run on the system's
// multimedia-timer thread once their time has come on the real clock, in
// order of due time, periodic ones until killed, and a callback may set and
// kill events itself.  The waits are bounded by generous limits: the tests
// say what runs and where, not how punctually.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/inspect.h"
#include "platform/platform.h"
#include "platform/timer.h"

namespace {

using namespace std::chrono_literals;

struct Log {
  std::mutex lock;
  std::vector<uintptr_t> ran;  // the user values, in the order they ran
  std::vector<std::thread::id> threads;
  std::atomic<uint32_t> chained{0};
};
Log* g_log = nullptr;

void Record(uint32_t, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  std::lock_guard guard(g_log->lock);
  g_log->ran.push_back(user);
  g_log->threads.push_back(std::this_thread::get_id());
}

// Sets a one-shot event from inside its own callback, and records.
void Chain(uint32_t, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  g_log->chained = plat::TimerSetEvent(5, 1, Record, user + 1, plat::TimerOneShot);
  Record(0, 0, user, 0, 0);
}

size_t Count() {
  std::lock_guard guard(g_log->lock);
  return g_log->ran.size();
}

// Waits (up to five seconds) until `n` callbacks have run.
bool WaitFor(size_t n) {
  for (int i = 0; i < 500 && Count() < n; ++i) std::this_thread::sleep_for(10ms);
  return Count() >= n;
}

class Win32Timer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_STREQ(plat::BackendName(), "win32");
    g_log = new Log;
  }
  void TearDown() override {
    delete g_log;
    g_log = nullptr;
  }
};

TEST_F(Win32Timer, OneShotsRunOnTheTimerThreadInOrderOfDueTime) {
  const uint32_t start = plat::ClockMs();
  ASSERT_NE(plat::TimerSetEvent(60, 1, Record, 3, plat::TimerOneShot), 0u);
  ASSERT_NE(plat::TimerSetEvent(20, 1, Record, 1, plat::TimerOneShot), 0u);
  ASSERT_NE(plat::TimerSetEvent(40, 1, Record, 2, plat::TimerOneShot), 0u);
  ASSERT_TRUE(WaitFor(3));
  EXPECT_GE(plat::ClockMs() - start, 60u) << "the last event ran before its time";
  std::lock_guard guard(g_log->lock);
  EXPECT_EQ(g_log->ran, (std::vector<uintptr_t>{1, 2, 3}));
  for (auto id : g_log->threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(Win32Timer, APeriodicEventRunsUntilKilledAndNeverAfter) {
  const uint32_t id = plat::TimerSetEvent(10, 1, Record, 7, plat::TimerPeriodic);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(WaitFor(4));
  EXPECT_EQ(plat::TimerKillEvent(id), plat::TimerOk);
  const size_t atKill = Count();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(Count(), atKill);
  EXPECT_EQ(plat::TimerKillEvent(id), plat::TimerInvalidParam);
}

TEST_F(Win32Timer, AKilledOneShotNeverRunsAndTheOthersDo) {
  const uint32_t killed = plat::TimerSetEvent(30, 1, Record, 1, plat::TimerOneShot);
  ASSERT_NE(plat::TimerSetEvent(50, 1, Record, 2, plat::TimerOneShot), 0u);
  EXPECT_EQ(plat::TimerKillEvent(killed), plat::TimerOk);
  ASSERT_TRUE(WaitFor(1));
  std::this_thread::sleep_for(60ms);
  std::lock_guard guard(g_log->lock);
  EXPECT_EQ(g_log->ran, (std::vector<uintptr_t>{2}));
}

TEST_F(Win32Timer, ACallbackSetsTheNextEventItself) {
  ASSERT_NE(plat::TimerSetEvent(10, 1, Chain, 10, plat::TimerOneShot), 0u);
  ASSERT_TRUE(WaitFor(2));
  EXPECT_NE(g_log->chained.load(), 0u);
  std::lock_guard guard(g_log->lock);
  EXPECT_EQ(g_log->ran, (std::vector<uintptr_t>{10, 11}));
}

}  // namespace
