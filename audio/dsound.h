// The DirectSound driver's streams: a device shaped like a wave device
// (open with a format, write a buffer, get it back done once played, reset,
// close) built on one looping sound buffer of a quarter second per stream,
// filled a sixteenth of a second at a time by a periodic 31 ms timer
// (TimerFunc) from the queued wave headers, whose done bits one-shot timers
// (donemarker) set when their sound has been played.  A header written
// when the queue has run empty is heard as on a wave device: right after
// the sound still playing, over the silence the writer put behind it, or,
// on a stream with nothing left to play, at once (its first chunk copied in
// the write and the play cursor put there); either way the write copies
// the sound on ahead of the cursor as far as the writer may.
//
// Threads: TimerFunc and donemarker run on the timer thread, the stream
// operations on the caller's.  One lock guards everything the two share
// (the stream list, each stream's queue, flags, write offset and pending
// done markers, and the headers' copied counts and end times); the done bit
// itself is the hand-over signal and is read and written atomically.  No
// lock is held while a timer is killed (a kill waits for a running
// callback).  On the headless backend a clock read may run the timer's
// callbacks on the reading thread: the lock is recursive, and TimerFunc's
// entry counter keeps a tick out of a copy in progress.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "audio/track.h"
#include "platform/dsound.h"
#include "platform/wave.h"

namespace vexla {

/// A one-shot done marker that has not run yet: its timer and its header.
struct PendingDone {
  uint32_t timer;
  plat::WaveHeader* header;
};

struct DsStream {
  std::deque<plat::WaveHeader*> queue;  ///< headers still to be copied, first at the front
  plat::SoundBufferHandle soundBuffer = nullptr;
  DsStream* nextStream = nullptr;
  uint32_t chunkBytes = 0;   ///< bytes per tick: bytes per second ÷ 16, two low bits cleared
  uint32_t bufferBytes = 0;  ///< 4 × chunkBytes
  uint32_t writeOffset = 0;  ///< where the next chunk goes
  uint32_t bytesCopied = 0;
  uint32_t silenceBytes = 0;
  uint32_t bytesPerSecond = 0;
  uint8_t playing = 0;
  uint8_t silenceByte = 0;
  uint32_t lastEnd = 0;   ///< end time of the header written last
  uint32_t soundEnd = 0;  ///< the buffer offset after the last byte copied from a header
  /// The play cursor as the writer last saw it move (to seenPlay, at the
  /// time seenAt), and the chunks copied since: a cursor that stands still
  /// at a chunk's start is never lapped.
  uint32_t seenPlay = 0;
  uint32_t seenAt = 0;
  uint32_t copiedSinceMove = 0;
  std::vector<PendingDone> pending;  ///< copied headers waiting for their end time
};

/// The stream operations (results 0 success, 1 failure).
uint32_t DsOpenStream(DsStream** stream, uint32_t device, const plat::WaveFormat* format, uintptr_t callback,
                      uint32_t movieFlags, uint32_t openFlags);
uint32_t DsWrite(DsStream* stream, plat::WaveHeader* header);
uint32_t DsReset(DsStream* stream);
uint32_t DsCloseStream(DsStream* stream);

/// A copy of a stream's counters and state, taken under the lock (tests).
struct DsStreamState {
  uint32_t chunkBytes, bufferBytes, writeOffset, bytesCopied, silenceBytes, bytesPerSecond;
  bool playing;
  uint8_t silenceByte;
  size_t queued, pending;
};
DsStreamState DsStreamStateOf(DsStream* stream);

/// Program-wide state of the DirectSound side, for tests.
plat::SoundObjectHandle DsObject();
bool DsObjectCreatedHere();
uint32_t DsPlayingStreams();
size_t DsOpenStreams();

/// The DirectSound driver's table (what VexlaSoundUseDirectSound installs).
const SoundDriver& DirectSoundDriver();
/// Loads the library and finds DirectSoundCreate as VexlaSoundUseDirectSound
/// does, without installing the driver; false when it is missing.
bool DsLoadLibrary();

}  // namespace vexla
