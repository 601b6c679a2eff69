// The window operations a backend provides, and the core's entry points for
// the events a backend turns into messages.  The core (platform/core/
// window.cpp) keeps the classes, windows, z-order, queues, focus and
// painting as plain data; a backend only mirrors a window natively, shows
// pictures, turns its events into messages and waits.
#pragma once

#include <string>

#include "platform/window.h"

namespace plat::detail {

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

struct WindowBackend {
  const char* name;  ///< the platform backend it belongs to
  /// Makes the native window (hidden); `native` receives the backend's own
  /// record.  False when it cannot be made.  Null: no native window.
  bool (*create)(WindowHandle window, const NativeState& state, void** native);
  /// Takes in a window the program made (AdoptSdlWindow); fills `state` with
  /// its title and client area.  Null: adopting is not offered.
  bool (*adopt)(WindowHandle window, void* programWindow, NativeState* state, void** native);
  void (*destroy)(void* native);
  /// Brings the native window in line with `state`.
  void (*sync)(void* native, const NativeState& state);
  /// Raises the native window and gives it the input focus.
  void (*activate)(void* native);
  /// Shows a picture (see PresentWindow).
  void (*present)(void* native, const NativeState& state, const uint32_t* pixels, int width,
                  int height, int stride);
  /// Turns the backend's waiting events for windows of the calling thread
  /// into messages (through the core entry points below).
  void (*pump)();
  /// Waits up to `ms` for an event of the backend or Wake and answers true;
  /// the headless backend moves its clock instead.  False (or null) when it
  /// cannot wait here: the core then waits for a message of the thread.
  bool (*wait)(uint32_t ms);
  /// Ends a wait of another thread early (called with a thread's message).
  void (*wake)();
  /// Shows a modal box and answers when the user closed it; null: the box is
  /// not shown (it was printed to standard error).
  void (*message_box)(void* ownerNative, const char* text, const char* title, bool error);
};

extern const WindowBackend HeadlessWindows;
extern const WindowBackend SdlWindows;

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

/// The character a key types with these modifiers (United States layout),
/// or 0.
uint8_t KeyCharacter(uint32_t virtualKey, bool shift, bool ctrl, bool caps);
/// The key that types a character and whether Shift is needed; false when
/// no key does.
bool CharacterKey(uint8_t character, uint32_t* virtualKey, bool* shift);

}  // namespace plat::detail
