// Keyboard focus and activation: the active window, the window with the
// focus, and the messages that tell windows they gained or lost either.
#include "platform/core/desktop/desktop.h"
#include "platform/core/desktop/for_drawing.h"

namespace plat {
using namespace desktop;

namespace desktop {

void FocusTo(WindowHandle h) {
  Lock lock(D().m);
  WindowHandle prev = D().focus;
  if (prev == h) return;
  D().focus = h;
  const bool prevAlive = Find(prev) != nullptr;
  lock.unlock();
  if (prevAlive) CallProc(prev, WM_KILLFOCUS, reinterpret_cast<WParam>(h), 0);
  if (h) CallProc(h, WM_SETFOCUS, reinterpret_cast<WParam>(prev), 0);
}

// Activates `h` (none: nothing is active).  Answers the window that was.
WindowHandle Activate(WindowHandle h) {
  Lock lock(D().m);
  Win* w = nullptr;
  if (h) {
    w = Find(h);
    if (!w || !w->Visible() || w->destroying) return nullptr;
  }
  WindowHandle old = D().active;
  if (w) BringToTop(*w);
  if (old == h) return old;
  D().active = h;
  Win* o = Find(old);
  const bool oldMin = o && o->Minimized();
  const bool newMin = w && w->Minimized();
  void* native = w ? w->native : nullptr;
  lock.unlock();
  if (native) B().activate(native);
  if (o) {
    CallProc(old, WM_NCACTIVATE, 0, 0);
    CallProc(old, WM_ACTIVATE, WA_INACTIVE | (oldMin ? 0x10000u : 0u), reinterpret_cast<LParam>(h));
  }
  if (h) {
    CallProc(h, WM_NCACTIVATE, 1, 0);
    CallProc(h, WM_ACTIVATE, WA_ACTIVE | (newMin ? 0x10000u : 0u), reinterpret_cast<LParam>(old));
    detail::GdiWindowActivated(h);  // its palette is realized in the foreground now
  }
  lock.lock();
  const WindowHandle focus = D().focus;
  const WindowHandle active = D().active;
  lock.unlock();
  if (focus && focus != active && !(h && focus == h)) FocusTo(nullptr);
  return old;
}

// After `h` was hidden, minimized or is going: activates its owner or the
// next window that can be, or none.
void ActivateNext(WindowHandle h) {
  Lock lock(D().m);
  if (D().active != h) return;
  auto usable = [&](WindowHandle c) {
    Win* w = Find(c);
    return c != h && w && w->Visible() && !w->Minimized() && !w->destroying;
  };
  WindowHandle next = nullptr;
  if (Win* w = Find(h); w && usable(w->owner)) next = w->owner;
  for (size_t i = 0; !next && i < D().z.size(); ++i)
    if (usable(D().z[i])) next = D().z[i];
  lock.unlock();
  Activate(next);
}

// Takes the keyboard focus away when `h` has it.
void DropFocus(WindowHandle h) {
  Lock lock(D().m);
  const bool focused = D().focus == h;
  lock.unlock();
  if (focused) FocusTo(nullptr);
}

}  // namespace desktop

WindowHandle SetFocus(WindowHandle h) {
  Lock lock(D().m);
  if (h && !Find(h)) return nullptr;
  const WindowHandle old = D().focus;
  const WindowHandle active = D().active;
  lock.unlock();
  if (h == old) return old;
  if (h && active != h) {
    Activate(h);
    lock.lock();
    const bool done = D().focus == h;
    lock.unlock();
    if (done) return old;
  }
  FocusTo(h);
  return old;
}

WindowHandle GetFocus() {
  Lock lock(D().m);
  return D().focus;
}

WindowHandle SetActiveWindow(WindowHandle h) { return Activate(h); }

WindowHandle GetActiveWindow() {
  Lock lock(D().m);
  return D().active;
}

bool SetForegroundWindow(WindowHandle h) {
  if (!IsWindowVisible(h)) return false;
  Activate(h);
  return true;
}

WindowHandle GetForegroundWindow() { return GetActiveWindow(); }

}  // namespace plat
