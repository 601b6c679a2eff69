// Fuzz target: a movie file of any content is opened, every frame is
// decoded into a buffer and its sound taken, the movie is positioned at and
// closed again.  Built with -fsanitize=fuzzer for libFuzzer, or with
// replay_main.cpp as a plain program that replays saved inputs.
//
// The header's Reserved word (offset 100), which the engine never reads,
// chooses how the movie is opened, so that one execution opens it once and
// the fuzzer still reaches every way of opening: bit 0 whole file, bit 1
// streaming through the smallest ring, bits 2-3 the height mode forced,
// bit 4 a bottom-up buffer, bit 5 every sound track (else track 0 alone),
// bit 6 no sound at all, bit 7 a screen target (VexlaToScreen) in a small
// banked video memory instead of a buffer: the picture placed across the
// first bank boundary, bits 8-9 widening the pitch by 4 bytes each, bit 10
// banks of 16 KB granularity (else 64 KB).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "vexla.h"
#include "platform/vidmem.h"
#include "platform/platform.h"
#include "platform/wave.h"
#include "platform/inspect.h"

namespace {

constexpr uint64_t kMaxPixels = 1u << 16;  // bigger pictures are opened but not decoded
constexpr uint32_t kMaxFrames = 16;  // longer movies are positioned past their end instead
constexpr uint32_t kMaxTrackData = 1u << 16;  // larger chunks are played, not also taken

uint32_t OpenFlags(uint32_t choice) {
  uint32_t flags = 0;
  if (choice & 1) flags |= OpenWholeFile;
  if (choice & 4) flags |= OpenInterlace;
  if (choice & 8) flags |= OpenDouble;
  if (!(choice & 64)) flags |= (choice & 32) ? OpenAllTracks : OpenTrack0;
  return flags;
}

void PlayOnce(int fd, uint32_t choice) {
  ::lseek(fd, 0, SEEK_SET);
  const uint32_t extra = (choice & 2) ? 0 : 0xFFFFFFFFu;
  VexlaMovie* m = VexlaOpen(reinterpret_cast<const void*>(static_cast<intptr_t>(fd)),
                            OpenFlags(choice) | OpenHandle, extra);
  if (!m) return;
  std::vector<uint8_t> pixels;
  std::vector<uint16_t> banks;
  const uint64_t area = uint64_t{m->Width} * m->Height;
  if (area && area <= kMaxPixels && (choice & 128)) {
    // A few banks of simulated video memory, the picture straddling the first
    // boundary, so that block rows are split and staged.
    const uint32_t pitch = ((m->Width + 3) & ~3u) + 4 * ((choice >> 8) & 3);
    const uint32_t granularity = (choice & 1024) ? 16384 : plat::kVideoWindowBytes;
    const uint32_t y = plat::kVideoWindowBytes / pitch ? plat::kVideoWindowBytes / pitch - 1 : 0;
    const size_t bytes = (size_t{y + 2 * m->Height + 8} * pitch + 65535) / 65536 * 65536 + 65536;
    if (plat::VideoMemoryReset(bytes, granularity, 0x5A)) {
      banks.resize(bytes / 65536 + 1);
      for (size_t b = 0; b < banks.size(); ++b) banks[b] = static_cast<uint16_t>(b * (65536 / granularity));
      VexlaToScreen(m, 0, static_cast<int32_t>(y), static_cast<int32_t>(pitch), banks.data(), plat::VideoSetBank);
    }
  } else if (area && area <= kMaxPixels) {
    // A buffer of exactly the picture, so that a stray write is an overflow.
    pixels.assign(area, 0);
    VexlaToBuffer(m, 0, 0, static_cast<int32_t>(m->Width), m->Height, pixels.data(), (choice & 16) ? 1 : 0);
  }
  // Each track's data as a caller would take it, into exactly the
  // TrackChunkMax bytes it is told to provide.
  std::vector<uint8_t> trackData;
  const uint32_t frames = m->FrameCount < kMaxFrames ? m->FrameCount + 2 : kMaxFrames;
  for (uint32_t i = 0; i < frames; ++i) {
    for (int t = 0; t < 7; ++t) {
      if (!VexlaSoundInTrack(m, VexlaTrackFlag(t)) || m->TrackChunkMax[t] > kMaxTrackData) continue;
      trackData.assign(m->TrackChunkMax[t] + 1, 0);  // +1: never an empty buffer
      VexlaGetTrackData(m, trackData.data(), VexlaTrackFlag(t));
    }
    VexlaDoFrame(m);
    while (VexlaToBufferRect(m, 0)) {
    }
    VexlaNextFrame(m);
    plat::ClockAdvance(9);  // the headless sound device plays on this clock
    VexlaWait(m);
    if (i == 2) VexlaSoundOnOff(m, 0);
    if (i == 3) VexlaSoundOnOff(m, 1);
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
  uint32_t choice = 0;
  if (size >= 104) std::memcpy(&choice, data + 100, 4);
  // Every input starts from the same state: the clock where it began (moving
  // a millisecond a read, so that waits on it end at once) and sound devices
  // that keep nothing of what they played.
  plat::ClockSet(1000);
  plat::ClockSetStep(1);
  plat::HeadlessWaveForget();
  plat::HeadlessWaveRecord(false);
  static int fd = ::memfd_create("movie", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  PlayOnce(fd, choice);
  // The devices go now, so that an input frees all it took (libFuzzer looks
  // for leaks after every input that did not).
  plat::HeadlessWaveForget();
  return 0;
}
