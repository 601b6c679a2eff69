// VEXLA_SOUND_DIR on the headless backend: every wave device and every sound
// buffer, in the order they are opened (K from 0), writes what it actually
// played to DIR/device-K.wav in its own format, appending as it plays (the
// file is a complete WAV file after every append).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wave.h"

namespace plat::headless {

/// A new recording of `format`: its number K (every open counts, whether or
/// not a directory is set).
int RecordingOpen(const WaveFormat& format);
/// Appends played bytes to recording `k` (nothing without a directory).
void RecordingAppend(int k, const uint8_t* data, size_t count);
/// Closes recording `k`'s file.
void RecordingClose(int k);

}  // namespace plat::headless
