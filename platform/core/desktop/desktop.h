// Inside the window service: the state of the modelled desktop (the class
// registry, the window table and z-order, one queue per thread, focus and
// activation, the key state, the boxes shown) and what its parts share.
//
// Windows and messages are plain data here, the same on every backend;
// backends (platform/window_backend.h) only mirror top-level windows
// natively.  The parts, one file each in this folder:
//   desktop.cpp    the state, threads, frames and client areas
//   classes.cpp    window classes
//   windows.cpp    making, destroying and describing windows
//   position.cpp   the z-order, moves and sizes, showing and hiding
//   messages.cpp   queues, posting, sending and taking messages
//   focus.cpp      keyboard focus and activation
//   painting.cpp   update regions and painting
//   menus.cpp      the system menu
//   input.cpp      the key state and the events backends report
//   defproc.cpp    the default window procedure
//   boxes.cpp      message boxes and what the system says of itself
//   native.cpp     the backend's side: native windows, presenting, defaults
//   for_drawing.h  what the window and drawing services call of each other
//   desktop_inspect.cpp  the test API (built into the test build only)
//
// One mutex (Desktop::m) guards all of it.  It is never held while a window
// procedure or a backend operation runs: a procedure may call anything here
// again.  Functions marked "lock held" below expect the caller to hold it;
// the others take it themselves and must be called without it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/backend.h"
#include "platform/core/handle_registry.h"
#include "platform/window.h"
#include "platform/window_backend.h"

namespace plat {

namespace desktop {
inline constexpr int kMenuItems = 7;
}  // namespace desktop

/// The system menu of a window: its own handle, kept inside the window.
struct MenuTag : HandleObject {
  static constexpr HandleKind kKind = HandleKind::Menu;
  WindowHandle window = nullptr;
  uint32_t items[desktop::kMenuItems]{};
};

/// A registered window class.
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
  bool invalid = false, erase = false;
  plat::Rect update{};
  bool destroying = false, fullScreen = false, adopted = false;
  void* native = nullptr;
  std::vector<uint32_t> picture;
  int pictureWidth = 0, pictureHeight = 0;
  uint32_t presents = 0;

  bool Visible() const { return style & plat::WS_VISIBLE; }
  bool Minimized() const { return style & plat::WS_MINIMIZE; }
  bool Topmost() const { return exStyle & plat::WS_EX_TOPMOST; }
};

