// Fuzz target: the record walk.  A movie of a fixed small picture, with
// trees under which any video data is one Skip run, is made around frame
// records and sound tracks taken from the input; every record is walked
// (palette chunk, audio chunks in track order, video data), its sound fed to
// the tracks and taken by the caller, twice round the movie.
//
// Input: per track 0-6 a format byte (bit 0 present, bit 1 compressed, bit 2
// stereo, bit 3 16-bit) and its largest chunk (u16); a byte of choices (bit
// 0 a ring record, bit 1 streaming); then records, each a type byte, a
// length (u16) and its bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/platform.h"
#include "platform/wave.h"
#include "platform/inspect.h"
#include "support/fixtures.h"

namespace {

constexpr int kMaxRecords = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexla::writer;
  fuzzing::Input in(data, size);
  static const std::vector<uint8_t> trees = [] {
    std::array<uint32_t, 4> s{};
    return fixtures::SkipTrees(&s);
  }();
  static const std::array<uint32_t, 4> treeSizes = [] {
    std::array<uint32_t, 4> s{};
    fixtures::SkipTrees(&s);
    return s;
  }();
  RawMovie movie;
  movie.header.width = 16;
  movie.header.height = 8;
  movie.header.frameRate = -10000;
  movie.header.treeSize = treeSizes;
  movie.trees = trees;
  for (int t = 0; t < 7; ++t) {
    const uint8_t f = in.Byte();
    movie.header.trackChunkMax[t] = in.Byte() | uint32_t{in.Byte()} << 8;
    if (!(f & 1)) continue;
    movie.header.trackFormat[t] =
        0x40000000u | 8000u | ((f & 2) ? 0x80000000u : 0) | ((f & 4) ? 0x10000000u : 0) | ((f & 8) ? 0x20000000u : 0);
  }
  const uint8_t choices = in.Byte();
  for (int r = 0; r < kMaxRecords; ++r) {
    const uint8_t type = in.Byte();
    size_t got = 0;
    const uint8_t* bytes = in.Take(in.Byte() | size_t{in.Byte()} << 8, &got);
    if (r > 0 && got == 0 && type == 0) break;
    movie.AddRecord(type, std::span<const uint8_t>(bytes, got));
  }
  if (choices & 1) movie.header.headerFlags = kRingRecord;
  movie.FillCounts();
  if (movie.header.frameCount == 0) return 0;
  const std::vector<uint8_t> file = AssembleMovie(movie);

  plat::ClockSet(1000);
  plat::ClockSetStep(1);
  plat::HeadlessWaveForget();
  plat::HeadlessWaveRecord(false);
  static int fd = ::memfd_create("records", MFD_CLOEXEC);
  if (fd < 0 || ::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size()))
    return 0;
  ::lseek(fd, 0, SEEK_SET);
  const uint32_t flags = OpenHandle | OpenAllTracks | ((choices & 2) ? 0 : OpenWholeFile);
  VexlaMovie* m = VexlaOpen(reinterpret_cast<const void*>(static_cast<intptr_t>(fd)), flags, 0);
  if (!m) return 0;
  std::vector<uint8_t> pixels(16 * 8);
  VexlaToBuffer(m, 0, 0, 16, 8, pixels.data(), 0);
  std::vector<uint8_t> trackData;
  for (uint32_t i = 0; i < 2 * m->FrameCount + 2; ++i) {
    for (int t = 0; t < 7; ++t) {
      if (!VexlaSoundInTrack(m, VexlaTrackFlag(t))) continue;
      trackData.assign(m->TrackChunkMax[t] + 1, 0);
      VexlaGetTrackData(m, trackData.data(), VexlaTrackFlag(t));
    }
    VexlaDoFrame(m);
    VexlaNextFrame(m);
    plat::ClockAdvance(9);
    VexlaWait(m);
  }
  VexlaClose(m);
  plat::HeadlessWaveForget();  // an input frees all it took
  return 0;
}
