// Windows and messages as plain data: the class registry, the window table
// and z-order, one queue per thread, sent messages between threads, focus
// and activation, the update regions, the system menus and the key state.
// Backends (platform/window_backend.h) only mirror windows natively.
//
// One mutex guards all of it.  It is never held while a window procedure or
// a backend operation runs: a procedure may call anything here again.
#if defined(_WIN32)
#include <processthreadsapi.h>
#else
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/backend.h"
#include "platform/core/handles.h"
#include "platform/gdi.h"
#include "platform/core/gdi_link.h"
#include "platform/headless/inspect.h"
#include "platform/window.h"
#include "platform/remote.h"
#include "platform/window_backend.h"

namespace plat {
namespace {
// Length shared by the item states in a menu and the table of command ids, so one position indexes
// both.
constexpr int kMenuItems = 7;
}  // namespace

/// The system menu of a window: its own handle, kept inside the window.
struct MenuTag : HandleObject {
  static constexpr HandleKind kKind = HandleKind::Menu;
  // Back pointer to the window that contains this menu. FindMenu checks it as a handle again
  // before it uses it.
  WindowHandle window = nullptr;
  uint32_t items[kMenuItems]{};
};

// A registered class. The name pointers inside `cls` are cleared on registration because they
// belong to the caller; `name` holds the copy. Windows keep a raw pointer to this record, so
// UnregisterClass refuses while `windows` is above zero.
struct ClassRec {
  WindowClass cls;
  std::string name;
  uint16_t atom = 0;
  int windows = 0;
};

}  // namespace plat

/// A window: the record its handle points to.
struct VexlaWindowTag : plat::HandleObject {
  static constexpr plat::HandleKind kKind = plat::HandleKind::Window;
  uint32_t number = 0;  // see WindowNumber
  uint32_t thread = 0, process = 0;
  plat::ClassRec* cls = nullptr;
  std::string title;
  uint32_t style = 0, exStyle = 0;
  plat::Rect rect{};     // outer, screen coordinates
  plat::Rect restore{};  // outer rectangle to restore a minimized window to
  plat::WindowHandle owner = nullptr;
  plat::InstanceHandle instance = nullptr;
  intptr_t user = 0;
  plat::WindowProc proc = nullptr;
  plat::MenuTag menu;
  // `update` is a bounding box in client coordinates and counts only while `invalid` is set.
  // `erase` remembers that at least one invalidation since the last validation asked for the
  // background.
  bool invalid = false, erase = false;
  plat::Rect update{};
  // `destroying` is set once by DestroyWindow. It stops a second run from inside the procedure and
  // keeps the window from being activated on its way out.
  bool destroying = false, fullScreen = false, adopted = false;
  // The backend's own window, or null when the backend makes none. Sync, Activate, PresentWindow
  // and Remove skip the backend call when it is null.
  void* native = nullptr;
  // The last presented picture, packed without padding: row y starts at y * pictureWidth, whatever
  // stride the caller used.
  std::vector<uint32_t> picture;
  int pictureWidth = 0, pictureHeight = 0;
  uint32_t presents = 0;

  bool Visible() const { return style & plat::WS_VISIBLE; }
  bool Minimized() const { return style & plat::WS_MINIMIZE; }
  bool Topmost() const { return exStyle & plat::WS_EX_TOPMOST; }
};