namespace plat::desktop {

using Win = ::VexlaWindowTag;

inline constexpr int kMaxSlot = 1021;  // numbers ending in 1022 and 1023 could be HWND_TOPMOST/NOTOPMOST
inline constexpr uint32_t kMenuSeparator = 0x0800;
inline constexpr uint32_t kSystemMenuIds[kMenuItems] = {SC_RESTORE,  SC_MOVE, SC_SIZE, SC_MINIMIZE,
                                                        SC_MAXIMIZE, 0,       SC_CLOSE};
inline constexpr int32_t kCaption = 18;
inline constexpr int32_t kThickFrame = 4, kDialogFrame = 3, kBorder = 1;  // on each side
inline constexpr int32_t kIconic = -32000;  // where a minimized window stands
inline constexpr uint32_t kDefaultVersion = 0x00010004;  // 4.0, build 1

/// A message sent to a window of another thread, waiting for its answer.
struct Sent {
  WindowHandle window;
  uint32_t message;
  WParam w;
  LParam l;
  uint32_t sender;
  LResult result = 0;
  bool done = false;
};

/// The queue of one thread.
struct Queue {
  std::deque<Message> posted;
  std::deque<Sent*> sent;
  bool quit = false;
  int quitCode = 0;
  std::condition_variable cv;
};

/// A message box as it was shown.
struct BoxRecord {
  std::string title, text;
  bool error;
  WindowHandle owner;
};

struct Desktop {
  std::mutex m;
  std::unique_ptr<Win> slots[kMaxSlot + 1];
  int lastSlot = 0;
  std::vector<WindowHandle> z;  // top-level windows, top first
  std::map<std::string, std::unique_ptr<ClassRec>> classes;
  uint16_t nextAtom = 0xC000;
  std::unordered_map<uint32_t, std::unique_ptr<Queue>> queues;
  WindowHandle active = nullptr, focus = nullptr;
  uint8_t async[256]{}, pressed[256]{}, sync[256]{}, toggle[256]{};
  uint32_t version = kDefaultVersion;
  bool shown = false;
  uint32_t firstShown = 0;
  std::vector<BoxRecord> boxes;
};

/// The desktop (made on first use; it lives to the very end of the process).
Desktop& D();
/// The backend's window operations.
inline const WindowOps& B() { return *CurrentBackend().window; }

using Lock = std::unique_lock<std::mutex>;

uint32_t ThisThread();
uint32_t ThisProcess();
/// A name in lower case, for names that compare without regard to case.
std::string Lower(const char* s);
bool SameText(const std::string& a, const char* b);

// --- lock held

inline Win* Find(WindowHandle h) { return h ? CheckHandle<Win>(h) : nullptr; }
/// The window of a system menu, or null (also when it lost its WS_SYSMENU).
Win* FindMenu(MenuHandle menu);
void ResetMenu(MenuTag& menu);
Queue& QueueOf(uint32_t thread);

/// The frame's thickness on each side, and above the client area.
struct Frame {
  int32_t side, top;
};
Frame FrameOf(uint32_t style, uint32_t exStyle);
Frame FrameOf(const Win& w);
/// The client area in screen coordinates (empty while minimized).
Rect ClientOnScreen(const Win& w);
/// What the backend mirrors of the window.
detail::NativeState StateOf(const Win& w);
/// Wakes the thread's wait for messages.
void Wake(uint32_t thread);
void ZRemove(WindowHandle h);
/// Where the band of topmost (or plain) windows begins in the z-order.
size_t FirstOfBand(bool topmost);
/// Puts the window at the top of its band, with the windows it owns of the
/// same band above it.
void BringToTop(Win& w);
void InvalidateLocked(Win& w, const Rect* r, bool erase);
void ValidateLocked(Win& w);
/// Notes the time the first window of the program was shown.
void MarkShown();

inline bool InRange(uint32_t message, uint32_t first, uint32_t last) {
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

inline LParam MakeLong(int32_t lo, int32_t hi) {
  return static_cast<LParam>(static_cast<uint32_t>(static_cast<uint16_t>(lo)) |
                             (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
}

// --- without the lock

/// Calls the window's procedure, on its own thread (waiting for it there).
LResult CallProc(WindowHandle h, uint32_t message, WParam w, LParam l);
/// Runs what other threads sent to the calling thread's windows.
void DeliverSent();
/// Queues a message for a thread (at the front with `front`).
bool PostTo(uint32_t thread, WindowHandle h, uint32_t message, WParam w, LParam l, bool front);
/// Looks at the queue of the calling thread without pumping the backend.
bool TakeMessage(Message* out, WindowHandle filter, uint32_t first, uint32_t last, bool remove);
/// Brings the native window in line with the window.
void Sync(WindowHandle h);
void FocusTo(WindowHandle h);
/// Activates `h` (none: nothing is active).  Answers the window that was.
WindowHandle Activate(WindowHandle h);
/// After `h` was hidden, minimized or is going: activates its owner or the
/// next window that can be, or none.
void ActivateNext(WindowHandle h);
/// Takes the keyboard focus away when `h` has it.
void DropFocus(WindowHandle h);

enum class PosMode { Plain, Minimize, Restore };
/// Moves, sizes, shows, hides, minimizes or restores a window, with the
/// messages that go with it.
bool ChangePos(WindowHandle h, WindowPos wp, PosMode mode);
/// Forgets a window whose messages have all been sent.
void Remove(WindowHandle h);

/// The backend's part of taking in a window the program made: fills the
/// state and the native record, and may replace the procedure.
using TakeInFn = std::function<bool(WindowHandle, detail::NativeState*, WindowProc*, void**)>;
/// Takes in a window the program made as a top-level window of the calling
/// thread (visible when the state says so); null when `adopt` refuses.
WindowHandle TakeIn(WindowProc proc, const TakeInFn& adopt);

}  // namespace plat::desktop
