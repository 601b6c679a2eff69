// The backend record: how a backend plugs into the platform layer.
//
// A process uses one backend, chosen once, on first use, from VEXLA_BACKEND
// (a comma-separated list of names tried in order; the system's native
// backend when unset or empty: "sdl" on Linux, "win32" on Windows; headless
// only when asked for).  A name that no backend has is reported on standard
// error with the names that exist, and the next name is tried; so is a
// backend whose `create` answers false.  When no name of the list gives a
// backend that runs, the native backend is tried, and failing that the
// core's own record (every service at its default).
//
// The record holds one table of operations per service.  A backend points
// only at the tables it implements and leaves out (null) the entries it has
// no use for; at the choice the core copies every table and fills each
// missing table and each null entry with the core's default for it, once.
// So the service cores call `CurrentBackend().wave->open(...)` blindly: no
// caller tests an entry for null, and nothing outside a backend asks which
// backend runs.  Where a service's core must behave differently on
// different backends, the service's table carries a capability flag for it
// (e.g. WaveOps::caps).
//
// Each service's operations are declared beside the service's own header,
// as platform/<service>_backend.h, with the core's filler
// `void FillDefaults(<Service>Ops&)` declared there too.  A new service:
//   1. declares `struct XOps` and `void FillDefaults(XOps&)` in
//      platform/x_backend.h, and defines the defaults in platform/core/;
//   2. adds `const XOps* x = nullptr;` at the end of the Backend record;
//   3. adds one Fill line to core/backend_choice.cpp (FillRecord);
//   4. has each backend that implements it point `.x` at its table.
// Backends initialise the record with designated initialisers, so a new
// pointer leaves every other backend untouched (null: all defaults).
//
// Objects that the services hand out (wave devices, timers, and later
// windows, device contexts, palettes, sound buffers) are named by typed
// handles that the cores check in one place: platform/core/handle_registry.h.
#pragma once

#include <atomic>

#include "platform/clock_backend.h"
#include "platform/console_backend.h"
#include "platform/display_backend.h"
#include "platform/drives_backend.h"
#include "platform/dsound_backend.h"
#include "platform/files_backend.h"
#include "platform/gdi_backend.h"
#include "platform/module_backend.h"
#include "platform/timer_backend.h"
#include "platform/vidmem_backend.h"
#include "platform/wave_backend.h"
#include "platform/window_backend.h"

namespace plat {

struct Backend {
  const char* name = nullptr;
  /// Makes the backend ready; false when it cannot run here (the next name
  /// is then tried).  Null: nothing to make ready.  It runs while the choice
  /// is being made, so it must not call the platform's services.
  bool (*create)() = nullptr;

  const ClockOps* clock = nullptr;              ///< the millisecond clock
  const FileOps* files = nullptr;               ///< reading files
  const WaveOps* wave = nullptr;                ///< wave output
  const VideoMemoryOps* videoMemory = nullptr;  ///< the legacy video window
  const WindowOps* window = nullptr;            ///< windows, messages, present
  const GdiOps* gdi = nullptr;                  ///< drawing, palettes, the screen
  const ModuleOps* module = nullptr;            ///< modules looked up by name
  const DSoundOps* dsound = nullptr;            ///< DirectSound-style buffers
  const TimerOps* timer = nullptr;              ///< timer events
  const DisplayOps* display = nullptr;          ///< display modes
  const DriveOps* drives = nullptr;             ///< lettered drives
  const ConsoleOps* console = nullptr;          ///< the text console
};

/// Makes the choice if it is not made yet; the record chosen.
const Backend& ChooseBackend();

namespace detail {
/// The chosen record once the choice is made (null before).
extern std::atomic<const Backend*> g_backend;

/// At the choice: copies a backend's table (or none) into `store`, fills
/// its missing entries with the core's defaults, and answers the copy.
template <class Ops>
const Ops* FilledTable(const Ops* given, Ops& store) {
  if (given) store = *given;
  FillDefaults(store);
  return &store;
}
}  // namespace detail

/// The record of the backend in use, every table present and every entry
/// filled.  For the platform layer's own cores; code outside the platform
/// layer uses the services' functions.  (Inline: it is on every service's
/// path, the clock's included.)
inline const Backend& CurrentBackend() {
  const Backend* b = detail::g_backend.load(std::memory_order_acquire);
  return b ? *b : ChooseBackend();
}

}  // namespace plat
