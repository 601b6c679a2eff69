// Adopting a program's SDL window (vexlawin.h) with the C++ heap failing at
// each allocation in turn: the adopt answers null, leaves no window of the
// layer and leaves the program's window as it was, free to be adopted again.
// It runs on the SDL backend over SDL's window-less video driver ("dummy"),
// in a program of its own, as its replaced operator new
// (tests/support/failing_heap.h) is every test's heap.
#include <gtest/gtest.h>

#include <SDL.h>

#include "vexlawin.h"
#include "platform/core/handle_registry.h"
#include "support/failing_heap.h"

namespace {

TEST(EmbedAdopt, AnAdoptThatCannotAllocateAnswersNullAndLeavesTheProgramsWindowAsItWas) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* program = SDL_CreateWindow("Program", 0, 0, 160, 100, SDL_WINDOW_HIDDEN);
  ASSERT_NE(program, nullptr) << SDL_GetError();

  VexlaWindow w = nullptr;
  const int failures = failing_heap::FailEachAllocation([&] { w = VexlaWindowAdoptSdl(program); }, [&](bool thrown) {
    if (!thrown) {
      ASSERT_NE(w, nullptr) << "with the heap whole";
    }
    if (!w) {
      EXPECT_EQ(plat::HandleCount(plat::HandleKind::Window), 0u) << "a window outlived a failed adopt";
      w = VexlaWindowAdoptSdl(program);
      ASSERT_NE(w, nullptr) << "a failed adopt left the program's window taken";
    }
    EXPECT_EQ(VexlaWindowPump(w), 1);
    VexlaWindowDestroy(w);
    EXPECT_EQ(plat::HandleCount(plat::HandleKind::Window), 0u);
  });
  EXPECT_GT(failures, 0) << "the adopt never reached the C++ heap: nothing was tested";
  EXPECT_EQ(SDL_GetWindowFromID(SDL_GetWindowID(program)), program) << "the program keeps its window";
  SDL_DestroyWindow(program);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
