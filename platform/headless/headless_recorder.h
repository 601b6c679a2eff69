// VEXLA_SOUND_DIR on the headless backend: every wave device and every sound
// buffer, in the order they are opened (K from 0), writes what it actually
// played to DIR/device-K.wav in its own format, appending as it plays (the
// file is a complete WAV file after every append), and beside it
// DIR/device-K.json, rewritten whenever the device starts playing, which
// says when that was on the platform clock:
//
//   {"device":0,"rate":22050,"bits":8,"channels":1,
//    "started_ms":1000,"starts":[{"ms":1000,"byte":0},{"ms":3200,"byte":44100}]}
//
// Each start is a moment the device began playing after being idle (the
// first write or play, and again after it ran dry, was reset or stopped):
// the clock then, and where in the WAV file's data the sound it began with
// lies.  started_ms is the first start's, and is missing until there is one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wave.h"

namespace plat::headless {

/// A new recording of `format`: its number K (every open counts, whether or
/// not a directory is set).
int RecordingOpen(const WaveFormat& format);
/// Recording `k`'s device starts playing at clock time `now`, with the
/// byte that will be appended next.
void RecordingStarted(int k, uint32_t now);
/// Appends played bytes to recording `k` (nothing without a directory).
void RecordingAppend(int k, const uint8_t* data, size_t count);
/// Closes recording `k`'s file.
void RecordingClose(int k);

}  // namespace plat::headless
