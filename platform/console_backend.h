// The console operations of a backend (see platform/backend.h): where the
// console meets the operating system.  The line record, cursor moves,
// titles and cursor shapes as terminal escapes are the core's
// (core/console.cpp); a backend says which descriptors are terminals,
// writes, waits for a key, and puts the terminal's input back when the
// program ends or stops.  Default: this machine's POSIX terminals
// (core/console_posix.cpp).
#pragma once

#include <cstddef>

namespace plat {

struct ConsoleOps {
  /// True when `fd` is a terminal.
  bool (*is_terminal)(int fd) = nullptr;
  /// Writes all of `data` to `fd` (going on after an interruption, giving
  /// up on an error).  Async-signal-safe: the console's restore after a
  /// fatal signal writes through it.
  void (*write)(int fd, const char* data, size_t size) = nullptr;
  /// Waits for one key on `fd` as ConsoleWaitKey does (`terminal`: `fd` is
  /// a terminal, read in raw mode for the wait and put back after it; else
  /// only a byte already there is taken).  Answers its character code, or
  /// ConsoleNoKey.
  int (*read_key)(int fd, bool terminal) = nullptr;
  /// Puts the input's mode back if a key wait left it changed (at exit).
  void (*restore_input)() = nullptr;
  /// Called once: from now on, a fatal signal puts the input's mode back
  /// and calls `restore(true)` before the program ends as the signal would
  /// end it; a stop calls `restore(false)` and, when the program continues,
  /// `resume()`.  Both callbacks are async-signal-safe.
  void (*watch_signals)(void (*restore)(bool all), void (*resume)()) = nullptr;
};

/// Fills every empty entry with the core's default (core/console_posix.cpp).
void FillDefaults(ConsoleOps& ops);

namespace detail {
/// Starts the console afresh on the given descriptors (input, output); at
/// first use it starts on the standard input and output.
void ConsoleStart(int inputFd, int outputFd);
}  // namespace detail

}  // namespace plat
