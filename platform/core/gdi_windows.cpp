// The drawing service's side of the window service: the window functions it
// uses (platform/window.h) gathered into its GdiWindowLink.
#include <vector>

#include "platform/core/gdi_internal.h"
#include "platform/gdi.h"
#include "platform/window.h"

namespace plat::detail {
namespace {

bool ClientOnScreen(WindowHandle w, GdiRect* r) {
  Rect c{};
  Point origin{0, 0};
  if (!GetClientRect(w, &c) || !ClientToScreen(w, &origin)) return false;
  *r = GdiRect{origin.x, origin.y, origin.x + (c.right - c.left), origin.y + (c.bottom - c.top)};
  return true;
}

bool Shown(WindowHandle w) { return IsWindowVisible(w) && !IsIconic(w); }

size_t TopLevel(WindowHandle* out, size_t max) {
  size_t n = 0;
  for (WindowHandle w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (n < max) out[n] = w;
    ++n;
  }
  return n;
}

WindowHandle TopLevelOf(WindowHandle w) {
  // All windows are top-level; an owned window counts as its owner's for
  // the palette's foreground.
  for (int guard = 0; w && guard < 1024; ++guard) {
    WindowHandle owner = GetWindow(w, GW_OWNER);
    if (!owner) return w;
    w = owner;
  }
  return w;
}

WindowHandle Active() { return GetActiveWindow(); }

bool Register(const char* name, GdiWindowProc proc) {
  WindowClass cls;
  cls.proc = proc;
  cls.className = name;
  return RegisterClass(cls) != 0;
}

void Unregister(const char* name) { UnregisterClass(name, nullptr); }

void Present(WindowHandle w, const uint32_t* rgb, int width, int height) {
  plat::PresentWindow(w, rgb, width, height, width);
}

}  // namespace

GdiWindowLink WindowServiceLink() {
  GdiWindowLink link{};
  link.client_rect = ClientOnScreen;
  link.is_shown = Shown;
  link.top_level = TopLevel;
  link.top_level_of = TopLevelOf;
  link.active = Active;
  link.send = SendMessage;
  link.default_proc = DefWindowProc;
  link.register_class = Register;
  link.unregister_class = Unregister;
  link.set_full_screen = SetWindowFullScreen;
  link.present = Present;
  return link;
}

}  // namespace plat::detail