namespace plat {
namespace {

using Win = ::VexlaWindowTag;

constexpr int kMaxSlot = 1021;  // numbers ending in 1022 and 1023 could be HWND_TOPMOST/NOTOPMOST
constexpr uint32_t kMenuSeparator = 0x0800;
// Command id by menu position. The zero at position 5 marks the separator, which a search by
// command therefore does not match.
constexpr uint32_t kSystemMenuIds[kMenuItems] = {SC_RESTORE, SC_MOVE,  SC_SIZE, SC_MINIMIZE,
                                                 SC_MAXIMIZE, 0,       SC_CLOSE};
constexpr int32_t kCaption = 18;
constexpr int32_t kThickFrame = 4, kDialogFrame = 3, kBorder = 1;  // on each side
constexpr int32_t kIconic = -32000;  // where a minimized window stands
constexpr uint32_t kDefaultVersion = 0x00010004;  // 4.0, build 1

// A message on its way to another thread. It lives on the stack of the sender in SendAcross and
// the queue holds just a pointer. That works because the sender does not return before `done` is
// set; both `done` and `result` are written under the lock.
struct Sent {
  WindowHandle window;
  uint32_t message;
  WParam w;
  LParam l;
  uint32_t sender;
  LResult result = 0;
  bool done = false;
};

// What one thread has to deal with. Quitting is a flag and not a posted message, so TakeMessage
// can hand out matching posted messages first. The condition variable serves two kinds of waiting:
// for new messages, and for the answer to a message sent to another thread.
struct Queue {
  std::deque<Message> posted;
  std::deque<Sent*> sent;
  bool quit = false;
  int quitCode = 0;
  std::condition_variable cv;
};

// The shared state, guarded by `m`. The slots own the windows, while `z`, `active` and `focus` are
// plain handles into them, so Remove has to clear those before it frees a slot.
struct Desktop {
  std::mutex m;
  std::unique_ptr<Win> slots[kMaxSlot + 1];
  // The slot given out last. The search for a free one starts behind it, so the number of a window
  // just destroyed is not reused at once.
  int lastSlot = 0;
  std::vector<WindowHandle> z;  // top-level windows, top first
  std::map<std::string, std::unique_ptr<ClassRec>> classes;
  uint16_t nextAtom = 0xC000;
  std::unordered_map<uint32_t, std::unique_ptr<Queue>> queues;
  WindowHandle active = nullptr, focus = nullptr;
  // `async` is the key state as events arrive, `sync` the state as of the key messages taken from
  // a queue. `pressed` notes a new press until GetAsyncKeyState reads it, and `toggle` flips its
  // low bit with a new press.
  uint8_t async[256]{}, pressed[256]{}, sync[256]{}, toggle[256]{};
  uint32_t version = kDefaultVersion;
  bool shown = false;
  uint32_t firstShown = 0;
  std::vector<ShownMessageBox> boxes;
};

void LinkDrawing();

// The desktop is made on first use. LinkDrawing runs inside the initializer of the static, so
// nothing it reaches may call D() again: entering an unfinished static initialization a second
// time from the same thread is undefined.
Desktop& D() {
  static Desktop* d = [] {
    auto* desktop = new Desktop;  // lives to the very end: windows may go at exit
    LinkDrawing();
    return desktop;
  }();
  return *d;
}

const WindowOps& B() { return *CurrentBackend().window; }

using Lock = std::unique_lock<std::mutex>;

uint32_t ThisThread() {
#if defined(_WIN32)
  thread_local uint32_t id = static_cast<uint32_t>(GetCurrentThreadId());
#else
  thread_local uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
#endif
  return id;
}

#if defined(_WIN32)
uint32_t ThisProcess() { return static_cast<uint32_t>(GetCurrentProcessId()); }
#else
uint32_t ThisProcess() { return static_cast<uint32_t>(getpid()); }
#endif

// Lower case copy for comparing names; null counts as empty text. The step through unsigned char
// is needed because tolower is undefined for negative values other than EOF.
std::string Lower(const char* s) {
  std::string r = s ? s : "";
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

bool SameText(const std::string& a, const char* b) { return Lower(a.c_str()) == Lower(b); }

// --- with the lock held

Win* Find(WindowHandle h) { return h ? CheckHandle<Win>(h) : nullptr; }

// Goes from the menu handle to its window and checks both. A handle obtained earlier stops working
// as soon as the window loses WS_SYSMENU.
Win* FindMenu(MenuHandle menu) {
  MenuTag* m = menu ? CheckHandle<MenuTag>(menu) : nullptr;
  Win* w = m ? Find(m->window) : nullptr;
  return w && (w->style & WS_SYSMENU) ? w : nullptr;
}

void ResetMenu(MenuTag& menu) {
  for (int i = 0; i < kMenuItems; ++i) menu.items[i] = kSystemMenuIds[i] ? MF_ENABLED : kMenuSeparator;
}

// Makes the queue of a thread on first use, even for a thread that has not asked for messages yet.
// Queues are emptied but not dropped, so a reference stays good across releases of the lock, as
// SendAcross needs. Call with the lock held.
Queue& QueueOf(uint32_t thread) {
  auto& q = D().queues[thread];
  if (!q) q = std::make_unique<Queue>();
  return *q;
}

// Width of the frame: `side` applies to left, right and bottom, while `top` includes the caption.
struct Frame {
  int32_t side, top;
};

// The widest matching frame wins, and a caption adds to the top alone. A thick frame with caption
// gives side 4 and top 4 + 18 = 22; a plain border gives 1 and 1.
Frame FrameOf(uint32_t style, uint32_t exStyle) {
  int32_t f = 0;
  if (style & WS_THICKFRAME)
    f = kThickFrame;
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    f = kDialogFrame;
  else if (style & WS_BORDER)
    f = kBorder;
  // The whole mask has to match. WS_CAPTION includes the border bit, so a test for any common bit
  // would give a title bar to a window that merely has a border.
  const int32_t caption = (style & WS_CAPTION) == WS_CAPTION ? kCaption : 0;
  return {f, f + caption};
}

// A full-screen window has no frame whatever its style says, so its client area equals its outer
// rectangle.
Frame FrameOf(const Win& w) {
  return w.fullScreen ? Frame{0, 0} : FrameOf(w.style, w.exStyle);
}

// The client area in screen coordinates (empty while minimized).
Rect ClientOnScreen(const Win& w) {
  if (w.Minimized()) return {w.rect.left, w.rect.top, w.rect.left, w.rect.top};
  const Frame f = FrameOf(w);
  Rect r{w.rect.left + f.side, w.rect.top + f.top, w.rect.right - f.side, w.rect.bottom - f.side};
  // An outer rectangle smaller than its frame gives an empty client area instead of a negative
  // size.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Copies what a backend needs to know. Call it with the lock held; the result can then be passed
// on after the lock is released.
detail::NativeState StateOf(const Win& w) {
  detail::NativeState s;
  s.client = ClientOnScreen(w);
  if (w.Minimized()) {  // the native window keeps its size while minimized
    const Frame f = FrameOf(w);
    s.client = {w.restore.left + f.side, w.restore.top + f.top, w.restore.right - f.side,
                w.restore.bottom - f.side};
  }
  s.title = w.title;
  s.visible = w.Visible();
  s.minimized = w.Minimized();
  s.decorated = (w.style & (WS_CAPTION | WS_BORDER | WS_THICKFRAME)) || (w.exStyle & WS_EX_DLGMODALFRAME);
  s.topmost = w.Topmost();
  s.fullScreen = w.fullScreen;
  return s;
}

// Rouses a thread in whichever place it may be waiting: on its condition variable, or inside the
// backend's own wait. Callers hold the lock, so a backend's wake must not call back into functions
// here that take it.
void Wake(uint32_t thread) {
  QueueOf(thread).cv.notify_all();
  if (thread != ThisThread()) B().wake();
}

void ZRemove(WindowHandle h) {
  auto& z = D().z;
  z.erase(std::remove(z.begin(), z.end(), h), z.end());
}

// The z-order is two bands, topmost windows first. This gives the index where a band starts: with
// two topmost windows, ordinary ones start at 2. Inserting elsewhere would mix the bands and end
// this scan too early.
size_t FirstOfBand(bool topmost) {
  if (topmost) return 0;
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
  // The window has to leave the list first, or it would be counted in its own band and appear
  // twice.
  ZRemove(&w);
  auto& z = D().z;
  size_t at = FirstOfBand(w.Topmost());
  z.insert(z.begin() + static_cast<ptrdiff_t>(at), &w);
  // Owned windows are collected in their present order and keep it. With [X, A, O1, Y, O2], where
  // A owns O1 and O2 and none is topmost, raising A gives [A, X, O1, Y, O2] and then [O1, O2, A,
  // X, Y]. Windows owned by O1 in turn are not moved along.
  std::vector<WindowHandle> owned;
  for (WindowHandle o : z) {
    Win* ow = Find(o);
    if (ow && ow->owner == &w && ow->Topmost() == w.Topmost()) owned.push_back(o);
  }
  for (WindowHandle o : owned) ZRemove(o);
  at = static_cast<size_t>(std::find(z.begin(), z.end(), &w) - z.begin());
  z.insert(z.begin() + static_cast<ptrdiff_t>(at), owned.begin(), owned.end());
}

// Moves the window to one of the special places or directly below `after`. The topmost bit changes
// together with the place, which keeps the two bands whole. Lock held.
void ZPlace(Win& w, WindowHandle after) {
  auto& z = D().z;
  if (after == HWND_TOP) return BringToTop(w);
  if (after == HWND_TOPMOST) {
    w.exStyle |= WS_EX_TOPMOST;
    return BringToTop(w);
  }
  if (after == HWND_NOTOPMOST) {
    w.exStyle &= ~WS_EX_TOPMOST;
    return BringToTop(w);
  }
  if (after == HWND_BOTTOM) {
    w.exStyle &= ~WS_EX_TOPMOST;
    ZRemove(&w);
    z.push_back(&w);
    return;
  }
  Win* a = Find(after);
  // An unknown window, or the window itself, as the place to go behind leaves the order as it is.
  if (!a || a == &w) return;
  if (a->Topmost())
    w.exStyle |= WS_EX_TOPMOST;
  else
    w.exStyle &= ~WS_EX_TOPMOST;
  ZRemove(&w);
  // Looked up after the removal, because erasing from the vector shifts elements and invalidates
  // iterators.
  auto it = std::find(z.begin(), z.end(), after);
  z.insert(it == z.end() ? z.end() : it + 1, &w);
}

// Adds a rectangle in client coordinates, or the whole client area for null, to the update region.
// It is clipped first, and an empty rest changes nothing and wakes nobody. A minimized window has
// an empty client area, so it cannot become invalid here.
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
    // The region is kept as one bounding box: (0,0,10,10) and (50,50,60,60) become (0,0,60,60),
    // including the space between them.
    w.update.left = std::min(w.update.left, a.left);
    w.update.top = std::min(w.update.top, a.top);
    w.update.right = std::max(w.update.right, a.right);
    w.update.bottom = std::max(w.update.bottom, a.bottom);
  }
  w.invalid = true;
  w.erase = w.erase || erase;
  Wake(w.thread);
}

void ValidateLocked(Win& w) {
  w.invalid = false;
  w.erase = false;
  w.update = {};
}

// Notes the time the first window of the program was shown.
void MarkShown() {
  if (D().shown) return;
  D().shown = true;
  D().firstShown = ClockMs();
}

// A range of 0 to 0 means no filter; otherwise both ends are included.
bool InRange(uint32_t message, uint32_t first, uint32_t last) {
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

// Packs two values into 16 bits each. The step through uint16_t keeps a negative low half from
// running into the high one: -1 and 2 give 0x0002FFFF. Readers have to extend the sign again, as
// WM_NCHITTEST does.
LParam MakeLong(int32_t lo, int32_t hi) {
  return static_cast<LParam>(static_cast<uint32_t>(static_cast<uint16_t>(lo)) |
                             (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
}

// --- without the lock

LResult CallProc(WindowHandle h, uint32_t message, WParam w, LParam l);

// Runs the procedures for messages other threads have sent to this one. The lock is taken anew for
// each message, because a procedure may send, receive or destroy windows in between. If the window
// is gone the sender gets 0.
void DeliverSent() {
  Desktop& d = D();
  for (;;) {
    Lock lock(d.m);
    Queue& q = QueueOf(ThisThread());
    if (q.sent.empty()) return;
    Sent* s = q.sent.front();
    q.sent.pop_front();
    Win* win = Find(s->window);
    WindowProc proc = win ? win->proc : nullptr;
    lock.unlock();
    LResult r = proc ? proc(s->window, s->message, s->w, s->l) : 0;
    lock.lock();
    // Result, flag and notification belong under one hold of the lock. Once it is released the
    // sender may return, and `s`, which is on its stack, is gone.
    s->result = r;
    s->done = true;
    QueueOf(s->sender).cv.notify_all();
  }
}

// Queues the message for the other thread and blocks until that thread has run it in DeliverSent.
// A receiver that does not look for messages therefore holds up the sender, as there is no
// timeout.
LResult SendAcross(uint32_t thread, WindowHandle h, uint32_t message, WParam w, LParam l) {
  Desktop& d = D();
  Sent s{h, message, w, l, ThisThread()};
  Lock lock(d.m);
  QueueOf(thread).sent.push_back(&s);
  Wake(thread);
  Queue& mine = QueueOf(ThisThread());
  while (!s.done) {
    // Two threads sending to each other would both wait forever without this. The lock is released
    // first because DeliverSent takes it itself.
    if (!mine.sent.empty()) {  // answer what is sent to us meanwhile
      lock.unlock();
      DeliverSent();
      lock.lock();
      continue;
    }
    // May also wake for a posted message or for no reason, so the loop checks `done` again each
    // time.
    mine.cv.wait(lock);
  }
  return s.result;
}

// The common way to a window procedure. Procedure and thread are copied under the lock, which is
// released before the call. On the window's own thread this is a direct call, otherwise SendAcross
// does the work. A window that is gone answers 0.
LResult CallProc(WindowHandle h, uint32_t message, WParam w, LParam l) {
  Lock lock(D().m);
  Win* win = Find(h);
  if (!win) return 0;
  WindowProc proc = win->proc;
  const uint32_t thread = win->thread;
  lock.unlock();
  if (thread != ThisThread()) return SendAcross(thread, h, message, w, l);
  return proc(h, message, w, l);
}

// Brings the native window in line with the record. The state is copied under the lock and passed
// on without it.
void Sync(WindowHandle h) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w || !w->native) return;
  void* native = w->native;
  const detail::NativeState s = StateOf(*w);
  lock.unlock();
  B().sync(native, s);
}

// The new focus is stored before the messages go out, so a procedure that asks during WM_KILLFOCUS
// already gets the new window. Setting the same focus again sends nothing.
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
    // A hidden window or one being destroyed cannot become active. The answer is then null and
    // nothing changes.
    if (!w || !w->Visible() || w->destroying) return nullptr;
  }
  WindowHandle old = D().active;
  if (w) BringToTop(*w);
  // The window is raised even if it is already active, but without a change of activation no
  // messages are sent.
  if (old == h) return old;
  // Stored before any procedure runs, so a nested request to activate the same window ends at the
  // check above.
  D().active = h;
  Win* o = Find(old);
  const bool oldMin = o && o->Minimized();
  const bool newMin = w && w->Minimized();
  void* native = w ? w->native : nullptr;
  lock.unlock();
  if (native) B().activate(native);
  // `o` serves as a null test and must not be followed here: without the lock the record may go
  // away. What is needed from it was read into `oldMin` before.
  if (o) {
    CallProc(old, WM_NCACTIVATE, 0, 0);
    // The high word tells that the window is minimized. DefWindowProc reads it on activation and
    // then leaves the focus alone.
    CallProc(old, WM_ACTIVATE, WA_INACTIVE | (oldMin ? 0x10000u : 0u), reinterpret_cast<LParam>(h));
  }
  if (h) {
    CallProc(h, WM_NCACTIVATE, 1, 0);
    CallProc(h, WM_ACTIVATE, WA_ACTIVE | (newMin ? 0x10000u : 0u), reinterpret_cast<LParam>(old));
    detail::GdiWindowActivated(h);  // its palette is realized in the foreground now
  }
  lock.lock();
  // Read again because the procedures called above may have moved focus or activation. A focus
  // left behind on a window that is not active is then taken away.
  const WindowHandle focus = D().focus;
  const WindowHandle active = D().active;
  lock.unlock();
  if (focus && focus != active && !(h && focus == h)) FocusTo(nullptr);
  return old;
}

// After `h` was hidden, minimized or is going: activates its owner or the
// next window that can be, or none.
void ActivateNext(WindowHandle h) {
  // Does nothing unless `h` is the active window, so callers may use it twice. The owner is tried
  // first, then the z-order from the top. If no window qualifies, Activate gets null and nothing
  // is active.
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

// Minimize and Restore turn into Plain when the window is already in the state asked for.
enum class PosMode { Plain, Minimize, Restore };

// Carries out a change of place, size, order or visibility. It completes the request, lets the
// procedure alter it in WM_WINDOWPOSCHANGING, applies it, updates the native window and
// activation, and reports the outcome with WM_WINDOWPOSCHANGED. It answers false if the window is
// unknown or goes during the first message.
bool ChangePos(WindowHandle h, WindowPos wp, PosMode mode) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w) return false;
  const Rect before = w->rect;
  const bool wasVisible = w->Visible();
  if (mode == PosMode::Minimize) {
    // Minimizing twice must not take this path, as it would save the iconic place over the real
    // rectangle in `restore`.
    if (w->Minimized()) mode = PosMode::Plain;
    else {
      wp.x = kIconic, wp.y = kIconic, wp.cx = 160, wp.cy = 24;
      // With these flags left on, the lines below would replace the iconic place with the current
      // one.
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
  // Fields the caller left out get current values, so the procedure sees a complete request in
  // WM_WINDOWPOSCHANGING.
  if (wp.flags & SWP_NOMOVE) wp.x = current.left, wp.y = current.top;
  if (wp.flags & SWP_NOSIZE) wp.cx = current.right - current.left, wp.cy = current.bottom - current.top;
  lock.unlock();

  CallProc(h, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LParam>(&wp));

  lock.lock();
  // The procedure ran without the lock and may have destroyed the window, so the old pointer
  // cannot be used any more.
  w = Find(h);
  if (!w) return false;
  // Negative sizes count as zero. Minimizing gives left -32000 and right -32000 + 160 = -31840,
  // unless the procedure changed the request.
  const Rect target{wp.x, wp.y, wp.x + std::max(wp.cx, 0), wp.y + std::max(wp.cy, 0)};
  if (mode == PosMode::Minimize) {
    // Has to come before the next line, which overwrites the rectangle to return to.
    w->restore = w->rect;
    w->rect = target;
    w->style |= WS_MINIMIZE;
  } else if (mode == PosMode::Restore) {
    w->rect = target;
    w->style &= ~WS_MINIMIZE;
  } else {
    Rect& r = w->Minimized() ? w->restore : w->rect;
    // The flags are read from `wp` after the message, so a procedure can veto a move or a resize
    // by setting them. A move keeps the size, and the resize below then starts from the new
    // corner.
    if (!(wp.flags & SWP_NOMOVE)) r = {wp.x, wp.y, wp.x + (r.right - r.left), wp.y + (r.bottom - r.top)};
    if (!(wp.flags & SWP_NOSIZE)) r.right = r.left + std::max(wp.cx, 0), r.bottom = r.top + std::max(wp.cy, 0);
  }
  if (!(wp.flags & SWP_NOZORDER)) ZPlace(*w, wp.insertAfter);
  if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  const bool visible = w->Visible();
  const bool showing = visible && !wasVisible;
  const bool hiding = !visible && wasVisible;
  // Compared with the rectangle from the start, so this reflects what really changed and not what
  // was asked for.
  const bool moved = w->rect.left != before.left || w->rect.top != before.top;
  const bool sized = w->rect.right - w->rect.left != before.right - before.left ||
                     w->rect.bottom - w->rect.top != before.bottom - before.top;
  if (showing) MarkShown();
  // Showing, restoring or resizing makes the whole client area invalid, background included; a
  // move alone does not. SWP_NOREDRAW holds back the repaint after a resize, but not the one after
  // showing or restoring.
  if (visible && !w->Minimized() && (showing || mode == PosMode::Restore || (sized && !(wp.flags & SWP_NOREDRAW))))
    InvalidateLocked(*w, nullptr, true);
  const bool wasActive = D().active == h;
  lock.unlock();

  // The native window is updated before activation, so the backend is asked to activate a window
  // that already has its new state.
  Sync(h);
  if (visible && !(wp.flags & SWP_NOACTIVATE)) Activate(h);
  if ((hiding || mode == PosMode::Minimize) && wasActive) ActivateNext(h);

  WindowPos done = wp;
  // The two flags are rebuilt from the outcome. A request to move to the present place reports
  // SWP_NOMOVE, and DefWindowProc then sends no WM_MOVE. The same holds for a minimized window
  // where just the place to restore to changed.
  done.flags = (wp.flags & ~(SWP_NOMOVE | SWP_NOSIZE)) | (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE);
  CallProc(h, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LParam>(&done));
  return true;
}

// Forgets a window whose messages have all been sent.
void Remove(WindowHandle h) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w) return;
  // Everything that refers to the window by handle is cleared while the record still exists:
  // order, activation, focus, the count of its class and posted messages in the queues of all
  // threads.
  ZRemove(h);
  if (D().active == h) D().active = nullptr;
  if (D().focus == h) D().focus = nullptr;
  if (w->cls) --w->cls->windows;
  for (auto& [thread, q] : D().queues) {
    auto& p = q->posted;
    p.erase(std::remove_if(p.begin(), p.end(), [&](const Message& m) { return m.window == h; }), p.end());
  }
  // Saved now because the record is freed below, while the backend must be called after the lock
  // is released.
  void* native = w->native;
  HandleRemove(&w->menu);
  HandleRemove(w);
  // The low ten bits of the number are the slot. This frees the window and the menu inside it, so
  // both handles have to be removed before.
  D().slots[w->number & 0x3FF].reset();
  lock.unlock();
  if (native) B().destroy(native);
}

