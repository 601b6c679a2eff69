// The console operations of a backend (see platform/backend.h): where the
// console meets the operating system.  The line record, cursor moves,
// titles and cursor shapes as terminal escapes are the core's
// (core/console.cpp); a backend says which descriptors are terminals,
// writes, waits for a key, and puts the terminal's input back when the
// program ends or stops.  Default: this machine's POSIX terminals
// (core/console_posix.cpp).
//
// A system whose consoles are windows of its own (Windows) answers for them
// through `window`: on such a console the title, the cursor's shape and its
// position are the window's own, asked of it and set through it, and no
// escape sequence is written.
#pragma once

#include <cstddef>
#include <string>

#include "platform/console.h"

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
  /// The console windows of the system, or null where a console is a
  /// terminal of escapes.
  const struct ConsoleWindowOps* window = nullptr;
};

/// The system's console window behind an output descriptor.  Each call
/// answers false when `fd` is not such a window (a file, a pipe).
struct ConsoleWindowOps {
  bool (*title)(int fd, std::string* title);
  bool (*set_title)(int fd, const char* title);
  bool (*cursor)(int fd, ConsoleCursorInfo* cursor);
  bool (*set_cursor)(int fd, ConsoleCursorInfo cursor);
  /// The cursor's cell in the window's screen buffer.
  bool (*cursor_pos)(int fd, ConsolePos* pos);
  bool (*move_cursor)(int fd, ConsolePos pos);
};

/// Fills every empty entry with the core's default (core/console_posix.cpp).
void FillDefaults(ConsoleOps& ops);

namespace detail {
/// Starts the console afresh on the given descriptors (input, output); at
/// first use it starts on the standard input and output.
void ConsoleStart(int inputFd, int outputFd);
}  // namespace detail

}  // namespace plat
