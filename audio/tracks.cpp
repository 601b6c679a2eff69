// The exported sound functions and the program-wide sound state: the
// installed driver, the count of open tracks and the decoder's work area.
#include <cstring>

#include "audio/decode.h"
#include "audio/track.h"
#include "common/alloc.h"
#include "common/bytes.h"
#include "audio/exports.h"

namespace vexla {
namespace {
uint32_t g_openTracks = 0;             // tracks open in all movies
uint32_t* g_audioTreeArea = nullptr;   // the decoder's shared work area
}  // namespace

uint32_t OpenTrackCount() { return g_openTracks; }
void CountTrackOpened() { ++g_openTracks; }
void CountTrackClosed() {
  if (g_openTracks) --g_openTracks;
}

void ServiceSound() {
  if (g_openTracks != 0 && InstalledDriver().DriverService) InstalledDriver().DriverService();
}

uint32_t* AcquireAudioTreeArea(VexlaMovie* m) {
  if (!g_audioTreeArea) {
    g_audioTreeArea = static_cast<uint32_t*>(MovieAlloc(m, kAudioTreeAreaBytes));
    if (!g_audioTreeArea) AccountMemory(m, -static_cast<int64_t>(kAudioTreeAreaBytes));
  }
  return g_audioTreeArea;
}

uint32_t* AudioTreeArea() { return g_audioTreeArea; }

void ReleaseAudioTreeArea() {
  if (g_openTracks == 0 && g_audioTreeArea) {
    FreeBlock(g_audioTreeArea);
    g_audioTreeArea = nullptr;
  }
}

SoundDriver& InstalledDriver() {
  static SoundDriver driver{};
  return driver;
}

bool InstallDriver(const SoundDriver& driver) {
  if (DriverInstalled()) return false;
  InstalledDriver() = driver;
  return true;
}

namespace {

constexpr uint32_t kTrackMask = OpenAllTracks;

// The sync track's lead at the moment sound goes off: how many bytes of
// sound had been delivered beyond the end of the current frame.
void NoteResumeSilence(VexlaMovie* m) {
  SoundTrack* sync = m->SyncTrack >= 0 ? MovieTrack(m, m->SyncTrack) : nullptr;
  uint32_t lead = 0;
  if (sync) {
    const uint32_t end = TrackFrameEnd(sync);
    // A signed difference: the byte counts wrap after 4 GiB.
    const int32_t ahead = static_cast<int32_t>(sync->deliveredBytes - end);
    lead = ahead > 0 ? static_cast<uint32_t>(ahead) : 0;
  }
  for (int n = 0; n < 7; ++n) {
    SoundTrack* t = MovieTrack(m, n);
    if (!t) continue;
    uint64_t s;
    if (m->Period == 0 || !sync) {
      s = t->chunkSize;  // no sound clock: just something to play
    } else {
      s = uint64_t{lead} * t->bytesPerSecond / sync->bytesPerSecond;
    }
    if (s > t->bufferSize) s = t->bufferSize;
    t->resumeSilence = static_cast<uint32_t>(s - s % TrackFrameBytes(t));
  }
}

void WriteResumeSilence(SoundTrack* t) {
  const uint32_t fs = TrackFrameBytes(t);
  uint32_t room = t->bufferSize - t->queuedBytes;
  room = room > t->chunkSize ? room - t->chunkSize : 0;  // keep room for the next chunk
  uint32_t s = t->resumeSilence < room ? t->resumeSilence : room;
  s -= s % fs;
  t->writePos = FillCircular(t->bufferStart, t->bufferEnd, t->writePos, s, TrackSilence(t));
  t->queuedBytes += s;
  t->deliveredBytes += s;
}

}  // namespace

uint32_t VexlaSoundCheckImpl() {
  if (!AnyTrackOpen()) return 0;
  ServiceSound();
  return 1;
}

uint32_t VexlaSoundOnOffImpl(VexlaMovie* m, uint32_t on) {
  if (!m) return 0;
  SoundDriver& d = InstalledDriver();
  if (!on) {
    if (!m->SoundOff) {
      m->SoundOff = 1;
      NoteResumeSilence(m);
      for (int n = 0; n < 7; ++n) {
        SoundTrack* t = MovieTrack(m, n);
        if (!t) continue;
        if (d.DriverSuspend) d.DriverSuspend(t);
        t->readPos = t->writePos = t->bufferStart;
        t->deliveredBytes -= t->queuedBytes;
        t->queuedBytes = 0;
      }
    }
  } else if (m->SoundOff) {
    m->SoundOff = 0;
    for (int n = 0; n < 7; ++n) {
      SoundTrack* t = MovieTrack(m, n);
      if (!t) continue;
      if (d.DriverResume && !d.DriverResume(t)) {
        // Without the sync track's device nothing plays and nothing could
        // pace the frames: the sound stays off.  A later track that fails
        // stays silent while the others play.
        if (n == m->SyncTrack) m->SoundOff = 1;
        return 0;
      }
      t->clockBase = d.DriverPlayedBytes ? d.DriverPlayedBytes(t) : 0;
      t->lateMark1024 -= t->clock1024;
      t->clock1024 = 0;
      if (m->FrameIndex != 0) WriteResumeSilence(t);
    }
  }
  if (d.DriverService) d.DriverService();
  return 1;
}

uint32_t VexlaVolumePanImpl(VexlaMovie* m, uint32_t tracks, uint32_t volume, uint32_t pan) {
  if (!m || m->SyncTrack < 0) return 0;
  SoundDriver& d = InstalledDriver();
  if (!d.DriverSetVolumePan) return 0;
  if (volume > 65536) volume = 65536;
  if (pan > 65536) pan = 65536;
  uint32_t result = 0;
  for (int n = 0; n < 7; ++n) {
    SoundTrack* t = MovieTrack(m, n);
    if (t && (tracks & VexlaTrackFlag(n))) result = d.DriverSetVolumePan(pan, volume, t);
  }
  return result;
}

uint32_t VexlaSoundInTrackImpl(VexlaMovie* m, uint32_t tracks) {
  if (!m) return 0;
  for (int n = 0; n < 7; ++n) {
    if (!(tracks & kTrackMask & VexlaTrackFlag(n))) continue;
    const uint32_t f = m->TrackFormat[n];
    if ((f & TrackPresent) && (f & TrackRateMask)) return 1;
  }
  return 0;
}

uint32_t VexlaGetTrackDataImpl(VexlaMovie* m, void* destination, uint32_t track) {
  if (!m || !destination || m->ReadFailed) return 0;
  int n = 0;
  while (n < 7 && !(track & VexlaTrackFlag(n))) ++n;
  if (n == 7) return 0;
  const uint8_t* chunk = m->TrackChunk[n];
  if (!chunk) return 0;
  auto* dest = static_cast<uint8_t*>(destination);
  const uint32_t length = LoadWord(chunk);  // checked against the record by the frame setup
  const uint32_t capacity = m->TrackChunkMax[n];
  if (m->TrackFormat[n] & TrackCompressed) {
    const uint32_t unpacked = LoadWord(chunk + 4);
    if (unpacked == 0 || unpacked == 0xFFFFFFFFu) return unpacked;
    uint32_t* const area = AcquireAudioTreeArea(m);
    if (!area) return 0;
    // The destination holds TrackChunkMax bytes: a chunk that claims more is
    // cut there.
    const uint32_t out = unpacked < capacity ? unpacked : capacity;
    if (out == 0) return 0;
    DecodeAudioChunk(chunk + 8, length - 8, out, area, dest, dest + out, dest,
                     m->TrackFormat[n]);
    return out;
  }
  uint32_t bytes = length - 4;
  if (bytes > capacity) bytes = capacity;
  std::memcpy(dest, chunk + 4, bytes);
  return bytes;
}

}  // namespace vexla
