// The headless display mode: a change of mode is a change of the screen the
// drawing service reports (its size; depth and reserved colours stay), and
// going back restores the size the screen had before the first change.
#include <mutex>

#include "platform/gdi_backend.h"
#include "platform/gdi.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_state.h"

namespace plat {

namespace headless::display {
std::mutex g_lock;
bool g_refuse = false;
}  // namespace headless::display

namespace {

using namespace headless::display;

bool g_saved = false;  // the screen's own size, kept at the first change (under g_lock)
int g_width = 0, g_height = 0;

bool CanSet(int width, int height) {
  std::lock_guard lock(g_lock);
  return !g_refuse && width >= 1 && height >= 1;
}

// The screen at a new size with its depth and reserved colours.
void Resize(int width, int height) { detail::ScreenSetSize(width, height); }

void Set(int width, int height) {
  {
    std::lock_guard lock(g_lock);
    if (!g_saved) {
      g_saved = true;
      g_width = ScreenWidth();
      g_height = ScreenHeight();
    }
  }
  Resize(width, height);
}

void Restore() {
  int w = 0, h = 0;
  {
    std::lock_guard lock(g_lock);
    if (!g_saved) return;  // never changed: the screen is at its own mode
    w = g_width;
    h = g_height;
    g_saved = false;
  }
  if (w != ScreenWidth() || h != ScreenHeight()) Resize(w, h);
}

}  // namespace

const DisplayOps HeadlessDisplay = {.can_set = CanSet, .set = Set, .restore = Restore};

}  // namespace plat
