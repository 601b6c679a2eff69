// Windows of other processes: a window number (WindowNumber) can name a
// window of another process of the same user that uses this layer.  Its
// title can be read and messages sent to it, with the answer coming back;
// WM_COPYDATA carries its data across.  Other messages carry their two
// parameters as plain numbers, so only those whose parameters are numbers
// cross to another process: private messages (WM_USER and above), WM_NULL,
// WM_CLOSE and WM_QUERYENDSESSION; any other is refused (a pointer from
// another process would point anywhere).
//
// Each process that has handed out a window number listens on a
// Unix-domain socket named after its process identifier in a directory of
// the user's own: $XDG_RUNTIME_DIR/vexla, or /tmp/vexla-UID when that is not
// set.  The directory is made with mode 0700 and used only when it is a real
// directory owned by the user that no one else may enter; both ends check
// that the other end runs as the same user.  Requests are handled on a
// thread of the receiving process, which hands each message to the window's
// own thread as a SendMessage from another thread does.
//
// On Windows (the win32 backend) the number of a window with a real window
// of its own is that window's handle (HWND; the system keeps the handles of
// windows within 32 bits, sign-extended on 64-bit Windows), and the calls
// below are the system's: the title read from the real window, the message
// sent to it with SendMessageTimeout, WM_COPYDATA with the sender's real
// window, whatever program made it.  What the system delivers to a real
// window of ours from elsewhere (private messages, WM_COPYDATA) is handed to
// the window's procedure as a SendMessage is, and its answer goes back.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

namespace plat {

/// Reads the caption of the window that the number names (a window of this
/// process or of another one): at most max - 1 characters and a terminating
/// zero.  False when no such window can be reached.
PLAT_API bool RemoteWindowText(uint32_t number, char* text, int max);
/// Sends a message and stores the answer.  False when no such window can be
/// reached or the message may not cross to it (the answer is then 0).
PLAT_API bool RemoteSendMessage(uint32_t number, uint32_t message, WParam w, LParam l, LResult* answer);
/// Sends WM_COPYDATA with the record's data copied across; `from` is the
/// sending window (w of the message: its number in the receiving process).
PLAT_API bool RemoteSendCopyData(uint32_t number, WindowHandle from, const CopyData& data, LResult* answer);
/// Starts answering requests for this process's windows (WindowNumber does
/// it when it first hands out a number).  False when the user's directory
/// cannot be used safely; the reason is then in `error` when given.
PLAT_API bool RemoteListen(std::string* error = nullptr);

/// Makes the window of another process that the number names the owner of
/// a top-level window of this process that has no owner (call it before the
/// window is shown): the window stays above its owner and goes with it.  Only
/// where the number is the system's own handle of a window (the win32
/// backend); false elsewhere, and when there is no such window.
PLAT_API bool RemoteSetOwner(WindowHandle window, uint32_t ownerNumber);
/// MessageBox owned by the window of another process that the number names
/// (shown without an owner where the backend cannot reach that window).
PLAT_API int RemoteMessageBox(uint32_t ownerNumber, const char* text, const char* title, uint32_t type);

}  // namespace plat
