// Display modes on Windows: the display-settings function that a lookup in
// "USER32.DLL" answers on this backend (win32_module.cpp) hands the record
// to the system's ChangeDisplaySettingsA, so the real screen changes, and
// the desktop model follows the screen's new size.
//
// A mode changed for now (not stored in the system's settings) is put back
// when the process ends, however it ends: at exit (when the program returns
// or calls exit, and when the platform library is unloaded), on the
// console's Ctrl-C, Ctrl-Break or close, and on a fault that nothing
// handles.  The system keeps a mode changed this way after the program has
// gone otherwise.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/display.h"
#include "platform/gdi_backend.h"
#include "platform/win32/win32.h"

namespace plat {
namespace {

std::atomic<bool> g_changed{false};  // a mode changed for now is in force
LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = nullptr;

void RestoreIfChanged() {
  if (g_changed.exchange(false)) ::ChangeDisplaySettingsA(nullptr, 0);
}

BOOL WINAPI OnConsoleEvent(DWORD) {
  RestoreIfChanged();
  return FALSE;  // the process ends as it would have
}

LONG WINAPI OnFault(EXCEPTION_POINTERS* fault) {
  RestoreIfChanged();
  return g_previousFilter ? g_previousFilter(fault) : EXCEPTION_CONTINUE_SEARCH;
}

void RestoreAtEnd() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit(RestoreIfChanged);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    g_previousFilter = ::SetUnhandledExceptionFilter(OnFault);
  });
}

// The desktop model at the screen's size now.  (The metrics of the process
// that made the change may lag behind it for a while under Wine; the
// current settings do not.)
void FollowScreen() {
  DEVMODEA now{};
  now.dmSize = sizeof now;
  if (::EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &now) && now.dmPelsWidth && now.dmPelsHeight)
    detail::ScreenSetSize(static_cast<int>(now.dmPelsWidth), static_cast<int>(now.dmPelsHeight));
}

static_assert(sizeof(DisplayMode) <= sizeof(DEVMODEA));
static_assert(offsetof(DisplayMode, fields) == offsetof(DEVMODEA, dmFields));
static_assert(offsetof(DisplayMode, pelsWidth) == offsetof(DEVMODEA, dmPelsWidth));
static_assert(offsetof(DisplayMode, pelsHeight) == offsetof(DEVMODEA, dmPelsHeight));
static_assert(offsetof(DisplayMode, bitsPerPel) == offsetof(DEVMODEA, dmBitsPerPel));
static_assert(DisplayUpdateStored == CDS_UPDATEREGISTRY && DisplayTest == CDS_TEST);
static_assert(DisplayChangeSuccessful == DISP_CHANGE_SUCCESSFUL && DisplayChangeBadMode == DISP_CHANGE_BADMODE);

}  // namespace

int32_t Win32ChangeDisplaySettings(const DisplayMode* mode, uint32_t flags) {
  // The record as the caller made it (its size field says how much of it
  // the system reads).
  DEVMODEA record{};
  if (mode) std::memcpy(&record, mode, sizeof *mode);
  if (mode && !(flags & CDS_TEST)) RestoreAtEnd();
  const LONG result = ::ChangeDisplaySettingsA(mode ? &record : nullptr, flags);
  if (result == DISP_CHANGE_SUCCESSFUL && !(flags & CDS_TEST)) {
    g_changed = mode && !(flags & CDS_UPDATEREGISTRY);
    FollowScreen();
  }
  return static_cast<int32_t>(result);
}

}  // namespace plat
