// The decoding benchmark's loop, the same in the page and in the native
// build (bench/web/decode_native.cpp), so that the two times compare: every
// frame of an open movie decoded, as fast as it can, `rounds` times.
#pragma once

#include <cstdint>
#include <vector>

#include "vexla.h"

namespace webbench {

/// Milliseconds that `rounds` passes over every frame of `movie` (opened
/// with OpenWholeFile and no sound track) took on the clock `now`.
template <class Clock>
double DecodeRounds(VexlaMovie* movie, int rounds, Clock now) {
  std::vector<uint8_t> picture(size_t{movie->Width} * movie->Height);
  VexlaToBuffer(movie, 0, 0, static_cast<int32_t>(movie->Width), movie->Height, picture.data(), 0);
  const double start = now();
  for (int r = 0; r < rounds; ++r) {
    VexlaGoto(movie, 1);
    for (uint32_t i = 0; i < movie->FrameCount; ++i) {
      VexlaDoFrame(movie);
      VexlaNextFrame(movie);
    }
  }
  return now() - start;
}

}  // namespace webbench
