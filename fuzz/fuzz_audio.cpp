// Fuzz target: one compressed audio chunk into the fast decoder and into the
// plain reference decoder; the two must give the same status and the same
// bytes, into linear output and into a circular buffer that wraps.
//
// Input: the track's format bits (a byte: bit 0 stereo, bit 1 16-bit), the
// unpacked length (u32, cut to 20 KiB), where the circular output starts
// (u16), then the chunk's bitstream.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/decode.h"
#include "fuzz/fuzz_input.h"

namespace {

// Past 4096 sample frames of 16-bit stereo, where the decoder checks again for
// a bitstream that ran out.
constexpr uint32_t kMaxUnpacked = 20u << 10;

struct alignas(16) Area {
  uint32_t words[vexla::kAudioTreeAreaBytes / 4];
};

[[noreturn]] void Differ(const char* what, size_t at) {
  std::fprintf(stderr, "the fast and the reference audio decoder differ: %s at %zu\n", what, at);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexla;
  fuzzing::Input in(data, size);
  const uint8_t bits = in.Byte();
  const uint32_t format =
      0x40000000u | 0x80000000u | 22050u | ((bits & 1) ? 0x10000000u : 0) | ((bits & 2) ? 0x20000000u : 0);
  const uint32_t unpacked = in.Word() % (kMaxUnpacked + 1);
  const uint32_t startAt = in.Byte() | uint32_t{in.Byte()} << 8;
  size_t streamBytes = 0;
  const uint8_t* stream = in.Rest(&streamBytes);
  std::vector<uint8_t> chunk(stream, stream + streamBytes);  // exact size: a read past it is caught

  static Area fastArea, plainArea;
  // Linear output of exactly the unpacked length (+1: never empty).
  std::vector<uint8_t> a(unpacked + 1, 0x5A), b(unpacked + 1, 0x5A);
  AudioChunkStatus sa = DecodeAudioChunk(chunk.data(), chunk.size(), unpacked, fastArea.words, a.data(),
                                         a.data() + unpacked, a.data(), format);
  AudioChunkStatus sb = DecodeAudioChunkReference(chunk.data(), chunk.size(), unpacked, plainArea.words, b.data(),
                                                  b.data() + unpacked, b.data(), format);
  if (sa != sb) Differ("status", 0);
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) Differ("linear byte", i);
  if (a[unpacked] != 0x5A) Differ("byte after the output", unpacked);

  // A circular buffer a little smaller than the chunk, starting inside it.
  const uint32_t ring = unpacked / 2 + 8;
  std::vector<uint8_t> c(ring, 0x33), d(ring, 0x33);
  const uint32_t pos = startAt % ring;
  sa = DecodeAudioChunk(chunk.data(), chunk.size(), unpacked, fastArea.words, c.data(), c.data() + ring, c.data() + pos,
                        format);
  sb = DecodeAudioChunkReference(chunk.data(), chunk.size(), unpacked, plainArea.words, d.data(), d.data() + ring,
                                 d.data() + pos, format);
  if (sa != sb) Differ("circular status", 0);
  if (c != d) Differ("circular byte", 0);
  return 0;
}
