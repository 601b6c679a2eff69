// Fuzz target: one palette chunk's contents decoded over a palette, checked
// against a plain reference decoder written here from the chunk's rules.
//
// Input: the previous palette's seed byte, a byte whose bit 0 says whether
// the frame's palette was already handed out (PaletteFrame == FrameIndex),
// then the chunk's bytes after its length byte.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/frames.h"
#include "fuzz/fuzz_input.h"

namespace {

uint8_t Intensity(uint8_t v) {
  v &= 0x3F;
  return static_cast<uint8_t>(v * 4 + v / 16);
}

// The chunk's commands one by one, each entry written at the counter: keep
// (1nnnnnnn), copy from entry s on (01nnnnnn s), literal (00rrrrrr g b).
// Keep and copy read the previous palette; a command cut short by the end of
// the chunk, and entries past 255, do nothing.
void ReferencePalette(const uint8_t* previous, const std::vector<uint8_t>& c, uint8_t* out) {
  std::memcpy(out, previous, 768);
  size_t entry = 0, at = 0;
  while (entry < 256 && at < c.size()) {
    const uint8_t k = c[at];
    if (k >= 0x80) {
      entry += (k & 0x7Fu) + 1;
      at += 1;
    } else if (k >= 0x40) {
      if (at + 2 > c.size()) return;
      const size_t from = c[at + 1];
      for (size_t j = 0; j <= (k & 0x3Fu); ++j, ++entry) {
        if (entry < 256 && from + j < 256) std::memcpy(out + 3 * entry, previous + 3 * (from + j), 3);
      }
      at += 2;
    } else {
      if (at + 3 > c.size()) return;
      out[3 * entry] = Intensity(k);
      out[3 * entry + 1] = Intensity(c[at + 1]);
      out[3 * entry + 2] = Intensity(c[at + 2]);
      entry += 1;
      at += 3;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::Input in(data, size);
  const uint8_t seed = in.Byte();
  const bool handedOut = in.Byte() & 1;
  size_t n = 0;
  const uint8_t* body = in.Rest(&n);
  std::vector<uint8_t> chunk(body, body + n);  // exact size: a read past it is caught
  VexlaMovie m{};
  for (int i = 0; i < 768; ++i) m.Palette[i] = static_cast<uint8_t>(i * seed);
  m.FrameIndex = 3;
  m.PaletteFrame = handedOut ? 3 : -1;
  uint8_t expected[768];
  ReferencePalette(m.Palette, chunk, expected);
  vexla::DecodePalette(&m, chunk.data(), static_cast<uint32_t>(chunk.size()));
  if (std::memcmp(m.Palette, expected, sizeof expected) != 0) {
    for (int e = 0; e < 256; ++e) {
      if (std::memcmp(m.Palette + 3 * e, expected + 3 * e, 3) == 0) continue;
      std::fprintf(stderr, "entry %d is %u,%u,%u, the reference gives %u,%u,%u\n", e, m.Palette[3 * e],
                   m.Palette[3 * e + 1], m.Palette[3 * e + 2], expected[3 * e], expected[3 * e + 1],
                   expected[3 * e + 2]);
      break;
    }
    std::abort();
  }
  if (m.PaletteChanged != (handedOut ? 0u : 1u)) {
    std::fprintf(stderr, "PaletteChanged is %u for a palette %s handed out\n", m.PaletteChanged,
                 handedOut ? "already" : "not yet");
    std::abort();
  }
  return 0;
}
