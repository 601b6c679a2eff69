// The player's loop over a display buffer, for the tests and the
// benchmarks: a new palette installed (and remapped to when the screen
// keeps colours), the frame decoded, its changed rectangles blitted.
#pragma once

#include <cstdint>

#include "vexlabuf.h"
#include "vexla.h"
#include "platform/gdi.h"
#include "platform/window.h"

namespace display_loop {

/// Plays every frame of a movie into a buffer as the player does: a new
/// palette is installed (and remapped to when the screen keeps colours),
/// the frame decoded, and its changed rectangles blitted one by one until
/// none is left or a blit has drawn the whole buffer.  Answers the number of
/// blits that answered BufferRedrawn.  With `whole` the whole picture is
/// blitted at every frame instead (for comparison).
inline int PlayInto(VexlaMovie* m, VexlaBuffer* b, plat::DcHandle dc = nullptr, bool whole = false) {
  VexlaToBuffer(m, 0, 0, static_cast<int32_t>(b->Pitch), b->Height, b->Pixels, b->BottomUp);
  int redraws = 0;
  for (uint32_t f = 0; f < m->FrameCount; ++f) {
    if (m->PaletteChanged) {
      VexlaBufferNewPalette(b, m->Palette, 0);
      if (b->FreeEntries < 256) VexlaColorRemap(m, b->Palette, b->PaletteSize, b->PaletteType);
    }
    VexlaDoFrame(m);
    if (whole) {
      while (VexlaToBufferRect(m, 2)) {
      }
      if (VexlaBufferBlit(b, dc, 0, 0, 0, 0, b->Width, b->Height)) ++redraws;
    }
    while (!whole && VexlaToBufferRect(m, b->RectMode)) {
      const uint32_t answer = VexlaBufferBlit(b, dc, 0, 0, static_cast<uint32_t>(m->ChangedX), static_cast<uint32_t>(m->ChangedY),
                                              static_cast<uint32_t>(m->ChangedW), static_cast<uint32_t>(m->ChangedH));
      if (answer) {
        ++redraws;
        break;
      }
    }
    if (f + 1 < m->FrameCount) VexlaNextFrame(m);
  }
  return redraws;
}

}  // namespace display_loop
