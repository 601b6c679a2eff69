// The console on Windows: the system's console window when the standard
// output is one (its title, cursor shape and place, keys read from its
// input without echo), and the same virtual line as on other systems when
// the output is a log or a pipe: cursor moves work on the line, which
// reaches the output when it ends.  The title and cursor found at start are
// put back at exit.
#include <conio.h>
#include <io.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/headless/inspect.h"
#include "platform/win32/win32.h"

namespace plat {
namespace {

struct Console {
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  bool outConsole = false;  // text goes to a console window
  bool inConsole = false;
  SHORT startRow = 0;       // the console line the program started on

  std::string title, startTitle;
  ConsoleCursorInfo cursor, startCursor;

  // A log's current line: one text per column, the cursor column, the line
  // number and how many columns have been written out already.
  std::vector<std::string> cells;
  int col = 0;
  int row = 0;
  size_t written = 0;
};

Console* g_console = nullptr;  // never destroyed: used at exit

void WriteAll(HANDLE h, const char* data, size_t size) {
  while (size > 0) {
    DWORD n = 0;
    if (!::WriteFile(h, data, static_cast<DWORD>(std::min<size_t>(size, 1u << 20)), &n, nullptr) || n == 0) return;
    data += n;
    size -= n;
  }
}

void AtExit() { ConsoleRestore(); }

void Start(HANDLE in, HANDLE out) {
  if (!g_console) {
    g_console = new Console;
    std::atexit(AtExit);
  }
  Console& c = *g_console;
  c = Console{};
  c.in = in;
  c.out = out;
  DWORD mode = 0;
  c.outConsole = out != INVALID_HANDLE_VALUE && ::GetConsoleMode(out, &mode);
  c.inConsole = in != INVALID_HANDLE_VALUE && ::GetConsoleMode(in, &mode);
  if (c.outConsole) {
    char text[1024] = {};
    if (::GetConsoleTitleA(text, sizeof text)) c.startTitle = text;
    c.title = c.startTitle;
    CONSOLE_CURSOR_INFO info{};
    if (::GetConsoleCursorInfo(out, &info)) c.startCursor = {static_cast<int>(info.dwSize), info.bVisible != 0};
    c.cursor = c.startCursor;
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (::GetConsoleScreenBufferInfo(out, &screen)) c.startRow = screen.dwCursorPosition.Y;
  }
}

Console& Get() {
  if (!g_console) Start(::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE));
  return *g_console;
}

std::string LineText(const Console& c, size_t from, size_t to) {
  std::string text;
  for (size_t i = from; i < to; ++i) text += i < c.cells.size() ? c.cells[i] : " ";
  return text;
}

// Follows one byte of text on a log's record of the line.
void Track(Console& c, unsigned char b) {
  if (b == '\n') {
    const std::string line = LineText(c, c.written, c.cells.size()) + "\n";
    WriteAll(c.out, line.data(), line.size());
    c.cells.clear();
    c.written = 0;
    c.col = 0;
    ++c.row;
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
  if (c.outConsole) {
    char text[1024] = {};
    if (::GetConsoleTitleA(text, sizeof text)) return text;
  }
  return c.title;
}

void ConsoleSetTitle(const char* title) {
  Console& c = Get();
  c.title = Sanitised(title);
  if (c.outConsole) ::SetConsoleTitleA(c.title.c_str());
}

ConsoleCursorInfo ConsoleCursor() { return Get().cursor; }

void ConsoleSetCursor(ConsoleCursorInfo cursor) {
  Console& c = Get();
  cursor.size = std::clamp(cursor.size, 1, 100);
  if (c.outConsole) {
    CONSOLE_CURSOR_INFO info{static_cast<DWORD>(cursor.size), cursor.visible};
    ::SetConsoleCursorInfo(c.out, &info);
  }
  c.cursor = cursor;
}

ConsolePos ConsoleCursorPos() {
  Console& c = Get();
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (c.outConsole && ::GetConsoleScreenBufferInfo(c.out, &screen))
    return {screen.dwCursorPosition.X, std::max(0, screen.dwCursorPosition.Y - c.startRow)};
  return {c.col, c.row};
}

void ConsoleMoveCursor(ConsolePos pos) {
  Console& c = Get();
  const int x = std::max(pos.x, 0);
  const int y = std::max(pos.y, 0);
  if (c.outConsole) {
    const ConsolePos now = ConsoleCursorPos();
    if (y > now.y) ConsoleWrite(std::string(static_cast<size_t>(y - now.y), '\n').data(), y - now.y);
    COORD to{static_cast<SHORT>(x), static_cast<SHORT>(c.startRow + y)};
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (::GetConsoleScreenBufferInfo(c.out, &screen)) {
      // The console scrolls: the start line moves up with its text.
      if (to.Y > screen.dwSize.Y - 1) to.Y = static_cast<SHORT>(screen.dwSize.Y - 1);
    }
    ::SetConsoleCursorPosition(c.out, to);
    return;
  }
  if (y > c.row) ConsoleWrite(std::string(static_cast<size_t>(y - c.row), '\n').data(), y - c.row);
  c.col = x;  // a log's earlier lines are written: only the column moves
}

void ConsoleWrite(const char* text, size_t size) {
  Console& c = Get();
  if (!text || size == 0) return;
  if (c.outConsole) {
    WriteAll(c.out, text, size);
    return;
  }
  for (size_t i = 0; i < size; ++i) Track(c, static_cast<unsigned char>(text[i]));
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
  if (c.outConsole || c.written >= c.cells.size()) return;
  const std::string rest = LineText(c, c.written, c.cells.size());
  WriteAll(c.out, rest.data(), rest.size());
  c.written = c.cells.size();
}

int ConsoleWaitKey() {
  Console& c = Get();
  ConsoleFlush();
  if (c.in == INVALID_HANDLE_VALUE) return ConsoleNoKey;
  if (c.inConsole) {
    // A key typed at the console window: its character, without echo.
    for (;;) {
      INPUT_RECORD record{};
      DWORD n = 0;
      if (!::ReadConsoleInputA(c.in, &record, 1, &n) || n == 0) return ConsoleNoKey;
      if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
          record.Event.KeyEvent.uChar.AsciiChar != 0)
        return static_cast<unsigned char>(record.Event.KeyEvent.uChar.AsciiChar);
    }
  }
  // A file or a pipe has no one typing at it: its next byte if it is there.
  if (::GetFileType(c.in) == FILE_TYPE_PIPE) {
    DWORD available = 0;
    if (!::PeekNamedPipe(c.in, nullptr, 0, nullptr, &available, nullptr) || available == 0) return ConsoleNoKey;
  }
  unsigned char b = 0;
  DWORD n = 0;
  if (!::ReadFile(c.in, &b, 1, &n, nullptr) || n != 1) return ConsoleNoKey;
  return b;
}

bool ConsoleIsTerminal() { return Get().outConsole; }

void ConsoleRestore() {
  if (!g_console) return;
  Console& c = *g_console;
  ConsoleFlush();
  ConsoleSetCursor(c.startCursor);
  if (c.outConsole && c.title != c.startTitle) ConsoleSetTitle(c.startTitle.c_str());
}

void ConsoleUse(int inputFd, int outputFd) {
  ConsoleRestore();
  Start(inputFd >= 0 ? reinterpret_cast<HANDLE>(::_get_osfhandle(inputFd)) : INVALID_HANDLE_VALUE,
        outputFd >= 0 ? reinterpret_cast<HANDLE>(::_get_osfhandle(outputFd)) : INVALID_HANDLE_VALUE);
}

}  // namespace plat
