// Making and destroying windows (and taking in a window the program made),
// and what a window says of itself: its rectangles, text, owner, thread,
// number and the values GetWindowLongPtr reads.
#include <algorithm>
#include <vector>

#include "platform/core/desktop/desktop.h"
#include "platform/core/present_log.h"
#include "platform/core/desktop/for_drawing.h"
#include "platform/remote.h"

namespace plat {
using namespace desktop;

namespace {

// Creates window records, destroys them and answers questions from them. CreateWindowEx and TakeIn
// both get a record from NewWindow, which enters it in the slots, the handles and the z-order;
// Remove takes it out of all three, and DestroyWindow gets there after the window's last messages.
// The records live in D() and are read and changed under its mutex. Window procedures and the
// backend are called with that lock let go, so a window can vanish during a call and its handle is
// looked up again afterwards.
WindowHandle NewWindow(uint32_t exStyle, const char* className, const char* title,
                       uint32_t style, Rect rect, WindowHandle owner, InstanceHandle instance,
                       WindowProc proc, bool adopted) {
  Desktop& d = D();
  Lock lock(d.m);
  ClassRec* cls = nullptr;
  // A named class must be registered, and its procedure replaces the `proc` argument. Without a
  // name `cls` stays null and the argument counts, which is how TakeIn comes in.
  if (className) {
    auto it = d.classes.find(Lower(className));
    if (it == d.classes.end()) return nullptr;
    cls = it->second.get();
    proc = cls->cls.proc;
  }
  if (owner && !Find(owner)) return nullptr;
  int slot = 0;
  // The search starts just after the slot given last and wraps, trying that slot itself at the
  // end: after slot 5 comes 6, after kMaxSlot comes 1. A freed slot is thus not reused at once, so
  // an old number does not soon name a new window. Slot 0 is never given.
  for (int k = 1; k <= kMaxSlot && !slot; ++k) {
    int s = (d.lastSlot + k - 1) % kMaxSlot + 1;
    if (!d.slots[s]) slot = s;
  }
  if (!slot) return nullptr;
  d.lastSlot = slot;
  auto w = std::make_unique<Win>();
  // The low ten bits hold the slot, the upper 22 the process. Process 1234 with slot 3 gives 1234
  // * 1024 + 3 = 1263619. As the slot is at least 1, no window gets number 0.
  w->number = ((ThisProcess() & 0x3FFFFF) << 10) | static_cast<uint32_t>(slot);
  w->thread = ThisThread();
  w->process = ThisProcess();
  w->cls = cls;
  w->title = title ? title : "";
  // A window starts out hidden and neither minimized nor maximized; CreateWindowEx shows it later,
  // going by the caller's style.
  w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  w->exStyle = exStyle;
  w->rect = rect;
  w->restore = rect;
  w->owner = owner;
  w->instance = instance;
  w->proc = proc;
  w->adopted = adopted;
  ResetMenu(w->menu);
  w->menu.window = w.get();
  // What can fail to allocate comes before the window is anywhere to be
  // found: room in the z-order first, then the two handles, the first taken
  // back when the second fails.
  d.z.reserve(d.z.size() + 1);
  AddHandle(w.get());
  try {
    AddHandle(&w->menu);
  } catch (...) {
    HandleRemove(w.get());
    throw;
  }
  // Counted once nothing more can fail, so a throw above leaves the class's count as it was.
  // Remove takes it off again.
  if (cls) ++cls->windows;
  // The handle is the record's address, read before the move empties `w`.
  WindowHandle h = w.get();
  d.slots[slot] = std::move(w);
  d.z.insert(d.z.begin() + static_cast<ptrdiff_t>(FirstOfBand(exStyle & WS_EX_TOPMOST)), h);
  return h;
}

}  // namespace

namespace desktop {

// Forgets a window whose messages have all been sent.
void Remove(WindowHandle h) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w) return;
  // Whatever refers to the window by handle is cleared before the record is freed.
  ZRemove(h);
  if (D().active == h) D().active = nullptr;
  if (D().focus == h) D().focus = nullptr;
  if (w->cls) --w->cls->windows;
  // All threads' queues are searched. A later window may be allocated at the same address, and a
  // message left behind would then reach it.
  for (auto& [thread, q] : D().queues) {
    auto& p = q->posted;
    p.erase(std::remove_if(p.begin(), p.end(), [&](const Message& m) { return m.window == h; }), p.end());
  }
  // Copied out because the reset below frees the record, while the backend is called after that,
  // without the lock.
  void* native = w->native;
  // The menu is part of the record, so both handles go before the slot is emptied.
  HandleRemove(&w->menu);
  HandleRemove(w);
  D().slots[w->number & 0x3FF].reset();
  lock.unlock();
  // Null when the backend never made its window, as when CreateWindowEx fails early.
  if (native) B().destroy(native);
}

}  // namespace desktop

