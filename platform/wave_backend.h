// The wave output operations a backend provides.  The core (platform/wave.cpp)
// checks arguments and formats, keeps the prepared and queued flags and
// dispatches to the backend of the platform in use.
#pragma once

#include "platform/wave.h"

namespace plat::detail {

struct WaveBackend {
  const char* name;  ///< the platform backend it belongs to
  WaveResult (*open)(WaveHandle* handle, const WaveFormat& format);
  /// Queues a prepared buffer (its done bit already cleared, in-queue set).
  WaveResult (*write)(WaveHandle handle, WaveHeader* header);
  /// Hands every queued buffer back done before returning.
  WaveResult (*reset)(WaveHandle handle);
  /// Closes a device with no buffers queued.
  WaveResult (*close)(WaveHandle handle);
  /// True while buffers are queued.
  bool (*busy)(WaveHandle handle);
  WaveResult (*get_id)(WaveHandle handle, uint32_t* id);
  WaveResult (*set_volume)(uint32_t id, uint32_t volume);
  /// Brings the done bits up to date; null when the device does so itself.
  void (*poll)();
};

extern const WaveBackend HeadlessWave;
extern const WaveBackend SdlWave;

/// Marks a queued buffer played: clears in-queue, sets done (release order).
void WaveFinish(WaveHeader* header);

}  // namespace plat::detail
