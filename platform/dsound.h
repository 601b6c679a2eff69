// Sound buffers: a sound object on the default output device and the
// secondary buffers made from it, each a block of PCM of its own format that
// plays once or loops, with a play cursor that can be read, memory that is
// locked at a byte offset in one or two pieces (two when the range runs past
// the buffer's end), and volume and pan in hundredths of a decibel.
//
// The object is found by name like a module's other functions: the module
// "DSOUND.DLL" (platform/module.h) has "DirectSoundCreate"; the functions
// below are its object's and buffers' operations.  Everything here may be
// called from any thread; a buffer's operations are serialised.
//
// Backends: headless (every buffer plays at the byte rate of its format on
// the platform clock and records what its play cursor passed, for tests and
// VEXLA_SOUND_DIR) and sdl (every playing buffer is a voice of the software
// mixer of platform/sdl/sdl_wave.cpp).  A backend without sound buffers fails
// DirectSoundCreate with SoundNoDriver.
//
// Memory handed out by SoundBufferLock is the caller's until the matching
// SoundBufferUnlock: what it wrote there is played from the unlock on (the
// device's own copy is never touched by the caller, so a cursor passing a
// locked range plays what the buffer held before).
#pragma once

#include <cstdint>

#include "platform/handle_types.h"
#include "platform/platform.h"
#include "platform/wave.h"

