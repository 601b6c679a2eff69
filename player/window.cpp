// The player window: its class and styles, its place, the buffer's lifetime
// from movie to movie, and the procedure that turns keys into codes.
#include <cstring>

#include "platform/gdi.h"
#include "platform/remote.h"
#include "player/player.h"

// The display buffer's own loader of the WinG library; present when the
// player is built into one program with the library's insides (the tests),
// absent when it links the shared library, which keeps them to itself.
namespace vexla::display {
bool WinGLoaded() __attribute__((weak));
void FreeWinG() __attribute__((weak));
}  // namespace vexla::display

namespace player {

using namespace plat;

// Writes the low 16 bits of the instance over the four zeros, highest four bits first, with A for
// 0 up to P for 15: 0x12AF gives ZUBDWBCKP. Bits above the low 16 don't count.
std::string ClassNameFor(uint32_t instance) {
  std::string name = "ZUBDW0000";
  for (int i = 0; i < 4; ++i) name[5 + i] = static_cast<char>('A' + ((instance >> (12 - 4 * i)) & 15u));
  return name;
}

namespace {

struct Styles {
  uint32_t ex, style;
};
// Values outside 1 to 4 fall to the default, a dialog frame with a caption. No choice includes
// WS_VISIBLE, so the window stays hidden until FirstOpen has placed it.
Styles StylesFor(int32_t windowStyle) {
  const uint32_t base = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
  switch (windowStyle) {
    case 1: return {0, base | WS_CAPTION | WS_BORDER};
    case 2: return {0, base | WS_BORDER};
    case 3: return {WS_EX_DLGMODALFRAME, base};
    case 4: return {0, base};
    default: return {WS_EX_DLGMODALFRAME, base | WS_CAPTION};
  }
}

/// Destroys the window and takes messages until the quit message its
/// destruction posts.
void DestroyAndDrain() {
  PlayerState& s = State();
  if (!s.window) return;
  DestroyWindow(s.window);
  Message m;
  // WM_DESTROY makes PlayerWindowProc post WM_QUIT. Left in the queue, it would end the next
  // message loop of this thread. An empty queue ends the loop too.
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) break;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  s.window = nullptr;
}

// Overwrites s.buffer without closing what it held, so the caller closes that first. A failure
// leaves it null, which painting and ClearAndShowBuffer test for.
bool OpenBuffer(uint32_t type, uint32_t width, uint32_t height) {
  PlayerState& s = State();
  s.buffer = VexlaBufferOpen(s.window, type, width, height, s.options.stretchWidth, s.options.stretchHeight);
  return s.buffer != nullptr;
}

bool FirstOpen(uint32_t type, int32_t x, int32_t y, uint32_t width, uint32_t height) {
  PlayerState& s = State();
  // The class outlives a failed open: the flag stays set, and the next try goes straight to
  // creating the window.
  if (!s.classRegistered) {
    s.className = ClassNameFor(s.instance);
    WindowClass cls;
    cls.proc = PlayerWindowProc;
    cls.instance = HandleFromValue<InstanceHandle>(s.instance);
    cls.className = s.className.c_str();
    if (!RegisterClass(cls)) return false;
    s.classRegistered = true;
  }
  const Styles st = StylesFor(s.options.windowStyle);
  // The 320 by 240 size at 0,0 is provisional. The frame measurements below subtract from exactly
  // these numbers, so they must change together.
  s.window = CreateWindowEx(st.ex, s.className.c_str(), s.title.c_str(), st.style, 0, 0, 320, 240, s.host.local,
                            nullptr, HandleFromValue<InstanceHandle>(s.instance), nullptr);
  if (!s.window) return false;
  // The host window of another program owns it too, where the system's windows are reachable.
  if (!s.host.local && s.host.Present()) RemoteSetOwner(s.window, s.host.number);
  s.systemMenu = GetSystemMenu(s.window, false);
  // The system menu's standard order is Restore, Move, Size, Minimize, Maximize. Move and Minimize
  // start enabled; WM_SYSCOMMAND later swaps Restore and Minimize.
  EnableMenuItem(s.systemMenu, 0, MF_BYPOSITION | MF_GRAYED);
  EnableMenuItem(s.systemMenu, 1, MF_BYPOSITION | MF_ENABLED);
  EnableMenuItem(s.systemMenu, 2, MF_BYPOSITION | MF_GRAYED);
  EnableMenuItem(s.systemMenu, 3, MF_BYPOSITION | MF_ENABLED);
  EnableMenuItem(s.systemMenu, 4, MF_BYPOSITION | MF_GRAYED);
  Rect client{};
  GetClientRect(s.window, &client);
  // The client rectangle starts at 0,0, so its right and bottom are its size. A client width of
  // 314 would give 6 pixels of frame to add to a wanted width.
  s.frameExtraW = 320 - client.right;
  s.frameExtraH = 240 - client.bottom;
  Point offset{0, 0};
  // With the window at 0,0, the screen position of the client's corner is also its distance from
  // the window's corner.
  ClientToScreen(s.window, &offset);
  s.clientOffsetX = offset.x;
  s.clientOffsetY = offset.y;
  // The buffer needs the window, so it comes after it. If it fails, the window goes too, and the
  // next OpenPlayerWindow starts from FirstOpen again.
  if (!OpenBuffer(type, width, height)) {
    DestroyAndDrain();
    return false;
  }
  if (s.buffer->FullScreen) return true;
  PlacePlayerWindow(x, y, static_cast<int32_t>(s.buffer->DisplayWidth), static_cast<int32_t>(s.buffer->DisplayHeight));
  ShowWindow(s.window, SW_SHOWNORMAL);
  return true;
}

}  // namespace

