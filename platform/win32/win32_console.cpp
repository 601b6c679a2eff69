// The console of a Windows machine, the default of every backend there: a
// descriptor is a terminal when it is a console window (whose output then
// takes the cursor and title escapes: virtual-terminal processing is
// switched on), keys are read from the console's input without echo, and a
// file or pipe gives only a byte already there.  Windows has no signals to
// watch: a console program that is closed ends at once.
#include <io.h>

#include <cstddef>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/win32/win32.h"

namespace plat {
namespace {

HANDLE HandleOf(int fd) { return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

bool IsTerminal(int fd) {
  const HANDLE h = HandleOf(fd);
  DWORD mode = 0;
  if (h == INVALID_HANDLE_VALUE || !::GetConsoleMode(h, &mode)) return false;
  if (fd != 0 && !(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING))
    ::SetConsoleMode(h, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  return true;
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
void WatchSignals(void (*)(bool), void (*)()) {}

}  // namespace

void FillDefaults(ConsoleOps& ops) {
  if (!ops.is_terminal) ops.is_terminal = IsTerminal;
  if (!ops.write) ops.write = WriteAll;
  if (!ops.read_key) ops.read_key = ReadKey;
  if (!ops.restore_input) ops.restore_input = RestoreInput;
  if (!ops.watch_signals) ops.watch_signals = WatchSignals;
}

}  // namespace plat
