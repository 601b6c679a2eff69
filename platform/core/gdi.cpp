// The drawing service: the screen model, the system palette, logical
// palettes and their realization, device contexts, DIB sections, and the
// copies of 8-bit pictures into the window surfaces.  Deterministic plain
// data; a backend only shows the results (the present op of the window
// service).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/core/gdi_internal.h"
#include "platform/core/handles.h"
#include "platform/gdi.h"
#include "platform/headless/inspect.h"

namespace plat {

// Models an indexed or true-colour screen in memory. Drawing builds a 256-entry table from picture
// byte to surface value, lets StretchPicture copy through it into a window's Surface, and Present
// hands the visible colours to the window service through the link. On 8-bit screens that table
// goes through the context's map, which MapByNearest fills when a palette is selected and Realize
// fills anew when the palette takes system entries. One State behind a recursive lock holds the
// screen, the system palette and the surfaces; Ready configures it on first use.
struct DcObject;

// Holds 1 to 256 entries: CreatePalette refuses other counts and the default palette has 20.
// Realize relies on this when it writes one map byte per entry. While selections is above zero
// DeletePalette refuses, so the palette pointer in a context stays valid.
struct PaletteObject : HandleObject {
  static constexpr HandleKind kKind = HandleKind::Palette;
  std::vector<PaletteEntry> entries;
  int selections = 0;  // contexts that hold it
  bool stock = false;
};

// Pixels are one byte each, an index into table, in rows of pitch bytes. The defaults describe the
// 1x1 stock bitmap, whose single row takes 4 bytes. The object owns bits, so the pointer that
// CreateDibSection hands out lasts until DeleteBitmap.
struct BitmapObject : HandleObject {
  static constexpr HandleKind kKind = HandleKind::Bitmap;
  int width = 1, height = 1;
  bool topDown = false;
  size_t pitch = 4;
  std::unique_ptr<uint8_t[]> bits;
  RgbQuad table[256]{};
  // The memory context the bitmap is selected into, or null. There is one holder at a time, and
  // DeleteBitmap refuses while it is set; the stock bitmap is shared and records none.
  DcObject* holder = nullptr;
  bool stock = false;
};

enum class DcKind { Screen, Window, Memory };

struct DcObject : HandleObject {
  static constexpr HandleKind kKind = HandleKind::DeviceContext;
  DcKind kind = DcKind::Screen;
  WindowHandle window = nullptr;
  // Null stands for the default palette, which SelectedPalette puts in its place and whose
  // selections are not counted.
  PaletteObject* palette = nullptr;
  bool forceBackground = false;
  uint8_t map[256]{};  // logical entry -> system entry (8-bit screens)
  int stretchMode = StretchBlackOnWhite;
  BitmapObject* bitmap = nullptr;  // memory contexts
};

namespace {

// The static colours, 10 at each end, and the 16 fixed colours of a 4-bit screen.
constexpr PaletteEntry kStaticLow[10] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}};
// With fewer static colours the end of this table is used, so white stays at system entry 255.
constexpr PaletteEntry kStaticHigh[10] = {
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},
    {0, 255, 0, 0},     {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},
    {0, 255, 255, 0},   {255, 255, 255, 0}};
constexpr PaletteEntry kVga[16] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},   {0, 128, 0, 0},   {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0}, {0, 128, 128, 0}, {192, 192, 192, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},   {0, 255, 0, 0},   {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0}, {0, 255, 255, 0}, {255, 255, 255, 0}};

uint32_t Rgb(const PaletteEntry& e) { return (uint32_t{e.red} << 16) | (uint32_t{e.green} << 8) | e.blue; }
uint32_t Rgb(const RgbQuad& q) { return detail::RgbOf(q); }

// A window's client area in the screen's format: system-palette indices on
// 4- and 8-bit screens, 0x00RRGGBB (cut to the screen's depth) otherwise.
struct Surface {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  // Set by SetLiveWindow. The window's picture then comes from these operations instead of px, and
  // TargetOf refuses to draw on it.
  const detail::LiveWindowOps* live = nullptr;

  // Keeps the top left part that both sizes share and sets new pixels to 0. An unchanged size
  // returns at once, so SurfaceOf can call this on each use.
  void Resize(int w, int h) {
    if (w == width && h == height) return;
    std::vector<uint32_t> next(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    for (int y = 0; y < std::min(h, height); ++y)
      std::copy_n(px.begin() + static_cast<ptrdiff_t>(y) * width, std::min(w, width),
                  next.begin() + static_cast<ptrdiff_t>(y) * w);
    px.swap(next);
    width = w;
    height = h;
  }
};

enum class SlotUse : uint8_t { Free, Static, Taken };  // Taken: by the palette in slotOwner

struct State {
  // Recursive, so that a link callback that runs while the lock is held can call into this service
  // again on the same thread.
  std::recursive_mutex mu;
  bool configured = false;
  int width = 1024, height = 768, bpp = 32, statics = 20;
  uint32_t use = SysPalStatic;
  PaletteEntry sys[256]{};
  SlotUse slotUse[256]{};
  // Compared with a palette's address and not followed. DeletePalette clears it, because a later
  // palette at the same address would otherwise pass for the owner.
  const PaletteObject* slotOwner[256]{};

  PaletteObject defaultPalette;
  BitmapObject stockBitmap;

  Surface desktop;  // what was drawn on the screen's own context
  std::map<WindowHandle, Surface> surfaces;

