// The SDL display mode: the real desktop keeps its mode.  A mode in force
// is the size full-screen windows and the full-screen display lay their
// picture out in (DisplayFullScreenSize), scaled to the real screen.
#include "platform/sdl/sdl.h"

namespace plat {
namespace {

bool CanSet(int width, int height) { return width >= 1 && height >= 1; }

}  // namespace

const DisplayOps SdlDisplay = {.can_set = CanSet};

}  // namespace plat
