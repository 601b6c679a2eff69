// The sound buffer operations of a backend (see platform/backend.h and
// platform/dsound.h).
//
// Sound objects and buffers (their handles, descriptions, cursors as the
// caller sees them, the lock and its pieces, volume and pan, references)
// live in the core (core/dsound.cpp).  A backend supplies the voice that
// plays a buffer: a block of PCM of its own that it plays once or in a loop
// and whose play cursor it knows.  The core calls a voice's operations one
// at a time per buffer (under the buffer's lock) and reads the clock before
// it takes that lock, handing the time in as `now` (on the headless backend
// a clock read may run timer events, platform/timer.h).
// Default for every entry: no voice (DirectSoundCreate fails).
#pragma once

#include <cstdint>

#include "platform/wave.h"

namespace plat {

/// A backend's voice record derives from it; the core frees it with `close`.
struct SoundVoice {};

struct DSoundOps {
  /// True when the backend can play sound buffers at all.
  bool (*available)() = nullptr;
  /// A voice of `bytes` bytes of `format` (a checked PCM format), every byte
  /// `silence`; null when none can be made.
  SoundVoice* (*open)(const WaveFormat& format, uint32_t bytes, uint8_t silence) = nullptr;
  /// Copies `count` bytes into the voice's block at `offset` (inside it).
  void (*write)(SoundVoice* voice, uint32_t offset, const uint8_t* data, uint32_t count, uint32_t now) = nullptr;
  /// Starts playing at the voice's play cursor, in a loop or once to the end.
  void (*play)(SoundVoice* voice, bool looping, uint32_t now) = nullptr;
  /// Stops; the play cursor stays.
  void (*stop)(SoundVoice* voice, uint32_t now) = nullptr;
  /// The play cursor (a multiple of the block alignment) and whether the
  /// voice still plays (a voice playing once stops at the end by itself).
  uint32_t (*position)(SoundVoice* voice, uint32_t now, bool* playing) = nullptr;
  /// Moves the play cursor.
  void (*set_position)(SoundVoice* voice, uint32_t position, uint32_t now) = nullptr;
  /// Linear gains of the two channels, 65536 = 1.0.
  void (*set_gain)(SoundVoice* voice, int32_t left, int32_t right) = nullptr;
  /// Stops and frees the voice.
  void (*close)(SoundVoice* voice, uint32_t now) = nullptr;
};

void FillDefaults(DSoundOps& ops);

}  // namespace plat