  detail::GdiWindowLink link{};
  // Above zero while PaletteChanged sends its messages, so that a realization made in answer to
  // one starts no second round.
  int broadcasting = 0;
};

State& S() {
  static State* s = [] {
    auto* st = new State;  // lives to the very end: the exit screenshot reads it
    st->defaultPalette.stock = true;
    for (int i = 0; i < 10; ++i) st->defaultPalette.entries.push_back(kStaticLow[i]);
    for (int i = 0; i < 10; ++i) st->defaultPalette.entries.push_back(kStaticHigh[i]);
    st->stockBitmap.stock = true;
    st->stockBitmap.bits = std::make_unique<uint8_t[]>(4);
    // The stock objects get handles like others, so callers can select them back; GdiLiveCounts
    // subtracts them again.
    AddHandle(&st->defaultPalette);
    AddHandle(&st->stockBitmap);
    return st;
  }();
  return *s;
}

using Lock = std::lock_guard<std::recursive_mutex>;

bool Palettized(const State& s) { return s.bpp == 8; }

// Puts the static colours at both ends and leaves the rest black and free. With 20 static colours
// half is 10, so entries 0 to 9 and 246 to 255 are fixed; with 4 they are 0, 1, 254 and 255, the
// last two from kStaticHigh[8] and kStaticHigh[9]. In the other mode black at 0 and white at 255
// remain.
void ResetSystemPalette(State& s) {
  const int half = s.use == SysPalStatic ? s.statics / 2 : 1;
  for (int i = 0; i < 256; ++i) {
    s.sys[i] = PaletteEntry{0, 0, 0, 0};
    s.slotUse[i] = SlotUse::Free;
    s.slotOwner[i] = nullptr;
  }
  if (s.use == SysPalStatic) {
    for (int i = 0; i < half; ++i) {
      s.sys[i] = kStaticLow[i];
      s.sys[256 - half + i] = kStaticHigh[10 - half + i];
    }
  } else {
    s.sys[255] = PaletteEntry{255, 255, 255, 0};
  }
  for (int i = 0; i < half; ++i) s.slotUse[i] = s.slotUse[255 - i] = SlotUse::Static;
}

constexpr int kMaxSide = 16384;  // pixels: the largest screen, and the largest surface

// Checks the values before it changes anything, so a refused call leaves the screen as it was. An
// accepted one empties the desktop and zeroes the window surfaces, as their values are in the old
// depth's format, and takes back the entries that palettes had realized.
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
  s.desktop = Surface{};
  s.desktop.Resize(w, h);
  for (auto& [window, surface] : s.surfaces) std::fill(surface.px.begin(), surface.px.end(), 0);
  return true;
}

