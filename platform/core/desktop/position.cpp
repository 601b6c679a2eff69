// Where windows stand: the z-order with its topmost band, moving and
// sizing, showing, hiding, minimizing and restoring, with the messages that
// go with each change.
#include <algorithm>
#include <vector>

#include "platform/core/desktop/desktop.h"
#include "platform/core/desktop/for_drawing.h"

namespace plat {
using namespace desktop;

namespace desktop {

// Keeps the list of top-level windows from front to back, topmost windows before ordinary ones,
// and carries out changes of place, size and visibility. ShowWindow, SetWindowPos and MoveWindow
// all end in ChangePos, which lets the window adjust the request, applies it, updates the native
// window, settles activation and then reports the outcome. Messages go out with the lock released,
// so a window is looked up again afterwards. The list helpers need the lock held by their caller.
void ZRemove(WindowHandle h) {
  auto& z = D().z;
  z.erase(std::remove(z.begin(), z.end(), h), z.end());
}

size_t FirstOfBand(bool topmost) {
  if (topmost) return 0;
  // With two topmost windows in front of two ordinary ones, the ordinary band starts at index 2.
  size_t i = 0;
  while (i < D().z.size()) {
    Win* w = Find(D().z[i]);
    if (!w || !w->Topmost()) break;
    ++i;
  }
  return i;
}

// Puts the window at the top of its band, with the windows it owns of the
// same band above it.
void BringToTop(Win& w) {
  // The window comes out first, so FirstOfBand measures the list without it.
  ZRemove(&w);
  auto& z = D().z;
  size_t at = FirstOfBand(w.Topmost());
  z.insert(z.begin() + static_cast<ptrdiff_t>(at), &w);
  // Owned windows are gathered before they are moved, since erasing would upset the walk, and they
  // keep their order. If W owns P and Q, the list A, P, W, Q becomes P, Q, W, A. Windows owned by
  // P or Q do not follow.
  std::vector<WindowHandle> owned;
  for (WindowHandle o : z) {
    Win* ow = Find(o);
    if (ow && ow->owner == &w && ow->Topmost() == w.Topmost()) owned.push_back(o);
  }
  for (WindowHandle o : owned) ZRemove(o);
  at = static_cast<size_t>(std::find(z.begin(), z.end(), &w) - z.begin());
  z.insert(z.begin() + static_cast<ptrdiff_t>(at), owned.begin(), owned.end());
}

}  // namespace desktop

namespace {

void ZPlace(Win& w, WindowHandle after) {
  auto& z = D().z;
  if (after == HWND_TOP) return BringToTop(w);
  if (after == HWND_TOPMOST) {
    // The style changes before BringToTop, which picks the band from it.
    w.exStyle |= WS_EX_TOPMOST;
    return BringToTop(w);
  }
  if (after == HWND_NOTOPMOST) {
    w.exStyle &= ~WS_EX_TOPMOST;
    return BringToTop(w);
  }
  if (after == HWND_BOTTOM) {
    // The end of the list belongs to the ordinary band, so the window has to stop being topmost;
    // FirstOfBand relies on the bands not mixing.
    w.exStyle &= ~WS_EX_TOPMOST;
    ZRemove(&w);
    z.push_back(&w);
    return;
  }
  Win* a = Find(after);
  // An unknown window, or the window itself, leaves both the order and the style as they are.
  if (!a || a == &w) return;
  // The window joins the band of the one it is put behind, which keeps each band in one piece.
  if (a->Topmost())
    w.exStyle |= WS_EX_TOPMOST;
  else
    w.exStyle &= ~WS_EX_TOPMOST;
  ZRemove(&w);
  auto it = std::find(z.begin(), z.end(), after);
  z.insert(it == z.end() ? z.end() : it + 1, &w);
}

}  // namespace

namespace desktop {

bool ChangePos(WindowHandle h, WindowPos wp, PosMode mode) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w) return false;
  const Rect before = w->rect;
  const bool wasVisible = w->Visible();
  if (mode == PosMode::Minimize) {
    // Minimizing twice must not store the icon's place as the place to restore to, so the second
    // request becomes a plain change.
    if (w->Minimized()) mode = PosMode::Plain;
    else {
      wp.x = kIconic, wp.y = kIconic, wp.cx = 160, wp.cy = 24;
      // With these flags left set, the lines further down would replace the values just chosen by
      // the current ones.
      wp.flags &= ~(SWP_NOMOVE | SWP_NOSIZE);
    }
  } else if (mode == PosMode::Restore) {
    if (!w->Minimized()) mode = PosMode::Plain;
    else {
      wp.x = w->restore.left, wp.y = w->restore.top;
      wp.cx = w->restore.right - w->restore.left, wp.cy = w->restore.bottom - w->restore.top;
      wp.flags &= ~(SWP_NOMOVE | SWP_NOSIZE);
    }
  }
  // For a plain change of a minimized window the place to restore to moves.
  const Rect& current = (mode == PosMode::Plain && w->Minimized()) ? w->restore : w->rect;
  // Fields the caller asked to ignore are filled in as well, so the window's handler sees a
  // complete rectangle.
  if (wp.flags & SWP_NOMOVE) wp.x = current.left, wp.y = current.top;
  if (wp.flags & SWP_NOSIZE) wp.cx = current.right - current.left, wp.cy = current.bottom - current.top;
  lock.unlock();

