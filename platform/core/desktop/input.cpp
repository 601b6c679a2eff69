// The keyboard: the key state, the events a backend reports (keys,
// characters, the close button, focus, minimizing, moves and exposure)
// turned into messages, and the characters keys type.
#include "platform/core/desktop/desktop.h"

namespace plat {
using namespace desktop;

// Keeps the keyboard state and turns what a backend reports into messages for the window
// concerned. KeyEvent updates the immediate state and posts a key message; the second state, which
// GetKeyState and TranslateMessage read for held keys, changes only when TakeMessage removes that
// message. A character therefore depends on the keys as they were at that point in the message
// stream. Window events compare with the current state first, so a report of something the service
// did itself ends there.
bool TranslateMessage(const Message* m) {
  if (!m) return false;
  const bool down = m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN;
  const bool key = down || m->message == WM_KEYUP || m->message == WM_SYSKEYUP;
  if (!down) return key;
  bool shift, ctrl, caps;
  {
    Lock lock(D().m);
    shift = D().sync[VK_SHIFT];
    ctrl = D().sync[VK_CONTROL];
    caps = D().toggle[0x14] & 1;
  }
  const uint8_t c = KeyToCharacter(static_cast<uint32_t>(m->w & 0xFF), shift, ctrl, caps);
  if (c) {
    const uint32_t thread = m->window ? detail::WindowThread(m->window) : ThisThread();
    // The character goes to the front of the queue, ahead of keys that are already waiting, so
    // typing A and B quickly still gives A's character before B's key. Thread 0 means the window
    // is gone.
    if (thread)
      PostTo(thread, m->window, m->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, c, m->l, true);
  }
  return true;
}

int16_t GetAsyncKeyState(int key) {
  if (key < 0 || key > 255) return 0;
  Lock lock(D().m);
  int16_t r = static_cast<int16_t>(D().async[key] ? 0x8000 : 0);
  if (D().pressed[key]) r = static_cast<int16_t>(r | 1);
  // Asking uses up the pressed mark. For a key held down since the last call the first answer has
  // the bits 0x8001 and the next one 0x8000.
  D().pressed[key] = 0;
  return r;
}

int16_t GetKeyState(int key) {
  if (key < 0 || key > 255) return 0;
  Lock lock(D().m);
  return static_cast<int16_t>((D().sync[key] ? 0x8000 : 0) | (D().toggle[key] & 1));
}

namespace detail {

void KeyEvent(uint32_t vk, bool down, bool extended) {
  vk &= 0xFF;
  Desktop& d = D();
  Lock lock(d.m);
  const bool was = d.async[vk];
  d.async[vk] = down;
  // Only a change from up to down counts, so the repeats of a held key neither flip the toggle nor
  // mark a new press.
  if (down && !was) {
    d.pressed[vk] = 1;
    d.toggle[vk] ^= 1;
  }
  const bool alt = d.async[VK_MENU] || vk == VK_MENU;
  // With no focus the active window gets the key, as a system key message. The key state above is
  // already updated even when there is no window to tell.
  WindowHandle target = d.focus ? d.focus : d.active;
  Win* w = Find(target);
  if (!w) return;
  const bool sys = alt || vk == VK_F10 || !d.focus;
  const uint32_t message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // For a plain key the first press gives 0x00000001, a repeat while held 0x40000001 and the
  // release 0xC0000001.
  const uint32_t l = 1u | (extended ? 1u << 24 : 0u) | (alt && (down || sys) ? 1u << 29 : 0u) |
                     (was ? 1u << 30 : 0u) | (down ? 0u : 1u << 31);
  const uint32_t thread = w->thread;
  lock.unlock();
  PostTo(thread, target, message, vk, static_cast<LParam>(l), false);
}

void CharEvent(uint8_t c) {
  Lock lock(D().m);
  WindowHandle target = D().focus;
  Win* w = Find(target);
  // Unlike keys, characters do not fall back to the active window: without a focus they are
  // dropped.
  if (!w || !c) return;
  const uint32_t thread = w->thread;
  lock.unlock();
  PostTo(thread, target, WM_CHAR, c, 1, false);
}

void CloseEvent(WindowHandle h) { PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0); }

void FocusEvent(WindowHandle h, bool gained) {
  if (gained) {
    // Activate records the new active window before it calls the backend, so a focus report caused
    // by that call finds a match here and stops.
    if (GetActiveWindow() != h) Activate(h);
  } else if (GetActiveWindow() == h) {
    Activate(nullptr);
  }
}

void MinimizeEvent(WindowHandle h, bool minimized) {
  if (IsIconic(h) == minimized) return;
  CallProc(h, WM_SYSCOMMAND, minimized ? SC_MINIMIZE : SC_RESTORE, 0);
  if (IsIconic(h) != minimized) Sync(h);  // the window refused: put the native one back
}

void MoveEvent(WindowHandle h, int32_t x, int32_t y) {
  Lock lock(D().m);
  Win* w = Find(h);
  if (!w || w->Minimized() || w->fullScreen) return;
  const Rect c = ClientOnScreen(*w);
  if (c.left == x && c.top == y) return;
  // The report gives the corner of the client area, while the rectangle includes the frame, so the
  // difference is applied. With the frame at 100, the client area at 108 and a report of 208, the
  // frame moves to 200.
  const int32_t nx = w->rect.left + (x - c.left), ny = w->rect.top + (y - c.top);
  lock.unlock();
  ChangePos(h, {h, nullptr, nx, ny, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE}, PosMode::Plain);
}

void ExposeEvent(WindowHandle h) { InvalidateRect(h, nullptr, false); }

void TypeCharacter(uint8_t c) {
  uint32_t vk = 0;
  bool shift = false;
  if (!CharacterKey(c, &vk, &shift)) return CharEvent(c);
  Lock lock(D().m);
  const bool held = D().async[VK_SHIFT];
  lock.unlock();
  // Shift is added only when the character needs it and it is not already down, and only then
  // released again, so a shift key held by someone else stays held.
  const bool press = shift && !held;
  if (press) KeyEvent(VK_SHIFT, true, false);
  KeyEvent(vk, true, false);
  KeyEvent(vk, false, false);
  if (press) KeyEvent(VK_SHIFT, false, false);
}

}  // namespace detail

}  // namespace plat
