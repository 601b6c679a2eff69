// Windows that the program made itself with user32, given to the library by
// their handle (a buffer's owner, the sound object's window): each becomes a
// window of the desktop bound to the real one.
//
// The real window is subclassed: its messages still end in the program's own
// procedure, straight away while the desktop window has its first
// procedure, through the desktop window's procedures once the library has
// put one of its own in front (that first procedure then hands them on to
// the program's).  Messages the library itself sends to the desktop window
// reach the program's procedure when they are its private ones (WM_USER on)
// or WM_COPYDATA; the desktop's own bookkeeping messages stay in the
// desktop's default procedure, so that the program sees every message of its
// window once.  What the program does to its window goes to the desktop as
// events: the focus, moves and sizes, showing, hiding, minimizing, and its
// destruction, which lets the desktop window go.  Pictures drawn into the
// desktop window are drawn into the real window's client area.
//
// Everything here runs on the thread that made the real window (the only
// one that may take it in).
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window.h"
#include "platform/win32/win32_adopt.h"
#include "platform/win32/win32.h"

#undef DefWindowProc  // the layer's own is meant below; Windows' is named in full

namespace plat::win32 {

// The procedure put in front of the program's.
static LRESULT CALLBACK Subclassed(HWND hwnd, UINT message, WPARAM wp, LPARAM lp);

namespace {

constexpr wchar_t kRecordProperty[] = L"VexlaTakenIn";

struct Adopted {
  HWND hwnd = nullptr;
  WNDPROC own = nullptr;       // the program's procedure
  bool unicode = false;        // the window's messages are the wide ones
  WindowHandle handle = nullptr;
  DWORD thread = 0;
  int mirroring = 0;           // inside an event of the real window: no changes back to it
  bool minimized = false;
};

std::mutex g_lock;
std::vector<Adopted*>* g_records = nullptr;  // lives to the end (guarded by g_lock)

Adopted* RecordOf(HWND hwnd) { return static_cast<Adopted*>(::GetPropW(hwnd, kRecordProperty)); }

LRESULT CallOwn(const Adopted& a, HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  return a.unicode ? ::CallWindowProcW(a.own, hwnd, message, wp, lp) : ::CallWindowProcA(a.own, hwnd, message, wp, lp);
}

Rect ClientOnScreen(HWND hwnd) {
  RECT c{};
  ::GetClientRect(hwnd, &c);
  POINT at{0, 0};
  ::ClientToScreen(hwnd, &at);
  return Rect{at.x, at.y, at.x + c.right, at.y + c.bottom};
}

// The real message being handed on through the desktop window's procedures
// (for the first of them to pass on to the program's).
struct Routed {
  const Adopted* record;
  UINT message;
};
thread_local Routed t_routed{nullptr, 0};

LResult FirstProcedure(WindowHandle h, uint32_t message, WParam w, LParam l);

// Puts back the program's procedure and forgets the record on the window;
// false when another procedure was put in front of ours since (ours then
// stays, handing everything on).
bool Unhook(Adopted& a) {
  if (!::IsWindow(a.hwnd)) return true;
  const LONG_PTR current =
      a.unicode ? ::GetWindowLongPtrW(a.hwnd, GWLP_WNDPROC) : ::GetWindowLongPtrA(a.hwnd, GWLP_WNDPROC);
  if (current != reinterpret_cast<LONG_PTR>(Subclassed)) return false;
  if (a.unicode)
    ::SetWindowLongPtrW(a.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(a.own));
  else
    ::SetWindowLongPtrA(a.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(a.own));
  ::RemovePropW(a.hwnd, kRecordProperty);
  return true;
}

}  // namespace

static LRESULT CALLBACK Subclassed(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  Adopted* a = RecordOf(hwnd);
  if (!a) return ::DefWindowProcW(hwnd, message, wp, lp);
  const WindowHandle h = a->handle;
  if (!h) {  // let go, but another procedure stood in front of ours: it only hands messages on
    if (message != WM_NCDESTROY) return CallOwn(*a, hwnd, message, wp, lp);
    const Adopted copy = *a;
    ::RemovePropW(hwnd, kRecordProperty);
    delete a;
    return CallOwn(copy, hwnd, message, wp, lp);
  }
  ++a->mirroring;
  switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS: detail::FocusEvent(h, message == WM_SETFOCUS); break;
    case WM_SIZE:
      if (wp == SIZE_MINIMIZED) {
        a->minimized = true;
        detail::MinimizeEvent(h, true);
      } else {
        if (a->minimized) {
          a->minimized = false;
          detail::MinimizeEvent(h, false);
        }
        detail::ClientAreaEvent(h, ClientOnScreen(hwnd));
      }
      break;
    case WM_MOVE:
      if (!::IsIconic(hwnd)) detail::ClientAreaEvent(h, ClientOnScreen(hwnd));
      break;
    case WM_SHOWWINDOW: detail::ShowEvent(h, wp != 0); break;
    case WM_NCDESTROY: {
      --a->mirroring;
      const Adopted copy = *a;
      detail::SystemWindowGone(h);  // the desktop's destroy takes our procedure out and frees the record
      return CallOwn(copy, hwnd, message, wp, lp);
    }
    default: break;
  }
  --a->mirroring;
  const WindowProc first = GetWindowProc(h);
  if (first == FirstProcedure || !first) return CallOwn(*a, hwnd, message, wp, lp);
  // The library put a procedure of its own in front of the desktop window's:
  // the message goes through it (its parameters whole: the same process).
  const Routed before = t_routed;
  t_routed = Routed{a, message};
  const LResult r = first(h, message, static_cast<WParam>(wp), static_cast<LParam>(lp));
  t_routed = before;
  return static_cast<LRESULT>(r);
}

