// The legacy video window: a 64 KB window through which one 64 KB bank of a
// larger video memory is seen at a time, switched by a bank routine.
//
// Only the headless backend has one: a simulated video memory that tests
// fill, decode into through the window, and read back whole.  On the SDL
// backend the machine's video memory cannot be reached this way, so there is
// no window (VideoWindow answers null) and screen targets that need it are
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

/// Headless: makes a new simulated video memory of `bytes`, every byte
/// `fill`, in which bank code c starts at c x `granularity` bytes (64 KB by
/// default; smaller granularities make windows that overlap).  Bank 0 is
/// mapped and the log of bank switches is emptied.  False when the backend
/// has no window or the sizes are 0.
PLAT_API bool VideoMemoryReset(size_t bytes, uint32_t granularity = kVideoWindowBytes, uint8_t fill = 0);

/// The bank routine of the window: maps bank `code` into it.  The part of a
/// window beyond the end of the memory reads as 0 and drops writes.
PLAT_API void VideoSetBank(uint16_t code);

/// The whole memory as it stands (what the window holds is written back
/// first); `bytes` receives its size.  Null without a memory.
PLAT_API const uint8_t* VideoMemory(size_t* bytes);

/// Writes `count` bytes at `offset` of the memory, seen at once through the
/// window when it maps them.  Bytes beyond the memory's end are dropped.
PLAT_API void VideoMemoryWrite(size_t offset, const void* source, size_t count);

/// The bank codes given to VideoSetBank since the last reset, in order;
/// `count` receives their number.
PLAT_API const uint16_t* VideoBankLog(size_t* count);

}  // namespace plat
