// The C boundary: no C++ exception leaves an exported function.  Below one,
// the libraries' own code does not throw, but the platform layer's
// bookkeeping (paths, device lists, windows, message queues) is C++ that
// reports a failed allocation by throwing; an exported function of the movie
// library (vexla.h, vexlabuf.h) or of the embedding library (vexlawin.h)
// runs its work through Guard, so that such a failure makes it fail as it
// documents (0, null, or nothing done) instead of crossing into a C caller.
// It lives in the platform layer, the lowest one, so that both libraries
// use the same one.
#pragma once

#include <utility>

namespace plat {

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

}  // namespace plat