  // The handler gets a pointer to the request and may change it; what follows uses the changed
  // values.
  CallProc(h, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LParam>(&wp));

  lock.lock();
  w = Find(h);
  if (!w) return false;
  const Rect target{wp.x, wp.y, wp.x + std::max(wp.cx, 0), wp.y + std::max(wp.cy, 0)};
  if (mode == PosMode::Minimize) {
    w->restore = w->rect;
    w->rect = target;
    w->style |= WS_MINIMIZE;
  } else if (mode == PosMode::Restore) {
    w->rect = target;
    w->style &= ~WS_MINIMIZE;
  } else {
    // While the window is minimized its icon rectangle stays put, so such a change later counts as
    // neither moved nor sized.
    Rect& r = w->Minimized() ? w->restore : w->rect;
    // Moving keeps the size, and sizing then starts from the new corner. {10, 10, 110, 60} moved
    // to 30, 40 is {30, 40, 130, 90}, and sized to 200 by 80 it is {30, 40, 230, 120}.
    if (!(wp.flags & SWP_NOMOVE)) r = {wp.x, wp.y, wp.x + (r.right - r.left), wp.y + (r.bottom - r.top)};
    if (!(wp.flags & SWP_NOSIZE)) r.right = r.left + std::max(wp.cx, 0), r.bottom = r.top + std::max(wp.cy, 0);
  }
  if (!(wp.flags & SWP_NOZORDER)) ZPlace(*w, wp.insertAfter);
  if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  const bool visible = w->Visible();
  const bool showing = visible && !wasVisible;
  const bool hiding = !visible && wasVisible;
  const bool moved = w->rect.left != before.left || w->rect.top != before.top;
  const bool sized = w->rect.right - w->rect.left != before.right - before.left ||
                     w->rect.bottom - w->rect.top != before.bottom - before.top;
  if (showing) MarkShown();
  // Showing, restoring and resizing need the whole client area painted; a mere move does not.
  if (visible && !w->Minimized() && (showing || mode == PosMode::Restore || (sized && !(wp.flags & SWP_NOREDRAW))))
    InvalidateLocked(*w, nullptr, true);
  // This is read before Sync and Activate, which can change the active window.
  const bool wasActive = D().active == h;
  lock.unlock();

  Sync(h);
  if (visible && !(wp.flags & SWP_NOACTIVATE)) Activate(h);
  if ((hiding || mode == PosMode::Minimize) && wasActive) ActivateNext(h);

  WindowPos done = wp;
  // The flags report what really happened, not what was asked. A MoveWindow to the same corner
  // with a new size arrives with SWP_NOMOVE set and SWP_NOSIZE clear.
  done.flags = (wp.flags & ~(SWP_NOMOVE | SWP_NOSIZE)) | (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE);
  CallProc(h, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LParam>(&done));
  return true;
}

}  // namespace desktop