// Registers the window, has the backend make its native one, then sends WM_NCCREATE, WM_CREATE,
// WM_SIZE and WM_MOVE before showing it. Child windows are refused and the menu argument is
// ignored. Null means that no window is left.
WindowHandle CreateWindowEx(uint32_t exStyle, const char* className, const char* title,
                            uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                            WindowHandle owner, MenuHandle, InstanceHandle instance, void* param) {
  if (style & WS_CHILD) return nullptr;
  // The default in `x` overrides `y` too, and the one in `width` overrides `height`: a default `x`
  // with `y` 50 gives 0, 0.
  if (x == CW_USEDEFAULT) x = 0, y = 0;
  if (width == CW_USEDEFAULT) width = 320, height = 240;
  width = std::max(width, 0);
  height = std::max(height, 0);
  WindowHandle h = NewWindow(exStyle, className, title, style, {x, y, x + width, y + height}, owner,
                             instance, nullptr, false);
  if (!h) return nullptr;
  {
    Lock lock(D().m);
    // A copy of the state is taken under the lock, so that the backend can work from it without
    // the lock.
    const detail::NativeState s = StateOf(*Find(h));
    lock.unlock();
    void* native = nullptr;
    if (!B().create(h, s, &native)) {
      Remove(h);
      return nullptr;
    }
    lock.lock();
    Find(h)->native = native;
  }
  // Both creation messages get this one record, with the position and size as settled above but
  // the style as the caller gave it. It lies on the stack, so its address is good during these
  // calls alone.
  CreateParams cp{param, instance, owner, height, width, y, x, style, title, className, exStyle};
  // A zero answer drops the window without WM_DESTROY; a -1 from WM_CREATE below goes through
  // DestroyWindow, so the procedure can release what it set up.
  if (CallProc(h, WM_NCCREATE, 0, reinterpret_cast<LParam>(&cp)) == 0) {
    Remove(h);
    return nullptr;
  }
  if (CallProc(h, WM_CREATE, 0, reinterpret_cast<LParam>(&cp)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  Rect c{};
  {
    Lock lock(D().m);
    // The procedure may have destroyed the window while handling WM_CREATE.
    Win* w = Find(h);
    if (!w) return nullptr;
    c = ClientOnScreen(*w);
  }
  CallProc(h, WM_SIZE, SIZE_RESTORED, MakeLong(c.right - c.left, c.bottom - c.top));
  CallProc(h, WM_MOVE, 0, MakeLong(c.left, c.top));
  // The caller's style is asked, since NewWindow took these bits out of the record. Showing runs
  // the procedure again, hence the last IsWindow.
  if (style & WS_VISIBLE) ShowWindow(h, (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW);
  return IsWindow(h) ? h : nullptr;
}

namespace desktop {

// Registers an empty pop-up first, because `adopt` needs a handle to tie the native window to.
// `adopt` then fills in the state and the native pointer and may replace the procedure. If it
// returns false, the record's native pointer is still null, so Remove does not ask the backend to
// destroy anything.
WindowHandle TakeIn(WindowProc proc, const TakeInFn& adopt) {
  WindowHandle h = NewWindow(0, nullptr, "", WS_POPUP, {}, nullptr, nullptr, proc ? proc : DefWindowProc, true);
  if (!h) return nullptr;
  try {  // a failed allocation forgets the window again (and the backend its part)
    detail::NativeState s;
    void* native = nullptr;
    WindowProc own = proc ? proc : DefWindowProc;
    if (!adopt(h, &s, &own, &native)) {
      Remove(h);
      return nullptr;
    }
    // Unwinding releases this lock before the handler below runs, and Remove takes it anew.
    Lock lock(D().m);
    Win* w = Find(h);
    w->native = native;
    w->proc = own;
    w->title = s.title;
    w->rect = w->restore = s.client;
    if (s.visible) {
      w->style |= WS_VISIBLE;
      MarkShown();
    }
  } catch (...) {
    Remove(h);
    throw;
  }
  return h;
}

}  // namespace desktop

// The callback leaves the procedure pointer alone, so `proc`, or DefWindowProc for null, stays in
// force. Activation waits until the record is filled in.
WindowHandle AdoptSdlWindow(void* sdlWindow, WindowProc proc) {
  if (!sdlWindow) return nullptr;
  WindowHandle h = TakeIn(proc, [&](WindowHandle window, detail::NativeState* s, WindowProc*, void** native) {
    return B().adopt(window, sdlWindow, s, native);
  });
  if (h) Activate(h);
  return h;
}

// Works on the thread that made the window and returns false on others. Owned windows go first,
// then this one is hidden, gives up activation and focus, and gets WM_DESTROY and WM_NCDESTROY.
// Remove comes last, so the procedure can still query the window during both messages.
bool DestroyWindow(WindowHandle h) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w || w->thread != ThisThread()) return false;
  // A procedure that calls this again from WM_DESTROY gets true, and the teardown under way goes
  // on just once.
  if (w->destroying) return true;
  w->destroying = true;
  // Gathered beforehand, because destroying an owned window takes it out of the z-order being
  // walked.
  std::vector<WindowHandle> owned;
  for (WindowHandle o : D().z)
    if (Win* ow = Find(o); ow && ow->owner == h) owned.push_back(o);
  lock.unlock();
  detail::GdiWindowDestroying(h);
  detail::ForgetPresentFrame(h);
  for (WindowHandle o : owned) DestroyWindow(o);
  if (IsWindowVisible(h))
    ChangePos(h, {h, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE},
              PosMode::Plain);
  ActivateNext(h);
  DropFocus(h);
  CallProc(h, WM_DESTROY, 0, 0);
  CallProc(h, WM_NCDESTROY, 0, 0);
  Remove(h);
  return true;
}

bool IsWindow(WindowHandle h) {
  Lock lock(D().m);
  return Find(h) != nullptr;
}

bool IsWindowVisible(WindowHandle h) {
  Lock lock(D().m);
  Win* w = Find(h);
  return w && w->Visible();
}

bool IsIconic(WindowHandle h) {
  Lock lock(D().m);
  Win* w = Find(h);
  return w && w->Minimized();
}

bool GetWindowRect(WindowHandle h, Rect* rect) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w || !rect) return false;
  *rect = w->rect;
  return true;
}

