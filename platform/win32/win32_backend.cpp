// The win32 backend: the platform's services on Windows' own.  The clock is
// the multimedia clock (timeGetTime), movies are read through the system's
// file handles, timer events run on the system's multimedia-timer thread
// (timeSetEvent), wave output is winmm's waveOut (win32_wave.cpp), sound
// buffers are DirectSound's (win32_dsound.cpp), windows are the system's
// own (win32_window.cpp), modules are found by the system's loader
// (win32_module.cpp) and display modes are the real screen's
// (win32_display.cpp).  The services it does not carry itself
// run on the core's defaults.
#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/backend.h"
#include "platform/core/backends.h"
#include "platform/timer_backend.h"
#include "platform/win32/win32.h"

namespace plat {

extern const WaveOps Win32Wave;      // win32_wave.cpp
extern const WindowOps Win32Window;  // win32_window.cpp
extern const GdiOps Win32Gdi;        // win32_window.cpp
extern const DSoundOps Win32DSound;  // win32_dsound.cpp
extern const ModuleOps Win32Module;  // win32_module.cpp

namespace {

uint32_t Win32Ms() { return ::timeGetTime(); }

const ClockOps kClock = {.now_ms = Win32Ms};

HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

FileHandle Win32Open(const char* path) {
  HANDLE h = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return InvalidFile;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ::CloseHandle(h);
    return InvalidFile;
  }
  return reinterpret_cast<FileHandle>(h);
}

int64_t Win32Read(FileHandle file, void* destination, uint32_t count) {
  auto* out = static_cast<char*>(destination);
  int64_t total = 0;
  while (total < count) {
    DWORD n = 0;
    if (!::ReadFile(AsHandle(file), out + total, static_cast<DWORD>(count - total), &n, nullptr)) {
      if (total == 0) total = -1;
      break;
    }
    if (n == 0) break;
    total += n;
  }
  return total;
}

int64_t Win32Seek(FileHandle file, int64_t offset, SeekFrom from) {
  LARGE_INTEGER distance{}, position{};
  distance.QuadPart = offset;
  const DWORD method = from == SeekFrom::Begin ? FILE_BEGIN : from == SeekFrom::Current ? FILE_CURRENT : FILE_END;
  if (!::SetFilePointerEx(AsHandle(file), distance, &position, method)) return -1;
  return position.QuadPart;
}

int64_t Win32Size(FileHandle file) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(AsHandle(file), &size)) return -1;
  return size.QuadPart;
}

void Win32Close(FileHandle file) { ::CloseHandle(AsHandle(file)); }

const FileOps kFiles = {Win32Open, Win32Read, Win32Seek, Win32Size, Win32Close};

// Timer events: the core keeps them; a one-shot multimedia timer is set for
// the earliest, and when it fires every due event runs and the next is set.
// A timer set for a time that is no longer the earliest (an event killed or
// set earlier meanwhile) fires all the same and finds nothing due: so none
// is ever killed, not even from inside a callback.
std::mutex g_timerLock;
std::vector<uint32_t>* g_armed = nullptr;  // the times the pending timers are set for

bool Before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

void CALLBACK OnTimer(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

// Under the lock: sets a timer for the earliest event unless one is set for
// that time or before.
void ArmLocked() {
  const std::optional<uint32_t> due = TimerEarliestDue();
  if (!due) return;
  std::vector<uint32_t>& armed = *g_armed;
  for (uint32_t t : armed)
    if (!Before(*due, t)) return;
  const int32_t wait = std::max<int32_t>(static_cast<int32_t>(*due - Win32Ms()), 0);
  const UINT delay = static_cast<UINT>(std::max<int32_t>(wait, 1));
  if (::timeSetEvent(delay, 1, OnTimer, static_cast<DWORD_PTR>(*due), TIME_ONESHOT | TIME_CALLBACK_FUNCTION))
    armed.push_back(*due);
}

void CALLBACK OnTimer(UINT, UINT, DWORD_PTR armedFor, DWORD_PTR, DWORD_PTR) {
  {
    std::lock_guard guard(g_timerLock);
    auto& armed = *g_armed;
    auto it = std::find(armed.begin(), armed.end(), static_cast<uint32_t>(armedFor));
    if (it != armed.end()) armed.erase(it);
  }
  while (TimerRunDue(Win32Ms())) {
  }
  std::lock_guard guard(g_timerLock);
  ArmLocked();
}

void TimerChanged() {
  std::lock_guard guard(g_timerLock);
  if (!g_armed) {
    g_armed = new std::vector<uint32_t>;  // lives to the end: timers may fire at exit
    ::timeBeginPeriod(1);
  }
  ArmLocked();
}

const TimerOps kTimer = {.changed = TimerChanged};

}  // namespace

const Backend Win32Backend = {
    .name = "win32",
    .clock = &kClock,
    .files = &kFiles,
    .wave = &Win32Wave,
    .window = &Win32Window,
    .gdi = &Win32Gdi,
    .module = &Win32Module,
    .dsound = &Win32DSound,
    .timer = &kTimer,
};

}  // namespace plat
