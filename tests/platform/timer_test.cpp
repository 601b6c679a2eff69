// Timer events on the headless backend: they run when the clock is moved,
// on the thread that moves it, in order of due time, each with the clock at
// its due time.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/inspect.h"
#include "platform/platform.h"
#include "platform/timer.h"

namespace {

struct Fired {
  std::string name;
  uint32_t at;
};

// What the callbacks did, and what they are to do.
struct Log {
  std::vector<Fired> fired;
  std::thread::id thread;
  uint32_t killOnRun = 0;  // kill this event from the callback
  int runsBeforeSelfKill = -1;
  uint32_t selfId = 0;
  uint32_t advanceOnce = 0;  // the callback moves the clock by this, once
};
Log* g_log = nullptr;

struct Event {
  std::string name;
  uint32_t id = 0;
};

void Record(uint32_t id, uint32_t message, uintptr_t user, uintptr_t r1, uintptr_t r2) {
  auto* e = reinterpret_cast<Event*>(user);
  EXPECT_EQ(id, e->id);
  EXPECT_EQ(message | r1 | r2, 0u);
  g_log->fired.push_back({e->name, plat::ClockMs()});
  g_log->thread = std::this_thread::get_id();
  if (g_log->advanceOnce) {
    plat::ClockAdvance(g_log->advanceOnce);  // runs nothing from inside a callback
    g_log->advanceOnce = 0;
  }
  if (g_log->killOnRun) {
    EXPECT_EQ(plat::TimerKillEvent(g_log->killOnRun), plat::TimerOk);
    g_log->killOnRun = 0;
  }
  if (id == g_log->selfId && g_log->runsBeforeSelfKill >= 0 && g_log->runsBeforeSelfKill-- == 0) {
    EXPECT_EQ(plat::TimerKillEvent(id), plat::TimerOk);
  }
}

class Timers : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ClockSetStep(0);
    plat::ClockSet(1000);
    g_log = &log_;
    base_ = plat::TimerEventCount();
  }
  void TearDown() override {
    for (Event& e : events_) plat::TimerKillEvent(e.id);
    EXPECT_EQ(plat::TimerEventCount(), base_);
    g_log = nullptr;
    plat::ClockSet(1000);
  }
  Event& Set(const std::string& name, uint32_t delay, uint32_t flags) {
    events_.push_back({name, 0});
    Event& e = events_.back();
    e.id = plat::TimerSetEvent(delay, 0, Record, reinterpret_cast<uintptr_t>(&e), flags);
    EXPECT_NE(e.id, 0u) << name;
    return e;
  }
  std::string Order() const {
    std::string s;
    for (const Fired& f : log_.fired) s += f.name + "@" + std::to_string(f.at) + " ";
    return s;
  }
  Log log_;
  std::vector<Event> events_ = [] {
    std::vector<Event> v;
    v.reserve(16);  // the callbacks hold pointers into it
    return v;
  }();
  size_t base_ = 0;
};

TEST_F(Timers, DueEventsRunInOrderWithTheClockAtTheirDueTime) {
  Set("c", 30, plat::TimerOneShot);
  Set("a", 10, plat::TimerOneShot);
  Set("p", 15, plat::TimerPeriodic);
  Set("b", 20, plat::TimerOneShot);
  Set("late", 200, plat::TimerOneShot);
  plat::ClockAdvance(50);
  // Same due time (1030): in the order they were set.
  EXPECT_EQ(Order(), "a@1010 p@1015 b@1020 c@1030 p@1030 p@1045 ");
  EXPECT_EQ(log_.thread, std::this_thread::get_id());
  EXPECT_EQ(plat::ClockMs(), 1050u);  // the clock ends where it was moved to

  // A one-shot event that has run is gone; the periodic one and the late one live.
  EXPECT_EQ(plat::TimerKillEvent(events_[1].id), plat::TimerInvalidParam);
  EXPECT_EQ(plat::TimerEventCount(), base_ + 2);
  log_.fired.clear();
  plat::ClockSet(1075);  // moving the clock by setting it runs them too
  EXPECT_EQ(Order(), "p@1060 p@1075 ");
}

TEST_F(Timers, APeriodicEventRunsOnceForEveryPeriodUntilKilled) {
  Event& p = Set("p", 10, plat::TimerPeriodic);
  plat::ClockAdvance(100);
  EXPECT_EQ(log_.fired.size(), 10u);
  EXPECT_EQ(log_.fired.back().at, 1100u);
  EXPECT_EQ(plat::TimerKillEvent(p.id), plat::TimerOk);
  EXPECT_EQ(plat::TimerKillEvent(p.id), plat::TimerInvalidParam);
  plat::ClockAdvance(100);
  EXPECT_EQ(log_.fired.size(), 10u);
}