bool GetClientRect(WindowHandle h, Rect* rect) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w || !rect) return false;
  const Rect c = ClientOnScreen(*w);
  *rect = {0, 0, c.right - c.left, c.bottom - c.top};
  return true;
}

namespace {
// Moves a point by the client area's screen position, `sign` times.
bool ShiftByClient(WindowHandle h, Point* p, int sign) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w || !p) return false;
  const Rect c = ClientOnScreen(*w);
  // With the client area at 100, 50 the point 10, 10 becomes 110, 60 for sign 1, and sign -1 leads
  // back.
  p->x += sign * c.left;
  p->y += sign * c.top;
  return true;
}
}  // namespace

bool ClientToScreen(WindowHandle h, Point* p) { return ShiftByClient(h, p, 1); }
bool ScreenToClient(WindowHandle h, Point* p) { return ShiftByClient(h, p, -1); }

// Grows a client rectangle to the whole window. The bottom edge takes the side width, so side 4
// and top 30 turn 0, 0, 320, 240 into -4, -30, 324, 244. A window with a menu is refused.
bool AdjustWindowRectEx(Rect* rect, uint32_t style, bool menu, uint32_t exStyle) {
  if (!rect || menu) return false;
  const Frame f = FrameOf(style, exStyle);
  rect->left -= f.side;
  rect->top -= f.top;
  rect->right += f.side;
  rect->bottom += f.side;
  return true;
}

// The text travels as a message, so the window's procedure decides what becomes of it; null counts
// as empty text.
bool SetWindowText(WindowHandle h, const char* text) {
  return CallProc(h, WM_SETTEXT, 0, reinterpret_cast<LParam>(text ? text : "")) != 0;
}

int GetWindowText(WindowHandle h, char* text, int max) {
  if (!text || max <= 0) return 0;
  // Leaves an empty string if the procedure writes nothing.
  text[0] = 0;
  return static_cast<int>(CallProc(h, WM_GETTEXT, static_cast<WParam>(max), reinterpret_cast<LParam>(text)));
}

int GetWindowTextLength(WindowHandle h) { return static_cast<int>(CallProc(h, WM_GETTEXTLENGTH, 0, 0)); }

// Returns the first match in z-order. A null argument matches anything, but a window without a
// class, such as an adopted one, never matches a class name.
WindowHandle FindWindow(const char* className, const char* title) {
  Lock lock(D().m);
  for (WindowHandle h : D().z) {
    Win* w = Find(h);
    if (!w) continue;
    if (className && !(w->cls && SameText(w->cls->name, className))) continue;
    if (title && !SameText(w->title, title)) continue;
    return h;
  }
  return nullptr;
}

