// Byte trees: the plain walk.
#include "video/bytetree.h"

namespace vexla {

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
