// The C boundary: no C++ exception leaves an exported function.  Below one,
// the library itself does not throw, but the platform layer's bookkeeping
// (paths, device lists) is C++ that reports a failed allocation by throwing;
// an exported function runs its work through Guard, so that such a failure
// makes it fail as it documents (0, null, or nothing done) instead of
// crossing into a C caller.
#pragma once

#include <utility>

namespace vexla {

/// The result of `body`, or `failure` when anything below it throws.
template <typename R, typename F>
R Guard(R failure, F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (...) {
    return failure;
  }
}

/// Runs `body`; anything thrown below it ends the call there.
template <typename F>
void Guard(F&& body) noexcept {
  try {
    std::forward<F>(body)();
  } catch (...) {
  }
}

}  // namespace vexla
