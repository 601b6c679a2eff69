// The library's memory: aligned blocks, and the memory figures of a movie.
//
// Aligned blocks: every block the library allocates is taken 16 bytes larger
// than asked and moved up to the next 16-byte boundary (by 1 to 16 bytes);
// the distance is kept in the byte just before the block.
//
// The memory figures (MemoryTotal, MemoryHighest) count what the format's
// own sizes say a part takes, which is not always what is allocated: each
// allocation names both amounts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexla.h"

namespace vexla {

/// A zero-filled 16-byte aligned block of `bytes`, or null (also for 0 and
/// for sizes that cannot be had).
void* AllocBlock(size_t bytes);
/// Frees a block of AllocBlock; null is ignored.
void FreeBlock(void* block);

/// Fault seam for tests: the next `count` allocations fail; -1 switches it off.
/// With `after` > 0, that many allocations succeed first.
void AllocFailAfter(int after, int count);

/// An allocation made for `movie`: `accounted` bytes are added to its memory
/// total (and memory highest raised) before `actual` zero-filled bytes are
/// taken (16-byte aligned).  Null on failure (the total stays raised, as the
/// accounting counts before it allocates; callers lower it on failure).
void* MovieAlloc(VexlaMovie* movie, size_t accounted, size_t actual);
inline void* MovieAlloc(VexlaMovie* movie, size_t bytes) { return MovieAlloc(movie, bytes, bytes); }
/// Frees `block` and lowers the memory total by `accounted`.
void MovieFree(VexlaMovie* movie, void* block, size_t accounted);
/// Adds to / takes from the memory total without allocating.
void AccountMemory(VexlaMovie* movie, int64_t delta);

}  // namespace vexla
