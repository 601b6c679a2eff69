// Byte trees: 8-bit Huffman trees, shared by the value trees of a movie and
// the audio decoder.
#include "video/bitreader.h"

namespace vexla {

namespace {
// Stack tops that are not node positions: Last lies below every internal
// node of the tree (popping it means the tree's last leaf), End below Last
// (popping it means the closing bit).
constexpr uint32_t kStackLast = 0xFFFFFFFEu;
constexpr uint32_t kStackEnd = 0xFFFFFFFFu;
}  // namespace

bool ReadByteTree(BitReader& bits, uint32_t* nodes, uint32_t capacity) {
  if (capacity > kByteTreeMaxNodes) capacity = kByteTreeMaxNodes;
  // The stack of internal nodes whose first sub-tree is still being read is
  // kept as a chain through their own (reserved, not yet written) words.
  uint32_t top = kStackLast;
  uint32_t next = 0;
  for (;;) {
    if (bits.Bit()) {
      if (next >= capacity) break;
      nodes[next] = top;
      top = next++;
      continue;
    }
    uint32_t t = top;
    if (t == kStackEnd) return true;
    top = t == kStackLast ? kStackEnd : nodes[t];
    if (next >= capacity) break;
    nodes[next] = 0x80000000u | bits.Bits(8);
    ++next;
    if (t != kStackLast) nodes[t] = (next - t) * 4;  // to the word after the leaf
  }
  if (capacity > 0) nodes[0] = kByteTreeEmpty;
  return false;
}

uint8_t DecodeByteTree(const uint32_t* nodes, BitReader& bits) {
  uint32_t w = *nodes;
  while (!(w & 0x80000000u)) {
    if (bits.Bit()) nodes += w / 4;
    else ++nodes;
    w = *nodes;
  }
  return static_cast<uint8_t>(w);
}

}  // namespace vexla
