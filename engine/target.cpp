// Output targets: the buffer form of the DecodeTarget.
#include <cstring>

#include "engine/exports.h"
#include "engine/frames.h"
#include "engine/internal.h"
#include "video/target.h"

namespace vexla {
namespace {

bool Interlaced(const VexlaMovie* m) { return m->EffectiveFlags & OpenInterlace; }
bool Doubled(const VexlaMovie* m) { return m->EffectiveFlags & OpenDouble; }

}  // namespace

void PaintOutsideBlocks(VexlaMovie* m, uint8_t colour) {
  auto* t = static_cast<DecodeTarget*>(m ? m->DecodeTarget : nullptr);
  if (!t || !(t->kind & 1)) return;
  const uint32_t w = t->walk.width, h = t->walk.height;
  const uint32_t wb = w / 4 * 4, hb = h / 4 * 4;
  if (wb == w && hb == h) return;
  // Stored row r is line r of the target (every second line when
  // interlaced: the step says so), or lines 2r and 2r + 1 when doubled.
  const int copies = t->doubled ? 2 : 1;
  const intptr_t step = t->geometry.pitch;
  for (uint32_t r = 0; r < h; ++r)
    for (int k = 0; k < copies; ++k) {
      uint8_t* line = t->destination + (static_cast<intptr_t>(r) * copies + k) * step;
      if (r < hb)
        std::memset(line + wb, colour, w - wb);
      else
        std::memset(line, colour, w);
    }
}

/// Frees the movie's target; returns the bytes it counted.
uint32_t ReleaseTarget(VexlaMovie* m) {
  if (!m->DecodeTarget) return 0;
  uint32_t size = m->DecodeTargetSize;
  MovieFree(m, m->DecodeTarget, size);
  m->DecodeTarget = nullptr;
  m->DecodeTargetSize = 0;
  return size;
}

uint32_t VexlaToBufferImpl(VexlaMovie* m, int32_t x, int32_t y, int32_t pitch, uint32_t height, void* buffer,
                           uint32_t bottomUp) {
  if (!m) return 0;
  if (!buffer) return ReleaseTarget(m);

  const uint32_t hd = DecodedHeight(m);
  const int32_t p = Interlaced(m) ? 2 * pitch : pitch;
  const int32_t f = Doubled(m) ? 7 : 3;

  auto* t = static_cast<DecodeTarget*>(m->DecodeTarget);
  if (!t || !(t->kind & 1)) {
    ReleaseTarget(m);
    const uint32_t blocks = (m->Width / 4) * (hd / 4);
    const uint32_t counted = m->Width * hd / 256 + 64;  // as the memory figures count it (common/alloc.h)
    t = static_cast<DecodeTarget*>(MovieAlloc(m, counted, DecodeTargetBytes(blocks)));
    if (!t) {
      AccountMemory(m, -static_cast<int64_t>(counted));
      return 0;
    }
    t->mapBytes = static_cast<uint32_t>(DecodeTargetBytes(blocks) - offsetof(DecodeTarget, changeMap));
    m->DecodeTarget = t;
    m->DecodeTargetSize = counted;
  }
  m->TargetX = x;
  m->TargetY = y;

  t->kind = 1;
  t->doubled = Doubled(m) ? 1 : 0;
  auto* base = static_cast<uint8_t*>(buffer);
  const int64_t line = bottomUp ? int64_t{static_cast<int32_t>(height)} - y - 1 : y;
  t->destination = base + x + int64_t{pitch} * line;
  t->geometry.blocksPerRow = m->Width / 4;
  t->blockRows = hd / 4;
  // Pictures whose width is not a multiple of 4 are decoded on the grid of
  // whole blocks: a block row spans 4 x (Width / 4) pixels, and the pixels to
  // its right are left as they are.
  const int32_t span = static_cast<int32_t>(4 * (m->Width / 4));
  if (!bottomUp) {
    t->geometry.blockBackStep = f * p - 4;
    t->geometry.solidBackStep = f * p;
    t->geometry.pitch = p;
    t->geometry.rowAdvance = (f + 1) * p - span;
  } else {
    t->geometry.blockBackStep = -(f * p + 4);
    t->geometry.solidBackStep = -(f * p);
    t->geometry.pitch = -p;
    t->geometry.rowAdvance = -((f + 1) * p + span);
  }
  t->walk.width = m->Width;
  t->walk.height = hd;
  return m->DecodeTargetSize;
}

}  // namespace vexla
