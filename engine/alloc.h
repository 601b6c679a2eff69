// Aligned blocks: every block the library allocates is taken 16 bytes larger
// than asked and moved up to the next 16-byte boundary (by 1 to 16 bytes);
// the distance is kept in the byte just before the block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexla {

/// A zero-filled 16-byte aligned block of `bytes`, or null (also for 0 and
/// for sizes that cannot be had).
void* AllocBlock(size_t bytes);
/// Frees a block of AllocBlock; null is ignored.
void FreeBlock(void* block);

/// Fault seam for tests: the next `count` allocations fail; -1 switches it off.
/// With `after` > 0, that many allocations succeed first.
void AllocFailAfter(int after, int count);

}  // namespace vexla
