// The display buffer's process-wide state and its internal operations, for
// the player and the tests.
#pragma once

#include <cstdint>

#include "vexlabuf.h"

namespace vexla::display {

/// Builds the buffer's logical palette from its palette (the free range
/// no-collapse) and makes it the buffer's palette handle; for type 5 the
/// bitmap's colour table is loaded from the palette too.
void MakePaletteHandle(VexlaBuffer* buffer);

/// Hands the buffer's palette to its full-screen window.
void SendFullScreenPalette(VexlaBuffer* buffer);

/// True when WinG was loaded by the type-5 probe.
bool WinGLoaded();
/// Frees WinG when the probe loaded it (the end of a program's run); the
/// probe's record then reads "not probed" again.
void FreeWinG();

/// Forgets the process's screen state, so that the next open fills it anew
/// (tests that change the screen between buffers).
void ResetScreenState();

}  // namespace vexla::display
