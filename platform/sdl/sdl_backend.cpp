// The SDL2 backend: the real machine.  Its clock and files are the core's
// (the machine's), its timer events run on the core's timer thread; it
// brings SDL's sound device (sdl/sdl_wave.cpp).
#include <SDL.h>

#include "platform/core/backends.h"
#include "platform/sdl/sdl.h"

namespace plat {

namespace {

bool Create() { return SDL_InitSubSystem(SDL_INIT_TIMER) == 0; }

}  // namespace

const Backend SdlBackend = {.name = "sdl", .create = Create, .wave = &SdlWave, .window = &SdlWindow, .gdi = &SdlGdi,
                            .dsound = &SdlDSound, .display = &SdlDisplay};

}  // namespace plat
