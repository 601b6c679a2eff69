// 256-colour screens on Windows: when the real screen has 8 bits per pixel
// and a palette, the desktop is 8-bit with the system's reserved colours
// (the drawing core keeps its system palette and realizes the programs'
// logical palettes into it), and every picture reaches a real window
// through a real logical palette that holds that system palette, selected
// in the foreground and realized in the window's own context before it is
// drawn: the colours the core chose are the colours the screen shows.  The
// real palette messages realize it again and are handed on to the
// desktop's window as its own (WM_QUERYNEWPALETTE, WM_PALETTECHANGED).
#include <algorithm>
#include <mutex>

#include "platform/gdi.h"
#include "platform/gdi_backend.h"
#include "platform/window.h"
#include "platform/win32/win32.h"
#undef SendMessage  // the desktop's own, below

namespace plat {
namespace {

std::mutex g_lock;
HPALETTE g_palette = nullptr;  // the system palette's copy (lives to the end)
uint32_t g_changes = 0;        // the change of the system palette it copies

}  // namespace

bool Win32ScreenPalette(int* reserved) {
  HDC screen = ::GetDC(nullptr);
  if (!screen) return false;
  const bool palette = (::GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) &&
                       ::GetDeviceCaps(screen, BITSPIXEL) * ::GetDeviceCaps(screen, PLANES) == 8;
  *reserved = ::GetDeviceCaps(screen, NUMRESERVED);
  ::ReleaseDC(nullptr, screen);
  return palette;
}

// Selects the real copy of the desktop's system palette into a window's
// context and realizes it (the copy made again when the system palette
// changed); nothing on a true-colour screen.
void Win32RealizeScreenPalette(HDC dc) {
  PaletteEntry system[256];
  uint32_t changes = 0;
  if (!detail::ScreenPalette(system, &changes)) return;
  std::lock_guard guard(g_lock);
  if (!g_palette || changes != g_changes) {
    struct {
      WORD version = 0x300, count = 256;
      PALETTEENTRY entries[256];
    } logical;
    for (int i = 0; i < 256; ++i)
      logical.entries[i] = PALETTEENTRY{system[i].red, system[i].green, system[i].blue, PC_NOCOLLAPSE};
    HPALETTE made = ::CreatePalette(reinterpret_cast<LOGPALETTE*>(&logical));
    if (!made) return;
    if (g_palette) {
      ::SelectPalette(dc, static_cast<HPALETTE>(::GetStockObject(DEFAULT_PALETTE)), FALSE);
      ::DeleteObject(g_palette);
    }
    g_palette = made;
    g_changes = changes;
  }
  ::SelectPalette(dc, g_palette, FALSE);
  ::RealizePalette(dc);
}

// A real palette message for `hwnd`, the native window of `window`:
// realizes the palette again, repaints when that changed the system's, and
// hands the message on to the desktop's window.  False for other messages.
bool Win32PaletteMessage(HWND hwnd, UINT message, WPARAM wp, WindowHandle window, LRESULT* answer) {
  if (message != WM_QUERYNEWPALETTE && message != WM_PALETTECHANGED) return false;
  *answer = 0;
  if (message == WM_PALETTECHANGED && reinterpret_cast<HWND>(wp) == hwnd) return true;
  PaletteEntry system[256];
  uint32_t changes = 0;
  if (!detail::ScreenPalette(system, &changes)) return false;
  HDC dc = ::GetDC(hwnd);
  if (dc) {
    const UINT changed = ::RealizePalette(dc);
    Win32RealizeScreenPalette(dc);
    if (changed) ::InvalidateRect(hwnd, nullptr, FALSE);
    ::ReleaseDC(hwnd, dc);
  }
  if (window) *answer = SendMessage(window, message == WM_QUERYNEWPALETTE ? MsgQueryNewPalette : MsgPaletteChanged,
                                    0, 0);
  if (message == WM_QUERYNEWPALETTE) *answer = TRUE;
  return true;
}

}  // namespace plat
