// Windows of the system's own that a caller of the library gave (a real
// window handle on the win32 backend): taken into the desktop on first use,
// counted per use, and let go with the last use or when the real window is
// destroyed.  The backend binds the native side (adopt_system) and reports
// what the program does to the real window (the events at the end).
#include <map>

#include "platform/core/desktop/desktop.h"

namespace plat {
using namespace desktop;

namespace {

struct Taken {
  WindowHandle window = nullptr;
  int uses = 0;
};

// The windows taken in, by the handle value the caller gave (under D().m).
std::map<uintptr_t, Taken>& TakenWindows() {
  static auto* taken = new std::map<uintptr_t, Taken>;  // lives to the end, as the desktop does
  return *taken;
}

uintptr_t ValueOf(const void* window) { return reinterpret_cast<uintptr_t>(window); }

// Forgets the window taken in under `value` and answers it (none when there
// is none), under the lock.
WindowHandle ForgetLocked(uintptr_t value) {
  auto& taken = TakenWindows();
  auto it = taken.find(value);
  if (it == taken.end()) return nullptr;
  const WindowHandle h = it->second.window;
  taken.erase(it);
  return h;
}

// Destroys the desktop's window of a real one that is let go: its native
// record is taken off first, so that the desktop's hiding of the window on
// the way does not reach the real one, and handed to the backend after.
void LetGo(WindowHandle h) {
  void* native = nullptr;
  {
    Lock lock(D().m);
    Win* w = Find(h);
    if (!w) return;
    native = w->native;
    w->native = nullptr;
  }
  DestroyWindow(h);
  if (native) B().destroy(native);
}

}  // namespace

WindowHandle TakeCallerWindow(const void* window) {
  if (!window) return nullptr;
  const auto own = static_cast<WindowHandle>(const_cast<void*>(window));
  const uintptr_t value = ValueOf(window);
  {
    Lock lock(D().m);
    if (Find(own)) return own;
    auto& taken = TakenWindows();
    if (auto it = taken.find(value); it != taken.end()) {
      ++it->second.uses;
      return it->second.window;
    }
  }
  bool focused = false;
  const WindowHandle h = TakeIn(nullptr, [&](WindowHandle w, detail::NativeState* s, WindowProc* proc, void** native) {
    return B().adopt_system(w, value, s, proc, &focused, native);
  });
  if (!h) return nullptr;
  try {
    Lock lock(D().m);
    TakenWindows()[value] = Taken{h, 1};
  } catch (...) {
    LetGo(h);
    throw;
  }
  if (focused) detail::FocusEvent(h, true);
  return h;
}

WindowHandle CallerWindow(const void* window) {
  const auto own = static_cast<WindowHandle>(const_cast<void*>(window));
  if (!window) return nullptr;
  Lock lock(D().m);
  if (Find(own)) return own;
  auto& taken = TakenWindows();
  auto it = taken.find(ValueOf(window));
  return it != taken.end() ? it->second.window : own;
}

void LetGoCallerWindow(const void* window) {
  if (!window) return;
  WindowHandle h = nullptr;
  {
    Lock lock(D().m);
    auto& taken = TakenWindows();
    auto it = taken.find(ValueOf(window));
    if (it == taken.end() || --it->second.uses > 0) return;
    h = ForgetLocked(ValueOf(window));
  }
  LetGo(h);  // the backend's destroy gives the real window its own procedure back
}

namespace detail {

void ClientAreaEvent(WindowHandle h, const Rect& client) {
  {
    Lock lock(D().m);
    Win* w = Find(h);
    if (!w || w->Minimized()) return;
    const Rect c = ClientOnScreen(*w);
    if (c.left == client.left && c.top == client.top && c.right == client.right && c.bottom == client.bottom)
      return;
  }
  // A window taken in has no frame: its rectangle is its client area.
  ChangePos(h,
            {h, nullptr, client.left, client.top, client.right - client.left, client.bottom - client.top,
             SWP_NOZORDER | SWP_NOACTIVATE},
            PosMode::Plain);
}

void ShowEvent(WindowHandle h, bool shown) {
  if (IsWindowVisible(h) == shown) return;
  ShowWindow(h, shown ? SW_SHOWNA : SW_HIDE);
}

void SystemWindowGone(WindowHandle h) {
  {
    Lock lock(D().m);
    auto& taken = TakenWindows();
    for (auto it = taken.begin(); it != taken.end(); ++it)
      if (it->second.window == h) {
        taken.erase(it);
        break;
      }
  }
  LetGo(h);
}

}  // namespace detail

}  // namespace plat
