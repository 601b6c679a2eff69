// How long a caller may sleep between calls of VexlaWait.  The engine's
// waiting is polled (VexlaWait reads ahead and feeds the sound on each call),
// so a caller that wants to give the processor back must know when the next
// call is needed; this says it from the engine's own state, for the player
// and `vexla info --play` alike.  Inline, as the callers reach the library
// only through its exports.
#pragma once

#include <cstdint>

#include "vexla.h"

namespace vexla {

/// The read-ahead ring is topped up by this many bytes per VexlaWait call
/// that answers 1, while it has that much room.
inline constexpr uint32_t kIdleReadBytes = 4096;
/// Sound is fed to the devices from the engine's calls: with sound open a
/// caller comes back at least this often, so the devices' queues are topped
/// up in time.
inline constexpr uint32_t kSoundServiceMs = 10;

/// Milliseconds the caller may sleep before it calls VexlaWait again, at the
/// clock time `nowMs` (the platform's millisecond clock), after VexlaWait
/// answered 1 (not due yet): 0 to call again at once.
///  - While the ring has room for an idle read, 0: the waiting time goes
///    into reading ahead.
///  - Timed by the clock: until the next frame is due, at most
///    kSoundServiceMs.
///  - Timed by the sound: the frame comes when its sound has played, about
///    when NextDue says; until 2 ms before then (at most kSoundServiceMs),
///    and from there on 1 ms, so that the frame is not late.
/// For a caller that holds a due frame itself (paused, without focus), or
/// a movie that cannot go on, kSoundServiceMs.
inline uint32_t WaitSleepMs(const VexlaMovie* m, uint32_t nowMs) {
  if (!m || m->ReadFailed) return kSoundServiceMs;
  if (m->RingSize != 0 && m->RingSize - m->RingFill >= kIdleReadBytes && !m->AtFileEnd &&
      m->FrameIndex < m->FrameCount)
    return 0;
  if (m->NextDue == 0xFFFFFFFFu) return m->SyncTrack != -1 ? 1 : 0;
  const int32_t left = static_cast<int32_t>(m->NextDue - nowMs * 100u);  // 10 µs units
  if (m->SyncTrack != -1) {
    if (!m->SoundWait || m->SoundOff) return kSoundServiceMs;
    const int32_t ms = left / 100;
    return ms > 2 ? (ms - 2 < static_cast<int32_t>(kSoundServiceMs) ? static_cast<uint32_t>(ms - 2) : kSoundServiceMs)
                  : 1;
  }
  if (m->FrameDue) return kSoundServiceMs;
  if (left <= 0) return 0;
  const uint32_t ms = static_cast<uint32_t>(left) / 100u;
  return ms < kSoundServiceMs ? ms : kSoundServiceMs;
}

}  // namespace vexla
