// Update regions and painting: invalidating and validating parts of a
// client area, and the paint calls a window procedure makes.
#include <algorithm>

#include "platform/core/desktop/desktop.h"
#include "platform/gdi.h"

namespace plat {
using namespace desktop;

namespace desktop {

// Tracks what needs painting as one rectangle per window, in client coordinates, plus a flag for
// erasing. Invalidating grows the rectangle and wakes the window's thread, whose next fetch makes
// a WM_PAINT from it, while UpdateWindow calls the procedure directly. BeginPaint hands the
// rectangle over, marks the window valid and gets a drawing context, which EndPaint returns. The
// two Locked helpers expect the caller to hold the desktop lock.
void InvalidateLocked(Win& w, const Rect* r, bool erase) {
  const Rect c = ClientOnScreen(w);
  const int32_t cw = c.right - c.left, ch = c.bottom - c.top;
  Rect a = r ? *r : Rect{0, 0, cw, ch};
  a.left = std::max(a.left, 0);
  a.top = std::max(a.top, 0);
  a.right = std::min(a.right, cw);
  a.bottom = std::min(a.bottom, ch);
  if (a.left >= a.right || a.top >= a.bottom) return;
  if (!w.invalid) {
    w.update = a;
  } else {
    // The result is the smallest rectangle around both, not their exact union: {0, 0, 10, 10} and
    // {90, 90, 100, 100} make {0, 0, 100, 100}, and the space between is painted too.
    w.update.left = std::min(w.update.left, a.left);
    w.update.top = std::min(w.update.top, a.top);
    w.update.right = std::max(w.update.right, a.right);
    w.update.bottom = std::max(w.update.bottom, a.bottom);
  }
  w.invalid = true;
  // Once asked for, erasing stays due until the window is validated, even if later calls do not
  // ask for it.
  w.erase = w.erase || erase;
  Wake(w.thread);
}

void ValidateLocked(Win& w) {
  w.invalid = false;
  w.erase = false;
  w.update = {};
}

}  // namespace desktop

bool InvalidateRect(WindowHandle h, const Rect* rect, bool erase) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w) return false;
  if (w->adopted && w->native) {
    // A real window taken in is painted by the program, on the system's
    // paint message, when the backend passes the invalidation on.
    void* native = w->native;
    lock.unlock();
    if (B().invalidate(native, rect, erase)) return true;
    lock.lock();
    // The window may have been destroyed while the lock was released, so the earlier pointer
    // cannot be used again.
    w = Find(h);
    if (!w) return false;
  }
  InvalidateLocked(*w, rect, erase);
  return true;
}

bool ValidateRect(WindowHandle h, const Rect* r) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w) return false;
  // Only a rectangle that covers the whole update area validates. With {0, 0, 100, 100} pending,
  // validating {0, 0, 50, 100} changes nothing, as the remainder still needs painting.
  if (!r || (r->left <= w->update.left && r->top <= w->update.top && r->right >= w->update.right &&
             r->bottom >= w->update.bottom))
    ValidateLocked(*w);
  return true;
}

bool GetUpdateRect(WindowHandle h, Rect* rect, bool) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w) return false;
  if (rect) *rect = w->invalid ? w->update : Rect{};
  return w->invalid;
}

bool UpdateWindow(WindowHandle h) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w) return false;
  const bool paint = w->invalid && w->Visible() && !w->Minimized();
  lock.unlock();
  if (paint) CallProc(h, WM_PAINT, 0, 0);
  return true;
}

DcHandle BeginPaint(WindowHandle h, PaintStruct* ps) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w || !ps) return nullptr;
  ps->paint = w->invalid ? w->update : Rect{};
  // The flag and the rectangle are copied out first, because ValidateLocked clears both.
  const bool erase = w->erase;
  ValidateLocked(*w);
  lock.unlock();
  ps->dc = GetDc(h);
  try {  // a failure while erasing gives the context back
    // A procedure that answers 0 did not erase, so `erase` then tells the painter to fill the
    // background itself.
    ps->erase = erase && CallProc(h, WM_ERASEBKGND, reinterpret_cast<WParam>(ps->dc), 0) == 0;
  } catch (...) {
    ReleaseDc(h, ps->dc);
    ps->dc = nullptr;
    throw;
  }
  return ps->dc;
}

bool EndPaint(WindowHandle h, const PaintStruct* ps) {
  if (!ps) return false;
  if (ps->dc) ReleaseDc(h, ps->dc);
  return true;
}

}  // namespace plat
