// The legacy video window: the backend's, if it has one.
#include "platform/vidmem.h"

#include "platform/backend.h"

namespace plat {
namespace {

uint8_t* NoWindow() { return nullptr; }

}  // namespace

void FillDefaults(VideoMemoryOps& ops) {
  if (!ops.window) ops.window = NoWindow;
}

uint8_t* VideoWindow() { return CurrentBackend().videoMemory->window(); }

}  // namespace plat
