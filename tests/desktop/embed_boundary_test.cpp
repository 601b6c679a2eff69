// The embedding library's C boundary (vexlawin.h): a failed allocation of the
// C++ heap anywhere below an exported function makes it answer its failure
// value; no exception leaves it and no window is left behind.  The heap fails
// through the replaced operator new of this program
// (tests/support/failing_heap.h).
#include "vexlawin.h"

#include "desktop/desktop_fixture.h"
#include "support/failing_heap.h"

namespace desktop {
namespace {

using failing_heap::FailEachAllocation;

// A failed create answers null and leaves no window; the first try also
// registers the window class, so each try starts on a fresh desktop.
TEST_F(Desktop, ACreateThatCannotAllocateAnswersNullAndLeavesNoWindow) {
  VexlaWindow w = nullptr;
  const int failures = FailEachAllocation([&] { w = VexlaWindowCreate("Game", 320, 200); }, [&](bool thrown) {
    if (!thrown) {
      ASSERT_NE(w, nullptr) << "with the heap whole";
    }
    if (w) {
      EXPECT_EQ(VexlaWindowPump(w), 1) << "a window that was answered works";
      VexlaWindowDestroy(w);
    }
    EXPECT_EQ(HandleCount(HandleKind::Window), 0u) << "a window outlived a failed create";
    HeadlessWindowsReset();
  });
  EXPECT_GT(failures, 0) << "the create never reached the C++ heap: nothing was tested";
}

// A pump (or a wait) whose messages cannot be handled answers 0, and the
// window stays as it was: open, the close button not pressed, reading keys.
TEST_F(Desktop, APumpThatCannotAllocateAnswersZeroAndTheWindowStaysOpen) {
  struct Case {
    const char* name;
    int (*call)(VexlaWindow);
  };
  const Case cases[] = {
      {"pump", [](VexlaWindow w) { return VexlaWindowPump(w); }},
      {"wait", [](VexlaWindow w) { return VexlaWindowWait(w, 5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VexlaWindow w = VexlaWindowCreate("Game", 320, 200);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(VexlaWindowPump(w), 1);
    // Each try finds the window to paint and a key waiting.
    InvalidateRect(w, nullptr, true);
    InjectCharacter('x');
    int answeredZero = 0, answer = 0;
    const int failures = FailEachAllocation([&] { answer = c.call(w); }, [&](bool thrown) {
      EXPECT_EQ(answer, thrown ? answer : 1);
      answeredZero += answer == 0;
      EXPECT_TRUE(IsWindow(w));
      EXPECT_EQ(VexlaWindowPump(w), 1) << "a failed call closed the window";
      InvalidateRect(w, nullptr, true);
      InjectCharacter('x');
    });
    EXPECT_GT(failures, 0) << "the call never reached the C++ heap: nothing was tested";
    EXPECT_GT(answeredZero, 0) << "no failure reached the boundary";
    VexlaWindowPump(w);
    while (VexlaWindowReadKey(w)) {
    }
    InjectCharacter('y');
    EXPECT_EQ(VexlaWindowPump(w), 1);
    EXPECT_EQ(VexlaWindowReadKey(w), 'y') << "keys are read as before";
    VexlaWindowDestroy(w);
    EXPECT_EQ(HandleCount(HandleKind::Window), 0u);
  }
}

}  // namespace
}  // namespace desktop
