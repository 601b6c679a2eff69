// The system menu of a window: fixed items, each enabled, greyed or
// disabled.
#include "platform/core/desktop/desktop.h"

namespace plat {
using namespace desktop;

namespace desktop {

// Serves the system menu from a fixed table of command ids plus one state word per item in each
// window. A menu handle is the address of a tag inside its window, so it goes when the window
// goes, and FindMenu leads from the tag back to that window. FindMenu expects the caller to hold
// the desktop lock, and a window that loses its WS_SYSMENU style loses its menu too.
Win* FindMenu(MenuHandle menu) {
  MenuTag* m = menu ? CheckHandle<MenuTag>(menu) : nullptr;
  Win* w = m ? Find(m->window) : nullptr;
  return w && (w->style & WS_SYSMENU) ? w : nullptr;
}

void ResetMenu(MenuTag& menu) {
  for (int i = 0; i < kMenuItems; ++i) menu.items[i] = kSystemMenuIds[i] ? MF_ENABLED : kMenuSeparator;
}

}  // namespace desktop

MenuHandle GetSystemMenu(WindowHandle h, bool revert) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w || !(w->style & WS_SYSMENU)) return nullptr;
  if (revert) ResetMenu(w->menu);
  return &w->menu;
}

namespace {

int MenuPosition(const Win& w, uint32_t item, uint32_t flags) {
  if (flags & MF_BYPOSITION) return item < kMenuItems ? static_cast<int>(item) : -1;
  // Separators have id 0 and are passed over, so looking for command 0 finds nothing instead of
  // the first separator.
  for (int i = 0; i < kMenuItems; ++i)
    if (kSystemMenuIds[i] && kSystemMenuIds[i] == item) return i;
  (void)w;
  return -1;
}

}  // namespace

int32_t EnableMenuItem(MenuHandle menu, uint32_t item, uint32_t flags) {
  Lock lock(D().m);
  Win* w = FindMenu(menu);
  if (!w) return -1;
  const int pos = MenuPosition(*w, item, flags);
  if (pos < 0) return -1;
  // Only the two disabling bits are reported: 0 means the item was enabled, which keeps -1 free
  // for a missing item.
  const int32_t old = static_cast<int32_t>(w->menu.items[pos] & (MF_GRAYED | MF_DISABLED));
  // The separator bit is carried over, so enabling or greying a separator cannot turn it into an
  // ordinary item.
  w->menu.items[pos] = (w->menu.items[pos] & kMenuSeparator) | (flags & (MF_GRAYED | MF_DISABLED));
  return old;
}

int32_t GetMenuState(MenuHandle menu, uint32_t item, uint32_t flags) {
  Lock lock(D().m);
  Win* w = FindMenu(menu);
  if (!w) return -1;
  const int pos = MenuPosition(*w, item, flags);
  return pos < 0 ? -1 : static_cast<int32_t>(w->menu.items[pos]);
}

int GetMenuItemCount(MenuHandle menu) {
  Lock lock(D().m);
  return FindMenu(menu) ? kMenuItems : -1;
}

uint32_t GetMenuItemID(MenuHandle menu, int position) {
  Lock lock(D().m);
  if (!FindMenu(menu) || position < 0 || position >= kMenuItems) return 0xFFFFFFFFu;
  return kSystemMenuIds[position];
}

}  // namespace plat
