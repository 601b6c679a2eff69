// The engine's side of sound: opening and closing a movie's tracks, the
// per-frame sound feed into the tracks' circular buffers, the sound clock of
// the sync track (the first track that opened) and its two tests, and the
// restart of the tracks at frame 0.
//
// The sound clock is the position, in bytes of the sync track's sound, at
// which the current frame ends: clockBase + clock1024 / 1024.  The next frame
// is held back until the driver has played up to it, and a frame is late when
// the driver has already played half a second beyond it (lateMark1024).
#include "engine/sound.h"

#include <cstring>

#include "audio/decode.h"
#include "audio/track.h"
#include "common/alloc.h"
#include "engine/internal.h"

namespace vexla {
namespace {

// Renormalisation keeps the 1/1024 fields far from overflowing.
constexpr uint32_t kClockWrap1024 = 0x0FA00000u;
constexpr uint32_t kClockWrapBytes = kClockWrap1024 / 1024;  // 256000
constexpr uint32_t kLateWrap1024 = 0x02000000u;
// A track whose half second and frame period in 1/1024 bytes come near this
// cannot be clocked in 32 bits: it is not opened.
constexpr uint64_t kClockLimit1024 = 0xE0000000u - kClockWrap1024;

// True when byte position `a` is at or past `b`.  The byte counts wrap after
// 4 GiB of sound; the positions compared are never 2 GiB apart, so the
// signed difference holds across the wrap.
bool AtOrPast(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) >= 0; }

// The length of track n's sound in this frame and where its bytes are.
struct ChunkSound {
  uint32_t length = 0;
  const uint8_t* data = nullptr;  // bitstream (compressed) or PCM
  size_t dataBytes = 0;
  bool compressed = false;
};

ChunkSound ChunkOf(const VexlaMovie* m, int n) {
  ChunkSound c;
  const uint8_t* chunk = m->TrackChunk[n];
  if (!chunk) return c;
  // The frame setup has checked the chunk length against the record (at
  // least 8 for a compressed track, 4 for a plain one).
  const uint32_t length = LoadWord(chunk);
  if (m->TrackFormat[n] & TrackCompressed) {
    c.compressed = true;
    c.length = LoadWord(chunk + 4);
    c.data = chunk + 8;
    c.dataBytes = length - 8;
  } else {
    c.length = length - 4;
    c.data = chunk + 4;
    c.dataBytes = c.length;
  }
  return c;
}

int TracksOpenIn(VexlaMovie* m) {
  int count = 0;
  for (int n = 0; n < 7; ++n)
    if (m->Track[n]) ++count;
  return count;
}

}  // namespace

