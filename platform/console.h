// Console: the text window of a console program, on a terminal or a log.
//
// Output goes to the standard output, input comes from the standard input;
// the console is used from one thread.
//
// On a terminal, text is written at once, and the console keeps a record of
// the current line so that cursor moves within it can be made with
// backspaces and by writing the line's own text again (past the line's
// text, with the cursor-forward escape, or blanks).  A move is made when text
// is written at the new place, so a move followed by the line's end sends
// nothing.  The title is set with the standard title escape (the terminal's
// title is saved on its title stack first and popped when the first title is
// put back), visibility with the standard cursor escapes.  A terminal cannot
// be asked its title or its cursor, so the console answers with its own
// record of what it set.  With TERM unset or "dumb" no escape is sent.
//
// On a system whose consoles are windows of their own (Windows), the title,
// the cursor's shape and its position are the window's: asked of it, set
// through it and put back at exit, with no escapes.
//
// When the standard output is not a terminal (a log, a pipe), the console
// keeps a virtual screen of the current line: cursor moves work on it, and
// the line reaches the output when it ends ("\n"), so that a log holds the
// finished text.  A line not yet ended is written out before a key wait and
// at exit.
//
// The terminal is always given back as it was found: the input mode after
// every key wait, and mode, cursor and title at exit and on fatal signals
// (SIGINT, SIGTERM, SIGHUP, ...; on SIGTSTP the terminal is restored while
// the program is stopped and set again when it continues).
#pragma once

#include <cstddef>
#include <string>

#include "platform/platform.h"

namespace plat {

/// A cursor position: column and line, from 0.  Lines count from the line
/// the program started on (on a console window of the system: from the top
/// of its screen buffer).
struct ConsolePos {
  int x = 0;
  int y = 0;
};

/// The cursor's shape: its height in per cent of a character cell (1 to 100)
/// and whether it is shown.
struct ConsoleCursorInfo {
  int size = 25;
  bool visible = true;
};

/// What ConsoleWaitKey answers when the input has ended (or is closed).
inline constexpr int ConsoleNoKey = -1;

/// The title last set (empty before any was set: the terminal's own title is
/// not known; a console window tells its own).  Setting the title that was current at start puts the
/// terminal's own title back.
PLAT_API std::string ConsoleTitle();
PLAT_API void ConsoleSetTitle(const char* title);

PLAT_API ConsoleCursorInfo ConsoleCursor();
PLAT_API void ConsoleSetCursor(ConsoleCursorInfo cursor);

PLAT_API ConsolePos ConsoleCursorPos();
/// Moves the cursor.  Within the current line any column can be reached;
/// a later line is reached by ending lines; on a log an earlier line cannot
/// be reached and only the column moves.
PLAT_API void ConsoleMoveCursor(ConsolePos pos);

/// Writes text at the cursor (UTF-8; "\n" ends the line, "\r" goes to its
/// start, "\b" one column back).  Nothing is held back on a terminal.
PLAT_API void ConsoleWrite(const char* text, size_t size);
PLAT_API void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Writes out the part of a log's current line not written yet.
PLAT_API void ConsoleFlush();

/// Waits for one key and returns its character code (0 to 255), without
/// echo.  On a terminal the input is put in raw mode for the wait (Ctrl-C
/// still interrupts) and its mode is restored afterwards; the bytes of one
/// escape sequence or one UTF-8 character count as one key.  When the input
/// is not a terminal (a file, a pipe) nobody types at it and the wait never
/// blocks: the key is its next byte if one is there already.  At the end of
/// the input, or with nothing waiting on such an input, ConsoleNoKey at once.
PLAT_API int ConsoleWaitKey();

/// True when the standard output is a terminal.
PLAT_API bool ConsoleIsTerminal();

/// Puts back what the console changed: the pending line is written out, the
/// cursor shown with its first shape, the title put back.  Also done at exit.
PLAT_API void ConsoleRestore();

}  // namespace plat
