// The backend's side of windows: keeping native windows in line, showing
// pictures (presenting), full-screen windows, the lookups a backend makes,
// and the defaults of the window operations (no native windows).
#include <algorithm>
#include <cstring>

#include "platform/core/desktop/desktop.h"
#include "platform/core/present_log.h"
#include "platform/remote.h"

namespace plat {
using namespace desktop;

namespace desktop {

// Connects the service's window records with the native windows of a backend. Sync and presenting
// copy the native handle and a state snapshot under the lock, release it, and only then call the
// backend. Presenting also stores the picture in the window, so it can be read back or shown again
// without the program drawing it anew. Where a backend leaves an operation out, a default that
// does nothing or declines takes its place, and windows then exist only as records.
void Sync(WindowHandle h) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w || !w->native) return;
  void* native = w->native;
  const detail::NativeState s = StateOf(*w);
  lock.unlock();
  B().sync(native, s);
}

}  // namespace desktop

namespace {

// This succeeds with a null native handle, so a window can exist without a native one; Sync and
// PresentWindowArea then leave the backend out.
bool NoNative(WindowHandle, const detail::NativeState&, void** native) {
  *native = nullptr;
  return true;
}
bool NoAdopt(WindowHandle, void*, detail::NativeState*, void**) { return false; }
bool NoSystemWindows(WindowHandle, uintptr_t, detail::NativeState*, WindowProc*, bool*, void**) { return false; }
void NoDestroy(void*) {}
void NoSync(void*, const detail::NativeState&) {}
void NoActivate(void*) {}
// False means the invalidation was not passed on, so InvalidateRect records the area in the window
// itself.
bool NoInvalidate(void*, const Rect*, bool) { return false; }
void NoPresent(void*, const detail::NativeState&, const uint32_t*, int, int, int, const Rect&) {}
void NoPump() {}
bool NoWait(uint32_t) { return false; }
void NoWake() {}
void NoBox(void*, const char*, const char*, bool) {}
void NoReset() {}
uint32_t NoNumber(void*) { return 0; }
WindowHandle NoWindowOfNumber(uint32_t) { return nullptr; }
bool NoOwnBy(void*, uint32_t) { return false; }
// The owner's number is dropped and the box goes through the current backend's own message_box, so
// a backend that supplies only that one still shows it.
void BoxWithoutOwner(uint32_t, const char* text, const char* title, bool error) {
  B().message_box(nullptr, text, title, error);
}

}  // namespace

// Only empty entries are filled, so a backend supplies just what it supports and callers can use
// these operations without testing for null.
void FillDefaults(WindowOps& ops) {
  if (!ops.create) ops.create = NoNative;
  if (!ops.adopt) ops.adopt = NoAdopt;
  if (!ops.adopt_system) ops.adopt_system = NoSystemWindows;
  if (!ops.destroy) ops.destroy = NoDestroy;
  if (!ops.sync) ops.sync = NoSync;
  if (!ops.activate) ops.activate = NoActivate;
  if (!ops.invalidate) ops.invalidate = NoInvalidate;
  if (!ops.present) ops.present = NoPresent;
  if (!ops.pump) ops.pump = NoPump;
  if (!ops.wait) ops.wait = NoWait;
  if (!ops.wake) ops.wake = NoWake;
  if (!ops.message_box) ops.message_box = NoBox;
  if (!ops.reset) ops.reset = NoReset;
  if (!ops.number) ops.number = NoNumber;
  if (!ops.window_of_number) ops.window_of_number = NoWindowOfNumber;
  if (!ops.own_by) ops.own_by = NoOwnBy;
  if (!ops.message_box_for) ops.message_box_for = BoxWithoutOwner;
}

void PresentWindow(WindowHandle h, const uint32_t* pixels, int width, int height, int stride) {
  PresentWindowArea(h, pixels, width, height, stride, Rect{0, 0, width, height});
}