namespace {

LResult FirstProcedure(WindowHandle h, uint32_t message, WParam w, LParam l) {
  auto* a = static_cast<Adopted*>(detail::NativeOf(h));
  if (!a || !IsAdopted(a)) return DefWindowProc(h, message, w, l);
  const bool routed = t_routed.record == a && t_routed.message == message;
  if (routed || message >= WM_USER || message == WM_COPYDATA) {
    if (routed) t_routed = Routed{nullptr, 0};
    return static_cast<LResult>(CallOwn(*a, a->hwnd, message, static_cast<WPARAM>(w), static_cast<LPARAM>(l)));
  }
  return DefWindowProc(h, message, w, l);
}

bool OurClass(HWND hwnd) {
  wchar_t name[32] = {};
  return ::GetClassNameW(hwnd, name, 32) > 0 && std::wstring(name) == L"VexlaWindow";
}

std::string Title(HWND hwnd) {
  const int n = ::GetWindowTextLengthA(hwnd);
  if (n <= 0) return {};
  std::string text(static_cast<size_t>(n) + 1, '\0');
  const int got = ::GetWindowTextA(hwnd, text.data(), n + 1);
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

}  // namespace

bool AdoptSystemWindow(WindowHandle handle, uintptr_t value, detail::NativeState* s, WindowProc* proc,
                       bool* focused, void** native) {
  HWND hwnd = reinterpret_cast<HWND>(value);
  if (!::IsWindow(hwnd)) return false;
  DWORD process = 0;
  // Only the window's own thread may take it in: its messages run there.
  if (::GetWindowThreadProcessId(hwnd, &process) != ::GetCurrentThreadId() || process != ::GetCurrentProcessId())
    return false;
  if (OurClass(hwnd)) return false;  // the desktop's own
  Adopted* a = RecordOf(hwnd);
  if (a && (a->handle || IsAdopted(a))) return false;  // taken in already
  // A window let go before whose procedure could not be put back keeps ours
  // in its chain, and its record: taken in again through them.
  const bool hooked = a != nullptr;
  // What can fail to allocate comes first, before the window is changed.
  s->title = Title(hwnd);
  s->client = ClientOnScreen(hwnd);
  s->visible = ::IsWindowVisible(hwnd) != FALSE;
  s->minimized = ::IsIconic(hwnd) != FALSE;
  if (!a) {
    a = new Adopted;
    a->hwnd = hwnd;
    a->unicode = ::IsWindowUnicode(hwnd) != FALSE;
  }
  try {
    std::lock_guard guard(g_lock);
    if (!g_records) g_records = new std::vector<Adopted*>;
    g_records->push_back(a);
  } catch (...) {
    if (!hooked) delete a;
    throw;
  }
  a->handle = handle;
  a->thread = ::GetCurrentThreadId();
  a->minimized = s->minimized;
  if (!hooked) {
    ::SetPropW(hwnd, kRecordProperty, a);
    const auto subclassed = reinterpret_cast<LONG_PTR>(Subclassed);
    a->own = reinterpret_cast<WNDPROC>(a->unicode ? ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, subclassed)
                                                  : ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, subclassed));
  }
  *proc = FirstProcedure;
  *focused = ::GetFocus() == hwnd;
  *native = a;
  return true;
}