// The JSON text of a string: printable ASCII and valid UTF-8 as they are,
// every other byte as \u00XX of its Latin-1 meaning.
std::string Json(const std::string& s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    char buf[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Length of the sequence by its lead byte: C2 to DF two, E0 to EF three, F0 to F4 four,
      // anything else none. Bytes from F5 on fall through to three here, which the next line
      // corrects.
      size_t n = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
      if (c >= 0xF5) n = 0;
      // A sequence cut off by the end of the string, or with a wrong following byte, has just its
      // first byte escaped. The loop then looks at the next byte afresh.
      bool ok = n > 0 && i + n <= s.size();
      for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
      if (ok) {
        out.append(s, i, n);
        // One less than the length, because the loop itself adds the last step.
        i += n - 1;
      } else {
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      }
    }
  }
  return out + "\"";
}

}  // namespace

// ============================================ the drawing service's side

namespace {

bool LinkClientRect(WindowHandle h, detail::GdiRect* r) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w || !r) return false;
  const Rect c = ClientOnScreen(*w);
  *r = {c.left, c.top, c.right, c.bottom};
  return true;
}

bool LinkIsShown(WindowHandle h) {
  Lock lock(D().m);
  Win* w = Find(h);
  return w && w->Visible() && !w->Minimized();
}

