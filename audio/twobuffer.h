// The two-buffer scheme that both sound drivers run: per track one block
// holding two 32-byte wave headers with their data, refilled from the
// track's circular buffer by DriverService whenever a buffer is done, the
// probe of a freshly opened device, and the played-bytes estimate.  What
// differs between the drivers is the device underneath: DeviceOps.
#pragma once

#include <cstdint>

#include "audio/track.h"
#include "platform/wave.h"

namespace vexla {

struct DeviceOps {
  /// Opens the track's device (sets `device`); false when it cannot.
  bool (*open)(SoundTrack* track);
  /// After the headers are cleared and given their data: what the device
  /// needs done to them before the first write (may be null).
  void (*prepare)(SoundTrack* track, plat::WaveHeader* header);
  /// Hands a filled buffer (its done bit cleared) to the device.
  void (*write)(SoundTrack* track, plat::WaveHeader* header);
  /// Stops the device; it hands its queued buffers back done.
  void (*reset)(SoundTrack* track);
  /// After a reset: waits for both buffers and closes the device.
  void (*finish)(SoundTrack* track);
};

/// One driver's tracks (newest first, through nextInDriver) and its device.
struct TwoBufferDriver {
  const DeviceOps& ops;
  SoundTrack* tracks = nullptr;

  bool OpenTrack(uint32_t movieFlags, SoundTrack* t);
  void CloseTrack(SoundTrack* t);
  void Service();
  uint32_t PlayedBytes(SoundTrack* t);
  void ResetTrack(SoundTrack* t);
  /// Opens the device with the probe (also the resume).
  bool TryOpenDevice(SoundTrack* t);
  bool OpenDevice(SoundTrack* t);
  /// Resets and closes the device, if the track has one (also the suspend).
  void CloseDevice(SoundTrack* t);
};

/// The driver table of the two-buffer driver D, with its own volume and pan.
template <TwoBufferDriver& D>
constexpr SoundDriver TwoBufferTable(uint32_t (*setVolumePan)(uint32_t pan, uint32_t volume, SoundTrack* t)) {
  return SoundDriver{
      [](uint32_t movieFlags, SoundTrack* t) { return D.OpenTrack(movieFlags, t); },
      [](SoundTrack* t) { D.CloseTrack(t); },
      [] { D.Service(); },
      [](SoundTrack* t) { return D.PlayedBytes(t); },
      [](SoundTrack* t) { D.ResetTrack(t); },
      [](SoundTrack* t) { D.CloseDevice(t); },                            // suspend: the device closes
      [](SoundTrack* t) { return t->device != nullptr || D.OpenDevice(t); },  // resume: it opens again
      setVolumePan};
}

inline plat::WaveHeader* Header1(SoundTrack* t) { return reinterpret_cast<plat::WaveHeader*>(t->deviceBuffer1); }
inline plat::WaveHeader* Header2(SoundTrack* t) { return reinterpret_cast<plat::WaveHeader*>(t->deviceBuffer2); }

/// The PCM format of the track.
plat::WaveFormat TrackWaveFormat(const SoundTrack* t);

}  // namespace vexla
