// The legacy video window: a 64 KB window through which one 64 KB bank of a
// larger video memory is seen at a time, switched by a bank routine.
//
// Only the headless backend has one: a simulated video memory that tests
// fill, decode into through the window, and read back whole, switching banks
// with its bank routine (platform/inspect.h).  On the SDL backend
// the machine's video memory cannot be reached this way, so there is no
// window (VideoWindow answers null) and screen targets that need it are
// refused by the library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace plat {

/// Bytes of the window.
inline constexpr uint32_t kVideoWindowBytes = 65536;

/// The window's first byte, or null when the backend has no window.
PLAT_API uint8_t* VideoWindow();

}  // namespace plat
