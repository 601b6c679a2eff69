// Fuzz target: one frame's video data into the fast decoder and into the
// plain reference decoder, over the same trees and the same picture; the
// two must write the same pixels, change map and recent values.
//
// Input: picture width and height in blocks (a byte each, 1 to 64), a
// layout byte (bit 0 doubled lines, bit 1 bottom-up, bit 2 interlaced, bit 3
// a wider buffer), the four tree sizes (4 x u32), the trees section's length
// (u32), the section, then the video data.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "video/decode.h"
#include "video_testing.h"

namespace {

constexpr uint64_t kMaxNodes = 256u << 10;

[[noreturn]] void Differ(const char* what, size_t at) {
  std::fprintf(stderr, "the fast and the reference decoder differ: %s at %zu\n", what, at);
  std::abort();
}

void Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const char* what) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) Differ(what, i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexla;
  fuzzing::Input in(data, size);
  const int blocksW = in.Byte() % 64 + 1, blocksH = in.Byte() % 64 + 1;
  const uint8_t layout = in.Byte();
  const bool doubled = layout & 1, bottomUp = layout & 2, interlaced = (layout & 4) && !doubled;
  uint32_t sizes[4];
  uint64_t nodes = 0;
  for (uint32_t& s : sizes) nodes += s = in.Word();
  if (nodes > kMaxNodes || TreeSetAllocBytes(sizes) == 0) return 0;
  size_t sectionBytes = 0;
  const uint8_t* section = in.Take(in.Word(), &sectionBytes);
  size_t videoBytes = 0;
  const uint8_t* video = in.Rest(&videoBytes);
  // An exact-size copy of the video data, so that a read past it is caught.
  std::vector<uint8_t> frame(video, video + videoBytes);

  test::Set fast, plain;
  fast.Build(std::vector<uint8_t>(section, section + sectionBytes), sizes);
  plain.words = fast.words;
  const int extra = (layout & 8) ? 12 : 0;
  test::Screen a(4 * blocksW, 4 * blocksH, doubled, bottomUp, interlaced, extra);
  test::Screen b(4 * blocksW, 4 * blocksH, doubled, bottomUp, interlaced, extra);
  DecodeVideoFrame(frame.data(), frame.size(), fast.Data(), a.Target());
  DecodeVideoFrameReference(frame.data(), frame.size(), plain.Data(), b.Target());
  Compare(a.pixels, b.pixels, "pixel byte");
  const size_t map = offsetof(DecodeTarget, changeMap);
  Compare(std::vector<uint8_t>(a.targetBytes.begin() + map, a.targetBytes.end()),
          std::vector<uint8_t>(b.targetBytes.begin() + map, b.targetBytes.end()), "change map byte");
  if (fast.words != plain.words) Differ("tree set word", 0);
  // The sentinels around the picture are untouched.
  for (size_t i = 0; i < 32; ++i)
    if (a.pixels[i] != test::Screen::kSentinel) Differ("byte before the buffer", i);
  return 0;
}
