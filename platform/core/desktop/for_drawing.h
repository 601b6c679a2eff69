// What the window service offers the drawing service beyond platform/
// window.h, and what the drawing service offers the window service: the
// two cores call each other directly through this header.  The drawing
// service may hold its own lock while it calls the window service; the
// window service never holds its lock while it calls the drawing service,
// so the two locks are always taken in that order.
#pragma once

#include "platform/window.h"
#include "platform/window_backend.h"

namespace plat::detail {

// ------------------------------------------ the window service's side

/// The client area of a window in screen coordinates; false for an
/// unknown window.
bool WindowClientOnScreen(WindowHandle window, Rect* rect);
/// True when the window is shown (visible and not minimized).
bool WindowShown(WindowHandle window);
// (and TopLevelWindows, of platform/window_backend.h)

// ----------------------------------------- the drawing service's side

/// The window service started: the screenshot at exit is armed.
void GdiDesktopStarted();
/// A top-level window is about to be destroyed (the screenshot is written
/// while it is still shown); its surface is dropped.
void GdiWindowDestroying(WindowHandle window);
/// A top-level window became the active window: it is sent
/// MsgQueryNewPalette.
void GdiWindowActivated(WindowHandle window);
/// A thread looks for messages: what was drawn into windows through
/// contexts that are still held is presented now (a context given back
/// presents what was drawn through it at once).
void GdiPresentDrawn();

}  // namespace plat::detail
