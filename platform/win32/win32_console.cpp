// The console of a Windows machine, the default of every backend there: a
// descriptor is a terminal when it is a console window; the window's title,
// cursor shape and cursor position are asked and set through the console
// functions (GetConsoleTitle, SetConsoleCursorInfo, SetConsoleCursorPosition,
// ...), never with escapes; keys are read from the console's input without
// echo, and a file or pipe gives only a byte already there.  Windows has no
// signals: Ctrl-C, Ctrl-Break and closing the window reach a handler that
// gives the cursor and title back before the program ends.
#include <io.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/win32/win32.h"

namespace plat {
namespace {

HANDLE HandleOf(int fd) { return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

bool IsTerminal(int fd) {
  const HANDLE h = HandleOf(fd);
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode);
}

// ------------------------------------------------------ the console window

// What the program found at its first look, given back by the handler of
// Ctrl-C and the close button (the core gives it back on an ordinary exit).
struct Found {
  HANDLE out = INVALID_HANDLE_VALUE;
  bool cursorKnown = false;
  CONSOLE_CURSOR_INFO cursor{};
  bool titleKnown = false;
  std::vector<char> title;
};
Found g_found;

HANDLE ScreenOf(int fd) {
  const HANDLE h = HandleOf(fd);
  CONSOLE_SCREEN_BUFFER_INFO info;
  return h != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(h, &info) ? h : INVALID_HANDLE_VALUE;
}

bool WindowTitle(int fd, std::string* title) {
  if (ScreenOf(fd) == INVALID_HANDLE_VALUE) return false;
  // An empty title answers 0 with no error.
  std::vector<char> text(1024);
  ::SetLastError(ERROR_SUCCESS);
  const DWORD n = ::GetConsoleTitleA(text.data(), static_cast<DWORD>(text.size()));
  if (n == 0 && ::GetLastError() != ERROR_SUCCESS) return false;
  *title = std::string(text.data(), std::min<size_t>(n, text.size() - 1));
  if (!g_found.titleKnown) {
    g_found.titleKnown = true;
    g_found.title.assign(title->begin(), title->end());
    g_found.title.push_back('\0');
  }
  return true;
}

bool SetWindowTitle(int fd, const char* title) {
  return ScreenOf(fd) != INVALID_HANDLE_VALUE && ::SetConsoleTitleA(title);
}

bool WindowCursor(int fd, ConsoleCursorInfo* cursor) {
  const HANDLE h = ScreenOf(fd);
  CONSOLE_CURSOR_INFO info;
  if (h == INVALID_HANDLE_VALUE || !::GetConsoleCursorInfo(h, &info)) return false;
  cursor->size = static_cast<int>(info.dwSize);
  cursor->visible = info.bVisible != FALSE;
  if (!g_found.cursorKnown) {
    g_found.cursorKnown = true;
    g_found.out = h;
    g_found.cursor = info;
  }
  return true;
}

bool SetWindowCursor(int fd, ConsoleCursorInfo cursor) {
  const HANDLE h = ScreenOf(fd);
  CONSOLE_CURSOR_INFO info{static_cast<DWORD>(cursor.size), cursor.visible ? TRUE : FALSE};
  return h != INVALID_HANDLE_VALUE && ::SetConsoleCursorInfo(h, &info);
}

bool WindowCursorPos(int fd, ConsolePos* pos) {
  const HANDLE h = HandleOf(fd);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (h == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(h, &info)) return false;
  *pos = {info.dwCursorPosition.X, info.dwCursorPosition.Y};
  return true;
}

bool MoveWindowCursor(int fd, ConsolePos pos) {
  const HANDLE h = HandleOf(fd);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (h == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(h, &info)) return false;
  // A cell past the buffer is not one: the move stops at its edge.
  const SHORT x = static_cast<SHORT>(std::min(pos.x, info.dwSize.X - 1));
  const SHORT y = static_cast<SHORT>(std::min(pos.y, info.dwSize.Y - 1));
  return ::SetConsoleCursorPosition(h, COORD{x, y});
}

const ConsoleWindowOps kWindowOps = {WindowTitle, SetWindowTitle, WindowCursor,
                                     SetWindowCursor, WindowCursorPos, MoveWindowCursor};

BOOL WINAPI OnControl(DWORD) {
  // Runs on a thread of its own while the program is ending.
  if (g_found.cursorKnown) ::SetConsoleCursorInfo(g_found.out, &g_found.cursor);
  if (g_found.titleKnown) ::SetConsoleTitleA(g_found.title.data());
  return FALSE;  // the program ends as it would have
}

void WriteAll(int fd, const char* data, size_t size) {
  const HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return;
  while (size > 0) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(size < (1u << 20) ? size : (1u << 20));
    if (!::WriteFile(h, data, chunk, &n, nullptr) || n == 0) return;
    data += n;
    size -= n;
  }
}

int ReadKey(int fd, bool terminal) {
  const HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return ConsoleNoKey;
  if (terminal) {
    // A key typed at the console window: its character, without echo.
    for (;;) {
      INPUT_RECORD record{};
      DWORD n = 0;
      if (!::ReadConsoleInputA(h, &record, 1, &n) || n == 0) return ConsoleNoKey;
      if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
          record.Event.KeyEvent.uChar.AsciiChar != 0)
        return static_cast<unsigned char>(record.Event.KeyEvent.uChar.AsciiChar);
    }
  }
  // A file or a pipe has no one typing at it: its next byte if it is there.
  if (::GetFileType(h) == FILE_TYPE_PIPE) {
    DWORD available = 0;
    if (!::PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr) || available == 0) return ConsoleNoKey;
  }
  unsigned char b = 0;
  DWORD n = 0;
  if (!::ReadFile(h, &b, 1, &n, nullptr) || n != 1) return ConsoleNoKey;
  return b;
}

// The console's input mode is never changed (keys are read as input
// records), so there is nothing to put back.
void RestoreInput() {}
void WatchSignals(void (*)(bool), void (*)()) { ::SetConsoleCtrlHandler(OnControl, TRUE); }

}  // namespace

void FillDefaults(ConsoleOps& ops) {
  if (!ops.is_terminal) ops.is_terminal = IsTerminal;
  if (!ops.write) ops.write = WriteAll;
  if (!ops.read_key) ops.read_key = ReadKey;
  if (!ops.restore_input) ops.restore_input = RestoreInput;
  if (!ops.watch_signals) ops.watch_signals = WatchSignals;
  if (!ops.window) ops.window = &kWindowOps;
}

}  // namespace plat
