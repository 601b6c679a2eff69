// The test API of the window service (platform/inspect.h).
#include <cstring>
#include <vector>

#include "platform/core/desktop/desktop.h"
#include "platform/inspect.h"

namespace plat {
using namespace desktop;

// Lets a test drive and observe the window service without a person at the machine. Injected keys,
// characters and commands end up as posted messages, so nothing reacts until the owning thread
// fetches and dispatches them; activation alone acts at once. The reading functions copy what they
// need under the desktop lock. Resetting empties the shared state directly and sends the dropped
// windows no messages.
void HeadlessWindowsReset() {
  std::vector<void*> natives;
  {
    Lock lock(D().m);
    Desktop& d = D();
    for (auto& w : d.slots) {
      if (!w) continue;
      if (w->native) natives.push_back(w->native);
      // Both handles leave the handle table before the window is freed, because the menu tag lives
      // inside the window itself.
      HandleRemove(&w->menu);
      HandleRemove(w.get());
      w.reset();
    }
    d.z.clear();
    d.classes.clear();
    for (auto& [thread, q] : d.queues) {
      q->posted.clear();
      q->quit = false;
      for (Sent* s : q->sent) {
        // A thread inside SendAcross waits until its entry is done, so dropping the entry without
        // this would leave it blocked. The entries lie on the senders' stacks, which is why they
        // are only unlinked here and not freed.
        s->done = true;
        QueueOf(s->sender).cv.notify_all();
      }
      q->sent.clear();
    }
    d.active = d.focus = nullptr;
    std::memset(d.async, 0, sizeof d.async);
    std::memset(d.pressed, 0, sizeof d.pressed);
    std::memset(d.sync, 0, sizeof d.sync);
    std::memset(d.toggle, 0, sizeof d.toggle);
    d.version = kDefaultVersion;
    d.shown = false;
    d.firstShown = 0;
    d.boxes.clear();
  }
  // By now the slots are empty, so the native handles have to come from the list gathered above.
  for (void* n : natives)
    B().destroy(n);
  B().reset();
}

std::vector<WindowHandle> HeadlessZOrder() { return detail::TopLevelWindows(); }

void InjectKeyDown(uint32_t vk) { detail::KeyEvent(vk, true, false); }
void InjectKeyUp(uint32_t vk) { detail::KeyEvent(vk, false, false); }

void InjectCharacter(char c) { detail::TypeCharacter(static_cast<uint8_t>(c)); }

void InjectClose(WindowHandle h) { detail::CloseEvent(h); }

void InjectActivate(WindowHandle h) {
  if (!IsWindowVisible(h)) return;  // a person cannot click a hidden window
  if (GetActiveWindow() != h) Activate(h);
  // The window's own activation handler may already have taken the focus. A minimized window
  // becomes active without getting it.
  if (GetFocus() != h && !IsIconic(h)) SetFocus(h);
}

bool InjectSystemMenu(WindowHandle h, int position) {
  MenuHandle menu = GetSystemMenu(h, false);
  const int32_t state = GetMenuState(menu, static_cast<uint32_t>(position), MF_BYPOSITION);
  const uint32_t id = GetMenuItemID(menu, position);
  // A missing menu or position gives state -1, and a separator has id 0, so neither posts a
  // command, just like a greyed or disabled item.
  if (state < 0 || (state & (MF_GRAYED | MF_DISABLED)) || id == 0 || id == 0xFFFFFFFFu) return false;
  return PostMessage(h, WM_SYSCOMMAND, id, 0);
}

std::vector<ShownMessageBox> HeadlessMessageBoxes() {
  Lock lock(D().m);
  std::vector<ShownMessageBox> boxes;
  for (const BoxRecord& b : D().boxes) boxes.push_back({b.title, b.text, b.error, b.owner});
  return boxes;
}

PresentedPicture HeadlessPresented(WindowHandle h) {
  Lock lock(D().m);
  PresentedPicture p;
  Win* w = Find(h);
  if (!w) return p;
  p.width = w->pictureWidth;
  p.height = w->pictureHeight;
  p.pixels = w->picture;
  p.count = w->presents;
  return p;
}

void HeadlessSetVersion(uint32_t version) {
  Lock lock(D().m);
  D().version = version;
}

}  // namespace plat