// Fills at most `max` entries but answers the full number of windows, so a caller can see that its
// buffer was too small.
size_t LinkTopLevel(WindowHandle* out, size_t max) {
  Lock lock(D().m);
  for (size_t i = 0; i < max && i < D().z.size(); ++i) out[i] = D().z[i];
  return D().z.size();
}

WindowHandle LinkTopLevelOf(WindowHandle h) { return IsWindow(h) ? h : nullptr; }

// The name may be temporary, since RegisterClass keeps a copy of it.
bool LinkRegisterClass(const char* name, detail::GdiWindowProc proc) {
  WindowClass cls;
  cls.proc = proc;
  cls.className = name;
  return RegisterClass(cls) != 0;
}

void LinkUnregisterClass(const char* name) { UnregisterClass(name, nullptr); }

void LinkPresent(WindowHandle h, const uint32_t* rgb, int width, int height) {
  PresentWindow(h, rgb, width, height, width);
}

void LinkDrawing() {
  detail::GdiWindowLink link{};
  link.client_rect = LinkClientRect;
  link.is_shown = LinkIsShown;
  link.top_level = LinkTopLevel;
  link.top_level_of = LinkTopLevelOf;
  link.active = GetActiveWindow;
  link.send = SendMessage;
  link.default_proc = DefWindowProc;
  link.register_class = LinkRegisterClass;
  link.unregister_class = LinkUnregisterClass;
  link.set_full_screen = SetWindowFullScreen;
  link.present = LinkPresent;
  detail::SetGdiWindowLink(link);
}

}  // namespace

// ======================================================== the defaults

namespace {
// Reports success without a native window. Windows then exist as records alone.
bool NoNative(WindowHandle, const detail::NativeState&, void** native) {
  *native = nullptr;
  return true;
}
bool NoAdopt(WindowHandle, void*, detail::NativeState*, void**) { return false; }
void NoDestroy(void*) {}
void NoSync(void*, const detail::NativeState&) {}
void NoActivate(void*) {}
void NoPresent(void*, const detail::NativeState&, const uint32_t*, int, int, int) {}
void NoPump() {}
// False means that the backend did not wait, so WaitMessageTimeout waits on the condition variable
// of the queue instead.
bool NoWait(uint32_t) { return false; }
void NoWake() {}
void NoBox(void*, const char*, const char*, bool) {}
}  // namespace

// Fills the empty entries of a backend's table, so that callers can use any operation without
// testing for null.
void FillDefaults(WindowOps& ops) {
  if (!ops.create) ops.create = NoNative;
  if (!ops.adopt) ops.adopt = NoAdopt;
  if (!ops.destroy) ops.destroy = NoDestroy;
  if (!ops.sync) ops.sync = NoSync;
  if (!ops.activate) ops.activate = NoActivate;
  if (!ops.present) ops.present = NoPresent;
  if (!ops.pump) ops.pump = NoPump;
  if (!ops.wait) ops.wait = NoWait;
  if (!ops.wake) ops.wake = NoWake;
  if (!ops.message_box) ops.message_box = NoBox;
}

// ================================================================ classes

uint16_t RegisterClass(const WindowClass& cls) {
  // A class needs a name and a procedure. Names are compared without regard to case, and a name
  // already taken answers 0, as does any other failure.
  if (!cls.className || !*cls.className || !cls.proc) return 0;
  Lock lock(D().m);
  std::string key = Lower(cls.className);
  if (D().classes.count(key)) return 0;
  auto rec = std::make_unique<ClassRec>();
  rec->cls = cls;
  rec->name = cls.className;
  // The caller's strings may not outlive this call, so their pointers are not kept; GetClassInfo
  // puts in the name it was asked for.
  rec->cls.className = nullptr;
  rec->cls.menuName = nullptr;
  rec->atom = D().nextAtom++;
  // After 0xFFFF the 16-bit counter becomes 0, which would mean failure to a caller, so it returns
  // to the start of its range.
  if (D().nextAtom == 0) D().nextAtom = 0xC000;
  const uint16_t atom = rec->atom;
  D().classes[key] = std::move(rec);
  return atom;
}

bool UnregisterClass(const char* className, InstanceHandle) {
  Lock lock(D().m);
  auto it = D().classes.find(Lower(className));
  if (it == D().classes.end() || it->second->windows > 0) return false;
  D().classes.erase(it);
  return true;
}

bool GetClassInfo(InstanceHandle, const char* className, WindowClass* cls) {
  Lock lock(D().m);
  auto it = D().classes.find(Lower(className));
  if (it == D().classes.end()) return false;
  if (cls) {
    *cls = it->second->cls;
    cls->className = className;
  }
  return true;
}

// ================================================================ windows

namespace {

// Makes the record, its number and its handles, but sends no messages and makes no native window.
// With a class name the procedure comes from the class; without one the given `proc` is used, as
// for adopted windows. An unknown class or owner, or a full table, answers null.
WindowHandle NewWindow(uint32_t exStyle, const char* className, const char* title,
                       uint32_t style, Rect rect, WindowHandle owner, InstanceHandle instance,
                       WindowProc proc, bool adopted) {
  Desktop& d = D();
  Lock lock(d.m);
  ClassRec* cls = nullptr;
  if (className) {
    auto it = d.classes.find(Lower(className));
    if (it == d.classes.end()) return nullptr;
    cls = it->second.get();
    proc = cls->cls.proc;
  }
  if (owner && !Find(owner)) return nullptr;
  int slot = 0;
  for (int k = 1; k <= kMaxSlot && !slot; ++k) {
    // Tries the slots in a ring from 1 to 1021, leaving 0 unused. After slot 5 comes 5 % 1021 + 1
    // = 6, after slot 1021 comes 1021 % 1021 + 1 = 1.
    int s = (d.lastSlot + k - 1) % kMaxSlot + 1;
    if (!d.slots[s]) slot = s;
  }
  if (!slot) return nullptr;
  d.lastSlot = slot;
  auto w = std::make_unique<Win>();
  // The upper 22 bits come from the process, the lower 10 from the slot. Process 0x1234 with slot
  // 5 gives 0x48D005.
  w->number = ((ThisProcess() & 0x3FFFFF) << 10) | static_cast<uint32_t>(slot);
  w->thread = ThisThread();
  w->process = ThisProcess();
  w->cls = cls;
  w->title = title ? title : "";
  // A new record starts out hidden and not minimized. CreateWindowEx shows it later through
  // ShowWindow, so the change is noticed and its messages are sent.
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
  AddHandle(w.get());
  AddHandle(&w->menu);
  if (cls) ++cls->windows;
  WindowHandle h = w.get();
  d.slots[slot] = std::move(w);
  // The window goes to the top of its band in the z-order, without becoming active.
  d.z.insert(d.z.begin() + static_cast<ptrdiff_t>(FirstOfBand(exStyle & WS_EX_TOPMOST)), h);
  return h;
}

}  // namespace

WindowHandle CreateWindowEx(uint32_t exStyle, const char* className, const char* title,
                            uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                            WindowHandle owner, MenuHandle, InstanceHandle instance, void* param) {
  // Child windows are not supported, and asking for one fails before anything is made.
  if (style & WS_CHILD) return nullptr;
  // A default x also discards the given y, just as a default width discards the height.
  if (x == CW_USEDEFAULT) x = 0, y = 0;
  if (width == CW_USEDEFAULT) width = 320, height = 240;
  width = std::max(width, 0);
  height = std::max(height, 0);
  WindowHandle h = NewWindow(exStyle, className, title, style, {x, y, x + width, y + height}, owner,
                             instance, nullptr, false);
  if (!h) return nullptr;
  {
    Lock lock(D().m);
    const detail::NativeState s = StateOf(*Find(h));
    lock.unlock();
    void* native = nullptr;
    if (!B().create(h, s, &native)) {
      Remove(h);
      return nullptr;
    }
    lock.lock();
    // Stored before the first message, so a procedure that changes the title or style during
    // creation already reaches the native window.
    Find(h)->native = native;
  }
  CreateParams cp{param, instance, owner, height, width, y, x, style, title, className, exStyle};
  // A procedure refuses the window with 0 here, and the record goes without destroy messages. A
  // refusal by -1 from WM_CREATE below takes the full way through DestroyWindow, because the
  // procedure may have set things up by then.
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
    Win* w = Find(h);
    // The procedure may have destroyed its own window during WM_CREATE.
    if (!w) return nullptr;
    c = ClientOnScreen(*w);
  }
  // Sent by hand, as no change of position has happened yet that would lead to them. Showing comes
  // last, after the procedure knows its size.
  CallProc(h, WM_SIZE, SIZE_RESTORED, MakeLong(c.right - c.left, c.bottom - c.top));
  CallProc(h, WM_MOVE, 0, MakeLong(c.left, c.top));
  if (style & WS_VISIBLE) ShowWindow(h, (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW);
  // Showing runs procedures too, so the handle is checked once more before it is given out.
  return IsWindow(h) ? h : nullptr;
}

