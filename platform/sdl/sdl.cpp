// The SDL2 backend: the real machine.  The millisecond clock counts from the
// machine's start (as the system clock it stands for does) and is cut to 32
// bits, so that it wraps like that clock.
#include <SDL.h>
#include <time.h>

#include "platform/backends.h"

namespace plat {
namespace {

bool Create() { return SDL_InitSubSystem(SDL_INIT_TIMER) == 0; }

uint32_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                               static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

}  // namespace

namespace detail {
const Backend SdlBackend = {"sdl", Create, {NowMs}};
}

}  // namespace plat
