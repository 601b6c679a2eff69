// Console: a text window over a terminal or a log, with the terminal always
// given back as it was found.  What touches the operating system (terminals,
// writes, key waits, signals) goes through the backend's console table
// (platform/console_backend.h).
#include "platform/console.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace plat {
namespace {

constexpr char kShowCursor[] = "\033[?25h";
constexpr char kHideCursor[] = "\033[?25l";
constexpr char kDefaultShape[] = "\033[0 q";
constexpr char kPushTitle[] = "\033[22;0t";
// An empty title first, for terminals without a title stack.
constexpr char kPopTitle[] = "\033]0;\007\033[23;0t";

struct Console {
  int in = 0;
  int out = 1;
  bool outTerminal = false;  // text goes straight to a terminal
  bool escapes = false;      // and that terminal takes control sequences
  bool inTerminal = false;
  // The output is a console window of the system (ConsoleOps::window): its
  // title and cursor are its own, and text goes to it as it is.
  const ConsoleWindowOps* window = nullptr;

  std::string title;          // the record of the title
  std::string startTitle;     // the title current at start
  ConsoleCursorInfo cursor;   // the record of the cursor
  ConsoleCursorInfo startCursor;

  // The current line: one text per column (one UTF-8 character, or a
  // blank), the cursor column, the line number, and on a log how many
  // columns have been written out already.
  std::vector<std::string> cells;
  int col = 0;
  int shownCol = 0;  // where a terminal's cursor stands (a move waits for text)
  int row = 0;
  size_t written = 0;
};

Console* g_console = nullptr;  // never destroyed: used at exit and by handlers

// What the signal handlers may read: plain flags.
volatile sig_atomic_t s_escFd = -1;  // terminal that took escapes, or -1
volatile sig_atomic_t s_cursorHidden = 0;
volatile sig_atomic_t s_shapeChanged = 0;
volatile sig_atomic_t s_titleChanged = 0;
// The backend's write, kept where a signal handler finds it without a lock.
void (*volatile s_write)(int fd, const char* data, size_t size) = nullptr;

const ConsoleOps& Ops() { return *CurrentBackend().console; }

void WriteAll(int fd, const char* data, size_t size) { s_write(fd, data, size); }

void WriteAll(int fd, const char* text) { WriteAll(fd, text, std::strlen(text)); }

// Async-signal-safe (the backend has put the input's mode back already):
// puts the terminal's cursor back; `all` also gives back the title (not
// done for a stop, after which the program goes on).
void RestoreForSignal(bool all) {
  int fd = s_escFd;
  if (fd < 0) return;
  if (s_cursorHidden) WriteAll(fd, kShowCursor);
  if (s_shapeChanged) WriteAll(fd, kDefaultShape);
  if (all && s_titleChanged) WriteAll(fd, kPopTitle);
}

// Async-signal-safe: the program goes on after a stop.
void ResumeAfterStop() {
  if (s_escFd >= 0 && s_cursorHidden) WriteAll(s_escFd, kHideCursor);
}

void AtExit() { ConsoleRestore(); }

void InstallHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  s_write = Ops().write;
  std::atexit(AtExit);
  Ops().watch_signals(RestoreForSignal, ResumeAfterStop);
}

}  // namespace

void detail::ConsoleStart(int in, int out) {
  if (!g_console) g_console = new Console;
  Console& c = *g_console;
  c = Console{};
  c.in = in;
  c.out = out;
  c.outTerminal = out >= 0 && Ops().is_terminal(out);
  const char* term = std::getenv("TERM");
  c.escapes = c.outTerminal && term && *term && std::strcmp(term, "dumb") != 0;
  c.inTerminal = in >= 0 && Ops().is_terminal(in);
  ConsoleCursorInfo shape;
  if (c.outTerminal && Ops().window && Ops().window->cursor(out, &shape)) {
    c.window = Ops().window;
    c.escapes = false;
    c.cursor = c.startCursor = shape;
    std::string title;
    if (c.window->title(out, &title)) c.title = c.startTitle = title;
  }
  s_escFd = c.escapes ? out : -1;
  s_cursorHidden = 0;
  s_shapeChanged = 0;
  s_titleChanged = 0;
  InstallHandlers();
}

namespace {

Console& Get() {
  if (!g_console) detail::ConsoleStart(STDIN_FILENO, STDOUT_FILENO);
  return *g_console;
}

void Emit(Console& c, const std::string& text) {
  if (c.out >= 0) WriteAll(c.out, text.data(), text.size());
}

// The line's text from column `from` to column `to` (blanks where nothing
// was written).
std::string LineText(const Console& c, size_t from, size_t to) {
  std::string text;
  for (size_t i = from; i < to; ++i) text += i < c.cells.size() ? c.cells[i] : " ";
  return text;
}

void EndLine(Console& c) {
  if (!c.outTerminal) Emit(c, LineText(c, c.written, c.cells.size()) + "\n");
  c.cells.clear();
  c.written = 0;
  c.col = 0;
  ++c.row;
}

// Follows one byte of text on the record of the line.
void Track(Console& c, unsigned char b) {
  if (b == '\n') {
    EndLine(c);
  } else if (b == '\r') {
    c.col = 0;
  } else if (b == '\b') {
    if (c.col > 0) --c.col;
  } else if (b == '\t') {
    c.col = (c.col / 8 + 1) * 8;
  } else if (b < 0x20 || b == 0x7f) {
    // other controls do not move the cursor
  } else if (b >= 0x80 && b < 0xc0) {
    if (c.col > 0 && static_cast<size_t>(c.col) <= c.cells.size()) c.cells[c.col - 1] += static_cast<char>(b);
  } else {
    if (static_cast<size_t>(c.col) >= c.cells.size()) c.cells.resize(c.col + 1, " ");
    c.cells[c.col] = std::string(1, static_cast<char>(b));
    ++c.col;
  }
}

// Moves the terminal's cursor from where it stands to the recorded column,
// on the current line.
void ShowCursorAt(Console& c) {
  size_t from = static_cast<size_t>(c.shownCol);
  size_t to = static_cast<size_t>(c.col);
  if (to < from) {
    // Back with backspaces, or from the line's start when that is shorter.
    if (from - to <= to + 1)
      Emit(c, std::string(from - to, '\b'));
    else
      Emit(c, "\r" + LineText(c, 0, to));
  } else if (to > from) {
    // Forward over the line's own text; past its end, over blank cells.
    size_t end = std::min(to, std::max(c.cells.size(), from));
    std::string text = LineText(c, from, end);
    size_t beyond = to - std::max(end, from);
    if (beyond > 0) text += c.escapes ? "\033[" + std::to_string(beyond) + "C" : std::string(beyond, ' ');
    Emit(c, text);
  }
  c.shownCol = c.col;
}

std::string Sanitised(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    auto b = static_cast<unsigned char>(*p);
    if (b >= 0x20 && b != 0x7f) out += *p;
  }
  return out;
}

}  // namespace

