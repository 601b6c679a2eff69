// The SDL backend's drawing operations: the real screen's size (its desktop
// is true colour).
#include <SDL.h>

#include "platform/sdl/sdl.h"

namespace plat {
namespace {

bool ScreenSize(int* width, int* height) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return false;
  *width = mode.w;
  *height = mode.h;
  return true;
}

}  // namespace

const GdiOps SdlGdi = {.screen_size = ScreenSize};

}  // namespace plat