// A real screen reported by the backend wins, at 32 bits and cut to kMaxSide, and then neither
// variable is read. Otherwise VEXLA_DESKTOP and VEXLA_STATIC_COLORS are used where they are well
// formed; a malformed value is reported on stderr and its default stays.
void ConfigureFromEnvironment(State& s) {
  int w = 1024, h = 768, bpp = 32, statics = 20;
  int rw = 0, rh = 0;
  const bool real = CurrentBackend().gdi->screen_size(&rw, &rh) && rw > 0 && rh > 0;
  if (real) {
    w = std::min(rw, kMaxSide);
    h = std::min(rh, kMaxSide);
  } else if (const char* env = std::getenv("VEXLA_DESKTOP"); env && *env) {
    int ew = 0, eh = 0, eb = 0;
    char tail = 0;
    // The tail character catches text after the numbers: "800x600x8" converts three fields and
    // passes, "800x600x8x" converts four and is refused.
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
  if (const char* env = std::getenv("VEXLA_STATIC_COLORS"); !real && env && *env) {
    char* end = nullptr;
    long n = std::strtol(env, &end, 10);
    // The text must end where the number does, and the count must be even because half of it goes
    // to each end of the system palette.
    if (*end == 0 && n >= 2 && n <= 20 && n % 2 == 0) {
      statics = static_cast<int>(n);
    } else {
      std::fprintf(stderr, "vexla: VEXLA_STATIC_COLORS=%s is not an even number from 2 to 20; using 20\n",
                   env);
    }
  }
  ApplyScreen(s, w, h, bpp, statics);
}

// The state, configured on first use.  Callers hold the lock.
State& Ready() {
  State& s = S();
  if (!s.configured) ConfigureFromEnvironment(s);
  return s;
}

DcObject* AsDc(DcHandle h) { return CheckHandle<DcObject>(h); }
BitmapObject* AsBitmap(BitmapHandle h) { return CheckHandle<BitmapObject>(h); }
PaletteObject* AsPalette(PaletteHandle h) { return CheckHandle<PaletteObject>(h); }
DcHandle ToHandle(DcObject* o) { return reinterpret_cast<DcHandle>(o); }
BitmapHandle ToHandle(BitmapObject* o) { return reinterpret_cast<BitmapHandle>(o); }
PaletteHandle ToHandle(PaletteObject* o) { return reinterpret_cast<PaletteHandle>(o); }

// The squared distance over the three channels. Its largest value is 3 * 255 * 255 = 195075, so
// neither the int sum nor the result overflows.
uint32_t Distance(uint32_t a, uint32_t b) {
  int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  return static_cast<uint32_t>(dr * dr + dg * dg + db * db);
}

// The nearest colour of a table; ties go to the lowest index.
int Nearest(uint32_t rgb, const PaletteEntry* table, int count) {
  int best = 0;
  uint32_t bestD = UINT32_MAX;
  for (int i = 0; i < count; ++i) {
    uint32_t d = Distance(rgb, Rgb(table[i]));
    if (d < bestD) {
      bestD = d;
      best = i;
      if (d == 0) break;
    }
  }
  return best;
}

// A colour as the surface stores it on a true-colour screen.
uint32_t TrueColor(const State& s, uint32_t rgb) {
  if (s.bpp != 16) return rgb;
  // Cuts to 5, 6 and 5 bits and widens again by repeating the top bits, so that full intensity
  // stays 255. 0xFF8040 gives 31, 32 and 8, and is stored as 0xFF8242.
  uint32_t r = (rgb >> 19) & 0x1F, g = (rgb >> 10) & 0x3F, b = (rgb >> 3) & 0x1F;
  return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

// What a person sees of a surface value.
uint32_t Seen(const State& s, uint32_t v) {
  if (s.bpp == 8) return Rgb(s.sys[v & 0xFF]);
  if (s.bpp == 4) return Rgb(kVga[v & 0x0F]);
  return v;
}

const PaletteObject& SelectedPalette(const State& s, const DcObject* dc) {
  return dc->palette ? *dc->palette : s.defaultPalette;
}

// The surface value of logical entry i of the context's palette.
uint32_t LogicalValue(const State& s, const DcObject* dc, uint32_t i) {
  const PaletteObject& p = SelectedPalette(s, dc);
  // An index past the end falls back to entry 0, which is there because no palette is empty.
  if (i >= p.entries.size()) i = 0;
  if (s.bpp == 8) return dc->map[i];
  uint32_t rgb = Rgb(p.entries[i]);
  if (s.bpp == 4) return static_cast<uint32_t>(Nearest(rgb, kVga, 16));
  return TrueColor(s, rgb);
}

// The surface value of a colour drawn through the context: on an 8-bit screen
// the nearest entry of its palette (`preferred` first when it has exactly that
// colour), shown through the entry the realization gave it.
uint32_t ColorValue(const State& s, const DcObject* dc, uint32_t rgb, int preferred = -1) {
  if (s.bpp == 8) {
    const PaletteObject& p = SelectedPalette(s, dc);
    const int n = static_cast<int>(p.entries.size());
    // Equal colours may sit in several entries that were given different system entries, and
    // Nearest would settle on the lowest. If entries 5 and 40 are both black, pixel value 40
    // copied by Blit goes through map[40] this way, not map[5].
    if (preferred >= 0 && preferred < n && Rgb(p.entries[static_cast<size_t>(preferred)]) == rgb)
      return dc->map[preferred];
    return dc->map[Nearest(rgb, p.entries.data(), n)];
  }
  if (s.bpp == 4) return static_cast<uint32_t>(Nearest(rgb, kVga, 16));
  return TrueColor(s, rgb);
}

// Maps every entry of the context's palette to the nearest system colour,
// taking no entry (contexts that are not realized, memory contexts).
void MapByNearest(const State& s, DcObject* dc) {
  if (!Palettized(s)) return;  // the map is read on 8-bit screens only
  const PaletteObject& p = SelectedPalette(s, dc);
  for (size_t i = 0; i < p.entries.size() && i < 256; ++i) {
    const PaletteEntry& e = p.entries[i];
    // An explicit entry names a system entry by number, carried in its red byte, so no colour is
    // compared.
    dc->map[i] = (e.flags & PaletteExplicit) ? e.red : static_cast<uint8_t>(Nearest(Rgb(e), s.sys, 256));
  }
}

// Decides whether a context may take system entries from other palettes. A screen context may
// unless it was selected with forceBackground; a window context may when its top-level window is
// the active one. While the link cannot tell, window contexts count as background.
bool IsForeground(const State& s, const DcObject* dc) {
  if (dc->forceBackground || dc->kind == DcKind::Memory) return false;
  if (dc->kind == DcKind::Screen) return true;
  if (!s.link.active || !s.link.top_level_of) return false;
  WindowHandle active = s.link.active();
  return active != nullptr && s.link.top_level_of(dc->window) == active;
}

// Realizes the context's palette; answers the entries whose colour changed.
uint32_t Realize(State& s, DcObject* dc) {
  if (!Palettized(s)) return 0;
  const PaletteObject& p = SelectedPalette(s, dc);
  // These contexts take no entries, so the system palette stays as it is and the answer is 0.
  if (p.stock || dc->kind == DcKind::Memory) {
    MapByNearest(s, dc);
    return 0;
  }
  const bool fg = IsForeground(s, dc);
  PaletteEntry before[256];
  // Kept for the count at the end. Freeing an entry leaves its colour in place, so one that is
  // taken again with the same colour does not count as changed.
  std::memcpy(before, s.sys, sizeof before);
  // The foreground palette may take every entry that is not static; a
  // background one gives back only what it held itself.
  for (int i = 0; i < 256; ++i) {
    if (s.slotUse[i] == SlotUse::Static) continue;
    if (fg || s.slotOwner[i] == &p) {
      s.slotUse[i] = SlotUse::Free;
      s.slotOwner[i] = nullptr;
    }
  }
  // No entry becomes free during the pass below, so those behind next need no second look. Once
  // next reaches 256, take answers -1 for the rest of the palette.
  int next = 0;  // where the search for a free entry goes on
  auto take = [&](const PaletteEntry& e) -> int {
    for (; next < 256; ++next) {
      if (s.slotUse[next] != SlotUse::Free) continue;
      s.sys[next] = PaletteEntry{e.red, e.green, e.blue, 0};
      s.slotUse[next] = SlotUse::Taken;
      s.slotOwner[next] = &p;
      return next++;
    }
    return -1;
  };
  std::vector<bool> shareable(256, false);  // entries placed by this palette that others may match
  for (size_t i = 0; i < p.entries.size(); ++i) {
    const PaletteEntry& e = p.entries[i];
    int slot = -1;
    // The number is used as it stands, even if another palette holds that entry; nothing is taken
    // or marked.
    if (e.flags & PaletteExplicit) {
      slot = e.red;
    } else if (e.flags & (PaletteNoCollapse | PaletteReserved)) {
      // Such an entry gets a place of its own even when its colour is already there. A reserved
      // one is also left out of shareable, so that later entries of this palette do not merge with
      // it.
      slot = take(e);
      if (slot >= 0 && !(e.flags & PaletteReserved)) shareable[static_cast<size_t>(slot)] = true;
    } else {
      const uint32_t rgb = Rgb(e);
      // Looks for the exact colour before spending a free entry: among the static entries, among
      // those this palette placed as shareable and, for a background palette, among those other
      // palettes hold. With 20 static colours, pure red is found at entry 249 and takes nothing.
      for (int k = 0; k < 256 && slot < 0; ++k) {
        bool usable = s.slotUse[k] == SlotUse::Static || (s.slotOwner[k] == &p && shareable[static_cast<size_t>(k)]) ||
                      (!fg && s.slotUse[k] != SlotUse::Free);
        if (usable && Rgb(s.sys[k]) == rgb) slot = k;
      }
      if (slot < 0) {
        slot = take(e);
        if (slot >= 0) shareable[static_cast<size_t>(slot)] = true;
      }
    }
    // No free entry is left for this colour, so the closest one in the system palette as it stands
    // now has to do.
    if (slot < 0) slot = Nearest(Rgb(e), s.sys, 256);
    dc->map[i] = static_cast<uint8_t>(slot);
  }
  uint32_t changed = 0;
  for (int i = 0; i < 256; ++i) changed += Rgb(before[i]) != Rgb(s.sys[i]);
  return changed;
}

// Converts a surface to what a person sees.
std::vector<uint32_t> SeenPixels(const State& s, WindowHandle window, Surface& surface) {
  std::vector<uint32_t> out(surface.px.size());
  // A live window renders into out itself. The screen rectangle is the part of its client area
  // that lies on the screen, in client coordinates: a client area 200 wide whose left edge is at
  // -30 gives 30 to 200.
  if (surface.live) {
    detail::GdiRect client{}, screen{0, 0, surface.width, surface.height};
    if (s.link.client_rect && s.link.client_rect(window, &client)) {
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
  // The size is asked for on each call, so the surface follows a resized window without being
  // told. The entry is made on first use; std::map does not move its elements, so the pointer
  // holds until the entry is erased, while px may be replaced by a later Resize.
  detail::GdiRect r{};
  if (!s.link.client_rect || !s.link.client_rect(window, &r)) return nullptr;
  // A surface never grows past the largest screen there can be.
  Surface& surface = s.surfaces[window];
  surface.Resize(std::clamp(r.right - r.left, 0, kMaxSide), std::clamp(r.bottom - r.top, 0, kMaxSide));
  return &surface;
}

// Hands a window's visible colours to the link. Contexts of the screen pass a null window and
// nothing is shown for them; what they drew on the desktop appears in ComposeScreen.
void Present(State& s, WindowHandle window) {
  if (!s.link.present || !window) return;
  Surface* surface = SurfaceOf(s, window);
  if (!surface) return;
  if (surface->live) {
    std::vector<uint32_t> rgb;
    int w = 0, h = 0;
    // When the live window has no picture to give, one black pixel is presented instead.
    if (!surface->live->picture(window, &rgb, &w, &h)) {
      w = h = 1;
      rgb.assign(1, 0);
    }
    s.link.present(window, rgb.data(), w, h);
    return;
  }
  if (s.bpp > 8) {  // true colour: the surface is what is seen, no copy needed
    s.link.present(window, surface->px.data(), surface->width, surface->height);
    return;
  }
  std::vector<uint32_t> rgb = SeenPixels(s, window, *surface);
  s.link.present(window, rgb.data(), surface->width, surface->height);
}

// Tells every top-level window that the system palette changed, and shows
// again what the change made look different.
void PaletteChanged(WindowHandle by) {
  State& s = S();
  std::vector<WindowHandle> windows;
  {
    Lock lock(s.mu);
    // A call that arrives while messages are going out ends here; the outer call presents the
    // shown windows afterwards anyway. The list is copied under the lock and the messages are sent
    // after it is let go, so this function does not hold it while window procedures run.
    if (!s.link.top_level || !s.link.send || s.broadcasting) return;
    windows = TopLevelWindows(s.link);
    ++s.broadcasting;
  }
  for (WindowHandle w : windows) s.link.send(w, MsgPaletteChanged, reinterpret_cast<uintptr_t>(by), 0);
  Lock lock(s.mu);
  --s.broadcasting;
  for (WindowHandle w : windows)
    if (IsShown(s.link, w)) Present(s, w);
}

// The drawing target of a window or screen context.
struct Target {
  detail::TargetView view{};
  WindowHandle window = nullptr;
};

// Finds the pixels a context draws on: the desktop for the screen, the window's own surface
// otherwise. Memory contexts and live windows give none. The view points into the surface's vector
// and is good only until the next Resize, so callers draw at once, under the same lock.
bool TargetOf(State& s, DcObject* dc, Target* t) {
  if (dc->kind == DcKind::Memory) return false;
  Surface* surface = dc->kind == DcKind::Screen ? &s.desktop : SurfaceOf(s, dc->window);
  if (!surface || surface->live) return false;
  t->view = detail::TargetView{surface->px.data(), surface->width, surface->height};
  t->window = dc->kind == DcKind::Window ? dc->window : nullptr;
  return true;
}

// Accepts plain 8-bit headers and works out the size of the pixels. Rows are padded to 4 bytes, so
// a width of 10 gives a pitch of 12. A negative height means top-down rows; INT32_MIN is refused
// because its magnitude does not fit the int that later holds the row count. Pictures above 2^31
// bytes are refused as well.
bool InfoOk(const BitmapInfo* info, int64_t* rows, size_t* pitch) {
  if (!info) return false;
  const BitmapInfoHeader& h = info->header;
  if (h.size < sizeof(BitmapInfoHeader) || h.planes != 1 || h.bitCount != 8 || h.compression != BitmapRgb)
    return false;
  if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return false;
  const int64_t r = h.height < 0 ? -int64_t{h.height} : h.height;
  const size_t p = (static_cast<size_t>(h.width) + 3) & ~size_t{3};
  if (p * static_cast<uint64_t>(r) > (uint64_t{1} << 31)) return false;
  *rows = r;
  *pitch = p;
  return true;
}

// A count of 0 means the full 256, and larger counts are cut to it, because the tables filled from
// this number have 256 places.
uint32_t TableSize(const BitmapInfoHeader& h) { return h.clrUsed == 0 || h.clrUsed > 256 ? 256 : h.clrUsed; }

}  // namespace

// ------------------------------------------------------------- the core

namespace {
// The default for a backend that names no screen. Answering false sends ConfigureFromEnvironment
// on to the environment variables.
bool NoScreen(int*, int*) { return false; }
}  // namespace

void FillDefaults(GdiOps& ops) {
  if (!ops.screen_size) ops.screen_size = NoScreen;
}

namespace detail {

const GdiWindowLink& Link() { return S().link; }

// Answers the link that was in force, so that a caller can put it back later.
GdiWindowLink SetGdiWindowLink(const GdiWindowLink& link) {
  State& s = S();
  GdiWindowLink old;
  {
    Lock lock(s.mu);
    old = s.link;
    s.link = link;
  }
  ArmExitScreenshot();
  return old;
}

// The pixel-by-pixel form of the stretch. Target column i reads source column sx + i * sw / dw, so
// 2 columns stretched to 4 read 0, 0, 1, 1. Where the source falls outside the picture the target
// keeps its pixel. The 64-bit arithmetic keeps large coordinates from overflowing.
void StretchPictureReference(const TargetView& t, int dx, int dy, int dw, int dh, const PictureView& src,
                             int sx, int sy, int sw, int sh, const uint32_t lut[256]) {
  for (int j = 0; j < dh; ++j) {
    const int64_t ty = int64_t{dy} + j;
    const int64_t v = sy + int64_t{j} * sh / dh;
    if (ty < 0 || ty >= t.height || v < 0 || v >= src.height) continue;
    for (int i = 0; i < dw; ++i) {
      const int64_t tx = int64_t{dx} + i;
      const int64_t u = sx + int64_t{i} * sw / dw;
      if (tx < 0 || tx >= t.width || u < 0 || u >= src.width) continue;
      t.pixels[ty * t.width + tx] = lut[src.Row(static_cast<int>(v))[u]];
    }
  }
}

// For positive sizes this gives the same pixels as StretchPictureReference, with the clipping done
// ahead of the inner loop. The callers check that the four sizes are above zero: dw and dh are
// divisors, and the early ends of the loops count on coordinates that do not shrink.
void StretchPicture(const TargetView& t, int dx, int dy, int dw, int dh, const PictureView& src, int sx,
                    int sy, int sw, int sh, const uint32_t lut[256]) {
  // The destination columns inside the target whose source column lies in
  // the picture, with their source columns, worked out once for all rows.
  const int64_t i0 = std::max<int64_t>(0, -int64_t{dx});
  const int64_t i1 = std::min<int64_t>(dw, int64_t{t.width} - dx);
  if (i0 >= i1) return;
  std::vector<int32_t> cols;
  cols.reserve(static_cast<size_t>(i1 - i0));
  int64_t first = -1;
  for (int64_t i = i0; i < i1; ++i) {
    const int64_t u = sx + i * sw / dw;
    if (u < 0 || u >= src.width) {
      if (first >= 0) break;  // source columns only grow: the rest are outside too
      continue;
    }
    // From here cols[k] belongs to target column dx + first + k. With sx = -2, sw = dw = 8 and a
    // picture 4 wide, i = 0 and 1 are skipped, first becomes 2 and cols holds 0 to 3.
    if (first < 0) first = i;
    cols.push_back(static_cast<int32_t>(u));
  }
  if (first < 0) return;
  // Unscaled columns follow each other, so cols[0] is enough to find the source bytes and the
  // inner loop saves a lookup per pixel.
  const bool straight = sw == dw;  // consecutive source columns
  for (int j = 0; j < dh; ++j) {
    const int64_t ty = int64_t{dy} + j;
    if (ty < 0) continue;
    if (ty >= t.height) break;
    const int64_t v = sy + int64_t{j} * sh / dh;
    if (v < 0 || v >= src.height) continue;
    const uint8_t* row = src.Row(static_cast<int>(v));
    uint32_t* out = t.pixels + ty * t.width + dx + first;
    const size_t n = cols.size();
    if (straight) {
      const uint8_t* in = row + cols[0];
      for (size_t k = 0; k < n; ++k) out[k] = lut[in[k]];
    } else {
      for (size_t k = 0; k < n; ++k) out[k] = lut[row[cols[k]]];
    }
  }
}

// The pointer is kept, not the operations behind it, so they must outlive the window's use of
// them. Null drops the whole surface; the next SurfaceOf makes an ordinary one filled with 0. A
// window unknown to the link is left alone.
void SetLiveWindow(WindowHandle window, const LiveWindowOps* ops) {
  State& s = S();
  Lock lock(s.mu);
  Ready();
  if (!ops) s.surfaces.erase(window);
  else if (Surface* surface = SurfaceOf(s, window)) surface->live = ops;
}

void PresentWindow(WindowHandle window) {
  State& s = S();
  Lock lock(s.mu);
  Ready();
  Present(s, window);
}

// Starts from the desktop and lays the client areas of the shown top-level windows over it, so
// that upper windows cover lower ones. Each is clipped to the screen: with r.left = -30, screen
// column 0 shows client column 30.
std::vector<uint32_t> ComposeScreen() {
  State& s = S();
  Lock lock(s.mu);
  Ready();
  std::vector<uint32_t> out(static_cast<size_t>(s.width) * static_cast<size_t>(s.height), 0);
  for (size_t i = 0; i < out.size() && i < s.desktop.px.size(); ++i) out[i] = Seen(s, s.desktop.px[i]);
  if (!s.link.top_level || !s.link.client_rect) return out;
  const std::vector<WindowHandle> windows = TopLevelWindows(s.link);
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {  // bottom first
    WindowHandle w = *it;
    if (!IsShown(s.link, w)) continue;
    GdiRect r{};
    if (!s.link.client_rect(w, &r)) continue;
    Surface* surface = SurfaceOf(s, w);
    if (!surface) continue;
    std::vector<uint32_t> seen = SeenPixels(s, w, *surface);
    for (int y = std::max(0, r.top); y < std::min(s.height, r.bottom); ++y)
      for (int x = std::max(0, r.left); x < std::min(s.width, r.right); ++x)
        out[static_cast<size_t>(y) * s.width + x] =
            seen[static_cast<size_t>(y - r.top) * surface->width + (x - r.left)];
  }
  return out;
}

// Depth and number of static colours stay, but the rest of ApplyScreen takes place: surfaces are
// cleared and the palette use goes back to static.
bool ScreenSetSize(int width, int height) {
  State& s = S();
  Lock lock(s.mu);
  Ready();
  return ApplyScreen(s, width, height, s.bpp, s.statics);
}

void GdiWindowDestroying(WindowHandle window) {
  // Comes before the erase, while the window's surface is still in the table.
  WriteScreenshotIfAsked();
  State& s = S();
  Lock lock(s.mu);
  s.surfaces.erase(window);
}

// Invites the window that became active to realize its palette, which IsForeground then lets take
// entries from the others. A null window is sent nothing.
void GdiWindowActivated(WindowHandle window) {
  const GdiWindowLink& link = Link();
  if (window && link.send) link.send(window, MsgQueryNewPalette, 0, 0);
}

void GdiRefresh(WindowHandle window) { PresentWindow(window); }

void GdiRefreshAll() {
  State& s = S();
  std::vector<WindowHandle> changed;
  {
    Lock lock(s.mu);
    // Handles are gathered here and presented after the loop, so that nothing done while
    // presenting meets the map half walked.
    for (auto& [w, surface] : s.surfaces)
      if (surface.live && surface.live->changed(w)) changed.push_back(w);
  }
  for (WindowHandle w : changed) PresentWindow(w);
}

}  // namespace detail

// ----------------------------------------------------------- the screen

int ScreenWidth() {
  // The lock comes before Ready, because the first call writes the whole configuration.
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

// Does not go through Ready. On a fresh state an accepted call marks the screen configured, so the
// environment is not read later; after a refused one, first use still reads it.
bool ScreenConfigure(int width, int height, int bitsPerPixel, int staticColors) {
  State& s = S();
  Lock lock(s.mu);
  return ApplyScreen(s, width, height, bitsPerPixel, staticColors);
}

// Reads the environment again even if the screen is configured, with the same clearing of surfaces
// and palette as any accepted change.
void ScreenConfigureFromEnvironment() {
  State& s = S();
  Lock lock(s.mu);
  ConfigureFromEnvironment(s);
}

// Either size pointer may be null. For an unknown window the sizes are 0 and the vector is empty.
std::vector<uint32_t> WindowClientRgb(WindowHandle window, int* w, int* h) {
  State& s = S();
  Lock lock(s.mu);
  Ready();
  Surface* surface = SurfaceOf(s, window);
  if (w) *w = surface ? surface->width : 0;
  if (h) *h = surface ? surface->height : 0;
  if (!surface) return {};
  return SeenPixels(s, window, *surface);
}

std::vector<uint32_t> ScreenRgb() { return detail::ComposeScreen(); }

GdiCounts GdiLiveCounts() {
  State& s = S();
  Lock lock(s.mu);
  return GdiCounts{HandleCount(HandleKind::DeviceContext), HandleCount(HandleKind::Bitmap) - 1,
                   HandleCount(HandleKind::Palette) - 1};  // less the stock objects
}

// ------------------------------------------------------ device contexts

DcHandle GetDc(WindowHandle window) {
  State& s = S();
  Lock lock(s.mu);
  Ready();
  if (window && !SurfaceOf(s, window)) return nullptr;
  auto owned = std::make_unique<DcObject>();  // freed again when the registration fails
  DcObject* dc = owned.get();
  dc->kind = window ? DcKind::Window : DcKind::Screen;
  dc->window = window;
  MapByNearest(s, dc);
  AddHandle(dc);
  owned.release();
  return ToHandle(dc);
}

namespace {
void DropDc(DcObject* dc) {
  // Lets go of the palette and the bitmap before the context is deleted; otherwise DeletePalette
  // and DeleteBitmap would go on refusing them, and holder would point to freed memory.
  if (dc->palette) --dc->palette->selections;
  if (dc->bitmap) dc->bitmap->holder = nullptr;
  HandleRemove(dc);
  delete dc;
}
}  // namespace

int ReleaseDc(WindowHandle window, DcHandle dcH) {
  DcObject* dc = AsDc(dcH);
  State& s = S();
  Lock lock(s.mu);
  // The window must be the one the context was made for, null for the screen. Memory contexts are
  // ended by DeleteDc instead.
  if (!dc || dc->kind == DcKind::Memory || dc->window != window) return 0;
  DropDc(dc);
  return 1;
}

DcHandle CreateCompatibleDc(DcHandle dcH) {
  DcObject* dc = AsDc(dcH);
  State& s = S();
  Lock lock(s.mu);
  Ready();
  // A null handle is accepted and a bad one is not.
  if (dcH && !dc) return nullptr;
  auto* mem = new DcObject;
  mem->kind = DcKind::Memory;
  // A memory context has a bitmap from its first moment, and SelectBitmap swaps it only for
  // another, so Blit can read source->bitmap without a test.
  mem->bitmap = &s.stockBitmap;
  MapByNearest(s, mem);
  AddHandle(mem);
  return ToHandle(mem);
}

bool DeleteDc(DcHandle dcH) {
  DcObject* dc = AsDc(dcH);
  State& s = S();
  Lock lock(s.mu);
  if (!dc || dc->kind != DcKind::Memory) return false;
  DropDc(dc);
  return true;
}

int GetDeviceCaps(DcHandle dcH, int index) {
  DcObject* dc = AsDc(dcH);
  State& s = S();
  Lock lock(s.mu);
  Ready();
  if (!dc) return 0;
  const bool pal = Palettized(s);
  switch (index) {
    case CapHorzRes: return s.width;
    case CapVertRes: return s.height;
    case CapBitsPixel: return s.bpp;
    case CapPlanes: return 1;
    // On an 8-bit screen this is the number of static colours, not 256, which CapSizePalette
    // reports; deeper screens answer -1.
    case CapNumColors: return pal ? s.statics : s.bpp == 4 ? 16 : -1;
    case CapRasterCaps:
      return RasterCapBitBlt | RasterCapDiBits | RasterCapStretchBlt | RasterCapStretchDib |
             (pal ? RasterCapPalette : 0);
    case CapSizePalette: return pal ? 256 : 0;
    // Without static use just black and white stay reserved, hence 2.
    case CapNumReserved: return pal ? (s.use == SysPalStatic ? s.statics : 2) : 0;
    case CapColorRes: return pal ? 18 : std::min(s.bpp, 24);
    default: return 0;
  }
}

// ---------------------------------------------------------------- bitmaps

BitmapHandle SelectBitmap(DcHandle dcH, BitmapHandle bitmapH) {
  DcObject* dc = AsDc(dcH);
  BitmapObject* bitmap = AsBitmap(bitmapH);
  State& s = S();
  Lock lock(s.mu);
  if (!dc || dc->kind != DcKind::Memory) return nullptr;
  if (!bitmap) return nullptr;
  if (bitmap == dc->bitmap) return bitmapH;
  // A bitmap held by another context is refused, as holder can name only one. The stock bitmap can
  // be selected into several contexts at a time.
  if (!bitmap->stock && bitmap->holder) return nullptr;
  BitmapObject* old = dc->bitmap;
  if (old && !old->stock) old->holder = nullptr;
  if (!bitmap->stock) bitmap->holder = dc;
  dc->bitmap = bitmap;
  // The answer is the bitmap that was selected before, which callers select back to free theirs
  // for DeleteBitmap.
  return ToHandle(old);
}

bool DeleteBitmap(BitmapHandle bitmapH) {
  BitmapObject* bitmap = AsBitmap(bitmapH);
  State& s = S();
  Lock lock(s.mu);
  // Deleting the stock bitmap reports success and leaves it in place.
  if (bitmap == &s.stockBitmap) return true;
  if (!bitmap || bitmap->holder) return false;
  HandleRemove(bitmap);
  delete bitmap;
  return true;
}

BitmapHandle CreateDibSection(DcHandle dcH, const BitmapInfo* info, uint32_t usage, void** bits, void* section,
                         uint32_t offset) {
  // Cleared before the checks, so that a refused call leaves null in the caller's pointer.
  if (bits) *bits = nullptr;
  DcObject* dc = AsDc(dcH);
  State& s = S();
  Lock lock(s.mu);
  Ready();
  int64_t rows = 0;
  size_t pitch = 0;
  if (!bits || section || offset || (usage != DibRgbColors && usage != DibPalColors)) return nullptr;
  if ((dcH && !dc) || (!dc && usage == DibPalColors) || !InfoOk(info, &rows, &pitch))
    return nullptr;
  auto* b = new BitmapObject;
  b->width = info->header.width;
  b->height = static_cast<int>(rows);
  b->topDown = info->header.height < 0;
  b->pitch = pitch;
  b->bits = std::make_unique<uint8_t[]>(pitch * static_cast<size_t>(rows));  // zeroed
  const uint32_t n = TableSize(info->header);
  // Palette indices are turned into colours here, so a later change of the context's palette does
  // not touch the bitmap. An index past the palette's end takes entry 0, and places from n on stay
  // black.
  for (uint32_t i = 0; i < n; ++i) {
    if (usage == DibRgbColors) {
      b->table[i] = info->colors[i];
      b->table[i].reserved = 0;
    } else {
      const PaletteObject& p = SelectedPalette(s, dc);
      uint16_t k = info->indices[i];
      const PaletteEntry& e = p.entries[k < p.entries.size() ? k : 0];
      b->table[i] = RgbQuad{e.blue, e.green, e.red, 0};
    }
  }
  AddHandle(b);
  *bits = b->bits.get();
  return ToHandle(b);
}

uint32_t SetDibColorTable(DcHandle dcH, uint32_t start, uint32_t count, const RgbQuad* colors) {
  DcObject* dc = AsDc(dcH);
  State& s = S();
  Lock lock(s.mu);
  if (!dc || dc->kind != DcKind::Memory || !dc->bitmap || dc->bitmap->stock || !colors)
    return 0;
  if (start >= 256) return 0;
  // Cuts the range at the end of the table: start 250 with count 10 sets 6 entries. The colours
  // count from the next Blit on, since it builds its lookup table anew each time.
  count = std::min(count, 256 - start);
  for (uint32_t i = 0; i < count; ++i) {
    dc->bitmap->table[start + i] = colors[i];
    dc->bitmap->table[start + i].reserved = 0;
  }
  return count;
}

// -------------------------------------------------------------- palettes

PaletteHandle CreatePalette(const LogPalette* lp) {
  State& s = S();
  Lock lock(s.mu);
  // The limit of 256 protects the fixed-size map of each context, and the lower one lets entry 0
  // serve as a fallback.
  if (!lp || lp->version != LogPaletteVersion || lp->count == 0 || lp->count > 256) return nullptr;
  auto* p = new PaletteObject;
  p->entries.assign(lp->entries, lp->entries + lp->count);
  AddHandle(p);
  return ToHandle(p);
}

PaletteHandle DefaultPalette() { return ToHandle(&S().defaultPalette); }

PaletteHandle SelectPalette(DcHandle dcH, PaletteHandle paletteH, bool forceBackground) {
  DcObject* dc = AsDc(dcH);
  PaletteObject* palette = AsPalette(paletteH);
  State& s = S();
  Lock lock(s.mu);
  Ready();
  if (!dc) return nullptr;
  if (!palette) return nullptr;
  // Contexts keep null for the default palette, so its handle is put in here for the answer and
  // the caller can select it back.
  PaletteObject* old = dc->palette ? dc->palette : &s.defaultPalette;
  if (dc->palette) --dc->palette->selections;
  dc->palette = palette->stock ? nullptr : palette;
  if (dc->palette) ++dc->palette->selections;
  dc->forceBackground = forceBackground;
  // A stopgap until RealizePalette: it takes no system entries, and it replaces the map that
  // belonged to the former palette.
  MapByNearest(s, dc);
  return ToHandle(old);
}

// The realization runs under the lock, but the block ends before PaletteChanged, whose messages
// may bring window procedures back here. Messages go out only when at least one system colour
// changed.
uint32_t RealizePalette(DcHandle dcH) {
  DcObject* dc = AsDc(dcH);
  State& s = S();
  uint32_t changed = 0;
  WindowHandle by = nullptr;
  {
    Lock lock(s.mu);
    Ready();
    if (!dc) return 0;
    changed = Realize(s, dc);
    by = dc->window;
  }
  if (changed) PaletteChanged(by);
  return changed;
}

bool DeletePalette(PaletteHandle paletteH) {
  PaletteObject* palette = AsPalette(paletteH);
  State& s = S();
  Lock lock(s.mu);
  if (palette == &s.defaultPalette) return true;
  // A palette that is still selected somewhere stays, as those contexts point to it.
  if (!palette || palette->selections) return false;
  for (int i = 0; i < 256; ++i)
    if (s.slotOwner[i] == palette) {
      // The entries become free but keep their colours, so what is on the screen does not change
      // until another palette takes them.
      s.slotOwner[i] = nullptr;
      s.slotUse[i] = SlotUse::Free;
    }
  HandleRemove(palette);
  delete palette;
  return true;
}

uint32_t GetSystemPaletteUse(DcHandle dcH) {
  DcObject* dc = AsDc(dcH);
  State& s = S();
  Lock lock(s.mu);
  Ready();
  if (!dc || !Palettized(s)) return SysPalError;
  return s.use;
}

uint32_t SetSystemPaletteUse(DcHandle dcH, uint32_t use) {
  DcObject* dc = AsDc(dcH);
  State& s = S();
  Lock lock(s.mu);
  Ready();
  if (!dc || !Palettized(s) || (use != SysPalStatic && use != SysPalNoStatic))
    return SysPalError;
  const uint32_t old = s.use;
  if (use == old) return old;
  s.use = use;
  // Neither direction realizes a palette or tells the windows; the contexts' maps change when
  // their palettes are realized or selected again. With 20 static colours this branch frees 18
  // entries: 1 to 9 and 246 to 254.
  if (use == SysPalNoStatic) {
    // Only black and white stay; the other static entries become free,
    // keeping their colours until a palette takes them.
    for (int i = 1; i < 255; ++i)
      if (s.slotUse[i] == SlotUse::Static) s.slotUse[i] = SlotUse::Free;
    s.sys[0] = PaletteEntry{0, 0, 0, 0};
    s.sys[255] = PaletteEntry{255, 255, 255, 0};
  } else {
    const int half = s.statics / 2;
    // The static colours take their places back, also from a palette that had taken them, which is
    // why the owner is cleared along with the use.
    for (int i = 0; i < half; ++i) {
      s.sys[i] = kStaticLow[i];
      s.sys[256 - half + i] = kStaticHigh[10 - half + i];
      s.slotUse[i] = s.slotUse[255 - i] = SlotUse::Static;
      s.slotOwner[i] = s.slotOwner[255 - i] = nullptr;
    }
  }
  return old;
}

uint32_t GetSystemPaletteEntries(DcHandle dcH, uint32_t start, uint32_t count, PaletteEntry* entries) {
  DcObject* dc = AsDc(dcH);
  State& s = S();
  Lock lock(s.mu);
  Ready();
  if (!dc || !entries) return 0;
  // An 8-bit screen has 256 entries, a 4-bit one its 16 fixed colours, and deeper ones none, so
  // those answer 0.
  const uint32_t size = s.bpp == 8 ? 256 : s.bpp == 4 ? 16 : 0;
  if (start >= size) return 0;
  // Cuts the request at the table's end: start 250 with count 20 on an 8-bit screen answers 6.
  count = std::min(count, size - start);
  for (uint32_t i = 0; i < count; ++i) {
    entries[i] = s.bpp == 8 ? s.sys[start + i] : kVga[start + i];
    entries[i].flags = 0;
  }
  return count;
}

// --------------------------------------------------------------- drawing

int SetStretchBltMode(DcHandle dcH, int mode) {
  DcObject* dc = AsDc(dcH);
  State& s = S();
  Lock lock(s.mu);
  // A mode outside the range answers 0 and leaves the context's mode unchanged.
  if (!dc || mode < StretchBlackOnWhite || mode > StretchHalftone) return 0;
  const int old = dc->stretchMode;
  dc->stretchMode = mode;
  return old;
}

int StretchDibits(DcHandle dcH, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, const void* bits,
                  const BitmapInfo* info, uint32_t usage, uint32_t rop) {
  DcObject* dc = AsDc(dcH);
  State& s = S();
  WindowHandle window = nullptr;
  {
    Lock lock(s.mu);
    Ready();
    int64_t rows = 0;
    size_t pitch = 0;
    Target t;
    if (!dc || !bits || rop != SrcCopy || !InfoOk(info, &rows, &pitch)) return 0;
    if (usage != DibRgbColors && usage != DibPalColors) return 0;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || !TargetOf(s, dc, &t)) return 0;
    uint32_t lut[256];
    const uint32_t n = TableSize(info->header);
    // Colours are worked out once per byte value, which leaves one lookup per pixel. Byte values
    // from n on have no colour of their own: they take the first logical entry or black, according
    // to usage.
    for (uint32_t p = 0; p < 256; ++p) {
      if (usage == DibPalColors) lut[p] = LogicalValue(s, dc, p < n ? info->indices[p] : 0);
      else lut[p] = ColorValue(s, dc, p < n ? Rgb(info->colors[p]) : 0);
    }
    const bool bottomUp = info->header.height > 0;
    const detail::PictureView src{static_cast<const uint8_t*>(bits), info->header.width,
                                  static_cast<int>(rows), pitch, bottomUp};
    // A bottom-up bitmap counts the source rectangle's rows from its bottom.
    const int64_t top = bottomUp ? rows - (int64_t{sy} + sh) : sy;
    if (top < INT32_MIN || top > INT32_MAX) return 0;
    detail::StretchPicture(t.view, dx, dy, dw, dh, src, sx, static_cast<int>(top), sw, sh, lut);
    window = t.window;
    Present(s, window);
  }
  // Success answers the number of source rows asked for, also when clipping left fewer to draw.
  return sh;
}

namespace {

bool Blit(DcHandle dcH, int x, int y, int w, int h, DcHandle sourceH, int sx, int sy, int sw, int sh, uint32_t rop) {
  DcObject* dc = AsDc(dcH);
  DcObject* source = AsDc(sourceH);
  State& s = S();
  Lock lock(s.mu);
  Ready();
  Target t;
  if (!dc || !source || source->kind != DcKind::Memory || rop != SrcCopy)
    return false;
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || !TargetOf(s, dc, &t)) return false;
  const BitmapObject& b = *source->bitmap;
  uint32_t lut[256];
  // Passing p as the preferred entry keeps pixel values on the palette entry of the same number
  // wherever the colours agree.
  for (int p = 0; p < 256; ++p) lut[p] = ColorValue(s, dc, Rgb(b.table[p]), p);
  // Here sy counts from the top for both row orders; the last field tells the view how the rows
  // lie in memory, so no turning as in StretchDibits is needed.
  const detail::PictureView src{b.bits.get(), b.width, b.height, b.pitch, !b.topDown};
  detail::StretchPicture(t.view, x, y, w, h, src, sx, sy, sw, sh, lut);
  Present(s, t.window);
  return true;
}

}  // namespace

bool BitBlt(DcHandle dc, int x, int y, int w, int h, DcHandle source, int sx, int sy, uint32_t rop) {
  // A copy at equal sizes, which StretchPicture serves by its loop for consecutive columns.
  return Blit(dc, x, y, w, h, source, sx, sy, w, h, rop);
}

bool StretchBlt(DcHandle dc, int x, int y, int w, int h, DcHandle source, int sx, int sy, int sw, int sh,
                uint32_t rop) {
  return Blit(dc, x, y, w, h, source, sx, sy, sw, sh, rop);
}

}  // namespace plat
