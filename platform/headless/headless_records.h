// What the headless backend records of what it did, for tests to read
// (platform/inspect.h): the reads made, what each wave device and each
// sound buffer played.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wave.h"

namespace plat {

/// Counts and sizes of the reads made so far (for tests of read alignment).
struct FileReadRecord {
  int64_t position;
  uint32_t asked;
  int64_t got;
};

/// What one headless device (one WaveOutOpen) did.
struct HeadlessWaveDevice {
  WaveFormat format{};
  bool open = false;
  uint32_t volume = 0xFFFFFFFFu;   ///< last WaveOutSetVolume value
  uint32_t buffersWritten = 0;
  uint32_t resets = 0;
  std::vector<uint8_t> played;     ///< every byte played, in order
  std::vector<uint32_t> playedAt;  ///< clock (ms) at which each buffer finished
};

/// What one headless sound buffer (one SoundObjectCreateBuffer) did.
struct HeadlessSoundBufferInfo {
  WaveFormat format{};
  uint32_t bytes = 0;              ///< the buffer's size
  bool open = false;
  bool playing = false, looping = false;
  uint32_t plays = 0, stops = 0;   ///< starts from stopped, and stops while playing
  int32_t gainLeft = 65536, gainRight = 65536;  ///< linear, 65536 = 1.0
  std::vector<uint8_t> played;     ///< every byte the play cursor passed, in order
};

}  // namespace plat