bool OpenPlayerWindow(uint32_t type, int32_t x, int32_t y, uint32_t width, uint32_t height) {
  PlayerState& s = State();
  if (!s.window) return FirstOpen(type, x, y, width, height);
  // A full-screen buffer is kept for the next movie if it is large enough both ways; otherwise the
  // old one is closed before its successor opens.
  if (s.buffer && s.buffer->FullScreen && s.buffer->Width >= width && s.buffer->Height >= height) {
    if (!s.options.keepBuffer) ClearAndShowBuffer(0);
  } else {
    VexlaBufferClose(s.buffer);
    // Cleared before the new open, so that a paint in between, or after a failure, doesn't use the
    // closed buffer.
    s.buffer = nullptr;
    if (!OpenBuffer(type, width, height)) return false;
  }
  PlacePlayerWindow(x, y, static_cast<int32_t>(s.buffer->DisplayWidth), static_cast<int32_t>(s.buffer->DisplayHeight));
  UpdateWindow(s.window);
  return true;
}

// Here w and h are the client's size, while x and y are the outer corner. A coordinate of -1
// centres the client: on an 800 pixel screen with w 320 and offset 3, x becomes 240 - 3 = 237,
// which puts the picture at 240.
void PlacePlayerWindow(int32_t x, int32_t y, int32_t w, int32_t h) {
  PlayerState& s = State();
  if (x == -1) x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2 - s.clientOffsetX;
  if (y == -1) y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2 - s.clientOffsetY;
  MoveWindow(s.window, x, y, w + s.frameExtraW, h + s.frameExtraH, true);
}

void ClearAndShowBuffer(uint32_t colour) {
  PlayerState& s = State();
  if (!s.buffer) return;
  VexlaBufferClear(s.buffer, colour);
  VexlaBufferBlit(s.buffer, nullptr, 0, 0, 0, 0, s.buffer->Width, s.buffer->Height);
}

void ClosePlayerWindow() {
  PlayerState& s = State();
  // The window goes first: messages taken while draining may still paint from the buffer, which is
  // closed afterwards.
  DestroyAndDrain();
  if (s.buffer) {
    // Kept because the summary is told about the last buffer after it has gone.
    s.lastBufferType = s.buffer->Type;
    s.lastScreenColors = s.buffer->ScreenColors;
    VexlaBufferClose(s.buffer);
    s.buffer = nullptr;
  }
  // Windows refuses to unregister a class that still has a window, so this follows the
  // destruction.
  if (s.classRegistered) {
    UnregisterClass(s.className.c_str(), HandleFromValue<InstanceHandle>(s.instance));
    s.classRegistered = false;
  }
  // An absent weak function has a null address, so both addresses are tested before either is
  // called.
  if (vexla::display::WinGLoaded && vexla::display::FreeWinG && vexla::display::WinGLoaded()) vexla::display::FreeWinG();
}

