// Byte trees: building a tree's lookup table.
#include "video/bytetree.h"

namespace vexla {

void ByteTreeTable::Build(const uint32_t* tree) {
  nodes_ = tree;
  struct Item {
    uint32_t at, depth, code;
  };
  Item stack[kByteTreeMaxNodes + 2];
  // The width: the deepest code, at most kBits.
  unsigned deepest = 0;
  unsigned sp = 0;
  stack[sp++] = {0, 0, 0};
  while (sp > 0) {
    const Item it = stack[--sp];
    const uint32_t w = nodes_[it.at];
    // An internal node at depth kBits also ends the descent, so longer codes cap the width at 10.
    if (w & 0x80000000u || it.depth == kBits) {
      if (it.depth > deepest) deepest = it.depth;
      continue;
    }
    stack[sp++] = {it.at + 1, it.depth + 1, 0};
    stack[sp++] = {it.at + w / 4, it.depth + 1, 0};
  }
  bits_ = deepest;
  sp = 0;
  stack[sp++] = {0, 0, 0};
  while (sp > 0) {
    const Item it = stack[--sp];
    const uint32_t w = nodes_[it.at];
    if (w & 0x80000000u) {
      const auto e = static_cast<uint16_t>((w & 0xFFu) | it.depth << 8);
      // Higher index bits belong to the next code, so they may be anything: at width 3, code 1 of
      // depth 1 fills entries 1, 3, 5 and 7.
      for (uint32_t i = it.code; i < (1u << bits_); i += 1u << it.depth) entry_[i] = e;
    } else if (it.depth == bits_) {
      // Reached only at width kBits; a word index of at most 510 fits the 9 bits Decode keeps.
      entry_[it.code] = static_cast<uint16_t>(kLongCode | it.at);
    } else {
      stack[sp++] = {it.at + 1, it.depth + 1, it.code};
      // The first bit read is index bit 0, so depth numbers the bit.
      stack[sp++] = {it.at + w / 4, it.depth + 1, it.code | 1u << it.depth};
    }
  }
}

}  // namespace vexla
