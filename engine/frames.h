// Frame stepping inside the engine: the frame setup, positioning, and the
// frame-rate arithmetic.
#pragma once

#include <cstdint>

#include "vexla.h"

namespace vexla {

/// Makes the record of FrameIndex current (reads it when streaming); at
/// frame 0 also clears the palette and restarts the sound.
void PositionAtFrame(VexlaMovie* movie);
/// Streaming: reads the record of FrameIndex into the record buffer, which
/// becomes the current record.
void ReadCurrentRecord(VexlaMovie* movie);
/// Parses the current record and decodes its palette chunk; wraps past the
/// last frame (through the ring record when there is one).  `recordRead`
/// says the current record has been read already (after positioning), so
/// that a streamed ring record is not read twice.
void FrameSetup(VexlaMovie* movie, bool recordRead = false);
/// Decodes a palette chunk of `size` bytes into movie->Palette.
void DecodePalette(VexlaMovie* movie, const uint8_t* chunk, uint32_t size);
/// Buffer targets of pictures whose width or height is not a multiple of 4:
/// gives the pixels outside whole blocks (the last Width mod 4 columns and
/// the rows below the last block row, which the movie does not store) the
/// colour `colour`.  A remap calls it with what colour 0 became, so that
/// they show the movie's colour 0 as the cleared buffer does where no remap
/// is needed.
void PaintOutsideBlocks(VexlaMovie* movie, uint8_t colour);
/// The frame-rate code set with VexlaFrameRate.
int32_t CurrentFrameRate();

/// Frame period in 10-microsecond units of a FrameRate code.
inline uint32_t PeriodOf(int32_t frameRate) {
  if (frameRate > 0) return static_cast<uint32_t>(frameRate) * 100u;
  if (frameRate < 0) return static_cast<uint32_t>(-static_cast<int64_t>(frameRate));
  return 0;
}
/// Frames in one second for a period (at least 1).
inline uint32_t FramesPerSecond(uint32_t period) {
  uint32_t f = period ? 100000u / period : 100000u;
  return f ? f : 1;
}

/// True when due time `a` is at or after `b` on the 32-bit 10-microsecond
/// clock, however often it has wrapped (the two are less than 2^31 apart).
inline bool DueReached(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }

/// Closes the timing samples of the current frame.
void FrameCloseOut(VexlaMovie* movie);

}  // namespace vexla
