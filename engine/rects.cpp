// Changed rectangles: after a frame has been decoded into a buffer,
// VexlaToBufferRect turns the decoder's ChangeMap (one byte per group of 16
// blocks in walk order) into rectangles, so that the caller copies only what
// changed to the screen.
#include <algorithm>

#include "engine/exports.h"
#include "engine/internal.h"
#include "engine/rects.h"
#include "engine/sound.h"

namespace vexla {

namespace {

constexpr uint32_t kGroupPixels = 64;  // 16 blocks of 4 pixels

// Grows `run` from the group at the walk position, which is known to be
// changed, over the following changed groups of the block row.  A run that
// reaches the row's end takes the rest of the row and leaves the walk in the
// next block row, with carry set when its last group continues there.
void Extend(RectWalk& w, const uint8_t* map, uint32_t width, ChangedRun* run) {
  for (;;) {
    if (w.walkX + kGroupPixels < width) {
      w.mapPos += 1;
      w.walkX += kGroupPixels;
      run->width += kGroupPixels;
      if (map[w.mapPos] == 0) return;
    } else {
      run->width += width - w.walkX;
      w.walkX = w.walkX + kGroupPixels - width;
      w.carry = w.walkX != 0;
      w.walkY += 4;
      w.mapPos += 1;
      return;
    }
  }
}

}  // namespace

bool TakeChangedRun(DecodeTarget& t, ChangedRun* run) {
  RectWalk& w = t.walk;
  const uint32_t width = 4 * t.geometry.blocksPerRow;
  const uint32_t height = 4 * t.blockRows;
  const uint8_t* map = t.changeMap;
  if (w.done) return false;
  if (width == 0 || height == 0 || uint64_t{t.geometry.blocksPerRow} * t.blockRows > 16ull * t.mapBytes) {
    w.done = 1;
    return false;
  }

  if (!w.carry) {
    if (!w.started) {
      w.mapPos = 0;
      w.started = 1;
    }
    if (w.walkY >= height) {
      w.done = 1;
      return false;
    }
    while (map[w.mapPos] == 0) {
      w.mapPos += 1;
      w.walkX += kGroupPixels;
      while (w.walkX >= width) {
        w.walkY += 4;
        if (w.walkY >= height) {
          w.done = 1;
          return false;
        }
        w.walkX -= width;
      }
    }
    *run = {w.walkX, w.walkY, 0, 4};
    Extend(w, map, width, run);
    return true;
  }

  // A changed group that began in the previous block row continues here.
  if (w.walkY >= height) {
    w.done = 1;
    return false;
  }
  *run = {0, w.walkY, 0, 4};
  if (w.walkX < width) {
    w.carry = 0;
    run->width = w.walkX;
    if (map[w.mapPos] != 0) Extend(w, map, width, run);
    return true;
  }
  // The group covers this whole row (rows of fewer than 16 blocks).  When it
  // ends exactly at the row's end the carry is over: the next group starts
  // the next row.
  run->width = width;
  w.walkX -= width;
  w.walkY += 4;
  w.carry = w.walkX != 0;
  return true;
}

uint32_t VexlaToBufferRectImpl(VexlaMovie* m, uint32_t mode) {
  if (!m) return 0;
  ServiceSound();
  if (m->RectState == 0 || mode == 2) return 0;
  if (m->RectState == 3) {
    m->RectState = 0;
    if (mode != 3) return 0;
    m->ChangedX = m->ChangedY = m->ChangedW = m->ChangedH = 0;
    return 1;
  }

  if (m->BlitStart == 0) {
    const uint32_t now = NowMs();
    m->BlitStart = now;
    if (m->DecompressStart) {
      m->DecompressTime += now - m->DecompressStart;
      m->DecompressStart = 0;
    }
  }

  // Only a buffer target keeps a ChangeMap.
  auto* t = static_cast<DecodeTarget*>(m->DecodeTarget);
  if (t && !(t->kind & 1)) t = nullptr;
  auto take = [t](ChangedRun* run) { return t && TakeChangedRun(*t, run); };

  ChangedRun pending{m->WalkRect[0], m->WalkRect[1], m->WalkRect[2], m->WalkRect[3]};
  if (m->RectState == 1) {
    if (!take(&pending)) {
      m->RectState = 0;
      if (!m->PaletteChanged) return 0;
      m->ChangedX = m->ChangedY = m->ChangedW = m->ChangedH = 0;
      return 1;
    }
    m->RectState = 2;
  }

  uint32_t x0 = pending.x, y0 = pending.y;
  uint32_t x1 = pending.x + pending.width, y1 = pending.y + pending.height;
  ChangedRun next{};
  if (mode == 1) {
    while (take(&next)) {
      x0 = std::min(x0, next.x);
      x1 = std::max(x1, next.x + next.width);
      y1 = next.y + next.height;
    }
    m->RectState = 3;
  } else {
    // Merge while the merged box costs no more than 5/4 of the rectangles'
    // own areas; the first one that does not merge starts the next call.
    uint64_t budget = uint64_t{pending.width} * pending.height * 5 / 4;
    for (;;) {
      if (!take(&next)) {
        m->RectState = 3;
        break;
      }
      pending = next;
      budget += uint64_t{next.width} * next.height * 5 / 4;
      const uint32_t mx0 = std::min(x0, next.x);
      const uint32_t mx1 = std::max(x1, next.x + next.width);
      const uint32_t my1 = next.y + next.height;
      if (budget < uint64_t{mx1 - mx0} * (my1 - y0)) break;
      x0 = mx0;
      x1 = mx1;
      y1 = my1;
    }
  }
  m->WalkRect[0] = pending.x;
  m->WalkRect[1] = pending.y;
  m->WalkRect[2] = pending.width;
  m->WalkRect[3] = pending.height;

  // The columns right of the last whole block and the rows below the last
  // block row (a width or height that is not a multiple of 4) go with the
  // rectangles that end there: a remap paints them (PaintOutsideBlocks).
  if (t && x1 == 4 * t->geometry.blocksPerRow && t->walk.width > x1) x1 = t->walk.width;
  if (t && y1 == 4 * t->blockRows && t->walk.height > y1) y1 = t->walk.height;
  if (m->EffectiveFlags & (OpenInterlace | OpenDouble)) {
    y0 *= 2;
    y1 *= 2;
  }
  m->ChangedX = static_cast<int32_t>(x0) + m->TargetX;
  m->ChangedY = static_cast<int32_t>(y0) + m->TargetY;
  m->ChangedW = static_cast<int32_t>(x1 - x0);
  m->ChangedH = static_cast<int32_t>(y1 - y0);
  return 1;
}

}  // namespace vexla