bool ShowWindow(WindowHandle h, int command) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w) return false;
  // The answer is whether the window was visible before, not whether the call worked, so a hidden
  // window and an unknown one both give false.
  const bool wasVisible = w->Visible();
  const bool minimized = w->Minimized();
  lock.unlock();
  const uint32_t keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
  auto pos = [&](uint32_t flags, PosMode mode) { ChangePos(h, {h, nullptr, 0, 0, 0, 0, flags}, mode); };
  switch (command) {
    case SW_HIDE:
      if (!wasVisible) break;
      CallProc(h, WM_SHOWWINDOW, 0, 0);
      pos(keep | SWP_HIDEWINDOW | SWP_NOACTIVATE, PosMode::Plain);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: {
      if (!wasVisible) CallProc(h, WM_SHOWWINDOW, 1, 0);
      lock.lock();
      const bool wasActive = D().active == h;
      lock.unlock();
      // Of the three minimizing commands only SW_SHOWMINIMIZED activates the window, and DropFocus
      // then takes away the focus it may have gained.
      const uint32_t activate = command == SW_SHOWMINIMIZED ? 0 : SWP_NOACTIVATE;
      pos(SWP_NOZORDER | SWP_SHOWWINDOW | activate, PosMode::Minimize);
      // ActivateNext returns at once when ChangePos has already passed the activation on.
      if (command == SW_MINIMIZE && wasActive) ActivateNext(h);
      if (command == SW_SHOWMINIMIZED) DropFocus(h);
      break;
    }
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWNOACTIVATE:
    case SW_SHOW:
    case SW_SHOWNA: {
      const uint32_t activate = (command == SW_SHOWNA || command == SW_SHOWNOACTIVATE) ? SWP_NOACTIVATE : 0;
      if (!wasVisible) CallProc(h, WM_SHOWWINDOW, 1, 0);
      // SW_SHOW and SW_SHOWNA leave a minimized window minimized and only make it visible.
      const bool restore = minimized && command != SW_SHOW && command != SW_SHOWNA;
      pos(keep | SWP_SHOWWINDOW | activate, restore ? PosMode::Restore : PosMode::Plain);
      break;
    }
    default:
      break;
  }
  return wasVisible;
}

bool SetWindowPos(WindowHandle h, WindowHandle insertAfter, int32_t x, int32_t y, int32_t cx,
                  int32_t cy, uint32_t flags) {
  // Visibility is read once up front, so WM_SHOWWINDOW is sent only for a real change.
  const bool wasVisible = IsWindowVisible(h);
  if ((flags & SWP_SHOWWINDOW) && !wasVisible) CallProc(h, WM_SHOWWINDOW, 1, 0);
  if ((flags & SWP_HIDEWINDOW) && wasVisible) CallProc(h, WM_SHOWWINDOW, 0, 0);
  return ChangePos(h, {h, insertAfter, x, y, cx, cy, flags}, PosMode::Plain);
}

bool MoveWindow(WindowHandle h, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
  // Neither the order nor the activation changes here. Without `repaint` a new size does not
  // invalidate the client area.
  return ChangePos(h, {h, nullptr, x, y, width, height,
                       SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW)},
                   PosMode::Plain);
}

WindowHandle GetWindow(WindowHandle h, uint32_t relation) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w) return nullptr;
  const auto& z = D().z;
  auto it = std::find(z.begin(), z.end(), h);
  switch (relation) {
    case GW_HWNDFIRST: return z.empty() ? nullptr : z.front();
    case GW_HWNDLAST: return z.empty() ? nullptr : z.back();
    // Next is the window below and previous the one above; at either end of the list the answer is
    // null.
    case GW_HWNDNEXT: return it == z.end() || it + 1 == z.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == z.end() || it == z.begin() ? nullptr : *(it - 1);
    case GW_OWNER: return w->owner;
    default: return nullptr;
  }
}

WindowHandle GetTopWindow(WindowHandle parent) {
  if (parent) return nullptr;
  Lock lock(D().m);
  return D().z.empty() ? nullptr : D().z.front();
}

std::vector<WindowHandle> detail::TopLevelWindows() {
  Lock lock(D().m);
  // The caller gets a copy, which stays unchanged while messages reorder or destroy windows, so
  // its handles may be out of date.
  return D().z;
}

}  // namespace plat
