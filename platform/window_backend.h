// The window and message operations of a backend (see platform/backend.h).
//
// Windows, classes, message queues, window procedures and the z-order are
// plain data of the core, the same on every backend; a backend supplies the
// native side: making, showing and destroying its own window for a top-level
// window, turning its events into messages (the pump), and showing a
// window's client pixels (`present`, 0x00RRGGBB, which drawing calls after
// it changed a window).  Default for every entry: no native window (the
// core's data alone, as on the headless backend).
#pragma once

namespace plat {

struct WindowOps {
  // Entries come with the windows service.
};

inline void FillDefaults(WindowOps&) {}

}  // namespace plat