bool OpenSoundTrack(VexlaMovie* m, int n) {
  if (n < 0 || n > 6 || m->Track[n]) return false;
  auto* t = static_cast<SoundTrack*>(MovieAlloc(m, kSoundTrackRecordSize, sizeof(SoundTrack)));
  if (!t) {
    AccountMemory(m, -static_cast<int64_t>(kSoundTrackRecordSize));
    return false;
  }
  auto fail = [&] {
    MovieFree(m, t, kSoundTrackRecordSize);
    return false;
  };

  if (!DriverInstalled()) VexlaSoundUseWin();
  const uint32_t format = m->TrackFormat[n];
  const uint32_t rate = format & TrackRateMask;
  if (!(format & TrackPresent) || rate == 0) return fail();
  if (!AcquireAudioTreeArea(m)) return fail();

  std::memset(static_cast<void*>(t), 0, sizeof *t);
  const uint64_t bps = uint64_t{rate} * ((format & Track16Bit) ? 2 : 1) * ((format & TrackStereo) ? 2 : 1);
  const uint64_t frame1024 = bps * 1024 * m->Period / 100000;
  if (bps * 512 + frame1024 > kClockLimit1024) return fail();
  t->frameBytes1024 = static_cast<uint32_t>(frame1024);
  t->lateMark1024 = static_cast<uint32_t>(bps * 512);

  uint64_t size = (bps + frame1024 / 512 + 4095) & ~uint64_t{4095};
  if (size < 8192) size = 8192;
  auto* buffer = static_cast<uint8_t*>(MovieAlloc(m, size));
  if (!buffer) {
    AccountMemory(m, -static_cast<int64_t>(size));
    return fail();
  }
  t->bufferStart = t->readPos = t->writePos = buffer;
  t->bufferEnd = buffer + size;
  t->bufferSize = static_cast<uint32_t>(size);
  t->bytesPerSecond = static_cast<uint32_t>(bps);
  t->sampleRate = rate;
  t->is16Bit = (format & Track16Bit) ? 1 : 0;
  t->isStereo = (format & TrackStereo) ? 1 : 0;

  if (!InstalledDriver().DriverOpenTrack(m->EffectiveFlags, t)) {
    MovieFree(m, buffer, size);
    return fail();
  }
  // The silence put in front of a chunk after the device ran dry tops the
  // chunk up to chunkSize.  A file's largest chunk can hold seconds of sound
  // (a last record that carries the rest of a longer recording): padding to
  // that after every starve would make the pictures crawl, so the padding is
  // at most one frame period of sound, rounded up to whole 4-byte units.
  t->chunkSize = m->TrackChunkMax[n] & ~3u;
  if (m->Period != 0) {
    const uint64_t period = ((frame1024 + 1023) / 1024 + 3) & ~uint64_t{3};
    if (period < t->chunkSize) t->chunkSize = static_cast<uint32_t>(period);
  }
  if (m->SyncTrack < 0) m->SyncTrack = n;
  m->Track[n] = t;
  CountTrackOpened();
  return true;
}

void CloseSoundTracks(VexlaMovie* m) {
  if (m->SyncTrack >= 0) {
    for (int n = 0; n < 7; ++n) {
      SoundTrack* t = MovieTrack(m, n);
      if (!t) continue;
      if (InstalledDriver().DriverCloseTrack) InstalledDriver().DriverCloseTrack(t);
      MovieFree(m, t->bufferStart, t->bufferSize);
      MovieFree(m, t, kSoundTrackRecordSize);
      m->Track[n] = nullptr;
      CountTrackClosed();
    }
    m->SyncTrack = -1;
  }
  ReleaseAudioTreeArea();
}

