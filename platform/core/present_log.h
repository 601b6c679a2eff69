// VEXLA_PRESENT_LOG=FILE: every present of a window's picture appended to
// FILE as one line of JSON, so that what a person would have seen, and
// when, can be read back after a run:
//
//   {"ms":1500,"window":94800215531664,"rect":[0,0,320,200],"frame":12}
//
// ms is the platform clock when the picture was handed to the backend (the
// hand-driven clock on the headless backend), window the window's handle as
// a number, rect the part of the client area that changed (x, y, width,
// height), and frame the movie frame the picture shows, when the program
// said so (SetPresentFrame); without it the key is left out.  The variable
// is read at every present, so a change takes effect at the next one.
#pragma once

#include "platform/window.h"

namespace plat::detail {

/// Appends the present of `changed` to the log, when one is asked for.
void LogPresent(WindowHandle window, const Rect& changed);
/// The window is going: its frame is forgotten.
void ForgetPresentFrame(WindowHandle window);

}  // namespace plat::detail
