// The default window procedure: what a window does with a message its
// own procedure passes on.
#include <algorithm>
#include <cstring>

#include "platform/core/desktop/desktop.h"

namespace plat {
using namespace desktop;

// Messages that follow from this one go through CallProc, so the window's own procedure sees them
// first. The lock is taken only in short blocks that end before such calls.
LResult DefWindowProc(WindowHandle h, uint32_t message, WParam w, LParam l) {
  switch (message) {
    case WM_NCCREATE:
    case WM_NCACTIVATE:
    case WM_QUERYENDSESSION:
      return 1;
    case WM_CLOSE:
      DestroyWindow(h);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are masked off before the command is compared: 0xF062 counts as 0xF060.
      switch (w & 0xFFF0) {
        case SC_MINIMIZE: ShowWindow(h, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(h, SW_RESTORE); break;
        // The window's procedure may keep the window open by not passing WM_CLOSE on; if it does
        // pass it on, the case above destroys the window.
        case SC_CLOSE: CallProc(h, WM_CLOSE, 0, 0); break;
        default: break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      // VK_F1 + 3 is F4, and bit 29 of l says that Alt is held: Alt+F4 asks to close.
      if (w == VK_F1 + 3 && (l & (1 << 29))) CallProc(h, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_PAINT: {
      // An empty paint still validates the window; without it the update region would stay and
      // WM_PAINT would come again.
      PaintStruct ps;
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ACTIVATE:
      // A nonzero high word means the window is minimized, and then it gets no focus.
      if ((w & 0xFFFF) != WA_INACTIVE && !(w >> 16)) SetFocus(h);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      const auto* wp = reinterpret_cast<const WindowPos*>(l);
      Rect c{};
      bool minimized = false;
      {
        Lock lock(D().m);
        Win* win = Find(h);
        if (!win || !wp) return 0;
        c = ClientOnScreen(*win);
        minimized = win->Minimized();
      }
      if (!(wp->flags & SWP_NOMOVE)) CallProc(h, WM_MOVE, 0, MakeLong(c.left, c.top));
      // While minimized the client area is empty, so WM_SIZE carries 0 by 0.
      if (!(wp->flags & SWP_NOSIZE))
        CallProc(h, WM_SIZE, minimized ? SIZE_MINIMIZED : SIZE_RESTORED,
                 MakeLong(c.right - c.left, c.bottom - c.top));
      return 0;
    }
    case WM_NCHITTEST: {
      // The halves are signed, for points left of or above the screen's origin: 0xFFF6 is -10.
      const int32_t x = static_cast<int16_t>(l & 0xFFFF), y = static_cast<int16_t>((l >> 16) & 0xFFFF);
      Lock lock(D().m);
      Win* win = Find(h);
      if (!win) return HTNOWHERE;
      const Rect c = ClientOnScreen(*win), r = win->rect;
      if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) return HTCLIENT;
      if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return HTNOWHERE;
      const Frame f = FrameOf(*win);
      // With a thick frame and caption at top 100, y from 100 to 103 is border and 104 to 121 is
      // caption.
      if (y < c.top && y >= r.top + f.side && x >= c.left && x < c.right) return HTCAPTION;
      return HTBORDER;
    }
    case WM_SETTEXT: {
      {
        Lock lock(D().m);
        Win* win = Find(h);
        if (!win) return 0;
        const char* text = reinterpret_cast<const char*>(l);
        win->title = text ? text : "";
      }
      Sync(h);
      return 1;
    }
    case WM_GETTEXT: {
      char* out = reinterpret_cast<char*>(l);
      // A size of 0 must be turned away here, or the subtraction below would wrap around.
      if (!out || w == 0) return 0;
      Lock lock(D().m);
      Win* win = Find(h);
      if (!win) return 0;
      // w counts the terminating zero: a title of 10 characters with w of 5 gives 4 characters and
      // the zero, and answers 4.
      const size_t n = std::min(win->title.size(), static_cast<size_t>(w) - 1);
      std::memcpy(out, win->title.data(), n);
      out[n] = 0;
      return static_cast<LResult>(n);
    }
    case WM_GETTEXTLENGTH: {
      Lock lock(D().m);
      Win* win = Find(h);
      return win ? static_cast<LResult>(win->title.size()) : 0;
    }
    default:
      return 0;
  }
}

}  // namespace plat
