// Fuzz target: a trees section into BuildTreeSet, then values read through
// the lookup tables and by the plain bit-by-bit walk, which must agree.
//
// Input: the four tree sizes (4 x u32), the section's length (u32), the
// section, then bits to decode values from.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "video/trees.h"

namespace {

constexpr uint64_t kMaxNodes = 256u << 10;  // larger sets only slow the search down

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexla;
  fuzzing::Input in(data, size);
  uint32_t sizes[4];
  uint64_t nodes = 0;
  for (uint32_t& s : sizes) nodes += s = in.Word();
  if (nodes > kMaxNodes) return 0;
  size_t sectionBytes = 0;
  const uint8_t* section = in.Take(in.Word(), &sectionBytes);
  size_t bitBytes = 0;
  const uint8_t* bits = in.Rest(&bitBytes);

  const size_t setBytes = TreeSetAllocBytes(sizes);
  if (setBytes == 0) return 0;
  // The scratch area as the opener lays it out: the section from offset
  // 4096, in an area of exactly the size it is told of.
  std::vector<uint8_t> scratch(std::max<size_t>((sectionBytes + 4099) & ~size_t{3}, 8192), 0xEE);
  if (sectionBytes) std::memcpy(scratch.data() + 4096, section, sectionBytes);
  std::vector<uint32_t> fast((setBytes + 3) / 4, 0xA5A5A5A5u);
  const bool built = BuildTreeSet(scratch.data(), scratch.size(), sectionBytes, fast.data(), sizes);
  (void)built;  // a refused section still leaves a set that is safe to decode with
  std::vector<uint32_t> plain = fast;

  // Up to 64 values of each tree in turn, through both readers.
  BitReader a(bits, bitBytes), b(bits, bitBytes);
  for (int i = 0; i < 256; ++i) {
    const ValueTree tree = static_cast<ValueTree>(i & 3);
    uint16_t x = DecodeTreeValue(fast.data(), tree, a);
    uint16_t y = DecodeTreeValueReference(plain.data(), tree, b);
    if (x != y || (!a.Overrun() && a.Position() != b.Position())) {
      std::fprintf(stderr, "tree %d value %d: table %u at bit %llu, walk %u at bit %llu\n", tree, i, x,
                   static_cast<unsigned long long>(a.Position()), y, static_cast<unsigned long long>(b.Position()));
      std::abort();
    }
  }
  if (std::memcmp(fast.data(), plain.data(), fast.size() * 4) != 0) {
    std::fprintf(stderr, "the recent values differ between the table and the walk\n");
    std::abort();
  }
  return 0;
}