// Wraps an existing native window in a record. No creation messages are sent, and a null `proc`
// means DefWindowProc.
WindowHandle AdoptSdlWindow(void* sdlWindow, WindowProc proc) {
  if (!sdlWindow) return nullptr;
  WindowHandle h = NewWindow(0, nullptr, "", WS_POPUP, {}, nullptr, nullptr,
                             proc ? proc : DefWindowProc, true);
  if (!h) return nullptr;
  detail::NativeState s;
  void* native = nullptr;
  if (!B().adopt(h, sdlWindow, &s, &native)) {
    Remove(h);
    return nullptr;
  }
  Lock lock(D().m);
  Win* w = Find(h);
  w->native = native;
  w->title = s.title;
  // WS_POPUP brings no frame here, so the client rectangle from the backend is also the outer one.
  w->rect = w->restore = s.client;
  w->style |= WS_VISIBLE;
  MarkShown();
  lock.unlock();
  Activate(h);
  return h;
}

// Works on the thread of the window alone. A second call while the first is running, such as from
// WM_DESTROY, answers true and does nothing more.
bool DestroyWindow(WindowHandle h) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w || w->thread != ThisThread()) return false;
  if (w->destroying) return true;
  w->destroying = true;
  // Collected first, because destroying the owned windows changes the z-order being walked.
  std::vector<WindowHandle> owned;
  for (WindowHandle o : D().z)
    if (Win* ow = Find(o); ow && ow->owner == h) owned.push_back(o);
  lock.unlock();
  detail::GdiWindowDestroying(h);
  for (WindowHandle o : owned) DestroyWindow(o);
  if (IsWindowVisible(h))
    ChangePos(h, {h, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE},
              PosMode::Plain);
  // Hiding has usually moved activation on already, and this then does nothing. It matters when
  // the window was still active without being visible.
  ActivateNext(h);
  DropFocus(h);
  // The handle stays valid through both messages, so the procedure can still query its window.
  // Remove ends that.
  CallProc(h, WM_DESTROY, 0, 0);
  CallProc(h, WM_NCDESTROY, 0, 0);
  Remove(h);
  return true;
}

bool IsWindow(WindowHandle h) {
  Lock lock(D().m);
  return Find(h) != nullptr;
}

// Answers whether the window was visible before, not whether the command worked. WM_SHOWWINDOW is
// sent when the visibility is about to change.
bool ShowWindow(WindowHandle h, int command) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w) return false;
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
      // Of the three commands, SW_SHOWMINIMIZED is the one that asks to activate the window.
      // SW_MINIMIZE passes activation on instead.
      const uint32_t activate = command == SW_SHOWMINIMIZED ? 0 : SWP_NOACTIVATE;
      pos(SWP_NOZORDER | SWP_SHOWWINDOW | activate, PosMode::Minimize);
      if (command == SW_MINIMIZE && wasActive) ActivateNext(h);
      // The window may be active while minimized but must not keep the keyboard focus.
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
      // SW_SHOW and SW_SHOWNA leave a minimized window minimized; the other commands in this group
      // restore it.
      const bool restore = minimized && command != SW_SHOW && command != SW_SHOWNA;
      pos(keep | SWP_SHOWWINDOW | activate, restore ? PosMode::Restore : PosMode::Plain);
      break;
    }
    default:
      break;
  }
  return wasVisible;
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

bool SetWindowPos(WindowHandle h, WindowHandle insertAfter, int32_t x, int32_t y, int32_t cx,
                  int32_t cy, uint32_t flags) {
  // WM_SHOWWINDOW goes out ahead of the change and just for a real one: showing a visible window
  // or hiding a hidden one does not send it.
  const bool wasVisible = IsWindowVisible(h);
  if ((flags & SWP_SHOWWINDOW) && !wasVisible) CallProc(h, WM_SHOWWINDOW, 1, 0);
  if ((flags & SWP_HIDEWINDOW) && wasVisible) CallProc(h, WM_SHOWWINDOW, 0, 0);
  return ChangePos(h, {h, insertAfter, x, y, cx, cy, flags}, PosMode::Plain);
}

bool MoveWindow(WindowHandle h, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
  return ChangePos(h, {h, nullptr, x, y, width, height,
                       SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW)},
                   PosMode::Plain);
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
  p->x += sign * c.left;
  p->y += sign * c.top;
  return true;
}
}  // namespace

bool ClientToScreen(WindowHandle h, Point* p) { return ShiftByClient(h, p, 1); }
bool ScreenToClient(WindowHandle h, Point* p) { return ShiftByClient(h, p, -1); }

// The reverse of taking the frame off: client to outer rectangle. {0, 0, 320, 240} with caption
// and thick frame becomes {-4, -22, 324, 244}. Menu bars are not supported and answer false.
bool AdjustWindowRectEx(Rect* rect, uint32_t style, bool menu, uint32_t exStyle) {
  if (!rect || menu) return false;
  const Frame f = FrameOf(style, exStyle);
  rect->left -= f.side;
  rect->top -= f.top;
  rect->right += f.side;
  rect->bottom += f.side;
  return true;
}

// Goes through the procedure, so a window can react to its new title or refuse it. DefWindowProc
// does the storing.
bool SetWindowText(WindowHandle h, const char* text) {
  return CallProc(h, WM_SETTEXT, 0, reinterpret_cast<LParam>(text ? text : "")) != 0;
}

int GetWindowText(WindowHandle h, char* text, int max) {
  if (!text || max <= 0) return 0;
  // Set before the call, so the buffer holds an empty string even if the window is gone or its
  // procedure ignores the message.
  text[0] = 0;
  return static_cast<int>(CallProc(h, WM_GETTEXT, static_cast<WParam>(max), reinterpret_cast<LParam>(text)));
}

int GetWindowTextLength(WindowHandle h) { return static_cast<int>(CallProc(h, WM_GETTEXTLENGTH, 0, 0)); }

WindowHandle FindWindow(const char* className, const char* title) {
  Lock lock(D().m);
  for (WindowHandle h : D().z) {
    Win* w = Find(h);
    if (!w) continue;
    // A null criterion matches any window. Adopted windows have no class, so a search by class
    // name passes over them. Both texts are compared without regard to case, and the match highest
    // in the z-order wins.
    if (className && !(w->cls && SameText(w->cls->name, className))) continue;
    if (title && !SameText(w->title, title)) continue;
    return h;
  }
  return nullptr;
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
  {
    Lock lock(D().m);
    Win* w = Find(h);
    number = w ? w->number : 0;
  }
  if (number) RemoteListen();  // the number may be handed to another process
  return number;
}

WindowHandle WindowFromNumber(uint32_t number) {
  const uint32_t slot = number & 0x3FF;
  // Rejects numbers of other processes and keeps the index within the slots before the table is
  // read.
  if (slot == 0 || slot > kMaxSlot || (number >> 10) != (ThisProcess() & 0x3FFFFF)) return nullptr;
  Lock lock(D().m);
  Win* w = D().slots[slot].get();
  return w && w->number == number ? w : nullptr;
}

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
  const uint32_t v = static_cast<uint32_t>(value);
  switch (index) {
    case GWL_STYLE:  // the shown and minimized states stay as they are
      old = static_cast<intptr_t>(w->style);
      // These bits change through the functions that show and minimize, which send the messages
      // and update the rectangles. Taking them from the caller here would skip that.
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
      // CallProc calls the stored procedure without a null test, so null must not get in.
      if (!value) return 0;
      old = reinterpret_cast<intptr_t>(w->proc);
      w->proc = reinterpret_cast<WindowProc>(value);
      break;
    default:
      return 0;
  }
  lock.unlock();
  if (index == GWL_STYLE || index == GWL_EXSTYLE) Sync(h);
  return old;
}

WindowProc SetWindowProc(WindowHandle h, WindowProc proc) {
  return reinterpret_cast<WindowProc>(SetWindowLongPtr(h, GWL_WNDPROC, reinterpret_cast<intptr_t>(proc)));
}

WindowProc GetWindowProc(WindowHandle h) {
  return reinterpret_cast<WindowProc>(GetWindowLongPtr(h, GWL_WNDPROC));
}

LResult CallWindowProc(WindowProc proc, WindowHandle h, uint32_t message, WParam w, LParam l) {
  return proc ? proc(h, message, w, l) : 0;
}

