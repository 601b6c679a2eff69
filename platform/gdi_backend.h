// The drawing operations of a backend (see platform/backend.h).
//
// Device contexts, bitmaps, logical and system palettes, realisation and the
// blits into a window's surface are deterministic core code; a backend only
// tells the core about its screen and shows surfaces (WindowOps' present).
// Below the table, the drawing core's entries for a backend.
#pragma once

#include "platform/gdi.h"
#include "platform/handle_types.h"
#include "platform/platform.h"

namespace plat {

struct GdiOps {
  /// The real screen's size, when the backend has one: its desktop is then
  /// true colour (32 bits) at that size.  False: the configured screen
  /// model (VEXLA_DESKTOP, VEXLA_STATIC_COLORS).  Default: false.
  bool (*screen_size)(int* width, int* height) = nullptr;
  /// With a real screen: whether it has 8 bits per pixel and a palette,
  /// and how many of its colours the system reserves.  The desktop is then
  /// 8-bit with that many static colours (at most 20, an even number).
  /// Default: false (true colour).
  bool (*screen_palette)(int* reserved) = nullptr;
};

/// Fills every empty entry with the core's default (platform/core/drawing/screen.cpp).
void FillDefaults(GdiOps& ops);

namespace detail {

/// A window's client area must be shown again as it stands (exposure,
/// restore, move); also brings the full-screen display's picture up to date
/// with what was written to its display memory.  Call it from the message
/// pump of a backend that shows windows.
void GdiRefresh(WindowHandle window);
/// Shows again every window whose display changed without a drawing call
/// (the full-screen display memory).  Call it from the message pump.
PLAT_INSPECT void GdiRefreshAll();
/// The display-settings function's side: the screen model at a new size,
/// its depth and static colours kept (the system palette starts again with
/// its static colours, as after a mode change; what windows showed is
/// cleared).  False, and nothing changed, for a size the screen cannot have.
PLAT_INSPECT bool ScreenSetSize(int width, int height);
/// The system palette of an 8-bit screen and the count of its changes;
/// false on other screens.
bool ScreenPalette(PaletteEntry entries[256], uint32_t* changes);

}  // namespace detail

}  // namespace plat