uint32_t GetWindowThreadProcessId(WindowHandle h, uint32_t* process) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (process) *process = w ? w->process : 0;
  return w ? w->thread : 0;
}

uint32_t GetCurrentThreadId() { return ThisThread(); }
uint32_t GetCurrentProcessId() { return ThisProcess(); }

uint32_t WindowNumber(WindowHandle h) {
  uint32_t number = 0;
  void* native = nullptr;
  {
    Lock lock(D().m);
    Win* w = Find(h);
    number = w ? w->number : 0;
    native = w ? w->native : nullptr;
  }
  // A native window of the system's own is reached by its own handle.
  if (native)
    if (const uint32_t own = B().number(native)) return own;
  if (number) RemoteListen();  // the number may be handed to another process
  return number;
}

WindowHandle WindowFromNumber(uint32_t number) {
  if (number == 0) return nullptr;
  // The backend is asked first, mirroring WindowNumber. Otherwise the number is taken apart:
  // 1263619 gives slot 3 and process 1234, which must be this process.
  if (WindowHandle own = B().window_of_number(number)) return own;
  const uint32_t slot = number & 0x3FF;
  // Keeps the slot inside the table before it is used as an index.
  if (slot == 0 || slot > kMaxSlot || (number >> 10) != (ThisProcess() & 0x3FFFFF)) return nullptr;
  Lock lock(D().m);
  Win* w = D().slots[slot].get();
  return w && w->number == number ? w : nullptr;
}

// Zero also stands for an unknown handle or index, so it cannot be told from a stored zero.
intptr_t GetWindowLongPtr(WindowHandle h, int index) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE: return static_cast<intptr_t>(w->style);
    case GWL_EXSTYLE: return static_cast<intptr_t>(w->exStyle);
    case GWL_USERDATA: return w->user;
    case GWL_HINSTANCE: return reinterpret_cast<intptr_t>(w->instance);
    case GWL_WNDPROC: return reinterpret_cast<intptr_t>(w->proc);
    default: return 0;
  }
}

intptr_t SetWindowLongPtr(WindowHandle h, int index, intptr_t value) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w) return 0;
  intptr_t old = 0;
  // The styles take the low 32 bits; the other values below use the full width.
  const uint32_t v = static_cast<uint32_t>(value);
  switch (index) {
    case GWL_STYLE:  // the shown and minimized states stay as they are
      old = static_cast<intptr_t>(w->style);
      // Setting WS_POPUP alone on a visible window leaves it visible. The child bit is dropped, in
      // line with CreateWindowEx.
      w->style = (v & ~(WS_VISIBLE | WS_MINIMIZE | WS_CHILD)) | (w->style & (WS_VISIBLE | WS_MINIMIZE));
      break;
    case GWL_EXSTYLE:
      old = static_cast<intptr_t>(w->exStyle);
      w->exStyle = v;
      break;
    case GWL_USERDATA:
      old = w->user;
      w->user = value;
      break;
    case GWL_HINSTANCE:
      old = reinterpret_cast<intptr_t>(w->instance);
      w->instance = reinterpret_cast<InstanceHandle>(value);
      break;
    case GWL_WNDPROC:
      // A null procedure is refused and the present one stays.
      if (!value) return 0;
      old = reinterpret_cast<intptr_t>(w->proc);
      w->proc = reinterpret_cast<WindowProc>(value);
      break;
    default:
      return 0;
  }
  lock.unlock();
  // Runs after the unlock, and just for the two values that are styles.
  if (index == GWL_STYLE || index == GWL_EXSTYLE) Sync(h);
  return old;
}

WindowProc SetWindowProc(WindowHandle h, WindowProc proc) {
  return reinterpret_cast<WindowProc>(SetWindowLongPtr(h, GWL_WNDPROC, reinterpret_cast<intptr_t>(proc)));
}

WindowProc GetWindowProc(WindowHandle h) {
  return reinterpret_cast<WindowProc>(GetWindowLongPtr(h, GWL_WNDPROC));
}

// Calls the given procedure directly, so a replacement can pass messages on to the one
// SetWindowProc returned.
LResult CallWindowProc(WindowProc proc, WindowHandle h, uint32_t message, WParam w, LParam l) {
  return proc ? proc(h, message, w, l) : 0;
}

namespace detail {

bool WindowClientOnScreen(WindowHandle h, Rect* r) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w || !r) return false;
  *r = ClientOnScreen(*w);
  return true;
}

bool WindowShown(WindowHandle h) {
  Lock lock(D().m);
  Win* w = Find(h);
  return w && w->Visible() && !w->Minimized();
}

}  // namespace detail

}  // namespace plat
