// A C++ heap that fails on request, for the tests of the C boundaries: a
// program that links tests/support/failing_heap.cpp replaces operator new
// with one that takes its memory from malloc and, when armed, throws
// std::bad_alloc at one chosen call.  The shared libraries (the platform
// layer's bookkeeping) allocate through it too.  Only for programs of their
// own: every test in the program runs on this heap.
#pragma once

#include <gtest/gtest.h>

namespace failing_heap {

/// Lets `after` calls of operator new through, then makes one throw.
void Arm(int after);
/// No further call throws.
void Disarm();
/// Whether the armed throw happened since the last Arm.
bool Thrown();
/// The calls of operator new so far.
long Calls();

/// Runs `call` with the heap failing at each of its allocations in turn,
/// and `check(thrown)` after each, until a call goes through without
/// reaching the armed failure; answers how many allocations failed.
template <typename Call, typename Check>
int FailEachAllocation(Call call, Check check) {
  for (int after = 0; after < 100000; ++after) {
    Arm(after);
    call();
    Disarm();
    const bool thrown = Thrown();
    check(thrown);
    if (!thrown) return after;
  }
  ADD_FAILURE() << "the call never went through";
  return 0;
}

}  // namespace failing_heap
