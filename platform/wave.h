// Wave output: PCM played through the machine's sound output, one buffer at a
// time.  A caller opens a device with a PCM format, prepares buffer headers,
// writes buffers and polls each header's done bit; the device sets that bit
// when it has played the buffer, and it is the only signal it gives.  There
// are no callbacks.
//
// Backends: headless (a virtual device per open that plays at the rate of its
// format on the platform clock and records what it played, for tests) and
// sdl (SDL's audio device; every open is one voice of a software mixer with
// its own volume, finished on SDL's audio thread: platform/timer.h states
// what that thread touches).  The backend follows VEXLA_BACKEND
// (platform/platform.h); SDL's own SDL_AUDIODRIVER picks the SDL audio
// driver (dummy and disk work without sound hardware).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace plat {

/// Results of the wave calls: 0 is success.
enum WaveResult : uint32_t {
  WaveOk = 0,
  WaveError = 1,          ///< unspecified failure
  WaveBadDevice = 2,      ///< no such device / the device cannot be opened
  WaveInvalidHandle = 5,
  WaveNoMemory = 7,
  WaveBadFormat = 32,     ///< the format is not PCM that the device can play
  WaveStillPlaying = 33,  ///< buffers are still queued
  WaveUnprepared = 34,    ///< the header was not prepared
};

/// The device number that means "the default output device".
inline constexpr uint32_t WaveMapper = 0xFFFFFFFFu;
inline constexpr uint16_t WaveFormatPcm = 1;

/// The 16-byte PCM format record.
struct WaveFormat {
  uint16_t formatTag;       ///< WaveFormatPcm
  uint16_t channels;        ///< 1 or 2
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;  ///< samplesPerSec × blockAlign
  uint16_t blockAlign;      ///< channels × bytes per sample
  uint16_t bitsPerSample;   ///< 8 (unsigned) or 16 (signed, little-endian)
};
static_assert(sizeof(WaveFormat) == 16);

/// The format of `rate` sample frames per second, 1 or 2 channels, 8 or 16 bits.
PLAT_API WaveFormat PcmFormat(uint32_t rate, bool stereo, bool sixteen);

/// Header flags.
inline constexpr uint32_t WaveHeaderDone = 0x1;      ///< played (or never written)
inline constexpr uint32_t WaveHeaderPrepared = 0x2;
inline constexpr uint32_t WaveHeaderInQueue = 0x10;  ///< with the device

/// The 32-byte buffer header.  `flags` is shared with the device, which may
/// set the done bit from its own thread: read and change it only through
/// WaveHeaderIsDone / WaveHeaderSetDone, never by plain access while the
/// buffer is with the device.
struct WaveHeader {
  uint8_t* data;           ///< the PCM bytes
  uint32_t bufferLength;   ///< bytes to play
  uint32_t bytesRecorded;  ///< not used for output
  uint32_t user;           ///< for the caller
  uint32_t flags;
  uint32_t loops;          ///< not used
  uint32_t reserved;       ///< the device's
};
// 32 bytes with 64-bit pointers, 28 with 32-bit ones (WebAssembly).
static_assert(sizeof(WaveHeader) == 24 + sizeof(uint8_t*));

/// An open device (checked on every call: a handle that names no open
/// device gives WaveInvalidHandle).
struct WaveDevice;
using WaveHandle = WaveDevice*;

/// Opens output device `device` (WaveMapper for the default) for `format`.
PLAT_API WaveResult WaveOutOpen(WaveHandle* handle, uint32_t device, const WaveFormat* format);
PLAT_API WaveResult WaveOutPrepareHeader(WaveHandle handle, WaveHeader* header);
/// Fails with WaveStillPlaying while the buffer is with the device.
PLAT_API WaveResult WaveOutUnprepareHeader(WaveHandle handle, WaveHeader* header);
/// Hands a prepared buffer to the device: clears its done bit and queues it
/// behind the buffers written before.
PLAT_API WaveResult WaveOutWrite(WaveHandle handle, WaveHeader* header);
/// Stops playing and hands every queued buffer back (done) before returning.
PLAT_API WaveResult WaveOutReset(WaveHandle handle);
/// Fails with WaveStillPlaying while buffers are queued.
PLAT_API WaveResult WaveOutClose(WaveHandle handle);
/// The identifier of the device `handle` plays on.
PLAT_API WaveResult WaveOutGetId(WaveHandle handle, uint32_t* id);
/// Sets the volume of device `id`: left in the low 16 bits, right in the
/// high 16 bits, linear, 0xFFFF full.
PLAT_API WaveResult WaveOutSetVolume(uint32_t id, uint32_t volume);
/// Why the last device could not be opened, in the words of the sound system
/// below (empty when it gave none), for a message to the user.
PLAT_API std::string WaveOutLastError();

/// True once the device has played the buffer (its done bit is set).  A
/// device that plays on the caller's clock (headless) catches up first.
PLAT_API bool WaveHeaderIsDone(WaveHeader* header);
/// Sets or clears the done bit (the caller's side of the handshake).
PLAT_API void WaveHeaderSetDone(WaveHeader* header, bool done);

}  // namespace plat
