// The simulated legacy video window of the headless backend.  The window is
// a buffer of its own; switching banks writes its contents back to the bank
// it showed and loads the new bank, so that memory and window always agree
// the way a mapped window would.
#include "platform/vidmem.h"

#include "platform/headless/headless.h"
#include "platform/headless/headless_state.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace plat {

headless::VideoState& headless::Video() {
  static VideoState* state = new VideoState;  // lives as long as the process
  return *state;
}

namespace {

uint8_t* Window() { return headless::Video().window; }

}  // namespace

const VideoMemoryOps HeadlessVideoMemory = {.window = Window};

}  // namespace plat
