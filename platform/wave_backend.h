// The wave output operations of a backend (see platform/backend.h).  The
// core (core/wave.cpp) checks arguments, formats and handles, keeps the
// prepared and queued flags, and only then calls the backend, so a backend
// is handed live devices of its own and well-formed formats only.
#pragma once

#include <string>

#include "platform/core/handle_registry.h"
#include "platform/wave.h"

namespace plat {

/// An open wave device.  A backend's device record derives from it; the
/// core registers it when `open` gives it and checks every handle against
/// the registry before the backend sees it.
struct WaveDevice : HandleObject {
  static constexpr HandleKind kKind = HandleKind::WaveDevice;
};

/// WaveOps::caps: the device finishes buffers on a thread of its own (its
/// done bits change by themselves); without it the core calls `poll` before
/// it reads a done bit, and the device catches up on the caller's thread.
inline constexpr uint32_t WaveCapOwnThread = 0x1;

struct WaveOps {
  uint32_t caps = 0;
  /// Opens a device for a checked format; *device receives a new record
  /// (which the backend owns and frees in `close`).  Default: no device.
  WaveResult (*open)(WaveDevice** device, const WaveFormat& format) = nullptr;
  /// Queues a prepared buffer (its done bit already cleared, in-queue set).
  WaveResult (*write)(WaveDevice* device, WaveHeader* header) = nullptr;
  /// Hands every queued buffer back done before returning.
  WaveResult (*reset)(WaveDevice* device) = nullptr;
  /// Closes a device with no buffers queued (its handle is already void).
  WaveResult (*close)(WaveDevice* device) = nullptr;
  /// True while buffers are queued.
  bool (*busy)(WaveDevice* device) = nullptr;
  WaveResult (*get_id)(WaveDevice* device, uint32_t* id) = nullptr;
  WaveResult (*set_volume)(uint32_t id, uint32_t volume) = nullptr;
  /// Brings the done bits up to date (devices without WaveCapOwnThread).
  void (*poll)() = nullptr;
  /// Why the last device could not be opened, as the sound system below
  /// said it (empty when it said nothing).  Default: empty.
  std::string (*last_error)() = nullptr;
};

void FillDefaults(WaveOps& ops);

/// Marks a queued buffer played: clears in-queue, sets done (release order).
void WaveFinish(WaveHeader* header);

}  // namespace plat
