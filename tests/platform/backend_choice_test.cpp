// The backend choice (VEXLA_BACKEND), made once per process, seen from a
// child process per case: the order of the list, unknown names, an empty
// value, a backend that cannot run, and the core's defaults filling a
// backend that brings nothing.
#include <gtest/gtest.h>

#include <string>

#include "support/run.h"

namespace {

// Runs the child with VEXLA_BACKEND set to `value` (unset when null).
fixtures::RunResult Child(const char* value, const std::string& args = "") {
  std::string env = value ? "env VEXLA_BACKEND='" + std::string(value) + "'" : "env -u VEXLA_BACKEND";
  return fixtures::Run(env + " SDL_AUDIODRIVER=dummy " + BACKEND_CHILD + " " + args);
}

TEST(BackendChoice, TheListIsTriedInOrderAndUnnamedMeansSdl) {
  struct Case {
    const char* value;
    const char* chosen;
  } cases[] = {
      {nullptr, "sdl"},  {"", "sdl"},           {"headless", "headless"}, {"sdl", "sdl"},
      {"headless,sdl", "headless"}, {"sdl,headless", "sdl"}, {",,headless,", "headless"},
  };
  for (const Case& c : cases) {
    const auto r = Child(c.value);
    EXPECT_EQ(r.status, 0) << (c.value ? c.value : "(unset)");
    // Nothing but the choice: no message for a list without faults.
    EXPECT_EQ(r.out, "backend=" + std::string(c.chosen) + "\n") << (c.value ? c.value : "(unset)");
  }
}

TEST(BackendChoice, AnUnknownNameIsNamedWithTheBackendsThatExistAndTheNextIsTried) {
  const auto r = Child("hedless,headless");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\"hedless\", which is no backend (there are: sdl, headless)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("backend=headless\n"), std::string::npos) << r.out;

  // Only unknown names: the message for each, then the default.
  const auto s = Child("foo,bar");
  EXPECT_NE(s.out.find("\"foo\", which is no backend"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("\"bar\", which is no backend"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("no backend of VEXLA_BACKEND=foo,bar can run here, using sdl"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("backend=sdl\n"), std::string::npos) << s.out;
}

TEST(BackendChoice, ABackendThatCannotRunIsPassedOver) {
  const auto r = Child("broken,headless", "--add-failing broken");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("the broken backend cannot run here"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("backend=headless\n"), std::string::npos) << r.out;
  // Listed among those that exist once added.
  const auto s = Child("nope,broken", "--add-failing broken");
  EXPECT_NE(s.out.find("(there are: sdl, headless, broken)"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("backend=sdl\n"), std::string::npos) << s.out;
  // The choice is made once: a backend added after it is refused.
  EXPECT_EQ(s.out.find("added after the choice"), std::string::npos) << s.out;
}

TEST(BackendChoice, ABackendWithoutTablesGetsTheCoreDefaults) {
  const auto r = Child("bare", "--add-empty bare --defaults");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "backend=bare\n"
            "clock runs\n"       // the machine's clock
            "file read\n"        // this machine's files
            "wave open 2\n"      // no device: WaveBadDevice
            "video window none\n");
  // The headless backend brings its own.
  const auto h = Child("headless", "--defaults");
  EXPECT_NE(h.out.find("wave open 0\n"), std::string::npos) << h.out;
  EXPECT_NE(h.out.find("video window present\n"), std::string::npos) << h.out;
}

TEST(BackendChoice, TimerEventsRunOnTheirOwnThreadOneAtATime) {
  // The SDL backend and a backend without timers of its own share the
  // core's timer thread.
  for (const char* value : {"sdl", "bare"}) {
    const auto r = Child(value, "--add-empty bare --timers");
    EXPECT_EQ(r.status, 0) << value;
    EXPECT_NE(r.out.find("timers ran enough, one at a time, on their own thread, not after the kill, last ran\n"),
              std::string::npos)
        << value << ": " << r.out;
  }
}

}  // namespace
