// The display mode, core: the record's checks, the mode in force and the
// stored one; the backend shows a size (platform/display_backend.h).
#include <mutex>

#include "platform/backend.h"
#include "platform/display.h"
#include "platform/gdi.h"

namespace plat {
namespace {

// Checks requested display modes, has the backend show them and remembers which is in force and
// which is stored. ChangeDisplaySettings changes that state and DisplayFullScreenSize reads it,
// both under the mutex in State. FillDefaults must have filled the backend's operations first, as
// they are called without a null check.
struct Size {
  int width = 0, height = 0;
};

struct State {
  std::mutex mu;
  bool inForce = false;  // a mode other than the screen's own is shown
  Size current;
  bool stored = false;   // DisplayUpdateStored gave a stored mode
  Size storedSize;
};

State& S() {
  static State s;
  return s;
}

const DisplayOps& Ops() { return *CurrentBackend().display; }

// With this default ChangeDisplaySettings answers DisplayChangeBadMode for any size, so NoSet is
// not reached by a new mode.
bool CannotSet(int, int) { return false; }
void NoSet(int, int) {}
void NoRestore() {}

}  // namespace

void FillDefaults(DisplayOps& ops) {
  if (!ops.can_set) ops.can_set = CannotSet;
  if (!ops.set) ops.set = NoSet;
  if (!ops.restore) ops.restore = NoRestore;
}

bool DisplayFullScreenSize(int* width, int* height) {
  State& s = S();
  std::lock_guard lock(s.mu);
  if (!s.inForce) return false;
  if (width) *width = s.current.width;
  if (height) *height = s.current.height;
  return true;
}

int32_t ChangeDisplaySettings(const DisplayMode* mode, uint32_t flags) {
  if (flags & ~(DisplayUpdateStored | DisplayTest)) return DisplayChangeBadFlags;
  State& s = S();
  // No mode means going back: to the stored mode if there is one, else to the screen's own. After
  // storing 800x600 and then setting 640x480 unstored, this brings 800x600 back.
  if (!mode) {
    if (flags & DisplayTest) return DisplayChangeSuccessful;
    std::lock_guard lock(s.mu);
    if (s.stored) {
      Ops().set(s.storedSize.width, s.storedSize.height);
      s.inForce = true;
      s.current = s.storedSize;
    } else {
      Ops().restore();
      s.inForce = false;
    }
    return DisplayChangeSuccessful;
  }
  if (mode->size != sizeof(DisplayMode)) return DisplayChangeBadParam;
  const uint32_t size = DisplayFieldPelsWidth | DisplayFieldPelsHeight;
  // Width and height must both be marked as given.
  if ((mode->fields & size) != size) return DisplayChangeBadMode;
  if ((mode->fields & DisplayFieldBitsPerPel) &&
      mode->bitsPerPel != static_cast<uint32_t>(ScreenBitsPerPixel()))
    return DisplayChangeBadMode;
  if (mode->pelsWidth == 0 || mode->pelsHeight == 0 || mode->pelsWidth > 16384 || mode->pelsHeight > 16384)
    return DisplayChangeBadMode;
  const int w = static_cast<int>(mode->pelsWidth), h = static_cast<int>(mode->pelsHeight);
  std::lock_guard lock(s.mu);
  // The lock is held from this question to the record below, so two callers cannot mix their
  // modes.
  if (!Ops().can_set(w, h)) return DisplayChangeBadMode;
  if (flags & DisplayTest) return DisplayChangeSuccessful;
  Ops().set(w, h);
  s.inForce = true;
  s.current = Size{w, h};
  if (flags & DisplayUpdateStored) {
    s.stored = true;
    s.storedSize = s.current;
  }
  return DisplayChangeSuccessful;
}

}  // namespace plat
