// The window and message operations of a backend (see platform/backend.h),
// and the core's entry points for the events a backend turns into messages.
//
// Windows, classes, message queues, window procedures and the z-order are
// plain data of the core (platform/core/desktop/), the same on every
// backend; a backend supplies the native side: making, showing and
// destroying its own window for a top-level window, turning its events into
// messages (the pump), waiting for them, and showing a window's client
// pixels (`present`, 0x00RRGGBB, which drawing calls after it changed a
// window).  Default for every entry: no native window (the core's data
// alone, as on the headless backend).
#pragma once

#include <string>
#include <vector>

#include "platform/window.h"

namespace plat {
namespace detail {
/// What a backend mirrors of a top-level window.
struct NativeState {
  Rect client{};             ///< the client area in screen coordinates
  std::string title;
  bool visible = false;
  bool minimized = false;
  bool decorated = false;    ///< it has a caption or a border
  bool topmost = false;
  bool fullScreen = false;
};

}  // namespace detail

struct WindowOps {
  /// Makes the native window (hidden); `native` receives the backend's own
  /// record.  False when it cannot be made.  Default: no native window
  /// (true, `native` null).
  bool (*create)(WindowHandle window, const detail::NativeState& state, void** native) = nullptr;
  /// Takes in a window the program made (AdoptSdlWindow); fills `state` with
  /// its title and client area.  Default: false (not offered).
  bool (*adopt)(WindowHandle window, void* programWindow, detail::NativeState* state,
                void** native) = nullptr;
  /// Takes in a window of the system's own that the calling thread made,
  /// named by its handle value (TakeCallerWindow): its messages are to reach
  /// the window's procedures and its changes the core (the events below).
  /// Fills `state` with its client area, title and visibility and `focused`
  /// with whether it has the keyboard focus, and may replace `proc`, the
  /// procedure the window's messages end in.  False when the value names no
  /// such window.  Default: false (no such windows).
  bool (*adopt_system)(WindowHandle window, uintptr_t value, detail::NativeState* state, WindowProc* proc,
                       bool* focused, void** native) = nullptr;
  /// The per-window entries below get a native record that `create`,
  /// `adopt` or `adopt_system` made (never null).
  void (*destroy)(void* native) = nullptr;
  /// Brings the native window in line with `state`.
  void (*sync)(void* native, const detail::NativeState& state) = nullptr;
  /// Passes an invalidation of a window taken in on to the native window,
  /// whose own program paints it (`rect` in client coordinates, null for
  /// all of it); false when the desktop is to keep it.  Default: false.
  bool (*invalidate)(void* native, const Rect* rect, bool erase) = nullptr;
  /// Raises the native window and gives it the input focus.
  void (*activate)(void* native) = nullptr;
  /// Shows a picture (see PresentWindowArea) of which only the part
  /// `changed` differs from the picture presented before (all of it when
  /// the size changed).
  void (*present)(void* native, const detail::NativeState& state, const uint32_t* pixels, int width,
                  int height, int stride, const Rect& changed) = nullptr;
  /// Turns the backend's waiting events for windows of the calling thread
  /// into messages (through the core entry points below).  Default: none.
  void (*pump)() = nullptr;
  /// Waits up to `ms` for an event of the backend or `wake` and answers
  /// true; the headless backend moves its clock instead.  False when it
  /// cannot wait on this thread: the core then waits for a message of the
  /// thread itself.  Default: false.
  bool (*wait)(uint32_t ms) = nullptr;
  /// Ends another thread's `wait` early (a message was queued for it).
  void (*wake)() = nullptr;
  /// Shows a modal box and answers when the user closed it.  Default: the
  /// box is not shown (it was printed to standard error).
  void (*message_box)(void* ownerNative, const char* text, const char* title, bool error) = nullptr;
  /// Forgets what the backend keeps of the desktop besides its native
  /// windows (the headless backend's scripted keys), when the desktop is
  /// emptied between tests; the native windows were destroyed before.
  /// Default: nothing kept.
  void (*reset)() = nullptr;

  // Windows that other processes reach by the system's own handles.
  /// The number under which other processes reach the native window (the
  /// system's handle of it), or 0 when it has none of its own: WindowNumber
  /// then gives the core's number.  Default: 0.
  uint32_t (*number)(void* native) = nullptr;
  /// The window of this process whose native window that number names, or
  /// none.  Default: none.
  WindowHandle (*window_of_number)(uint32_t number) = nullptr;
  /// Makes the window of another process that the number names the owner of
  /// the native window.  False when there is no such window or the backend
  /// cannot (the default).
  bool (*own_by)(void* native, uint32_t ownerNumber) = nullptr;
  /// message_box, owned by the window of another process that the number
  /// names.  Default: message_box without an owner.
  void (*message_box_for)(uint32_t ownerNumber, const char* text, const char* title, bool error) = nullptr;
};

/// Fills every empty entry with the core's default (platform/core/desktop/native.cpp).
void FillDefaults(WindowOps& ops);

namespace detail {

// -------------------------------------------- events, from a backend's pump

/// A key went down or up: key state, then WM_KEYDOWN / WM_SYSKEYDOWN /
/// WM_KEYUP / WM_SYSKEYUP to the window with the focus (or, without focus,
/// WM_SYS* to the active window).
void KeyEvent(uint32_t virtualKey, bool down, bool extended);
/// A character that no key types: WM_CHAR to the window with the focus.
void CharEvent(uint8_t character);
/// The close button: WM_SYSCOMMAND SC_CLOSE is posted.
void CloseEvent(WindowHandle window);
/// The native window got or lost the input focus.
void FocusEvent(WindowHandle window, bool gained);
/// The native window was minimized or restored by the user.
void MinimizeEvent(WindowHandle window, bool minimized);
/// The user moved the native window: its client area is now at (x, y).
void MoveEvent(WindowHandle window, int32_t x, int32_t y);
/// The native window's client area must be painted again.
void ExposeEvent(WindowHandle window);
/// A window taken in by adopt_system: its client area is now `client`
/// (screen coordinates), after the program moved or sized it.
void ClientAreaEvent(WindowHandle window, const Rect& client);
/// A window taken in by adopt_system was shown or hidden by the program.
void ShowEvent(WindowHandle window, bool shown);
/// A window taken in by adopt_system is being destroyed: the core forgets
/// it (and `destroy` is called for its native record).
void SystemWindowGone(WindowHandle window);
/// The picture last presented to the window (for a repaint of the native
/// window without the program); false when there is none.
bool LastPicture(WindowHandle window, const uint32_t** pixels, int* width, int* height);
/// The thread that owns the window, 0 for none.
uint32_t WindowThread(WindowHandle window);
/// The native record of a window, or null.
void* NativeOf(WindowHandle window);
/// The handle of a native record, or none.
WindowHandle WindowOfNative(void* native);
/// True when the calling thread has a message waiting (sent, posted, quit or
/// paint), without pumping the backend.
bool MessageWaiting();
/// The platform clock's time when the first top-level window was shown
/// (0 before), for the scripted keys.
bool FirstShownTime(uint32_t* ms);

/// The key that types a character and whether Shift is needed; false when
/// no key does.
bool CharacterKey(uint8_t character, uint32_t* virtualKey, bool* shift);
/// A character typed as a person types it, to the window with the focus:
/// its key down and up, with Shift down around them when the character
/// needs it (and not held already).  A character no key types arrives as
/// WM_CHAR alone.
void TypeCharacter(uint8_t character);
/// The top-level windows, topmost first (hidden ones too).
std::vector<WindowHandle> TopLevelWindows();

}  // namespace detail
}  // namespace plat
