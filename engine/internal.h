// The engine's internal helpers shared by its parts (reading, stepping,
// targets, sound feed, statistics).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/vexla.h"

namespace vexla {

/// The size of the movie record as the memory figures count it.
inline constexpr uint32_t kMovieRecordSize = 1200;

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

/// The foreground read: `count` bytes into `destination`, through the ring
/// when there is one.  Returns the bytes delivered.
uint32_t ForegroundRead(VexlaMovie* movie, void* destination, uint32_t count);
/// One 4096-byte top-up of the ring; returns the bytes read.
uint32_t IdleRead(VexlaMovie* movie);

/// The little-endian 32-bit word at `p` (a chunk's length fields), at any
/// alignment.
inline uint32_t LoadWord(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

/// Rows the decoder produces: half of Height (already doubled at open) in
/// the interlaced and doubled height modes.
inline uint32_t DecodedHeight(const VexlaMovie* movie) {
  return (movie->EffectiveFlags & (OpenInterlace | OpenDouble)) ? movie->Height / 2 : movie->Height;
}

/// Frees the movie's DecodeTarget (either form); returns the bytes it counted.
uint32_t ReleaseTarget(VexlaMovie* movie);

/// Millisecond clock.
uint32_t NowMs();

}  // namespace vexla