std::string ConsoleTitle() {
  Console& c = Get();
  std::string title;
  if (c.window && c.window->title(c.out, &title)) return title;
  return c.title;
}

void ConsoleSetTitle(const char* title) {
  Console& c = Get();
  std::string text = Sanitised(title);
  if (c.window) c.window->set_title(c.out, text.c_str());
  if (c.escapes) {
    if (text == c.startTitle) {
      if (s_titleChanged) {
        WriteAll(c.out, kPopTitle);
        s_titleChanged = 0;
      }
    } else if (text != c.title || !s_titleChanged) {
      if (!s_titleChanged) WriteAll(c.out, kPushTitle);
      s_titleChanged = 1;
      Emit(c, "\033]0;" + text + "\007");
    }
  }
  c.title = text;
}

ConsoleCursorInfo ConsoleCursor() {
  Console& c = Get();
  ConsoleCursorInfo cursor;
  if (c.window && c.window->cursor(c.out, &cursor)) return cursor;
  return c.cursor;
}

void ConsoleSetCursor(ConsoleCursorInfo cursor) {
  Console& c = Get();
  cursor.size = std::clamp(cursor.size, 1, 100);
  if (c.window) c.window->set_cursor(c.out, cursor);
  if (c.escapes) {
    if (cursor.visible != c.cursor.visible) {
      s_cursorHidden = !cursor.visible;
      WriteAll(c.out, cursor.visible ? kShowCursor : kHideCursor);
    }
    if (cursor.size != c.cursor.size) {
      if (cursor.size == c.startCursor.size) {
        WriteAll(c.out, kDefaultShape);
        s_shapeChanged = 0;
      } else {
        // a block for a tall cursor, an underline for a low one
        WriteAll(c.out, cursor.size >= 50 ? "\033[2 q" : "\033[4 q");
        s_shapeChanged = 1;
      }
    }
  }
  c.cursor = cursor;
}

ConsolePos ConsoleCursorPos() {
  Console& c = Get();
  ConsolePos pos;
  if (c.window && c.window->cursor_pos(c.out, &pos)) return pos;
  return {c.col, c.row};
}

void ConsoleMoveCursor(ConsolePos pos) {
  Console& c = Get();
  int x = std::max(pos.x, 0);
  int y = std::max(pos.y, 0);
  if (c.window) {
    c.window->move_cursor(c.out, {x, y});
    return;
  }
  if (y > c.row) {
    ConsoleWrite(std::string(static_cast<size_t>(y - c.row), '\n').data(), static_cast<size_t>(y - c.row));
  } else if (y < c.row && c.escapes) {
    Emit(c, "\033[" + std::to_string(c.row - y) + "A");
    // What that line holds is not known: moves on it write blanks.
    c.cells.clear();
    c.row = y;
  }
  // On a terminal the move is made when something is written there.
  c.col = x;
}

void ConsoleWrite(const char* text, size_t size) {
  Console& c = Get();
  if (!text || size == 0) return;
  if (c.window) {
    // The window keeps its own cursor: the text goes where it stands.
    WriteAll(c.out, text, size);
    return;
  }
  if (c.outTerminal) {
    // A move the line's end or start makes pointless is left out.
    if (text[0] != '\n' && text[0] != '\r') ShowCursorAt(c);
    WriteAll(c.out, text, size);
  }
  for (size_t i = 0; i < size; ++i) Track(c, static_cast<unsigned char>(text[i]));
  c.shownCol = c.col;
}

void ConsolePrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    std::vector<char> text(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    ConsoleWrite(text.data(), static_cast<size_t>(n));
  }
  va_end(again);
}

void ConsoleFlush() {
  Console& c = Get();
  if (c.outTerminal) ShowCursorAt(c);
  if (c.outTerminal || c.written >= c.cells.size()) return;
  Emit(c, LineText(c, c.written, c.cells.size()));
  c.written = c.cells.size();
}

int ConsoleWaitKey() {
  Console& c = Get();
  ConsoleFlush();
  return Ops().read_key(c.in, c.inTerminal);
}

bool ConsoleIsTerminal() { return Get().outTerminal; }

void ConsoleRestore() {
  if (!g_console) return;
  Console& c = *g_console;
  ConsoleFlush();
  Ops().restore_input();
  ConsoleSetCursor(c.startCursor);
  ConsoleSetTitle(c.startTitle.c_str());
}

}  // namespace plat