LResult DefWindowProc(WindowHandle h, uint32_t message, WParam w, LParam l) {
  switch (message) {
    // CreateWindowEx takes 0 from WM_NCCREATE as a refusal, so the default has to be nonzero.
    case WM_NCCREATE:
    case WM_NCACTIVATE:
    case WM_QUERYENDSESSION:
      return 1;
    case WM_CLOSE:
      DestroyWindow(h);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are not part of the command and are masked off before the comparison.
      switch (w & 0xFFF0) {
        case SC_MINIMIZE: ShowWindow(h, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(h, SW_RESTORE); break;
        case SC_CLOSE: CallProc(h, WM_CLOSE, 0, 0); break;
        default: break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      // F4 with bit 29 set, which KeyEvent sets while Alt is held. It takes the same way as the
      // close item of the system menu.
      if (w == VK_F1 + 3 && (l & (1 << 29))) CallProc(h, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    // Painting nothing still has to clear the update region, or TakeMessage would offer WM_PAINT
    // again and again.
    case WM_PAINT: {
      PaintStruct ps;
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ACTIVATE:
      // An activated window gets the keyboard focus unless the high word says it is minimized.
      if ((w & 0xFFFF) != WA_INACTIVE && !(w >> 16)) SetFocus(h);
      return 0;
    // WM_MOVE and WM_SIZE after a change of position come from here. A procedure that keeps this
    // message to itself does not get them.
    case WM_WINDOWPOSCHANGED: {
      const auto* wp = reinterpret_cast<const WindowPos*>(l);
      Rect c{};
      bool minimized = false;
      {
        Lock lock(D().m);
        Win* win = Find(h);
        if (!win || !wp) return 0;
        c = ClientOnScreen(*win);
        minimized = win->Minimized();
      }
      if (!(wp->flags & SWP_NOMOVE)) CallProc(h, WM_MOVE, 0, MakeLong(c.left, c.top));
      if (!(wp->flags & SWP_NOSIZE))
        CallProc(h, WM_SIZE, minimized ? SIZE_MINIMIZED : SIZE_RESTORED,
                 MakeLong(c.right - c.left, c.bottom - c.top));
      return 0;
    }
    case WM_NCHITTEST: {
      // Each half is read as signed, since screen coordinates can be negative: 0xFFF6 is -10.
      const int32_t x = static_cast<int16_t>(l & 0xFFFF), y = static_cast<int16_t>((l >> 16) & 0xFFFF);
      Lock lock(D().m);
      Win* win = Find(h);
      if (!win) return HTNOWHERE;
      const Rect c = ClientOnScreen(*win), r = win->rect;
      if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) return HTCLIENT;
      if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return HTNOWHERE;
      const Frame f = FrameOf(*win);
      // The caption is the strip between the upper frame and the client area. With side 4 and top
      // 22 these are the 18 rows from r.top + 4 to r.top + 21.
      if (y < c.top && y >= r.top + f.side && x >= c.left && x < c.right) return HTCAPTION;
      return HTBORDER;
    }
    case WM_SETTEXT: {
      {
        Lock lock(D().m);
        Win* win = Find(h);
        if (!win) return 0;
        const char* text = reinterpret_cast<const char*>(l);
        win->title = text ? text : "";
      }
      Sync(h);
      return 1;
    }
    case WM_GETTEXT: {
      char* out = reinterpret_cast<char*>(l);
      if (!out || w == 0) return 0;
      Lock lock(D().m);
      Win* win = Find(h);
      if (!win) return 0;
      // `w` is the size of the buffer with its terminating zero: "Hello" with a size of 4 is cut
      // to "Hel" and answers 3. The test above keeps the subtraction from wrapping.
      const size_t n = std::min(win->title.size(), static_cast<size_t>(w) - 1);
      std::memcpy(out, win->title.data(), n);
      out[n] = 0;
      return static_cast<LResult>(n);
    }
    case WM_GETTEXTLENGTH: {
      Lock lock(D().m);
      Win* win = Find(h);
      return win ? static_cast<LResult>(win->title.size()) : 0;
    }
    default:
      return 0;
  }
}

// ============================================================ system menu

MenuHandle GetSystemMenu(WindowHandle h, bool revert) {
  // The handle points into the window and ends with it. With `revert` the items are enabled again
  // and the handle is still returned.
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w || !(w->style & WS_SYSMENU)) return nullptr;
  if (revert) ResetMenu(w->menu);
  return &w->menu;
}

namespace {
// Finds an item by position or, without MF_BYPOSITION, by command id. An unknown item gives -1;
// the separator can be reached by position alone.
int MenuPosition(const Win& w, uint32_t item, uint32_t flags) {
  if (flags & MF_BYPOSITION) return item < kMenuItems ? static_cast<int>(item) : -1;
  for (int i = 0; i < kMenuItems; ++i)
    if (kSystemMenuIds[i] && kSystemMenuIds[i] == item) return i;
  (void)w;
  return -1;
}
}  // namespace

int32_t EnableMenuItem(MenuHandle menu, uint32_t item, uint32_t flags) {
  Lock lock(D().m);
  Win* w = FindMenu(menu);
  if (!w) return -1;
  const int pos = MenuPosition(*w, item, flags);
  if (pos < 0) return -1;
  const int32_t old = static_cast<int32_t>(w->menu.items[pos] & (MF_GRAYED | MF_DISABLED));
  // Replaces the two disabling flags and keeps the separator mark. The answer is the earlier
  // state, so a caller can put it back.
  w->menu.items[pos] = (w->menu.items[pos] & kMenuSeparator) | (flags & (MF_GRAYED | MF_DISABLED));
  return old;
}

int32_t GetMenuState(MenuHandle menu, uint32_t item, uint32_t flags) {
  Lock lock(D().m);
  Win* w = FindMenu(menu);
  if (!w) return -1;
  const int pos = MenuPosition(*w, item, flags);
  return pos < 0 ? -1 : static_cast<int32_t>(w->menu.items[pos]);
}

int GetMenuItemCount(MenuHandle menu) {
  Lock lock(D().m);
  return FindMenu(menu) ? kMenuItems : -1;
}

uint32_t GetMenuItemID(MenuHandle menu, int position) {
  Lock lock(D().m);
  if (!FindMenu(menu) || position < 0 || position >= kMenuItems) return 0xFFFFFFFFu;
  return kSystemMenuIds[position];
}

// =============================================================== messages

namespace {
// Adds a message to the queue of a thread and wakes it. `front` places it ahead of what is already
// waiting, which TranslateMessage uses to keep characters next to their keys.
bool PostTo(uint32_t thread, WindowHandle h, uint32_t message, WParam w, LParam l, bool front) {
  Message m{h, message, w, l, ClockMs(), {0, 0}};
  Lock lock(D().m);
  Queue& q = QueueOf(thread);
  if (front)
    q.posted.push_front(m);
  else
    q.posted.push_back(m);
  Wake(thread);
  return true;
}
}  // namespace

bool PostMessage(WindowHandle h, uint32_t message, WParam w, LParam l) {
  if (!h) return PostTo(ThisThread(), nullptr, message, w, l, false);
  // Gives 0 for a window that is gone, and the call then answers false.
  uint32_t thread = detail::WindowThread(h);
  return thread && PostTo(thread, h, message, w, l, false);
}

bool PostThreadMessage(uint32_t thread, uint32_t message, WParam w, LParam l) {
  return thread && PostTo(thread, nullptr, message, w, l, false);
}

void PostQuitMessage(int code) {
  Lock lock(D().m);
  Queue& q = QueueOf(ThisThread());
  // No wake is needed: this is the queue of the calling thread, which is running and not waiting.
  q.quit = true;
  q.quitCode = code;
}

LResult SendMessage(WindowHandle h, uint32_t message, WParam w, LParam l) {
  return CallProc(h, message, w, l);
}

namespace {

// Looks at the queue of the calling thread without pumping the backend.
bool TakeMessage(Message* out, WindowHandle filter, uint32_t first, uint32_t last, bool remove) {
  Desktop& d = D();
  Lock lock(d.m);
  const uint32_t me = ThisThread();
  Queue& q = QueueOf(me);
  // Posted messages come first, then quitting, then painting. A window filter also passes over
  // messages posted to the thread, as their window is null.
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (filter && it->window != filter) continue;
    if (!InRange(it->message, first, last)) continue;
    if (out) *out = *it;
    if (remove) {
      const uint32_t m = it->message;
      if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_KEYUP || m == WM_SYSKEYUP) {
        const uint32_t vk = it->w & 0xFF;
        const bool down = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
        // The state for GetKeyState changes when a key message is taken out, so it matches the
        // messages handled so far even if newer key events are waiting.
        d.sync[vk] = down;
      }
      q.posted.erase(it);
    }
    return true;
  }
  // Reported once no posted message matches, whatever the filter is. Peeking without removal
  // leaves the flag set.
  if (q.quit) {
    if (out) *out = Message{nullptr, WM_QUIT, static_cast<WParam>(q.quitCode), 0, ClockMs(), {0, 0}};
    if (remove) q.quit = false;
    return true;
  }
  // Paint messages are made up from the invalid mark and are not stored. Taking one does not clear
  // the mark, so it returns until BeginPaint or ValidateRect does.
  if (InRange(WM_PAINT, first, last)) {
    for (WindowHandle h : d.z) {
      Win* w = Find(h);
      if (!w || w->thread != me || !w->invalid || !w->Visible() || w->Minimized()) continue;
      if (filter && filter != h) continue;
      if (out) *out = Message{h, WM_PAINT, 0, 0, ClockMs(), {0, 0}};
      return true;
    }
  }
  return false;
}

}  // namespace

