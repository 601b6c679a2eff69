// The screen model: its size, depth and static colours (from the backend's
// real screen, VEXLA_DESKTOP / VEXLA_STATIC_COLORS, or a test), the window
// surfaces and what a person sees of them, and presenting them through the
// window service.
#include <cstdio>
#include <cstdlib>

#include "platform/core/desktop/for_drawing.h"
#include "platform/core/drawing/state.h"
#include "platform/backend.h"

namespace plat {
using namespace drawing;

namespace drawing {

State& S() {
  // It lives to the very end (the exit screenshot reads it); only when it
  // cannot be made for want of memory is it freed again, and made at the
  // next call.
  static State* s = [] {
    auto st = std::make_unique<State>();
    st->defaultPalette.stock = true;
    // Entries 0 to 9 are the low static colours and 10 to 19 the high ones, a compact list of 20
    // rather than their places in the system palette.
    for (int i = 0; i < 10; ++i) st->defaultPalette.entries.push_back(kStaticLow[i]);
    for (int i = 0; i < 10; ++i) st->defaultPalette.entries.push_back(kStaticHigh[i]);
    st->stockBitmap.stock = true;
    st->stockBitmap.bits = std::make_unique<uint8_t[]>(4);
    AddHandle(&st->defaultPalette);
    // If the second registration throws, the first handle must leave the registry before the
    // unique_ptr frees the state, or the registry would keep a pointer to a freed palette.
    try {
      AddHandle(&st->stockBitmap);
    } catch (...) {
      HandleRemove(&st->defaultPalette);
      throw;
    }
    return st.release();
  }();
  return *s;
}

}  // namespace drawing

namespace {

// Rebuilds the system palette from s.use and s.statics, so both must be set beforehand. Every slot
// loses its owner, and the new epoch makes cached surface conversions stale.
void ResetSystemPalette(State& s) {
  ++s.paletteEpoch;
  const int half = s.use == SysPalStatic ? s.statics / 2 : 1;
  for (int i = 0; i < 256; ++i) {
    s.sys[i] = PaletteEntry{0, 0, 0, 0};
    s.slotUse[i] = SlotUse::Free;
    s.slotOwner[i] = nullptr;
  }
  if (s.use == SysPalStatic) {
    for (int i = 0; i < half; ++i) {
      s.sys[i] = kStaticLow[i];
      // The high colours are aligned to the end of both tables: with 20 statics, half is 10 and
      // entries 246 to 255 take kStaticHigh[0] to [9]; with 2, only entry 255 is filled, from
      // kStaticHigh[9], white.
      s.sys[256 - half + i] = kStaticHigh[10 - half + i];
    }
  } else {
    s.sys[255] = PaletteEntry{255, 255, 255, 0};
  }
  for (int i = 0; i < half; ++i) s.slotUse[i] = s.slotUse[255 - i] = SlotUse::Static;
}

}  // namespace

namespace drawing {

// All arguments are checked before anything is written, so a refused mode leaves the present
// screen as it was.
bool ApplyScreen(State& s, int w, int h, int bpp, int statics) {
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
  if (bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  if (statics < 2 || statics > 20 || statics % 2 != 0) return false;
  s.width = w;
  s.height = h;
  s.bpp = bpp;
  s.statics = statics;
  s.use = SysPalStatic;
  s.configured = true;
  ResetSystemPalette(s);
  // A fresh surface is needed because Resize keeps the overlapping old pixels, and does nothing at
  // all when the size is the same.
  s.desktop = Surface{};
  s.desktop.Resize(w, h);
  for (auto& [window, surface] : s.surfaces) {
    // Old values may be in another format, indices against colours, so they are cleared. The sizes
    // stay, since they follow the windows and not the screen.
    std::fill(surface.px.begin(), surface.px.end(), 0);
    surface.presentWhole = true;
  }
  return true;
}

void ConfigureFromEnvironment(State& s) {
  int w = 1024, h = 768, bpp = 32, statics = 20;
  int rw = 0, rh = 0;
  const bool real = CurrentBackend().gdi->screen_size(&rw, &rh) && rw > 0 && rh > 0;
  if (real) {
    w = std::min(rw, kMaxSide);
    h = std::min(rh, kMaxSide);
    if (int reserved = 0; CurrentBackend().gdi->screen_palette(&reserved)) {
      bpp = 8;
      // An odd count is rounded down and the result held within 2 to 20, as ApplyScreen would
      // refuse anything else: 15 becomes 14, 0 becomes 2.
      statics = std::clamp(reserved - reserved % 2, 2, 20);
    }
  } else if (const char* env = std::getenv("VEXLA_DESKTOP"); env && *env) {
    int ew = 0, eh = 0, eb = 0;
    char tail = 0;
    // The extra %c catches trailing text: 800x600x8 converts three fields and is accepted, while
    // 800x600x8z converts four and is rejected.
    if (std::sscanf(env, "%dx%dx%d%c", &ew, &eh, &eb, &tail) == 3 && ew > 0 && eh > 0 &&
        ew <= kMaxSide && eh <= kMaxSide && (eb == 4 || eb == 8 || eb == 16 || eb == 24 || eb == 32)) {
      w = ew;
      h = eh;
      bpp = eb;
    } else {
      std::fprintf(stderr,
                   "vexla: VEXLA_DESKTOP=%s is not WIDTHxHEIGHTxBPP (BPP 4, 8, 16, 24 or 32); "
                   "using 1024x768x32\n", env);
    }
  }
  // A real screen's own count wins, so the variable is read only without one. A bad value keeps
  // the default of 20.
  if (const char* env = std::getenv("VEXLA_STATIC_COLORS"); !real && env && *env) {
    char* end = nullptr;
    long n = std::strtol(env, &end, 10);
    if (*end == 0 && n >= 2 && n <= 20 && n % 2 == 0) {
      statics = static_cast<int>(n);
    } else {
      std::fprintf(stderr, "vexla: VEXLA_STATIC_COLORS=%s is not an even number from 2 to 20; using 20\n",
                   env);
    }
  }
  ApplyScreen(s, w, h, bpp, statics);
}

State& Ready() {
  State& s = S();
  if (!s.configured) ConfigureFromEnvironment(s);
  return s;
}

// A colour as the surface stores it on a true-colour screen.
uint32_t TrueColor(const State& s, uint32_t rgb) {
  if (s.bpp != 16) return rgb;
  // Cuts the colour to 5, 6 and 5 bits, then widens each part to 8 by repeating its top bits, so
  // that full intensity stays 255. For example 0xFF8040 becomes 0xFF8242.
  uint32_t r = (rgb >> 19) & 0x1F, g = (rgb >> 10) & 0x3F, b = (rgb >> 3) & 0x1F;
  return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

// What a person sees of a surface value.
uint32_t Seen(const State& s, uint32_t v) {
  if (s.bpp == 8) return Rgb(s.sys[v & 0xFF]);
  if (s.bpp == 4) return Rgb(kVga[v & 0x0F]);
  return v;
}

// Converts a surface to what a person sees.
std::vector<uint32_t> SeenPixels(const State& s, WindowHandle window, Surface& surface) {
  std::vector<uint32_t> out(surface.px.size());
  if (surface.live) {
    Rect client{}, screen{0, 0, surface.width, surface.height};
    if (detail::WindowClientOnScreen(window, &client)) {
      // The visible part in client coordinates: a client area starting at x = -100 is visible from
      // column 100, and one starting at 900 on a 1024-pixel screen up to column 124 at most. For a
      // window wholly off the screen the right edge can fall below the left.
      screen.left = std::max(0, -client.left);
      screen.top = std::max(0, -client.top);
      screen.right = std::min(surface.width, s.width - client.left);
      screen.bottom = std::min(surface.height, s.height - client.top);
    }
    surface.live->render(window, out.data(), surface.width, surface.height, screen);
    return out;
  }
  if (s.bpp > 8) {  // true colour: the surface holds what is seen
    std::copy(surface.px.begin(), surface.px.end(), out.begin());
    return out;
  }
  for (size_t i = 0; i < out.size(); ++i) out[i] = Seen(s, surface.px[i]);
  return out;
}

// The surface of a window, sized to its client area now; null for a window
// the window service does not know.
Surface* SurfaceOf(State& s, WindowHandle window) {
  Rect r{};
  if (!detail::WindowClientOnScreen(window, &r)) return nullptr;
  // A surface never grows past the largest screen there can be.
  Surface& surface = s.surfaces[window];
  // An inverted client rectangle gives a size of 0. A real change of size marks the surface to be
  // presented whole; the same size costs nothing and keeps the pixels.
  surface.Resize(std::clamp(r.right - r.left, 0, kMaxSide), std::clamp(r.bottom - r.top, 0, kMaxSide));
  return &surface;
}

void Present(State& s, WindowHandle window, bool whole) {
  if (!window) return;
  // The lookup comes before the damage is read because it may resize the surface and thereby set
  // presentWhole.
  Surface* surface = SurfaceOf(s, window);
  if (!surface) return;
  const Rect all{0, 0, surface->width, surface->height};
  Rect area = surface->damage;
  if (whole || surface->presentWhole) area = all;
  surface->damage = Rect{0, 0, 0, 0};
  surface->presentWhole = false;
  if (area.left >= area.right || area.top >= area.bottom) return;
  if (surface->live) {
    std::vector<uint32_t> rgb;
    int w = 0, h = 0;
    // With no picture to show, a single black pixel is sent in its place.
    if (!surface->live->picture(window, &rgb, &w, &h)) {
      w = h = 1;
      rgb.assign(1, 0);
    }
    PresentWindow(window, rgb.data(), w, h, w);
    return;
  }
  if (s.bpp > 8) {  // true colour: the surface is what is seen, no copy needed
    PresentWindowArea(window, surface->px.data(), surface->width, surface->height, surface->width, area);
    return;
  }
  // A palette change alters the colours while the indices in px stay the same, so a new epoch
  // forces a full conversion. A resize that keeps the pixel count, such as 100 × 200 to 200 × 100,
  // passes this test but has already made the area whole through presentWhole.
  if (surface->seen.size() != surface->px.size() || surface->seenEpoch != s.paletteEpoch) {
    surface->seen.assign(surface->px.size(), 0);
    surface->seenEpoch = s.paletteEpoch;
    area = all;
  }
  for (int y = area.top; y < area.bottom; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(surface->width);
    for (int x = area.left; x < area.right; ++x) surface->seen[row + x] = Seen(s, surface->px[row + x]);
  }
  PresentWindowArea(window, surface->seen.data(), surface->width, surface->height, surface->width, area);
}

void PresentDrawn(State& s) {
  // The windows are gathered first, so that Present, which looks surfaces up in the same map, does
  // not run inside the walk over it.
  std::vector<WindowHandle> drawn;
  for (auto& [w, surface] : s.surfaces)
    if (surface.damage.left < surface.damage.right) drawn.push_back(w);
  for (WindowHandle w : drawn) Present(s, w, false);
}

}  // namespace drawing

namespace {

bool NoScreen(int*, int*) { return false; }
bool NoPalette(int*) { return false; }

}  // namespace

void FillDefaults(GdiOps& ops) {
  if (!ops.screen_size) ops.screen_size = NoScreen;
  if (!ops.screen_palette) ops.screen_palette = NoPalette;
}

namespace detail {

void GdiDesktopStarted() { ArmExitScreenshot(); }

void SetLiveWindow(WindowHandle window, const LiveWindowOps* ops) {
  State& s = S();
  Lock lock(s.mu);
  Ready();
  // Dropping the whole surface also drops its pixels; the next lookup makes a blank one. When ops
  // is given, the pointer itself is kept, so the table must outlive its use by the window.
  if (!ops) s.surfaces.erase(window);
  else if (Surface* surface = SurfaceOf(s, window)) surface->live = ops;
}

void PresentWindow(WindowHandle window) {
  State& s = S();
  Lock lock(s.mu);
  Ready();
  Present(s, window);
}

std::vector<uint32_t> ComposeScreen() {
  State& s = S();
  Lock lock(s.mu);
  Ready();
  std::vector<uint32_t> out(static_cast<size_t>(s.width) * static_cast<size_t>(s.height), 0);
  for (size_t i = 0; i < out.size() && i < s.desktop.px.size(); ++i) out[i] = Seen(s, s.desktop.px[i]);
  const std::vector<WindowHandle> windows = TopLevelWindows();
  // Later windows overwrite earlier ones, so the list is walked from its end and its first window
  // finishes on top.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {  // bottom first
    WindowHandle w = *it;
    if (!WindowShown(w)) continue;
    Rect r{};
    if (!WindowClientOnScreen(w, &r)) continue;
    Surface* surface = SurfaceOf(s, w);
    if (!surface) continue;
    std::vector<uint32_t> seen = SeenPixels(s, w, *surface);
    // Only the on-screen part is copied: with r.left = -10, screen column 0 takes surface column
    // 10.
    for (int y = std::max(0, r.top); y < std::min(s.height, r.bottom); ++y)
      for (int x = std::max(0, r.left); x < std::min(s.width, r.right); ++x)
        out[static_cast<size_t>(y) * s.width + x] =
            seen[static_cast<size_t>(y - r.top) * surface->width + (x - r.left)];
  }
  return out;
}

// Depth and static count are kept, but the rest of ApplyScreen still happens: the palette is reset
// and the surfaces are cleared.
bool ScreenSetSize(int width, int height) {
  State& s = S();
  Lock lock(s.mu);
  Ready();
  return ApplyScreen(s, width, height, s.bpp, s.statics);
}

bool ScreenPalette(PaletteEntry entries[256], uint32_t* changes) {
  State& s = S();
  Lock lock(s.mu);
  Ready();
  if (!Palettized(s)) return false;
  // The epoch goes out with the colours under one lock, so a caller can compare it with an earlier
  // one to learn whether the palette may have changed.
  std::copy(std::begin(s.sys), std::end(s.sys), entries);
  *changes = s.paletteEpoch;
  return true;
}

void GdiWindowDestroying(WindowHandle window) {
  // The screenshot must come before the erase, while the closing window's surface still holds its
  // pixels.
  WriteScreenshotIfAsked();
  State& s = S();
  Lock lock(s.mu);
  s.surfaces.erase(window);
}

void GdiWindowActivated(WindowHandle window) {
  if (window) SendMessage(window, MsgQueryNewPalette, 0, 0);
}

void GdiRefresh(WindowHandle window) { PresentWindow(window); }

void GdiPresentDrawn() {
  State& s = S();
  Lock lock(s.mu);
  PresentDrawn(s);
}

void GdiRefreshAll() {
  State& s = S();
  std::vector<WindowHandle> changed;
  {
    Lock lock(s.mu);
    for (auto& [w, surface] : s.surfaces)
      if (surface.live && surface.live->changed(w)) changed.push_back(w);
  }
  // Presenting happens after the walk and takes the lock anew for each window. One that has gone
  // meanwhile is looked up again by Present and skipped.
  for (WindowHandle w : changed) PresentWindow(w);
}

}  // namespace detail

int ScreenWidth() {
  // S() only makes the state; Ready() under the lock configures it, so even a first query gets the
  // configured size.
  Lock lock(S().mu);
  return Ready().width;
}
int ScreenHeight() {
  Lock lock(S().mu);
  return Ready().height;
}
int ScreenBitsPerPixel() {
  Lock lock(S().mu);
  return Ready().bpp;
}

}  // namespace plat
