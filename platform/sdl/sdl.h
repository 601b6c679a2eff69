// The SDL backend's tables (sdl/*.cpp), for its record.
#pragma once

#include "platform/backend.h"

namespace plat {
extern const WaveOps SdlWave;
extern const WindowOps SdlWindow;
extern const GdiOps SdlGdi;
extern const DSoundOps SdlDSound;
extern const DisplayOps SdlDisplay;
}  // namespace plat
