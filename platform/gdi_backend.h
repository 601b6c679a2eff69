// The drawing operations of a backend (see platform/backend.h).
//
// Device contexts, bitmaps, logical and system palettes, realisation and the
// blits into a window's surface are deterministic core code; a backend only
// tells the core about its screen (size, pixel format) and what it needs to
// show a surface (through WindowOps::present).  Default for every entry: the
// screen model of the core.
#pragma once

namespace plat {

struct GdiOps {
  // Entries come with the drawing service.
};

inline void FillDefaults(GdiOps&) {}

}  // namespace plat
