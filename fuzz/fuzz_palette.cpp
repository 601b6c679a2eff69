// Fuzz target: one palette chunk's contents decoded over a palette.
//
// Input: the previous palette's seed byte, then the chunk's bytes after its
// length byte.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/frames.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::Input in(data, size);
  const uint8_t seed = in.Byte();
  size_t n = 0;
  const uint8_t* body = in.Rest(&n);
  std::vector<uint8_t> chunk(body, body + n);  // exact size: a read past it is caught
  VexlaMovie m{};
  for (int i = 0; i < 768; ++i) m.Palette[i] = static_cast<uint8_t>(i * seed);
  m.PaletteFrame = -1;
  vexla::DecodePalette(&m, chunk.data(), static_cast<uint32_t>(chunk.size()));
  if (m.PaletteChanged != 1) {
    std::fprintf(stderr, "a palette chunk did not mark the palette changed\n");
    std::abort();
  }
  return 0;
}