namespace plat {

/// A sound object and a sound buffer (checked on every call: a handle that
/// names nothing live gives SoundInvalidParam).
struct SoundObject;
using SoundObjectHandle = SoundObject*;
struct SoundBuffer;
using SoundBufferHandle = SoundBuffer*;

/// Results: 0 is success, failures are negative.
enum SoundResult : int32_t {
  SoundOk = 0,
  SoundInvalidParam = static_cast<int32_t>(0x80070057),
  SoundNoMemory = static_cast<int32_t>(0x8007000E),
  SoundControlUnavailable = static_cast<int32_t>(0x8878001E),  ///< no volume/pan control
  SoundBadFormat = static_cast<int32_t>(0x88780064),
  SoundNoDriver = static_cast<int32_t>(0x88780078),
  SoundUninitialized = static_cast<int32_t>(0x887800AA),  ///< no cooperative level
  SoundInvalidCall = static_cast<int32_t>(0x88780032),  ///< e.g. unlock without a lock
};

/// Cooperative levels.
inline constexpr uint32_t SoundLevelNormal = 1;
inline constexpr uint32_t SoundLevelPriority = 2;

/// Buffer description flags.
inline constexpr uint32_t SoundBufferCtrlPan = 0x40;
inline constexpr uint32_t SoundBufferCtrlVolume = 0x80;
inline constexpr uint32_t SoundBufferGlobalFocus = 0x8000;
/// Play flags.
inline constexpr uint32_t SoundPlayLooping = 0x1;
/// Lock flags.
inline constexpr uint32_t SoundLockFromWriteCursor = 0x1;
inline constexpr uint32_t SoundLockEntireBuffer = 0x2;

/// Volume and pan limits, in hundredths of a decibel.
inline constexpr int32_t SoundVolumeMax = 0;
inline constexpr int32_t SoundVolumeMin = -10000;
inline constexpr int32_t SoundPanLeft = -10000;
inline constexpr int32_t SoundPanRight = 10000;

/// The buffer description: `size` holds sizeof(SoundBufferDesc).
struct SoundBufferDesc {
  uint32_t size;
  uint32_t flags;
  uint32_t bufferBytes;  ///< a whole number of sample frames, at least 4
  uint32_t reserved;
  const WaveFormat* format;
};

/// Makes a sound object on the default device (`device` must be null: the
/// default).  The object counts one reference.
PLAT_API int32_t DirectSoundCreate(const void* device, SoundObjectHandle* object, void* outer);
using DirectSoundCreateProc = int32_t (*)(const void*, SoundObjectHandle*, void*);

/// Binds the object to a window with a cooperative level (normal or
/// priority); buffers can be made only once a level is set.  A null window
/// binds it to no window (a program without windows); any other must be a
/// live window.
PLAT_API int32_t SoundObjectSetCooperativeLevel(SoundObjectHandle object, WindowHandle window, uint32_t level);
/// Makes a secondary buffer of the description's format and size; its
/// memory starts as the format's silence (0x80 for 8 bits, 0 for 16).
PLAT_API int32_t SoundObjectCreateBuffer(SoundObjectHandle object, const SoundBufferDesc* desc,
                                         SoundBufferHandle* buffer, void* outer);
/// One reference more / less; the last release frees the object (its
/// buffers live on until their own last release).  Answers the references
/// left (0 for an unknown handle too).
PLAT_API uint32_t SoundObjectAddRef(SoundObjectHandle object);
PLAT_API uint32_t SoundObjectRelease(SoundObjectHandle object);

/// Starts playing at the play cursor: once to the buffer's end, or in a loop
/// with SoundPlayLooping.  `reserved` and `priority` must be 0.
PLAT_API int32_t SoundBufferPlay(SoundBufferHandle buffer, uint32_t reserved, uint32_t priority, uint32_t flags);
/// Stops playing; the play cursor stays where it is.
PLAT_API int32_t SoundBufferStop(SoundBufferHandle buffer);
/// The play cursor (the byte being played) and the write cursor (the first
/// byte that is safe to write: a little ahead of the play cursor while it
/// plays); either may be null.
PLAT_API int32_t SoundBufferGetCurrentPosition(SoundBufferHandle buffer, uint32_t* play, uint32_t* write);
/// Moves the play cursor (a whole number of sample frames inside the buffer).
PLAT_API int32_t SoundBufferSetCurrentPosition(SoundBufferHandle buffer, uint32_t position);
/// Locks `bytes` at `offset` (or at the write cursor, or the whole buffer,
/// by the flags): the first piece runs to the buffer's end at most, the
/// second (null, 0 when not needed) from the buffer's start.
PLAT_API int32_t SoundBufferLock(SoundBufferHandle buffer, uint32_t offset, uint32_t bytes, void** first,
                                 uint32_t* firstBytes, void** second, uint32_t* secondBytes, uint32_t flags);
/// Hands locked memory back: the pieces as Lock gave them, with the number
/// of bytes written to each.
PLAT_API int32_t SoundBufferUnlock(SoundBufferHandle buffer, void* first, uint32_t firstBytes, void* second,
                                   uint32_t secondBytes);
/// Volume: SoundVolumeMin (silent) to SoundVolumeMax (as recorded).  Pan:
/// SoundPanLeft (right channel silent) to SoundPanRight (left silent).  A
/// buffer made without the matching control flag answers
/// SoundControlUnavailable; a value out of range SoundInvalidParam.
PLAT_API int32_t SoundBufferSetVolume(SoundBufferHandle buffer, int32_t volume);
PLAT_API int32_t SoundBufferSetPan(SoundBufferHandle buffer, int32_t pan);
PLAT_API int32_t SoundBufferGetVolume(SoundBufferHandle buffer, int32_t* volume);
PLAT_API int32_t SoundBufferGetPan(SoundBufferHandle buffer, int32_t* pan);
/// Status bits: playing (1), looping (4).
inline constexpr uint32_t SoundStatusPlaying = 0x1;
inline constexpr uint32_t SoundStatusLooping = 0x4;
PLAT_API int32_t SoundBufferGetStatus(SoundBufferHandle buffer, uint32_t* status);
/// The last release stops and frees the buffer.  Answers the references left.
PLAT_API uint32_t SoundBufferRelease(SoundBufferHandle buffer);

/// The linear gain (65536 = 1.0) of a volume or an attenuation in
/// hundredths of a decibel (0 gives 65536, -10000 gives 0: silent).
PLAT_API int32_t SoundGainOf(int32_t hundredthsDb);

}  // namespace plat