void PresentWindowArea(WindowHandle h, const uint32_t* pixels, int width, int height, int stride,
                       const Rect& changed) {
  // The stride counts pixels, not bytes, and a stride below the width would make the rows overlap.
  if (!pixels || width <= 0 || height <= 0 || stride < width) return;
  // The changed area is cut to the picture: {-5, 10, 50, 900} on a picture of 40 by 30 becomes {0,
  // 10, 40, 30}.
  Rect r{std::max(changed.left, 0), std::max(changed.top, 0), std::min(changed.right, width),
         std::min(changed.bottom, height)};
  if (r.left >= r.right || r.top >= r.bottom) return;
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w) return;
  // A new size clears the stored picture, so the area grows to the whole of it and the copy, the
  // log and the backend all get every pixel.
  if (w->pictureWidth != width || w->pictureHeight != height) {
    w->picture.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    r = Rect{0, 0, width, height};  // the rest of the picture is not known yet
  }
  // Stored rows are packed while source rows follow the stride. With width 4, stride 6, row 2 and
  // left 1, pixel 13 of the source goes to pixel 9 of the stored picture.
  for (int y = r.top; y < r.bottom; ++y)
    std::memcpy(&w->picture[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(r.left)],
                pixels + static_cast<size_t>(y) * static_cast<size_t>(stride) + r.left,
                static_cast<size_t>(r.right - r.left) * sizeof(uint32_t));
  w->pictureWidth = width;
  w->pictureHeight = height;
  ++w->presents;
  void* native = w->native;
  const detail::NativeState s = StateOf(*w);
  lock.unlock();
  detail::LogPresent(h, r);
  // The backend reads the caller's buffer with the caller's stride, because another present could
  // change the stored picture now that the lock is released.
  if (native) B().present(native, s, pixels, width, height, stride, r);
}

void SetWindowFullScreen(WindowHandle h, bool fullScreen) {
  {
    Lock lock(D().m);
    Win* w = Find(h);
    if (!w) return;
    // The window's rectangle is left as it was, and MoveEvent ignores reported moves while this
    // flag is set, so the ordinary position survives full screen.
    w->fullScreen = fullScreen;
  }
  Sync(h);
}

bool IsWindowFullScreen(WindowHandle h) {
  Lock lock(D().m);
  Win* w = Find(h);
  return w && w->fullScreen;
}

bool RemoteSetOwner(WindowHandle h, uint32_t number) {
  void* native = nullptr;
  {
    Lock lock(D().m);
    Win* w = Find(h);
    // A window that already has an owner inside the program cannot be given one by number, and
    // number 0 stands for none.
    if (!w || w->owner || number == 0) return false;
    native = w->native;
  }
  return native && B().own_by(native, number);
}

namespace detail {

// The caller gets a pointer into the stored picture, not a copy. It holds only until the picture
// changes size or the window goes, and the outputs stay untouched when the answer is false.
bool LastPicture(WindowHandle h, const uint32_t** pixels, int* width, int* height) {
  Lock lock(D().m);  // the caller is the backend, on the owner's thread
  Win* w = Find(h);
  if (!w || w->picture.empty()) return false;
  *pixels = w->picture.data();
  *width = w->pictureWidth;
  *height = w->pictureHeight;
  return true;
}

uint32_t WindowThread(WindowHandle h) {
  Lock lock(D().m);
  Win* w = Find(h);
  // Thread 0 stands for no window; PostMessage and TranslateMessage rely on that to drop messages
  // for windows that are gone.
  return w ? w->thread : 0;
}

void* NativeOf(WindowHandle h) {
  Lock lock(D().m);
  Win* w = Find(h);
  return w ? w->native : nullptr;
}

WindowHandle WindowOfNative(void* native) {
  // Windows without a native one store null, so a search for null would wrongly match the first of
  // them.
  if (!native) return nullptr;
  Lock lock(D().m);
  for (auto& w : D().slots)
    if (w && w->native == native) return w.get();
  return nullptr;
}

bool FirstShownTime(uint32_t* ms) {
  Lock lock(D().m);
  if (ms) *ms = D().firstShown;
  return D().shown;
}

}  // namespace detail

}  // namespace plat
