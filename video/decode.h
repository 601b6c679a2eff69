// DecodeVideoFrame: one frame's video data into a DecodeTarget.
#pragma once

#include <cstddef>
#include <cstdint>

#include "video/target.h"

namespace vexla {

/// Blocks in a run, by bits 2-7 of its type word.
inline constexpr uint16_t kRunLengthTable[64] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,  13,  14,   15,  16,
    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,  29,  30,   31,  32,
    33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,  45,  46,   47,  48,
    49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 128, 256, 512, 1024, 2048};

/// Block kinds, bits 0-1 of a type word.
enum class BlockKind : uint32_t { Mono = 0, Full = 1, Skip = 2, Solid = 3 };

/// Decodes `size` bytes of video data with `treeSet` into `target`.  Never
/// reads outside [data, data + size): missing bits read as 0, and a code
/// that runs out of data past its tree's table width yields 0.  Always ends
/// (every type word covers at least one block; a run is cut at the frame's
/// last block).  A target with no blocks gets no pixels.  The buffer form
/// (kind bit 0 set) also keeps its ChangeMap; the screen form is drawn
/// segment by segment of its entry list, calling its bank routine where the
/// list says.
void DecodeVideoFrame(const uint8_t* data, size_t size, void* treeSet, DecodeTarget* target);

/// The plain reference form of the same: a bit-by-bit tree walk and a simple
/// block loop, for tests and the benchmark.  Produces the same pixels,
/// ChangeMap and recent values as DecodeVideoFrame.
void DecodeVideoFrameReference(const uint8_t* data, size_t size, void* treeSet,
                               DecodeTarget* target);

}  // namespace vexla
