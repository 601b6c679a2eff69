// Inside the sound services: the one check of a PCM format, shared by wave
// output (core/wave.cpp) and sound buffers (core/dsound.cpp).
#pragma once

#include <cstdint>

#include "platform/wave.h"

namespace plat::detail {

/// True for PCM of 1 or 2 channels of 8 or 16 bits whose block alignment
/// and byte rate agree with them, at `minRate` to `maxRate` samples a second.
bool PcmFormatOk(const WaveFormat& format, uint32_t minRate, uint32_t maxRate);

// The two services take different rates, on purpose.  Wave output plays
// whatever rate a movie's sound track may hold (its 24-bit rate field; the
// devices play at the format's own byte rate or resample), so it refuses
// only a rate of 0.  Sound buffers keep the frequency range the sound-buffer
// interface allows its buffers, 100 Hz to 200 kHz, and refuse a format
// outside it as that interface does.
inline constexpr uint32_t kWaveMinRate = 1, kWaveMaxRate = 0xFFFFFF;
inline constexpr uint32_t kSoundBufferMinRate = 100, kSoundBufferMaxRate = 200000;

}  // namespace plat::detail
