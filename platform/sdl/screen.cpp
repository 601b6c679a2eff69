// The real screen's size, for the drawing service's screen model on the SDL
// backend (whose desktop is always true colour).
#include <SDL.h>

namespace plat::sdl {

bool DesktopMode(int* width, int* height) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return false;
  *width = mode.w;
  *height = mode.h;
  return true;
}

}  // namespace plat::sdl