bool IsAdopted(void* native) {
  std::lock_guard guard(g_lock);
  return g_records && std::find(g_records->begin(), g_records->end(), native) != g_records->end();
}

void AdoptedDestroy(void* native) {
  auto* a = static_cast<Adopted*>(native);
  {
    std::lock_guard guard(g_lock);
    g_records->erase(std::find(g_records->begin(), g_records->end(), a));
  }
  if (Unhook(*a)) {
    delete a;
    return;
  }
  a->handle = nullptr;  // kept: our procedure still hands the window's messages on through it
}

void AdoptedSync(void* native, const detail::NativeState& s) {
  auto* a = static_cast<Adopted*>(native);
  // The real window leads: only what the library itself changed goes back
  // to it (showing, hiding, minimizing, restoring).
  if (a->mirroring || a->thread != ::GetCurrentThreadId()) return;
  const bool visible = ::IsWindowVisible(a->hwnd) != FALSE, minimized = ::IsIconic(a->hwnd) != FALSE;
  ++a->mirroring;
  if (!s.visible && visible)
    ::ShowWindow(a->hwnd, SW_HIDE);
  else if (s.visible && s.minimized && !minimized)
    ::ShowWindow(a->hwnd, SW_MINIMIZE);
  else if (s.visible && !s.minimized && (minimized || !visible))
    ::ShowWindow(a->hwnd, minimized ? SW_RESTORE : SW_SHOWNA);
  a->minimized = ::IsIconic(a->hwnd) != FALSE;
  --a->mirroring;
}

void AdoptedActivate(void* native) {
  auto* a = static_cast<Adopted*>(native);
  if (a->mirroring || a->thread != ::GetCurrentThreadId() || ::GetFocus() == a->hwnd) return;
  ++a->mirroring;
  if (!(::GetWindowLongPtrW(a->hwnd, GWL_STYLE) & WS_CHILD)) ::SetForegroundWindow(a->hwnd);
  ::SetFocus(a->hwnd);
  --a->mirroring;
}

bool AdoptedInvalidate(void* native, const Rect* rect, bool erase) {
  if (!IsAdopted(native)) return false;
  auto* a = static_cast<Adopted*>(native);
  if (!rect) return ::InvalidateRect(a->hwnd, nullptr, erase) != FALSE;
  const RECT r{rect->left, rect->top, rect->right, rect->bottom};
  return ::InvalidateRect(a->hwnd, &r, erase) != FALSE;
}

void AdoptedPresent(void* native, const uint32_t* pixels, int width, int height, int stride, const Rect& part) {
  auto* a = static_cast<Adopted*>(native);
  if (part.left >= part.right || part.top >= part.bottom || part.right > width || part.bottom > height) return;
  HDC dc = ::GetDC(a->hwnd);
  if (!dc) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = stride;
  info.bmiHeader.biHeight = -(part.bottom - part.top);  // the part's rows, top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const uint32_t* rows = pixels + static_cast<size_t>(part.top) * static_cast<size_t>(stride);
  ::SetDIBitsToDevice(dc, part.left, part.top, static_cast<DWORD>(part.right - part.left),
                      static_cast<DWORD>(part.bottom - part.top), part.left, 0, 0,
                      static_cast<UINT>(part.bottom - part.top), rows, &info, DIB_RGB_COLORS);
  ::GdiFlush();
  ::ReleaseDC(a->hwnd, dc);
}

void* AdoptedWindow(void* native) { return static_cast<Adopted*>(native)->hwnd; }

WindowHandle AdoptedHandleOf(void* hwnd) {
  if (!hwnd || !::IsWindow(static_cast<HWND>(hwnd))) return nullptr;
  Adopted* a = RecordOf(static_cast<HWND>(hwnd));
  return a && IsAdopted(a) ? a->handle : nullptr;
}

}  // namespace plat::win32
