// The drawing service's side of the window service.
#include "platform/core/desktop/desktop.h"
#include "platform/core/gdi_link.h"

namespace plat {
using namespace desktop;

namespace {

// Gives the drawing service its way to windows: a table of functions, filled by LinkDrawing and
// handed over in one piece. The queries look a window up under the desktop lock and answer false
// or null for one that is gone, while the other entries pass straight to the public window
// functions.
bool LinkClientRect(WindowHandle h, detail::GdiRect* r) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w || !r) return false;
  const Rect c = ClientOnScreen(*w);
  *r = {c.left, c.top, c.right, c.bottom};
  return true;
}

bool LinkIsShown(WindowHandle h) {
  Lock lock(D().m);
  Win* w = Find(h);
  return w && w->Visible() && !w->Minimized();
}

size_t LinkTopLevel(WindowHandle* out, size_t max) {
  Lock lock(D().m);
  // At most `max` handles are copied, front window first, but the answer is the full count. With
  // max 2 and five windows, two are written and 5 is returned, which tells the caller the list was
  // cut.
  for (size_t i = 0; i < max && i < D().z.size(); ++i) out[i] = D().z[i];
  return D().z.size();
}

WindowHandle LinkTopLevelOf(WindowHandle h) { return IsWindow(h) ? h : nullptr; }

bool LinkRegisterClass(const char* name, detail::GdiWindowProc proc) {
  WindowClass cls;
  cls.proc = proc;
  cls.className = name;
  return RegisterClass(cls) != 0;
}

void LinkUnregisterClass(const char* name) { UnregisterClass(name, nullptr); }

void LinkPresent(WindowHandle h, const uint32_t* rgb, int width, int height) {
  // The rows are taken as packed, so the width also serves as the stride in pixels.
  PresentWindow(h, rgb, width, height, width);
}

}  // namespace

namespace desktop {

void LinkDrawing() {
  detail::GdiWindowLink link{};
  link.client_rect = LinkClientRect;
  link.is_shown = LinkIsShown;
  link.top_level = LinkTopLevel;
  link.top_level_of = LinkTopLevelOf;
  link.active = GetActiveWindow;
  link.send = SendMessage;
  link.default_proc = DefWindowProc;
  link.register_class = LinkRegisterClass;
  link.unregister_class = LinkUnregisterClass;
  link.set_full_screen = SetWindowFullScreen;
  link.present = LinkPresent;
  detail::SetGdiWindowLink(link);
}

}  // namespace desktop

}  // namespace plat
