// DecodeVideoFrameReference: the frame decoder in its plainest form, one
// tree walk bit by bit per value and one pixel at a time, to check and time
// DecodeVideoFrame against.
#include <vector>

#include "video/bitreader.h"
#include "video/decode.h"
#include "video/trees.h"

namespace vexla {

namespace {

struct ReferenceFrame {
  void* set;
  DecodeTarget* target;
  BitReader bits;
  bool doubled;
  uint8_t* dest;
  uint32_t rowLeft;
  uint32_t rowsLeft;
  uint64_t block = 0;            // blocks of the frame walked so far
  std::vector<uint8_t> written;  // per group of 16 blocks: a block was drawn

  int Lines() const { return doubled ? 8 : 4; }
  const BlockGeometry& Geometry() const { return target->geometry; }

  /// Pixel x of line `line` of the block at the destination.
  void Put(int line, int x, uint8_t pixel) { dest[line * Geometry().pitch + x] = pixel; }

  /// Pixel row y of a block, doubled or not.
  void PutRow(int y, const uint8_t pixels[4]) {
    for (int copy = 0; copy < (doubled ? 2 : 1); ++copy)
      for (int x = 0; x < 4; ++x) Put(doubled ? 2 * y + copy : y, x, pixels[x]);
  }

  /// After a block (or a stretch): false once the frame's last block is done.
  bool NextBlock(uint32_t k) {
    block += k;
    rowLeft -= k;
    if (rowLeft > 0) return true;
    if (--rowsLeft == 0) return false;
    dest += Geometry().rowAdvance;
    rowLeft = Geometry().blocksPerRow;
    return true;
  }

  void Mark(uint32_t k) {
    for (uint64_t b = block; b < block + k; ++b) written[b / 16] = 1;
  }

  /// Runs the frame; returns when its last block row ends.
  void Run() {
    for (;;) {
      uint32_t type = DecodeTreeValueReference(set, TypeTree, bits);
      uint32_t n = kRunLengthTable[(type >> 2) & 63];
      for (; n > 0;) {
        uint32_t k = 1;
        switch (static_cast<BlockKind>(type & 3)) {
          case BlockKind::Mono: {
            uint32_t q = DecodeTreeValueReference(set, MonoColourTree, bits);
            uint32_t m = DecodeTreeValueReference(set, MonoMapTree, bits);
            for (int y = 0; y < 4; ++y) {
              uint8_t row[4];
              for (int x = 0; x < 4; ++x)
                row[x] = static_cast<uint8_t>((m >> (4 * y + x)) & 1 ? q >> 8 : q & 0xFF);
              PutRow(y, row);
            }
            Mark(1);
            dest += (Lines() - 1) * Geometry().pitch;
            dest -= Geometry().blockBackStep;
            break;
          }
          case BlockKind::Full:
            for (int y = 0; y < 4; ++y) {
              uint32_t v = DecodeTreeValueReference(set, FullTree, bits);
              uint32_t w = DecodeTreeValueReference(set, FullTree, bits);
              uint8_t row[4] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                                static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
              PutRow(y, row);
            }
            Mark(1);
            dest += (Lines() - 1) * Geometry().pitch;
            dest -= Geometry().blockBackStep;
            break;
          case BlockKind::Skip:
            k = n < rowLeft ? n : rowLeft;
            dest += 4 * k;
            break;
          case BlockKind::Solid: {
            k = n < rowLeft ? n : rowLeft;
            for (int line = 0; line < Lines(); ++line)
              for (uint32_t x = 0; x < 4 * k; ++x) Put(line, static_cast<int>(x), type >> 8);
            Mark(k);
            dest += (Lines() - 1) * Geometry().pitch + 4 * static_cast<int64_t>(k);
            dest -= Geometry().solidBackStep;
            break;
          }
        }
        n -= k;
        if (!NextBlock(k)) return;
      }
    }
  }
};

}  // namespace

void DecodeVideoFrameReference(const uint8_t* data, size_t size, void* treeSet,
                               DecodeTarget* target) {
  ResetRecentValues(treeSet);
  if (!(target->kind & 1)) return;
  target->walk.done = target->walk.carry = target->walk.started = 0;
  target->walk.walkX = target->walk.walkY = 0;

  const uint64_t blocks = static_cast<uint64_t>(target->geometry.blocksPerRow) * target->blockRows;
  const uint64_t groups = (blocks + 15) / 16;
  ReferenceFrame f{treeSet,
                   target,
                   BitReader(data, size),
                   (target->doubled & 1) != 0,
                   target->destination,
                   target->geometry.blocksPerRow,
                   target->blockRows,
                   0,
                   std::vector<uint8_t>(static_cast<size_t>(groups), 0)};
  bool lastWritten = false;
  if (blocks > 0) {
    f.Run();
    lastWritten = f.written[groups - 1] != 0;
  }

  // Each group byte tells whether a block of the group was drawn.  The byte
  // after the last group is cleared as well when that group was drawn or is
  // complete, so that a 0 byte always follows the last group holding 1.
  uint64_t bytes = groups + (lastWritten || blocks % 16 == 0 ? 1 : 0);
  for (uint64_t i = 0; i < bytes && i < target->mapBytes; ++i)
    target->changeMap[i] = i < groups ? f.written[i] : 0;
}

}  // namespace vexla
