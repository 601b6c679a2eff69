// Fuzz target: a movie file of any content is opened (streaming and whole),
// every frame is decoded into a buffer, positioned at, and closed again.
// Built with -fsanitize=fuzzer for libFuzzer, or with replay_main.cpp as a
// plain program that replays saved inputs.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/vexla.h"
#include "platform/platform.h"
#include "platform/wave.h"
#include "platform/headless/inspect.h"

namespace {

constexpr uint64_t kMaxPixels = 1u << 18;  // bigger pictures are opened but not decoded
constexpr uint32_t kMaxFrames = 40;

void PlayOnce(int fd, uint32_t flags, uint32_t extra, bool bottomUp) {
  ::lseek(fd, 0, SEEK_SET);
  VexlaMovie* m = VexlaOpen(reinterpret_cast<const void*>(static_cast<intptr_t>(fd)), flags | OpenHandle, extra);
  if (!m) return;
  std::vector<uint8_t> pixels;
  const uint64_t area = uint64_t{m->Width} * m->Height;
  if (area && area <= kMaxPixels) {
    // A buffer of exactly the picture, so that a stray write is an overflow.
    pixels.assign(area, 0);
    VexlaToBuffer(m, 0, 0, static_cast<int32_t>(m->Width), m->Height, pixels.data(), bottomUp ? 1 : 0);
  }
  // Each track's data as a caller would take it, into exactly the
  // TrackChunkMax bytes it is told to provide.
  std::vector<uint8_t> trackData;
  const uint32_t frames = m->FrameCount < kMaxFrames ? m->FrameCount + 2 : kMaxFrames;
  for (uint32_t i = 0; i < frames; ++i) {
    for (int t = 0; t < 7; ++t) {
      if (m->TrackChunkMax[t] > (1u << 20)) continue;
      trackData.assign(m->TrackChunkMax[t] + 1, 0);  // +1: never an empty buffer
      VexlaGetTrackData(m, trackData.data(), VexlaTrackFlag(t));
    }
    VexlaDoFrame(m);
    VexlaNextFrame(m);
    plat::ClockAdvance(9);  // the headless sound device plays on this clock
    VexlaWait(m);
    if (i == 5) VexlaSoundOnOff(m, 0);
    if (i == 8) VexlaSoundOnOff(m, 1);
  }
  VexlaGoto(m, 3);
  VexlaDoFrame(m);
  VexlaGoto(m, m->FrameCount + 5);
  VexlaDoFrame(m);
  VexlaGoto(m, 0);
  VexlaDoFrame(m);
  VexlaClose(m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Tree sets are allocated and cleared whole at every open: node areas of
  // megabytes only slow the search down without reaching other code.
  if (size >= 72) {
    uint64_t nodes = 0;
    for (int k = 0; k < 4; ++k) {
      uint32_t s;
      std::memcpy(&s, data + 56 + 4 * k, 4);
      nodes += s;
    }
    if (nodes > (256u << 10)) return 0;
  }
  // Every input starts from the same state: the clock where it began (moving
  // a millisecond a read, so that waits on it end at once) and sound devices
  // that keep nothing of what they played.
  plat::ClockSet(1000);
  plat::ClockSetStep(1);
  plat::HeadlessWaveForget();
  plat::HeadlessWaveRecord(false);
  int fd = ::memfd_create("movie", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    return 0;
  }
  PlayOnce(fd, OpenWholeFile | OpenAllTracks, 0xFFFFFFFFu, false);
  PlayOnce(fd, OpenTrack0, 0, false);  // streaming through the smallest ring
  PlayOnce(fd, OpenInterlace, 0xFFFFFFFFu, true);
  PlayOnce(fd, OpenDouble | OpenAllTracks, 0, false);
  ::close(fd);
  return 0;
}