bool PeekMessage(Message* message, WindowHandle filter, uint32_t first, uint32_t last, uint32_t remove) {
  // The backend goes first, since its events may post messages that the search below should find.
  B().pump();
  DeliverSent();
  return TakeMessage(message, filter, first, last, remove & PM_REMOVE);
}

int GetMessage(Message* message, WindowHandle filter, uint32_t first, uint32_t last) {
  // Checked once at the start. A filter for a window that is already gone could match nothing but
  // a quit.
  if (filter && !IsWindow(filter)) return -1;
  Message m{};
  while (!PeekMessage(&m, filter, first, last, PM_REMOVE)) WaitMessageTimeout(100);
  if (message) *message = m;
  return m.message == WM_QUIT ? 0 : 1;
}

bool WaitMessageTimeout(uint32_t timeoutMs) {
  B().pump();
  DeliverSent();
  // Tested before waiting, so that messages which arrived earlier do not cost a timeout.
  if (detail::MessageWaiting()) return true;
  if (!B().wait(timeoutMs)) {
    Lock lock(D().m);
    const uint32_t me = ThisThread();
    Queue& q = QueueOf(me);
    // The condition covers the same sources as TakeMessage plus sent messages, and is tested under
    // the lock, so a message queued just before the wait is not missed.
    q.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
      if (!q.posted.empty() || !q.sent.empty() || q.quit) return true;
      for (WindowHandle h : D().z)
        if (Win* w = Find(h); w && w->thread == me && w->invalid && w->Visible() && !w->Minimized()) return true;
      return false;
    });
  }
  // Native events that ended the wait become messages here, before the final look at the queue.
  B().pump();
  DeliverSent();
  return detail::MessageWaiting();
}

bool TranslateMessage(const Message* m) {
  if (!m) return false;
  const bool down = m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN;
  const bool key = down || m->message == WM_KEYUP || m->message == WM_SYSKEYUP;
  // Releases count as key messages in the answer but produce no character.
  if (!down) return key;
  bool shift, ctrl, caps;
  {
    Lock lock(D().m);
    // Uses the state as of the messages taken, so Shift counts as it was when this key was typed,
    // not as it is now.
    shift = D().sync[VK_SHIFT];
    ctrl = D().sync[VK_CONTROL];
    caps = D().toggle[0x14] & 1;
  }
  const uint8_t c = KeyToCharacter(static_cast<uint32_t>(m->w & 0xFF), shift, ctrl, caps);
  if (c) {
    const uint32_t thread = m->window ? detail::WindowThread(m->window) : ThisThread();
    // Put at the front so that the character is the next message after its key, ahead of keys
    // typed in the meantime.
    if (thread)
      PostTo(thread, m->window, m->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, c, m->l, true);
  }
  return true;
}

LResult DispatchMessage(const Message* m) {
  if (!m || !m->window) return 0;
  // A message is dispatched on the thread of its window alone; a window that is gone has thread 0
  // and ends here too.
  if (detail::WindowThread(m->window) != ThisThread()) return 0;
  LResult r = CallProc(m->window, m->message, m->w, m->l);
  if (m->message == WM_PAINT) ValidateRect(m->window, nullptr);  // a procedure that did not paint
  return r;
}

// ================================================== focus and activation

WindowHandle SetFocus(WindowHandle h) {
  Lock lock(D().m);
  if (h && !Find(h)) return nullptr;
  const WindowHandle old = D().focus;
  const WindowHandle active = D().active;
  lock.unlock();
  if (h == old) return old;
  // Focus needs an active window. Activation may already set the focus through DefWindowProc, so
  // the result is checked before FocusTo is used.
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

// =============================================================== painting

bool InvalidateRect(WindowHandle h, const Rect* rect, bool erase) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w) return false;
  InvalidateLocked(*w, rect, erase);
  return true;
}

bool ValidateRect(WindowHandle h, const Rect* r) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w) return false;
  // The region is one box and cannot be reduced in part. With an update of (0,0,60,60), validating
  // (0,0,30,60) changes nothing; a rectangle has to cover the whole box, or be null.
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

// Calls the procedure at once instead of leaving the painting to the message loop. Without an
// update region, or while hidden or minimized, it sends nothing and still answers true.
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
  const bool erase = w->erase;
  // Cleared before the procedure draws, so an invalidation made during painting starts a new
  // region and is not lost.
  ValidateLocked(*w);
  lock.unlock();
  ps->dc = GetDc(h);
  // True when erasing was asked for and the procedure answered 0, meaning the background is still
  // left to the painter. DefWindowProc answers 0.
  ps->erase = erase && CallProc(h, WM_ERASEBKGND, reinterpret_cast<WParam>(ps->dc), 0) == 0;
  return ps->dc;
}

bool EndPaint(WindowHandle h, const PaintStruct* ps) {
  if (!ps) return false;
  if (ps->dc) ReleaseDc(h, ps->dc);
  return true;
}

// ================================================== keys, boxes, system

int16_t GetAsyncKeyState(int key) {
  if (key < 0 || key > 255) return 0;
  Lock lock(D().m);
  int16_t r = static_cast<int16_t>(D().async[key] ? 0x8000 : 0);
  if (D().pressed[key]) r = static_cast<int16_t>(r | 1);
  D().pressed[key] = 0;
  return r;
}

int16_t GetKeyState(int key) {
  if (key < 0 || key > 255) return 0;
  Lock lock(D().m);
  return static_cast<int16_t>((D().sync[key] ? 0x8000 : 0) | (D().toggle[key] & 1));
}

int MessageBox(WindowHandle owner, const char* text, const char* title, uint32_t type) {
  const std::string t = title ? title : "", x = text ? text : "";
  const bool error = (type & 0xF0) == MB_ICONHAND;
  std::fprintf(stderr, "[%s] %s%s\n", t.c_str(), error ? "error: " : "", x.c_str());
  void* ownerNative = nullptr;
  {
    Lock lock(D().m);
    D().boxes.push_back({t, x, error, owner});
    if (Win* w = Find(owner)) ownerNative = w->native;
  }
  // With this variable set the box becomes one line of JSON at the end of the file and no dialog
  // opens. A failure to write is reported on stderr, and the answer is IDOK all the same.
  if (const char* file = std::getenv("VEXLA_MESSAGES"); file && *file) {
    const std::string line = "{\"title\": " + Json(t) + ", \"text\": " + Json(x) +
                             ", \"icon\": \"" + (error ? "error" : "none") + "\"}\n";
    std::FILE* f = std::fopen(file, "ab");
    if (!f || std::fwrite(line.data(), 1, line.size(), f) != line.size())
      std::fprintf(stderr, "vexla: cannot append the message box to %s\n", file);
    if (f) std::fclose(f);
    return IDOK;
  }
  B().message_box(ownerNative, x.c_str(), t.c_str(), error);
  return IDOK;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return ScreenWidth();
    case SM_CYSCREEN: return ScreenHeight();
    case SM_CYCAPTION: return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER: return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return kDialogFrame;
    case SM_CXFRAME:
    case SM_CYFRAME: return kThickFrame;
    default: return 0;
  }
}

uint32_t GetVersion() {
  Lock lock(D().m);
  return D().version;
}

// ======================================================= presenting

void PresentWindow(WindowHandle h, const uint32_t* pixels, int width, int height, int stride) {
  // The stride counts pixels, not bytes, and a row cannot be longer than it.
  if (!pixels || width <= 0 || height <= 0 || stride < width) return;
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w) return;
  w->picture.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  // Copies row by row to drop the padding. With width 3 and stride 4, row 1 is read from pixels +
  // 4 and stored at index 3.
  for (int y = 0; y < height; ++y)
    std::memcpy(&w->picture[static_cast<size_t>(y) * static_cast<size_t>(width)],
                pixels + static_cast<size_t>(y) * static_cast<size_t>(stride),
                static_cast<size_t>(width) * sizeof(uint32_t));
  w->pictureWidth = width;
  w->pictureHeight = height;
  ++w->presents;
  void* native = w->native;
  const detail::NativeState s = StateOf(*w);
  lock.unlock();
  // Passes the caller's pixels and not the stored copy, because without the lock another call
  // could resize that copy.
  if (native) B().present(native, s, pixels, width, height, stride);
}

void SetWindowFullScreen(WindowHandle h, bool fullScreen) {
  {
    Lock lock(D().m);
    Win* w = Find(h);
    if (!w) return;
    // The rectangle and style stay as they are; the frame counts as zero from now on, which alters
    // the client area passed to the backend.
    w->fullScreen = fullScreen;
  }
  Sync(h);
}

bool IsWindowFullScreen(WindowHandle h) {
  Lock lock(D().m);
  Win* w = Find(h);
  return w && w->fullScreen;
}


// ======================================================= for backends

