// DecodeTarget: where DecodeVideoFrame writes a frame, filled by VexlaToBuffer
// (buffer form) or VexlaToScreen (screen form).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexla {

/// Steps the block writers use to move through the destination.
struct BlockGeometry {
  int32_t pitch;          ///< bytes from one destination line to the next
  uint32_t blocksPerRow;  ///< width / 4
  int32_t blockBackStep;  ///< subtracted after a Mono or Full block
  int32_t solidBackStep;  ///< subtracted after a Solid stretch
  int32_t rowAdvance;     ///< added at the end of a block row
};

/// State of the changed-rectangle walk of VexlaToBufferRect.
struct RectWalk {
  uint8_t done, carry, started, spare;
  uint32_t width, height, walkX, walkY, mapPos;
};

/// Buffer form of the target; the ChangeMap follows the record.
struct DecodeTarget {
  uint8_t kind;     ///< bit 0 set: buffer form
  uint8_t doubled;  ///< bit 0 set: each pixel row is written to two lines
  uint8_t pad[2];
  uint8_t* destination;  ///< first pixel of the first block's first line
  uint32_t blockRows;
  BlockGeometry geometry;
  RectWalk walk;
  uint32_t mapBytes;     ///< bytes of changeMap
  uint8_t changeMap[1];  ///< one byte per group of 16 blocks, then a 0 byte
};

/// Bytes to allocate for a buffer-form target of `blocks` blocks.
inline size_t DecodeTargetBytes(uint32_t blocks) {
  return offsetof(DecodeTarget, changeMap) + (blocks + 15) / 16 + 8;
}

}  // namespace vexla
