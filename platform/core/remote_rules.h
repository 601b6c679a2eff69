// What the windows of other processes are allowed, the same on every
// system: which messages cross, how much WM_COPYDATA may carry, and that a
// number naming a window of this process is served here, without crossing.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace plat::remote {

/// The most bytes one WM_COPYDATA (or one window title) carries across.
constexpr uint32_t kMaxData = 65536;

/// Whether a message may cross: its parameters must be plain numbers to the
/// receiver, since a pointer from another process would point anywhere.  The
/// system's messages below WM_USER mostly carry pointers; those that carry
/// none are let through, and every private message (WM_USER and above).
inline bool Crosses(uint32_t message) {
  return message >= WM_USER || message == WM_NULL || message == WM_CLOSE || message == WM_QUERYENDSESSION;
}

/// When the number names a window of this process, sends it the message
/// and stores the answer: true.  False when the window is not here.
bool SendHere(uint32_t number, uint32_t message, WParam w, LParam l, LResult* answer);
/// The same for WM_COPYDATA, with the record passed as it is.
bool SendCopyDataHere(uint32_t number, WindowHandle from, const CopyData& data, LResult* answer);

}  // namespace plat::remote