namespace detail {

void KeyEvent(uint32_t vk, bool down, bool extended) {
  vk &= 0xFF;
  Desktop& d = D();
  Lock lock(d.m);
  const bool was = d.async[vk];
  d.async[vk] = down;
  // Repeats while a key is held arrive as further presses. Counting just the first keeps a held
  // lock key from flipping back and forth.
  if (down && !was) {
    d.pressed[vk] = 1;
    d.toggle[vk] ^= 1;
  }
  // A release of Alt has cleared its own state above, so the key itself is tested as well.
  const bool alt = d.async[VK_MENU] || vk == VK_MENU;
  WindowHandle target = d.focus ? d.focus : d.active;
  Win* w = Find(target);
  if (!w) return;
  // Without a focus the key goes to the active window as a system key.
  const bool sys = alt || vk == VK_F10 || !d.focus;
  const uint32_t message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // Builds the key data: repeat count 1, bit 24 extended, bit 29 Alt, bit 30 was down before, bit
  // 31 release. A new press with Alt gives 0x20000001, an ordinary release 0xC0000001.
  const uint32_t l = 1u | (extended ? 1u << 24 : 0u) | (alt && (down || sys) ? 1u << 29 : 0u) |
                     (was ? 1u << 30 : 0u) | (down ? 0u : 1u << 31);
  const uint32_t thread = w->thread;
  lock.unlock();
  PostTo(thread, target, message, vk, static_cast<LParam>(l), false);
}

// Characters go to the focused window alone, with no fallback to the active one as for keys. Zero
// is dropped.
void CharEvent(uint8_t c) {
  Lock lock(D().m);
  WindowHandle target = D().focus;
  Win* w = Find(target);
  if (!w || !c) return;
  const uint32_t thread = w->thread;
  lock.unlock();
  PostTo(thread, target, WM_CHAR, c, 1, false);
}

// Posted as a command, so closing takes the way of the system menu and the procedure can refuse
// it.
void CloseEvent(WindowHandle h) { PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0); }

void FocusEvent(WindowHandle h, bool gained) {
  if (gained) {
    // Compared first, so a native report of an activation that began here ends without another
    // round.
    if (GetActiveWindow() != h) Activate(h);
  } else if (GetActiveWindow() == h) {
    Activate(nullptr);
  }
}

void MinimizeEvent(WindowHandle h, bool minimized) {
  if (IsIconic(h) == minimized) return;
  CallProc(h, WM_SYSCOMMAND, minimized ? SC_MINIMIZE : SC_RESTORE, 0);
  if (IsIconic(h) != minimized) Sync(h);  // the window refused: put the native one back
}

void MoveEvent(WindowHandle h, int32_t x, int32_t y) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w || w->Minimized() || w->fullScreen) return;
  const Rect c = ClientOnScreen(*w);
  // A report of the place the window already has, such as the echo of Sync, stops here.
  if (c.left == x && c.top == y) return;
  // The backend reports the client corner while the record holds the outer one, so both are
  // shifted by the same distance. With left 100 and side 4 the client stands at 104; a report of
  // 204 moves left to 200.
  const int32_t nx = w->rect.left + (x - c.left), ny = w->rect.top + (y - c.top);
  lock.unlock();
  ChangePos(h, {h, nullptr, nx, ny, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE}, PosMode::Plain);
}

void ExposeEvent(WindowHandle h) { InvalidateRect(h, nullptr, false); }

// Hands out a pointer into the record, not a copy. It holds until the next PresentWindow for this
// window or its removal.
bool LastPicture(WindowHandle h, const uint32_t** pixels, int* width, int* height) {
  Lock lock(D().m);  // the caller is the backend, on the owner's thread
  Win* w = Find(h);
  if (!w || w->picture.empty()) return false;
  *pixels = w->picture.data();
  *width = w->pictureWidth;
  *height = w->pictureHeight;
  return true;
}

uint32_t WindowThread(WindowHandle h) {
  Lock lock(D().m);
  Win* w = Find(h);
  return w ? w->thread : 0;
}

void* NativeOf(WindowHandle h) {
  Lock lock(D().m);
  Win* w = Find(h);
  return w ? w->native : nullptr;
}

WindowHandle WindowOfNative(void* native) {
  if (!native) return nullptr;
  Lock lock(D().m);
  for (auto& w : D().slots)
    if (w && w->native == native) return w.get();
  return nullptr;
}

bool MessageWaiting() {
  {
    Lock lock(D().m);
    // Sent messages are not visible to TakeMessage, so they are checked apart. The block ends
    // first because TakeMessage takes the lock itself.
    if (!QueueOf(ThisThread()).sent.empty()) return true;
  }
  return TakeMessage(nullptr, nullptr, 0, 0, false);
}

bool FirstShownTime(uint32_t* ms) {
  Lock lock(D().m);
  if (ms) *ms = D().firstShown;
  return D().shown;
}

}  // namespace detail

// =================================================== for tests (headless)

namespace detail {
void ResetKeyScript();  // platform/headless/window.cpp
}

// Drops windows, classes, messages and key states without sending any messages to the procedures.
// The queues themselves stay, as a waiting thread may hold a reference to its own.
void HeadlessWindowsReset() {
  std::vector<void*> natives;
  {
    Lock lock(D().m);
    Desktop& d = D();
    for (auto& w : d.slots) {
      if (!w) continue;
      if (w->native) natives.push_back(w->native);
      HandleRemove(&w->menu);
      HandleRemove(w.get());
      w.reset();
    }
    d.z.clear();
    d.classes.clear();
    for (auto& [thread, q] : d.queues) {
      q->posted.clear();
      q->quit = false;
      // Releases the threads still waiting for an answer; their result stays 0. The queue of a
      // waiting sender exists already, so QueueOf adds nothing to the map being walked.
      for (Sent* s : q->sent) {
        s->done = true;
        QueueOf(s->sender).cv.notify_all();
      }
      q->sent.clear();
    }
    d.active = d.focus = nullptr;
    std::memset(d.async, 0, sizeof d.async);
    std::memset(d.pressed, 0, sizeof d.pressed);
    std::memset(d.sync, 0, sizeof d.sync);
    std::memset(d.toggle, 0, sizeof d.toggle);
    d.version = kDefaultVersion;
    d.shown = false;
    d.firstShown = 0;
    d.boxes.clear();
  }
  // Done after the lock is released, from the list collected above, because the records are
  // already gone.
  for (void* n : natives)
    B().destroy(n);
  detail::ResetKeyScript();
}

std::vector<WindowHandle> HeadlessZOrder() {
  Lock lock(D().m);
  return D().z;
}

void InjectKeyDown(uint32_t vk) { detail::KeyEvent(vk, true, false); }
void InjectKeyUp(uint32_t vk) { detail::KeyEvent(vk, false, false); }

void InjectCharacter(char c) {
  uint32_t vk = 0;
  bool shift = false;
  const uint8_t u = static_cast<uint8_t>(c);
  // A character without a key of its own is posted directly as a character, with no key messages.
  if (!detail::CharacterKey(u, &vk, &shift)) return detail::CharEvent(u);
  Lock lock(D().m);
  const bool held = D().async[VK_SHIFT];
  lock.unlock();
  // Shift is pressed just when the character needs it and it is not already held, and is then
  // released again. The WM_CHAR itself arises later, when the program translates the key press.
  const bool press = shift && !held;
  if (press) detail::KeyEvent(VK_SHIFT, true, false);
  detail::KeyEvent(vk, true, false);
  detail::KeyEvent(vk, false, false);
  if (press) detail::KeyEvent(VK_SHIFT, false, false);
}

void InjectClose(WindowHandle h) { detail::CloseEvent(h); }

void InjectActivate(WindowHandle h) {
  if (!IsWindowVisible(h)) return;  // a person cannot click a hidden window
  if (GetActiveWindow() != h) Activate(h);
  // The procedure may not have taken the focus on activation, so it is set here, except on a
  // minimized window.
  if (GetFocus() != h && !IsIconic(h)) SetFocus(h);
}

bool InjectSystemMenu(WindowHandle h, int position) {
  MenuHandle menu = GetSystemMenu(h, false);
  const int32_t state = GetMenuState(menu, static_cast<uint32_t>(position), MF_BYPOSITION);
  const uint32_t id = GetMenuItemID(menu, position);
  // Refuses what could not be chosen: no menu, a position out of range, a disabled item or the
  // separator. Otherwise the command is posted and takes effect when the window's thread handles
  // it.
  if (state < 0 || (state & (MF_GRAYED | MF_DISABLED)) || id == 0 || id == 0xFFFFFFFFu) return false;
  return PostMessage(h, WM_SYSCOMMAND, id, 0);
}

std::vector<ShownMessageBox> HeadlessMessageBoxes() {
  Lock lock(D().m);
  return D().boxes;
}

// Answers copies, so the result stays good after the window is gone. An unknown window gives a
// default picture.
PresentedPicture HeadlessPresented(WindowHandle h) {
  Lock lock(D().m);
  PresentedPicture p;
  Win* w = Find(h);
  if (!w) return p;
  p.width = w->pictureWidth;
  p.height = w->pictureHeight;
  p.pixels = w->picture;
  p.count = w->presents;
  return p;
}

void HeadlessSetVersion(uint32_t version) {
  Lock lock(D().m);
  D().version = version;
}

}  // namespace plat
