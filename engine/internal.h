// The engine's internal helpers shared by its parts (reading, stepping,
// targets, sound feed, statistics).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/alloc.h"
#include "common/bytes.h"
#include "vexla.h"

namespace vexla {

/// The size of the movie record as the memory figures count it.
inline constexpr uint32_t kMovieRecordSize = 1200;

/// The foreground read: `count` bytes into `destination`, through the ring
/// when there is one.  Returns the bytes delivered.
uint32_t ForegroundRead(VexlaMovie* movie, void* destination, uint32_t count);
/// One 4096-byte top-up of the ring; returns the bytes read.
uint32_t IdleRead(VexlaMovie* movie);
/// The system's error number of the last read from a file on this thread,
/// 0 when it did not fail (a read that reached the end of the file).
int LastReadError();
/// What ReadFailed is set to when a read has come back short: the system's
/// error number when the read failed, 1 when the file ended.
inline uint32_t ShortReadMark() { return LastReadError() > 1 ? static_cast<uint32_t>(LastReadError()) : 1u; }

/// Rows the decoder produces: half of Height (already doubled at open) in
/// the interlaced and doubled height modes.
inline uint32_t DecodedHeight(const VexlaMovie* movie) {
  return (movie->EffectiveFlags & (OpenInterlace | OpenDouble)) ? movie->Height / 2 : movie->Height;
}

/// Frees the movie's DecodeTarget (either form); returns the bytes it counted.
uint32_t ReleaseTarget(VexlaMovie* movie);

/// The millisecond clock of the read and frame timing figures.
uint32_t NowMs();

}  // namespace vexla
