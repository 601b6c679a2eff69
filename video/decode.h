// DecodeVideoFrame: one frame's video data into a DecodeTarget.
#pragma once

#include <cstddef>
#include <cstdint>

#include "video/target.h"

namespace vexla {

/// Decodes `size` bytes of video data with `treeSet` into `target`.  Never
/// reads outside [data, data + size): missing bits read as 0.  Always ends
/// (every type word covers at least one block).
void DecodeVideoFrame(const uint8_t* data, size_t size, void* treeSet, DecodeTarget* target);

/// The plain reference form of the same: a bit-by-bit tree walk and a simple
/// block loop, for tests and the benchmark.  Produces the same pixels,
/// ChangeMap and recent values as DecodeVideoFrame.
void DecodeVideoFrameReference(const uint8_t* data, size_t size, void* treeSet,
                               DecodeTarget* target);

}  // namespace vexla
