// The DirectSound-style buffer operations of a backend (see
// platform/backend.h).
//
// Sound objects and buffers (the looping secondary buffer with its play and
// write cursors, the two-region lock, volume and pan) live in the core; a
// backend supplies the voice that plays a buffer's bytes on the machine.
// Their callbacks (the stream timers) are timer events: platform/timer.h.
// Default for every entry: a voice that plays at the byte rate on the
// platform clock.
#pragma once

namespace plat {

struct DSoundOps {
  // Entries come with the DirectSound service.
};

inline void FillDefaults(DSoundOps&) {}

}  // namespace plat
