// Windows of other processes, on Windows: a window with a real window of its
// own is numbered by that window's handle, so any program finds it as the
// system's window (FindWindow, a handle on a command line); its title is the
// real window's, messages reach it through the system and come out of its
// window procedure (win32_window.cpp) into the desktop's procedure, and
// messages and WM_COPYDATA for another program's window go through the
// system's SendMessageTimeout.  The rule of which messages cross is that of
// the other platforms (platform/remote.h): the system would copy no data for
// a message whose parameters point at something, other than WM_COPYDATA.
#include <string>

#include "platform/core/remote_rules.h"
#include "platform/remote.h"
#include "platform/window_backend.h"
#include "platform/win32/win32_remote.h"

// The desktop's calls of these names, not the system's (windows.h makes them macros).
#undef SendMessage
#undef GetWindowText

namespace plat {
namespace {

using remote::Crosses;
using remote::kMaxData;
// How long a send waits for a program that does not answer: the other
// platforms' socket wait.  A program that hangs ends the wait at once.
constexpr UINT kSendTimeoutMs = 10000;

/// The real window a number names, when it is one of another process (or
/// not ours); null when there is none.
HWND Foreign(uint32_t number) {
  if (number == 0) return nullptr;
  HWND hwnd = win32::HwndOf(number);
  return ::IsWindow(hwnd) ? hwnd : nullptr;
}

bool Send(HWND hwnd, UINT message, WPARAM w, LPARAM l, LResult* answer) {
  DWORD_PTR result = 0;
  if (!::SendMessageTimeoutW(hwnd, message, w, l, SMTO_NORMAL | SMTO_ABORTIFHUNG, kSendTimeoutMs, &result))
    return false;
  if (answer) *answer = static_cast<LResult>(result);
  return true;
}

}  // namespace

namespace win32 {

uint32_t Number(void* native) { return NumberOf(RealWindow(native)); }

WindowHandle WindowOfNumber(uint32_t number) {
  HWND hwnd = Foreign(number);
  DWORD process = 0;
  if (!hwnd || !::GetWindowThreadProcessId(hwnd, &process) || process != ::GetCurrentProcessId()) return nullptr;
  return WindowOfReal(hwnd);
}

bool OwnBy(void* native, uint32_t ownerNumber) {
  HWND hwnd = RealWindow(native), owner = Foreign(ownerNumber);
  if (!hwnd || !owner || owner == hwnd) return false;
  // The owner of a top-level window is what this index of it sets.
  ::SetWindowLongPtrW(hwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  return ::GetWindow(hwnd, GW_OWNER) == owner;
}

void BoxFor(uint32_t ownerNumber, const char* text, const char* title, bool error) {
  SystemBox(Foreign(ownerNumber), text, title, error);
}

bool Delivered(WindowHandle window, UINT message, WPARAM w, LPARAM l, LRESULT* answer) {
  if (!window) return false;
  if (message == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
    if (!cds) return false;
    const CopyData data{static_cast<uintptr_t>(cds->dwData), static_cast<uint32_t>(cds->cbData), cds->lpData};
    // w is the sender's real window: its number, as the other platforms give it.
    *answer = static_cast<LRESULT>(
        SendMessage(window, WM_COPYDATA, static_cast<WParam>(NumberOf(reinterpret_cast<HWND>(w))),
                    reinterpret_cast<LParam>(&data)));
    return true;
  }
  if (message < WM_USER) return false;
  *answer = static_cast<LRESULT>(SendMessage(window, message, static_cast<WParam>(w), static_cast<LParam>(l)));
  return true;
}

}  // namespace win32

bool RemoteListen(std::string*) { return true; }  // the system delivers to real windows

bool RemoteWindowText(uint32_t number, char* text, int max) {
  if (!text || max <= 0) return false;
  text[0] = '\0';
  if (WindowHandle local = WindowFromNumber(number)) {
    GetWindowText(local, text, max);
    return true;
  }
  HWND hwnd = Foreign(number);
  if (!hwnd) return false;
  ::GetWindowTextA(hwnd, text, max);
  return true;
}

bool RemoteSendMessage(uint32_t number, uint32_t message, WParam w, LParam l, LResult* answer) {
  if (answer) *answer = 0;
  if (remote::SendHere(number, message, w, l, answer)) return true;
  if (!Crosses(message)) return false;
  HWND hwnd = Foreign(number);
  return hwnd && Send(hwnd, message, static_cast<WPARAM>(w), static_cast<LPARAM>(l), answer);
}

bool RemoteSendCopyData(uint32_t number, WindowHandle from, const CopyData& data, LResult* answer) {
  if (answer) *answer = 0;
  if (data.bytes > kMaxData || (data.bytes && !data.data)) return false;
  if (remote::SendCopyDataHere(number, from, data, answer)) return true;
  HWND hwnd = Foreign(number);
  if (!hwnd) return false;
  HWND sender = from ? win32::RealWindow(detail::NativeOf(from)) : nullptr;
  COPYDATASTRUCT cds{};
  cds.dwData = static_cast<ULONG_PTR>(data.kind);
  cds.cbData = data.bytes;
  cds.lpData = const_cast<void*>(data.data);
  return Send(hwnd, WM_COPYDATA, reinterpret_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&cds), answer);
}

}  // namespace plat
