// What the drawing service needs from the window service, and what it offers
// it.  The window service fills a GdiWindowLink (SetGdiWindowLink) when it
// starts, and calls the Gdi* hooks below at the moments they name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi.h"
#include "platform/headless/inspect.h"

namespace plat::detail {

using GdiWindowProc = intptr_t (*)(WindowHandle, uint32_t message, uintptr_t wparam, intptr_t lparam);

/// A rectangle in screen pixels: left, top, right and bottom (exclusive).
struct GdiRect {
  int left, top, right, bottom;
};

struct GdiWindowLink {
  /// The client area of a window in screen coordinates; false for an
  /// unknown window.
  bool (*client_rect)(WindowHandle window, GdiRect* rect);
  /// True when the window is shown (visible and not minimized).
  bool (*is_shown)(WindowHandle window);
  /// The top-level windows, topmost first; answers how many there are
  /// (fills at most `max`).
  size_t (*top_level)(WindowHandle* out, size_t max);
  /// The top-level window a window belongs to (itself for a top-level one).
  WindowHandle (*top_level_of)(WindowHandle window);
  /// The active window, or null.
  WindowHandle (*active)();
  /// Sends a message (the window's procedure runs before it returns).
  intptr_t (*send)(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
  /// The default handling of a message.
  intptr_t (*default_proc)(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
  /// Registers / unregisters a window class whose windows use `proc`.
  bool (*register_class)(const char* name, GdiWindowProc proc);
  void (*unregister_class)(const char* name);
  /// Makes a window cover the whole screen (or stop doing so).  May be null.
  void (*set_full_screen)(WindowHandle window, bool on);
  /// Shows a client area: `rgb` holds w × h pixels 0x00RRGGBB, rows top
  /// down, of which the part `changed` (client coordinates) differs from
  /// what was last shown.  May be null (nothing is shown anywhere, as on the
  /// headless backend).
  void (*present)(WindowHandle window, const uint32_t* rgb, int w, int h, const GdiRect& changed);
};

/// The top-level windows of `link`, topmost first (none without a window
/// system).
inline std::vector<WindowHandle> TopLevelWindows(const GdiWindowLink& link) {
  if (!link.top_level) return {};
  std::vector<WindowHandle> windows(link.top_level(nullptr, 0));
  windows.resize(link.top_level(windows.data(), windows.size()));
  return windows;
}

/// True when `window` is shown; every window is, for a link that cannot say.
inline bool IsShown(const GdiWindowLink& link, WindowHandle window) {
  return !link.is_shown || link.is_shown(window);
}

/// Installs the window service's side (a copy is kept); answers the link
/// that was in force (tests put a stand-in in its place and back).
PLAT_INSPECT GdiWindowLink SetGdiWindowLink(const GdiWindowLink& link);

/// The display-settings function's side: the screen model at a new size,
/// its depth and static colours kept (the system palette starts again with
/// its static colours, as after a mode change; what windows showed is
/// cleared).  False, and nothing changed, for a size the screen cannot have.
PLAT_INSPECT bool ScreenSetSize(int width, int height);

/// Hooks for the window service.
/// A top-level window is about to be destroyed (the screenshot is written
/// while it is still shown); its surface is dropped.
PLAT_INSPECT void GdiWindowDestroying(WindowHandle window);
/// A top-level window became the active window: it is sent
/// MsgQueryNewPalette.
PLAT_INSPECT void GdiWindowActivated(WindowHandle window);
/// A window's client area must be shown again as it stands (exposure,
/// restore, move); also brings the full-screen display's picture up to date
/// with what was written to its display memory.  Call it from the message
/// pump of a backend that shows windows.
PLAT_INSPECT void GdiRefresh(WindowHandle window);
/// Shows again every window whose display changed without a drawing call
/// (the full-screen display memory).  Call it from the message pump.
PLAT_INSPECT void GdiRefreshAll();

}  // namespace plat::detail