TEST_F(Timers, ALatePeriodicEventRunsOnceAndGoesOnAPeriodLater) {
  Set("p", 10, plat::TimerPeriodic);
  log_.advanceOnce = 25;  // the first run holds the clock up past two due times
  plat::ClockAdvance(50);
  EXPECT_EQ(Order(), "p@1010 p@1035 p@1045 ");
  EXPECT_EQ(plat::ClockMs(), 1050u);
}

TEST_F(Timers, ACallbackKillsItsOwnEventOrAnother) {
  Event& self = Set("self", 10, plat::TimerPeriodic);
  log_.selfId = self.id;
  log_.runsBeforeSelfKill = 2;  // runs three times, killing itself in the third
  plat::ClockAdvance(100);
  EXPECT_EQ(Order(), "self@1010 self@1020 self@1030 ");

  // An event that kills another due at the same moment: that one never runs.
  log_.fired.clear();
  Set("killer", 5, plat::TimerOneShot);
  Event& victim = Set("victim", 5, plat::TimerOneShot);
  log_.killOnRun = victim.id;
  plat::ClockAdvance(10);
  EXPECT_EQ(Order(), "killer@1105 ");
}

TEST_F(Timers, TheClockOnlyRunsEventsWhenItMovesForward) {
  Set("a", 10, plat::TimerOneShot);
  plat::ClockSet(500);  // backwards: nothing falls due
  plat::ClockAdvance(0);
  EXPECT_TRUE(log_.fired.empty());
  plat::ClockSet(1009);
  EXPECT_TRUE(log_.fired.empty());
  plat::ClockAdvance(1);
  EXPECT_EQ(Order(), "a@1010 ");
}

TEST_F(Timers, AClockThatStepsOnEachReadRunsEventsInTheRead) {
  Set("a", 5, plat::TimerOneShot);
  plat::ClockSetStep(2);
  std::vector<uint32_t> reads;
  while (log_.fired.empty() && reads.size() < 10) reads.push_back(plat::ClockMs());
  plat::ClockSetStep(0);
  // Reads answer 1000, 1002, 1004; the third moves the clock to 1006, past
  // the due time 1005: the event runs in it, with the clock at 1005.
  EXPECT_EQ(reads, (std::vector<uint32_t>{1000, 1002, 1004}));
  EXPECT_EQ(Order(), "a@1005 ");
}

TEST_F(Timers, BadArgumentsAreRefused) {
  EXPECT_EQ(plat::TimerSetEvent(0, 0, Record, 0, plat::TimerOneShot), 0u);
  EXPECT_EQ(plat::TimerSetEvent(plat::TimerPeriodMax + 1, 0, Record, 0, plat::TimerOneShot), 0u);
  EXPECT_EQ(plat::TimerSetEvent(10, 0, nullptr, 0, plat::TimerOneShot), 0u);
  EXPECT_EQ(plat::TimerSetEvent(10, 0, Record, 0, 0x2), 0u);
  EXPECT_EQ(plat::TimerKillEvent(0), plat::TimerInvalidParam);
  EXPECT_EQ(plat::TimerKillEvent(0xDEADBEEF), plat::TimerInvalidParam);
  EXPECT_EQ(plat::TimerEventCount(), base_);
}

TEST(TimerPeriods, EachEndMatchesABegin) {
  EXPECT_EQ(plat::TimerBeginPeriod(0), plat::TimerNoCanDo);
  EXPECT_EQ(plat::TimerEndPeriod(31), plat::TimerNoCanDo);
  EXPECT_EQ(plat::TimerBeginPeriod(31), plat::TimerOk);
  EXPECT_EQ(plat::TimerBeginPeriod(1), plat::TimerOk);
  EXPECT_EQ(plat::TimerPeriodsBegun(), (std::vector<uint32_t>{31, 1}));
  EXPECT_EQ(plat::TimerEndPeriod(31), plat::TimerOk);
  EXPECT_EQ(plat::TimerEndPeriod(31), plat::TimerNoCanDo);
  EXPECT_EQ(plat::TimerEndPeriod(1), plat::TimerOk);
  EXPECT_TRUE(plat::TimerPeriodsBegun().empty());
}

}  // namespace
