// What tests see and do on the headless desktop's windows: the window list,
// the pictures presented, the message boxes shown, and a person's actions
// (keys, focus, the close button, the system menu) injected in-process.
//
// VEXLA_KEYS=MS:KEY,... presses keys at those times: MS milliseconds of the
// platform clock after the first top-level window was shown, KEY one
// character (a comma too: "100:,"), or one of space, enter, esc, tab, close
// (the close button of the active window), f1 to f12, left, right, up, down,
// home, end, pgup, pgdn, insert, delete.  Each key goes to the window with
// the keyboard focus as a key press and release (with Shift around it for a
// character that needs it) the first time the thread's queue is looked at
// once its time has come.  An item that cannot be read is reported on
// standard error and skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace plat {

/// Destroys every window and unregisters every class, empties every queue
/// and the key state, forgets the recorded boxes and pictures, drops the
/// scripted keys (VEXLA_KEYS is not read again) and sets the system version
/// back to 4.0.  Call it on the thread that owns the windows.
PLAT_API void HeadlessWindowsReset();

/// The top-level windows from the top of the z-order down (hidden ones too).
PLAT_API std::vector<WindowHandle> HeadlessZOrder();

/// Key presses as a person makes them, to the window with the focus: the
/// key goes down (WM_KEYDOWN, or WM_SYSKEYDOWN while Alt is down or for F10)
/// or up, with the key state updated at once.
PLAT_API void InjectKeyDown(uint32_t virtualKey);
PLAT_API void InjectKeyUp(uint32_t virtualKey);
/// Types one character: its key down and up, with Shift down around them
/// when the character needs it.  A character no key types arrives as
/// WM_CHAR alone.
PLAT_API void InjectCharacter(char c);
/// The close button: WM_SYSCOMMAND with SC_CLOSE.
PLAT_API void InjectClose(WindowHandle window);
/// A person clicks on the window: it is activated and gets the focus.
PLAT_API void InjectActivate(WindowHandle window);
/// A person picks the item at `position` of the window's system menu:
/// WM_SYSCOMMAND with its command is posted unless the item is greyed or
/// disabled (then nothing happens and the answer is false).
PLAT_API bool InjectSystemMenu(WindowHandle window, int position);
/// Replaces the scripted keys, as VEXLA_KEYS would set them; the times count
/// from the first top-level window shown after this call (from now when one
/// is shown already).  Answers false, changing nothing, when an item cannot
/// be read; `error` then says which.
PLAT_API bool HeadlessSetKeyScript(const char* script, std::string* error);

/// One message box as shown.
struct ShownMessageBox {
  std::string title, text;
  bool errorIcon;
  WindowHandle owner;
};
/// Every box shown since the last reset, oldest first.
PLAT_API std::vector<ShownMessageBox> HeadlessMessageBoxes();

/// The last picture presented to the window (0x00RRGGBB, `width` × `height`,
/// top row first), and how many pictures were presented to it.  Empty
/// before any.
struct PresentedPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t count = 0;
};
PLAT_API PresentedPicture HeadlessPresented(WindowHandle window);

/// Sets what GetVersion answers.
PLAT_API void HeadlessSetVersion(uint32_t version);

}  // namespace plat
