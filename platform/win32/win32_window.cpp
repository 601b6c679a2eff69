// Windows' own windows (and the real screen's size, for drawing): every top-level window of the desktop is a user32
// window whose client area is the window's client area (the frame around
// it is the system's), made and kept by the thread that owns the window.
// Pictures are shown with gdi32 straight from the surface the drawing core
// hands over (32-bit top-down DIB rows, 0x00RRGGBB), and again from the last
// picture on WM_PAINT.  The pump turns the thread's real messages into the
// desktop's events: keys down and up, characters no key types, the close
// button, the focus, minimizing and moving.
//
// A native window is touched only by its own thread: another thread's sync,
// activation or destruction is posted to it (the thread pumps soon, as it
// owns windows), so no thread ever waits for another's messages.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "platform/display_backend.h"
#include "platform/gdi_backend.h"
#include "platform/window_backend.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_adopt.h"
#include "platform/win32/win32_remote.h"

namespace plat {

// 256-colour screens (win32_palette.cpp).
bool Win32ScreenPalette(int* reserved);
void Win32RealizeScreenPalette(HDC dc);
bool Win32PaletteMessage(HWND hwnd, UINT message, WPARAM wp, WindowHandle window, LRESULT* answer);

namespace {

constexpr wchar_t kClassName[] = L"VexlaWindow";
constexpr UINT kSyncMessage = WM_APP + 1;      // apply the state kept in the record
constexpr UINT kActivateMessage = WM_APP + 2;  // raise and take the focus
constexpr UINT kDestroyMessage = WM_APP + 3;   // destroy the window and its record

struct NativeWin {
  HWND hwnd = nullptr;
  DWORD thread = 0;
  WindowHandle handle = nullptr;   // null once the desktop has let go of it
  detail::NativeState wanted;      // the latest state asked for (under g_lock)
  detail::NativeState applied;     // what the window shows (owner thread only)
  bool applying = false;           // our own changes: no move events for them
};

thread_local int t_windows = 0;  // the calling thread's windows of ours
std::mutex g_lock;  // the records' `handle` and `wanted`, and g_waiting
std::vector<DWORD>* g_waiting = nullptr;  // threads in Wait (lives to the end)

int Width(const Rect& r) { return std::max(1, r.right - r.left); }
int Height(const Rect& r) { return std::max(1, r.bottom - r.top); }

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  // The desktop's titles are in the system's code page, as its ANSI calls take them.
  const int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(std::max(n, 0)), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

NativeWin* Of(HWND hwnd) { return reinterpret_cast<NativeWin*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

WindowHandle HandleOf(NativeWin& w) {
  std::lock_guard guard(g_lock);
  return w.handle;
}

DWORD StyleFor(const detail::NativeState& s) {
  if (s.fullScreen || !s.decorated) return WS_POPUP;
  return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
}

// The window rectangle whose client area is the state's (the whole screen
// for a full-screen window).
RECT FrameFor(const detail::NativeState& s, DWORD style) {
  if (s.fullScreen)
    return RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  RECT r{s.client.left, s.client.top, s.client.left + Width(s.client), s.client.top + Height(s.client)};
  ::AdjustWindowRectEx(&r, style, FALSE, 0);
  return r;
}

// Where a picture goes in the client area: all of it, or for a full-screen
// window as large as the screen allows with square pixels, centred (a display
// mode in force is laid out at its own size first, then scaled to the screen).
RECT PictureRect(const NativeWin& w, int width, int height) {
  RECT client{};
  ::GetClientRect(w.hwnd, &client);
  if (!w.applied.fullScreen) return RECT{0, 0, width, height};
  const double cw = client.right, ch = client.bottom;
  double bw = cw, bh = ch;  // the box the picture is fitted into
  int mw = 0, mh = 0;
  if (DisplayFullScreenSize(&mw, &mh) && mw > 0 && mh > 0) {
    const double fit = std::min(cw / mw, ch / mh);
    bw = mw * fit, bh = mh * fit;
  }
  const double scale = std::min(bw / width, bh / height);
  const int dw = static_cast<int>(std::lround(width * scale)), dh = static_cast<int>(std::lround(height * scale));
  const int x = static_cast<int>((cw - dw) / 2), y = static_cast<int>((ch - dh) / 2);
  return RECT{x, y, x + dw, y + dh};
}

// Draws the rows and columns `part` of a picture into the window.
void Blit(NativeWin& w, HDC dc, const uint32_t* pixels, int width, int height, int stride, const Rect& part) {
  if (part.left >= part.right || part.top >= part.bottom) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = stride;
  // Only the part's rows, top-down: no question of which way the source's
  // rows are counted.
  info.bmiHeader.biHeight = -(part.bottom - part.top);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const uint32_t* rows = pixels + static_cast<size_t>(part.top) * static_cast<size_t>(stride);
  const RECT to = PictureRect(w, width, height);
  if (w.applied.fullScreen) {
    // Scaled: the picture's whole rows and columns, mapped onto its place.
    const double sx = double(to.right - to.left) / width, sy = double(to.bottom - to.top) / height;
    const int x0 = to.left + static_cast<int>(std::floor(part.left * sx));
    const int y0 = to.top + static_cast<int>(std::floor(part.top * sy));
    const int x1 = to.left + static_cast<int>(std::ceil(part.right * sx));
    const int y1 = to.top + static_cast<int>(std::ceil(part.bottom * sy));
    ::SetStretchBltMode(dc, COLORONCOLOR);
    ::StretchDIBits(dc, x0, y0, x1 - x0, y1 - y0, part.left, 0, part.right - part.left, part.bottom - part.top,
                    rows, &info, DIB_RGB_COLORS, SRCCOPY);
    return;
  }
  ::SetDIBitsToDevice(dc, part.left, part.top, static_cast<DWORD>(part.right - part.left),
                      static_cast<DWORD>(part.bottom - part.top), part.left, 0, 0,
                      static_cast<UINT>(part.bottom - part.top), rows, &info, DIB_RGB_COLORS);
}

// Black around a full-screen picture.
void Surround(NativeWin& w, HDC dc, int width, int height) {
  if (!w.applied.fullScreen) return;
  RECT client{};
  ::GetClientRect(w.hwnd, &client);
  const RECT to = PictureRect(w, width, height);
  const HBRUSH black = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  const RECT bands[] = {{0, 0, client.right, to.top}, {0, to.bottom, client.right, client.bottom},
                        {0, to.top, to.left, to.bottom}, {to.right, to.top, client.right, to.bottom}};
  for (const RECT& b : bands)
    if (b.left < b.right && b.top < b.bottom) ::FillRect(dc, &b, black);
}

void Paint(NativeWin& w) {
  PAINTSTRUCT ps{};
  HDC dc = ::BeginPaint(w.hwnd, &ps);
  Win32RealizeScreenPalette(dc);
  const WindowHandle h = HandleOf(w);
  const uint32_t* pixels = nullptr;
  int width = 0, height = 0;
  if (h && detail::LastPicture(h, &pixels, &width, &height)) {
    Surround(w, dc, width, height);
    Blit(w, dc, pixels, width, height, width, Rect{0, 0, width, height});
  } else {
    ::FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  }
  ::EndPaint(w.hwnd, &ps);
}

// On the owner's thread: brings the window in line with the state.
void Apply(NativeWin& w, const detail::NativeState& s, bool force) {
  detail::NativeState& a = w.applied;
  w.applying = true;
  if (force || s.title != a.title) ::SetWindowTextW(w.hwnd, Wide(s.title).c_str());
  const DWORD style = StyleFor(s);
  const DWORD old = static_cast<DWORD>(::GetWindowLongPtrW(w.hwnd, GWL_STYLE));
  const DWORD kept = old & (WS_VISIBLE | WS_MINIMIZE);
  UINT flags = SWP_NOACTIVATE | SWP_NOZORDER;
  if ((old & ~(WS_VISIBLE | WS_MINIMIZE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN)) != style) {
    ::SetWindowLongPtrW(w.hwnd, GWL_STYLE, static_cast<LONG_PTR>(style | kept));
    flags |= SWP_FRAMECHANGED;
    force = true;
  }
  HWND after = nullptr;
  if (force || s.topmost != a.topmost) {
    after = s.topmost ? HWND_TOPMOST : HWND_NOTOPMOST;
    flags &= ~SWP_NOZORDER;
  }
  const bool placed = force || s.fullScreen != a.fullScreen ||
                      (!s.fullScreen && (s.client.left != a.client.left || s.client.top != a.client.top ||
                                         Width(s.client) != Width(a.client) || Height(s.client) != Height(a.client)));
  if (placed || after) {
    const RECT r = FrameFor(s, style);
    if (s.minimized && (old & WS_MINIMIZE)) {
      // A minimized window keeps its place for when it is restored.
      WINDOWPLACEMENT p{};
      p.length = sizeof(p);
      ::GetWindowPlacement(w.hwnd, &p);
      p.rcNormalPosition = r;
      ::SetWindowPlacement(w.hwnd, &p);
    } else {
      ::SetWindowPos(w.hwnd, after, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
    }
  }
  a.title = s.title;
  a.client = s.client;
  a.decorated = s.decorated;
  a.topmost = s.topmost;
  a.fullScreen = s.fullScreen;
  if (force || s.visible != a.visible || s.minimized != a.minimized) {
    if (!s.visible)
      ::ShowWindow(w.hwnd, SW_HIDE);
    else if (s.minimized)
      ::ShowWindow(w.hwnd, SW_SHOWMINNOACTIVE);
    else if (!a.visible || a.minimized)
      ::ShowWindow(w.hwnd, (old & WS_MINIMIZE) ? SW_RESTORE : SW_SHOW);
  }
  a.visible = s.visible;
  a.minimized = s.minimized;
  w.applying = false;
}

void Activate(NativeWin& w) {
  if (!w.applied.visible) return;
  ::SetForegroundWindow(w.hwnd);
  ::SetFocus(w.hwnd);
}

void Forget(NativeWin* w) {
  ::SetWindowLongPtrW(w->hwnd, GWLP_USERDATA, 0);
  ::DestroyWindow(w->hwnd);
  --t_windows;
  delete w;
}

void Key(WPARAM vk, LPARAM l, bool down) {
  if (vk == 0 || vk > 0xFE) return;
  detail::KeyEvent(static_cast<uint32_t>(vk), down, (l >> 24) & 1);
}

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  NativeWin* w = Of(hwnd);
  if (!w) return ::DefWindowProcW(hwnd, message, wp, lp);
  if (LRESULT answer = 0; Win32PaletteMessage(hwnd, message, wp, HandleOf(*w), &answer)) return answer;
  switch (message) {
    case kSyncMessage: {
      detail::NativeState s;
      {
        std::lock_guard guard(g_lock);
        s = w->wanted;
      }
      Apply(*w, s, false);
      return 0;
    }
    case kActivateMessage: Activate(*w); return 0;
    case kDestroyMessage: Forget(w); return 0;
    case WM_PAINT: {
      Paint(*w);
      if (const WindowHandle h = HandleOf(*w)) {
        detail::GdiRefresh(h);
        detail::ExposeEvent(h);
      }
      return 0;
    }
    case WM_ERASEBKGND: return 1;  // the picture covers it
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: Key(wp, lp, true); return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP: Key(wp, lp, false); return 0;
    case WM_CHAR: {
      // A character that a key of ours types comes from that key's events
      // (control characters too); others (a dead key's, another layout's)
      // come as they are, in the system's code page.
      const wchar_t wide = static_cast<wchar_t>(wp);
      char c = 0;
      BOOL lost = FALSE;
      uint32_t vk = 0;
      bool shift = false;
      if (wp >= 0x20 && ::WideCharToMultiByte(CP_ACP, 0, &wide, 1, &c, 1, nullptr, &lost) == 1 && !lost &&
          !detail::CharacterKey(static_cast<uint8_t>(c), &vk, &shift))
        detail::CharEvent(static_cast<uint8_t>(c));
      return 0;
    }
    case WM_SYSCHAR: return 0;  // Alt with a key: the key's own events
    case WM_CLOSE:
      if (const WindowHandle h = HandleOf(*w)) detail::CloseEvent(h);
      return 0;  // the program decides
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (const WindowHandle h = HandleOf(*w)) detail::FocusEvent(h, message == WM_SETFOCUS);
      return 0;
    case WM_SIZE: {
      const WindowHandle h = HandleOf(*w);
      if (!h || w->applying) break;
      if (wp == SIZE_MINIMIZED && !w->applied.minimized) {
        w->applied.minimized = true;
        detail::MinimizeEvent(h, true);
      } else if (wp != SIZE_MINIMIZED && w->applied.minimized) {
        w->applied.minimized = false;
        detail::MinimizeEvent(h, false);
        detail::GdiRefresh(h);
      }
      break;
    }
    case WM_MOVE: {
      const WindowHandle h = HandleOf(*w);
      if (!h || w->applying || w->applied.fullScreen || w->applied.minimized || ::IsIconic(hwnd)) break;
      POINT at{0, 0};
      ::ClientToScreen(hwnd, &at);
      if (at.x == w->applied.client.left && at.y == w->applied.client.top) break;
      const int cw = Width(w->applied.client), ch = Height(w->applied.client);
      w->applied.client = {at.x, at.y, at.x + cw, at.y + ch};
      detail::MoveEvent(h, at.x, at.y);
      break;
    }
    case WM_SYSCOMMAND:
      // Keys are the program's: no menu of the system's from Alt or F10.
      if ((wp & 0xFFF0) == SC_KEYMENU) return 0;
      break;
    default: {
      LRESULT answer = 0;  // private messages and WM_COPYDATA from other programs
      if (win32::Delivered(HandleOf(*w), message, wp, lp, &answer)) return answer;
      break;
    }
  }
  return ::DefWindowProcW(hwnd, message, wp, lp);
}

bool RegisterOnce() {
  static const bool registered = [] {
    WNDCLASSEXW c{};
    c.cbSize = sizeof(c);
    c.style = CS_OWNDC;
    c.lpfnWndProc = Procedure;
    c.hInstance = ::GetModuleHandleW(nullptr);
    c.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    c.hIcon = ::LoadIconW(c.hInstance, reinterpret_cast<LPCWSTR>(MAKEINTRESOURCEW(1)));
    if (!c.hIcon) c.hIcon = ::LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    c.lpszClassName = kClassName;
    return ::RegisterClassExW(&c) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

bool Create(WindowHandle handle, const detail::NativeState& s, void** native) {
  if (!RegisterOnce()) return false;
  const DWORD style = StyleFor(s);
  const RECT r = FrameFor(s, style);
  HWND hwnd = ::CreateWindowExW(0, kClassName, Wide(s.title).c_str(), style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) {
    // No window can be made here (a Wine without a display, a service with
    // no desktop): the window lives on the desktop's model alone and the
    // program runs on, unseen, as it does on the headless desktop.
    *native = nullptr;
    return true;
  }
  auto* w = new NativeWin;
  w->hwnd = hwnd;
  w->thread = ::GetCurrentThreadId();
  ++t_windows;
  w->handle = handle;
  w->wanted = s;
  w->applied = s;
  w->applied.visible = false;
  w->applied.minimized = false;
  ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
  if (s.topmost) ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  *native = w;
  return true;
}

bool OwnThread(const NativeWin& w) { return w.thread == ::GetCurrentThreadId(); }

void Destroy(void* native) {
  if (win32::IsAdopted(native)) return win32::AdoptedDestroy(native);
  auto* w = static_cast<NativeWin*>(native);
  {
    std::lock_guard guard(g_lock);
    w->handle = nullptr;
  }
  if (OwnThread(*w))
    Forget(w);
  else if (!::PostMessageW(w->hwnd, kDestroyMessage, 0, 0))
    ::ShowWindowAsync(w->hwnd, SW_HIDE);  // its thread has gone: the system took the window with it
}

void Sync(void* native, const detail::NativeState& s) {
  if (win32::IsAdopted(native)) return win32::AdoptedSync(native, s);
  auto* w = static_cast<NativeWin*>(native);
  {
    std::lock_guard guard(g_lock);
    w->wanted = s;
  }
  if (OwnThread(*w))
    Apply(*w, s, false);
  else
    ::PostMessageW(w->hwnd, kSyncMessage, 0, 0);
}

void ActivateNative(void* native) {
  if (win32::IsAdopted(native)) return win32::AdoptedActivate(native);
  auto* w = static_cast<NativeWin*>(native);
  if (OwnThread(*w))
    Activate(*w);
  else
    ::PostMessageW(w->hwnd, kActivateMessage, 0, 0);
}

void Present(void* native, const detail::NativeState& s, const uint32_t* pixels, int width, int height,
             int stride, const Rect& changed) {
  if (win32::IsAdopted(native)) return win32::AdoptedPresent(native, pixels, width, height, stride, changed);
  auto* w = static_cast<NativeWin*>(native);
  if (OwnThread(*w) && s.fullScreen != w->applied.fullScreen) Apply(*w, s, false);
  HDC dc = ::GetDC(w->hwnd);
  if (!dc) return;
  Win32RealizeScreenPalette(dc);
  if (changed.left == 0 && changed.top == 0 && changed.right == width && changed.bottom == height)
    Surround(*w, dc, width, height);
  Blit(*w, dc, pixels, width, height, stride, changed);
  ::GdiFlush();
  ::ReleaseDC(w->hwnd, dc);
}

void Pump() {
  MSG m;
  while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // Not ours (the desktop's quit is its own): left for the program's loop.
      ::PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    ::TranslateMessage(&m);
    ::DispatchMessageW(&m);
  }
  detail::GdiRefreshAll();  // the full-screen display memory may have changed
}

bool Wait(uint32_t ms) {
  // Only a thread that owns windows of ours waits in the system's message
  // wait; others wait in the desktop's own.
  if (t_windows == 0) return false;
  const DWORD me = ::GetCurrentThreadId();
  {
    std::lock_guard guard(g_lock);
    if (!g_waiting) g_waiting = new std::vector<DWORD>;
    g_waiting->push_back(me);
  }
  if (!detail::MessageWaiting())
    ::MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  std::lock_guard guard(g_lock);
  auto it = std::find(g_waiting->begin(), g_waiting->end(), me);
  if (it != g_waiting->end()) g_waiting->erase(it);
  return true;
}

void Wake() {
  std::lock_guard guard(g_lock);
  if (!g_waiting) return;
  // A thread message wakes the wait and is dropped by the pump's dispatch.
  for (DWORD thread : *g_waiting) ::PostThreadMessageW(thread, WM_NULL, 0, 0);
}

void Box(void* owner, const char* text, const char* title, bool error) {
  HWND parent = nullptr;
  if (owner && win32::IsAdopted(owner))
    parent = static_cast<HWND>(win32::AdoptedWindow(owner));
  else if (owner && OwnThread(*static_cast<NativeWin*>(owner)))
    parent = static_cast<NativeWin*>(owner)->hwnd;
  win32::SystemBox(parent, text, title, error);
}

// The real screen: its desktop is at the screen's size, true colour unless
// the screen has a palette (win32_palette.cpp).
bool ScreenSize(int* width, int* height) {
  *width = ::GetSystemMetrics(SM_CXSCREEN);
  *height = ::GetSystemMetrics(SM_CYSCREEN);
  return *width > 0 && *height > 0;
}

}  // namespace

namespace win32 {

// With the error icon, or a plain box with its OK button.
void SystemBox(HWND owner, const char* text, const char* title, bool error) {
  ::MessageBoxW(owner, Wide(text ? text : "").c_str(), Wide(title ? title : "").c_str(),
                MB_OK | (error ? MB_ICONERROR : 0u));
}

HWND RealWindow(void* native) {
  if (native && IsAdopted(native)) return static_cast<HWND>(AdoptedWindow(native));
  return native ? static_cast<NativeWin*>(native)->hwnd : nullptr;
}

WindowHandle WindowOfReal(HWND hwnd) {
  if (const WindowHandle taken = AdoptedHandleOf(hwnd)) return taken;  // a program's window taken in
  wchar_t name[32] = {};
  if (!::GetClassNameW(hwnd, name, 32) || std::wstring(name) != kClassName) return nullptr;
  NativeWin* w = Of(hwnd);
  return w ? HandleOf(*w) : nullptr;
}

}  // namespace win32

extern const GdiOps Win32Gdi = {.screen_size = ScreenSize, .screen_palette = Win32ScreenPalette};

extern const WindowOps Win32Window = {.create = Create,
                                      .adopt_system = win32::AdoptSystemWindow,
                                      .destroy = Destroy,
                                      .sync = Sync,
                                      .invalidate = win32::AdoptedInvalidate,
                                      .activate = ActivateNative,
                                      .present = Present,
                                      .pump = Pump,
                                      .wait = Wait,
                                      .wake = Wake,
                                      .message_box = Box,
                                      .number = win32::Number,
                                      .window_of_number = win32::WindowOfNumber,
                                      .own_by = win32::OwnBy,
                                      .message_box_for = win32::BoxFor};

}  // namespace plat