namespace {

bool Down(uint32_t key) { return (GetAsyncKeyState(static_cast<int>(key)) & 0x8000) != 0; }

// F1 to F10 become 208-217 plain, 218-227 with Shift and 228-237 with Control; Shift wins when
// both are down. SysKeyDown continues with 238-247 for Alt.
LResult KeyDown(WindowHandle window, uint32_t message, WParam w, LParam l) {
  PlayerState& s = State();
  const uint32_t vk = static_cast<uint32_t>(w);
  if (vk >= VK_F1 && vk <= VK_F10) {
    if (Down(VK_SHIFT))
      s.keys.Put(static_cast<uint8_t>(vk + 0x6A));
    else if (Down(VK_CONTROL))
      s.keys.Put(static_cast<uint8_t>(vk + 0x74));
    else
      s.keys.Put(static_cast<uint8_t>(vk + 0x60));
    return 0;
  }
  // Navigation keys produce no WM_CHAR, so they get codes here: Up, 0x26, becomes 0xA6.
  if ((vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE) {
    s.keys.Put(static_cast<uint8_t>(vk + 0x80));
    return 0;
  }
  return DefWindowProc(window, message, w, l);
}

LResult SysKeyDown(WindowHandle window, uint32_t message, WParam w, LParam l) {
  PlayerState& s = State();
  const uint32_t vk = static_cast<uint32_t>(w);
  // Bit 29 of lParam tells whether Alt was down. Windows also sends F10 pressed alone as a system
  // key, hence the two codes: 217 matches plain F10 in KeyDown.
  const bool alt = (static_cast<uint32_t>(l) >> 29) & 1u;
  if (vk >= VK_F1 && vk < VK_F10) {
    s.keys.Put(static_cast<uint8_t>(vk + 0x7E));
    return 0;
  }
  if (vk == VK_F10) {
    s.keys.Put(alt ? 247 : 217);
    return 0;
  }
  return DefWindowProc(window, message, w, l);
}

}  // namespace

LResult PlayerWindowProc(WindowHandle window, uint32_t message, WParam w, LParam l) {
  PlayerState& s = State();
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_PAINT: {
      PaintStruct ps{};
      DcHandle dc = BeginPaint(window, &ps);
      // BeginPaint and EndPaint run even without a buffer: they validate the area, and without
      // them WM_PAINT would keep coming.
      if (s.buffer) VexlaBufferBlit(s.buffer, dc, 0, 0, 0, 0, s.buffer->Width, s.buffer->Height);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_CLOSE:
      // Closing is just another key code here; the window stays until ClosePlayerWindow destroys
      // it.
      s.keys.Put(kKeyClose);
      return 0;
    case WM_QUERYENDSESSION:
    case WM_ERASEBKGND:
      return 1;
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WindowPos*>(l);
      // Moves the client's left edge to a multiple of 4, rounding a remainder of 3 up and 1 or 2
      // down. With offset 3, x = 100 puts the edge at 103, which becomes 104, so x is 101.
      if (pos && !(pos->flags & SWP_NOMOVE))
        pos->x = static_cast<int32_t>((static_cast<uint32_t>(pos->x + s.clientOffsetX + 1) & ~3u)) - s.clientOffsetX;
      return DefWindowProc(window, message, w, l);
    }
    case WM_NCHITTEST:
    case 0x5A78:
      if (s.buffer && s.buffer->FullScreen) return 1;
      return DefWindowProc(window, message, w, l);
    case WM_KEYDOWN:
      return KeyDown(window, message, w, l);
    case WM_CHAR:
      // Tab arrives as 9 with or without Shift, so the Shift key is asked for separately.
      s.keys.Put(w == 9 && Down(VK_SHIFT) ? static_cast<uint8_t>(kKeyShiftTab) : static_cast<uint8_t>(w));
      return 0;
    case WM_SYSKEYDOWN:
      return SysKeyDown(window, message, w, l);
    case WM_SYSCOMMAND: {
      // Windows uses the low four bits of the command itself, so they are masked off before
      // comparing.
      const uint32_t command = static_cast<uint32_t>(w) & ~15u;
      if (command == SC_MINIMIZE) {
        EnableMenuItem(s.systemMenu, 0, MF_BYPOSITION | MF_ENABLED);
        EnableMenuItem(s.systemMenu, 3, MF_BYPOSITION | MF_GRAYED);
      } else if (command == SC_RESTORE) {
        EnableMenuItem(s.systemMenu, 0, MF_BYPOSITION | MF_GRAYED);
        EnableMenuItem(s.systemMenu, 3, MF_BYPOSITION | MF_ENABLED);
      }
      return DefWindowProc(window, message, w, l);
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      return 0;
    case WM_PALETTECHANGED:
      // wParam names the window that changed the palette. Answering its own change would set off
      // another one, without end.
      if (reinterpret_cast<WindowHandle>(w) == window) return 0;
      [[fallthrough]];
    case WM_QUERYNEWPALETTE:
      return s.buffer ? static_cast<LResult>(VexlaBufferSetPalette(s.buffer)) : 0;
    default:
      return DefWindowProc(window, message, w, l);
  }
}

}  // namespace player
