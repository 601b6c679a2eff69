// The changed-rectangle walk over a buffer target's ChangeMap.
#pragma once

#include <cstdint>

#include "video/target.h"

namespace vexla {

/// One rectangle of the walk, in decoded rows (not yet doubled for the
/// interlaced and doubled height modes), relative to the movie's corner.
struct ChangedRun {
  uint32_t x, y, width, height;
};

/// Takes the next rectangle of changed groups from the target's ChangeMap,
/// continuing the walk state that the decoder reset at the frame's start.
/// False once the walk has ended (and on every later call until the next
/// frame).  The walk runs on the grid of whole blocks: 4 x blocks per row
/// pixels by 4 x block rows, so that it never reports pixels the decoder
/// cannot have written, and never reads past the map.
bool TakeChangedRun(DecodeTarget& target, ChangedRun* run);

}  // namespace vexla