void SoundFeed(VexlaMovie* m) {
  if (m->SyncTrack < 0 || m->SoundOff) return;
  if (m->Period != 0) m->SoundWait = 1;

  SoundTrack* sync = MovieTrack(m, m->SyncTrack);
  sync->clock1024 += sync->frameBytes1024;
  sync->lateMark1024 += sync->frameBytes1024;
  // A frame period may hold more sound than one step: bring the clock down as
  // often as it takes.
  while (sync->clock1024 > kClockWrap1024 && sync->lateMark1024 > kLateWrap1024) {
    sync->clock1024 -= kClockWrap1024;
    sync->lateMark1024 -= kClockWrap1024;
    sync->clockBase += kClockWrapBytes;
  }

  bool first = true;
  for (int n = 0; n < 7; ++n) {
    if (!(m->EffectiveFlags & VexlaTrackFlag(n))) continue;
    SoundTrack* t = MovieTrack(m, n);
    if (!t) continue;
    ChunkSound c = ChunkOf(m, n);
    // Whole sample frames only, so that a damaged length cannot shift the
    // rest of the track out of step with its sample frames.
    const uint32_t fs = TrackFrameBytes(t);
    uint32_t length = c.length - c.length % fs;
    if (first) {
      first = false;
      t->noData = length == 0;
      if (length == 0) break;
      ServiceSound();
    }
    if (t->queuedBytes + uint64_t{length} > t->bufferSize) {
      length = t->bufferSize - t->queuedBytes;  // the end of the chunk is dropped
      length -= length % fs;
      ++t->overflowCount;
    }
    if (t->starvedHandled) {
      t->starvedHandled = 0;
      t->starved = 0;
    }
    uint32_t silence = 0;
    if (t->starved) {
      t->starvedHandled = 1;
      if (length < t->chunkSize && t->deliveredBytes != 0) {
        silence = t->chunkSize - length;
        const uint32_t room = t->bufferSize - t->queuedBytes - length;
        if (silence > room) silence = room;
        silence -= silence % fs;
        if (silence > 0) {
          ++t->silenceCount;
          t->writePos = FillCircular(t->bufferStart, t->bufferEnd, t->writePos, silence, TrackSilence(t));
          t->clockBase += silence;
        }
      }
    }
    if (length > 0 && c.data) {
      if (c.compressed) {
        DecodeAudioChunk(c.data, c.dataBytes, length, AudioTreeArea(), t->bufferStart, t->bufferEnd,
                         t->writePos, m->TrackFormat[n]);
      } else {
        const uint32_t copy = length < c.dataBytes ? length : static_cast<uint32_t>(c.dataBytes);
        CopyCircular(t->bufferStart, t->bufferEnd, t->writePos, c.data, copy);
      }
    }
    t->deliveredBytes += length + silence;
    t->queuedBytes += length + silence;
    const size_t at = static_cast<size_t>(t->writePos - t->bufferStart) + length;
    t->writePos = t->bufferStart + (at >= t->bufferSize ? at - t->bufferSize : at);
  }

  // Keep the clock behind the data.  When the frame's sound falls short of
  // its period by more than a sixteenth (more than the writer's rounding),
  // the sound has run out: VexlaWait then times the frame by the period too.
  sync->soundShort = 0;
  if (!AtOrPast(sync->deliveredBytes, TrackFrameEnd(sync))) {
    const uint32_t shortfall = TrackFrameEnd(sync) - sync->deliveredBytes;
    sync->soundShort = m->Period != 0 && uint64_t{shortfall} * 1024 * 16 > sync->frameBytes1024 ? 1 : 0;
    sync->lateMark1024 -= sync->clock1024;
    sync->clock1024 = 0;
    sync->clockBase = sync->deliveredBytes;
  }
}

bool SkipTest(VexlaMovie* m) {
  if (m->SyncTrack < 0 || m->SoundOff) return false;
  SoundTrack* sync = MovieTrack(m, m->SyncTrack);
  if (sync->noData) return false;
  if (AtOrPast(InstalledDriver().DriverPlayedBytes(sync), sync->clockBase + sync->lateMark1024 / 1024)) {
    m->SoundWait = 0;
    return true;
  }
  return false;
}

bool FrameEndReached(VexlaMovie* m) {
  if (m->SyncTrack < 0) return true;
  SoundTrack* sync = MovieTrack(m, m->SyncTrack);
  uint32_t played = InstalledDriver().DriverPlayedBytes(sync);
  // The last few bytes of a sound that ends (fewer than a device is given)
  // stay queued until more sound comes, which it may never do: the frame's
  // sound has played when everything before them has.
  if (sync->queuedBytes < kDeviceLeastBytes) played += sync->queuedBytes;
  return AtOrPast(played, TrackFrameEnd(sync));
}

bool SoundShort(VexlaMovie* m) {
  SoundTrack* sync = m->SyncTrack >= 0 ? MovieTrack(m, m->SyncTrack) : nullptr;
  return sync && sync->soundShort;
}

void RestartTracks(VexlaMovie* m) {
  if (m->SyncTrack < 0) return;
  SoundTrack* sync = MovieTrack(m, m->SyncTrack);
  if (!sync || sync->deliveredBytes == 0) return;
  if (static_cast<uint32_t>(TracksOpenIn(m)) != OpenTrackCount()) return;
  for (int n = 0; n < 7; ++n) {
    SoundTrack* t = MovieTrack(m, n);
    if (!t) continue;
    InstalledDriver().DriverResetTrack(t);
    t->queuedBytes = 0;
    t->clockBase = 0;
    t->deliveredBytes = 0;
    t->readPos = t->writePos = t->bufferStart;
    t->lateMark1024 -= t->clock1024;
    t->clock1024 = 0;
  }
}

}  // namespace vexla
