// The web backend: the platform layer of the library built to WebAssembly
// and run in a page.  It has three services, the ones a page that plays
// movies needs: the clock (the page's performance clock), files (movies the
// page holds in its own memory, read piece by piece into the library's
// buffers) and wave output (played through the page's audio worklet, or on
// the page's clock until the page may start sound).  Everything else of the
// platform layer (windows, drawing, sound buffers, timers, display modes) is
// not part of the web build: the page draws the frames itself.
//
// The JavaScript side of each service is `Module.vexlaHost`, set by the page
// before the library is used (web/host.js): its functions are named below
// where they are called.
#pragma once

#include <string>

#include "platform/backend.h"

namespace plat::web {

/// The backend record ("web").
extern const Backend WebBackend;

/// The services' tables and the clock (web_*.cpp).
extern const FileOps kPageFiles;
extern const WaveOps kPageWave;
uint32_t PageMs();

/// The name under which the library opens the page's file `id` (a number
/// the page gave it): "/page/ID".
std::string PageFileName(int id);

}  // namespace plat::web
