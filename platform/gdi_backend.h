// The drawing operations of a backend (see platform/backend.h).
//
// Device contexts, bitmaps, logical and system palettes, realisation and the
// blits into a window's surface are deterministic core code; a backend only
// tells the core about its screen and shows surfaces (WindowOps' present).
#pragma once

namespace plat {

struct GdiOps {
  /// The real screen's size, when the backend has one: its desktop is then
  /// true colour (32 bits) at that size.  False: the configured screen
  /// model (VEXLA_DESKTOP, VEXLA_STATIC_COLORS).  Default: false.
  bool (*screen_size)(int* width, int* height) = nullptr;
};

void FillDefaults(GdiOps& ops);

}  // namespace plat
