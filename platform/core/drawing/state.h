// Inside the drawing service: its state and lock, the objects its handles
// point to, and what its parts share.  The parts, one file each in this
// folder:
//   screen.cpp      the screen model, window surfaces, what is seen, presenting
//   contexts.cpp    device contexts
//   bitmaps.cpp     bitmaps and DIB sections
//   palettes.cpp    logical palettes, the system palette and realization
//   copies.cpp      copies of 8-bit pictures into surfaces (blits)
//   screenshot.cpp  the screen written as a PNG file
//   drawing_inspect.cpp  the test API (built into the test build only)
//
// One recursive mutex (State::mu) guards the state; functions that take a
// State& expect the caller to hold it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/drawing/drawing.h"
#include "platform/core/handle_registry.h"
#include "platform/gdi.h"

namespace plat {

struct DcObject;

struct PaletteObject : HandleObject {
  static constexpr HandleKind kKind = HandleKind::Palette;
  std::vector<PaletteEntry> entries;
  int selections = 0;  // contexts that hold it
  bool stock = false;
};

struct BitmapObject : HandleObject {
  static constexpr HandleKind kKind = HandleKind::Bitmap;
  int width = 1, height = 1;
  bool topDown = false;
  size_t pitch = 4;
  std::unique_ptr<uint8_t[]> bits;
  RgbQuad table[256]{};
  DcObject* holder = nullptr;
  bool stock = false;
};

enum class DcKind { Screen, Window, Memory };

struct DcObject : HandleObject {
  static constexpr HandleKind kKind = HandleKind::DeviceContext;
  DcKind kind = DcKind::Screen;
  WindowHandle window = nullptr;
  PaletteObject* palette = nullptr;
  bool forceBackground = false;
  uint8_t map[256]{};  // logical entry -> system entry (8-bit screens)
  int stretchMode = StretchBlackOnWhite;
  BitmapObject* bitmap = nullptr;  // memory contexts
};

namespace drawing {

// The static colours, 10 at each end, and the 16 fixed colours of a 4-bit screen.
inline constexpr PaletteEntry kStaticLow[10] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}};
inline constexpr PaletteEntry kStaticHigh[10] = {
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},
    {0, 255, 0, 0},     {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},
    {0, 255, 255, 0},   {255, 255, 255, 0}};
inline constexpr PaletteEntry kVga[16] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},   {0, 128, 0, 0},   {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0}, {0, 128, 128, 0}, {192, 192, 192, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},   {0, 255, 0, 0},   {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0}, {0, 255, 255, 0}, {255, 255, 255, 0}};

inline uint32_t Rgb(const PaletteEntry& e) { return (uint32_t{e.red} << 16) | (uint32_t{e.green} << 8) | e.blue; }
inline uint32_t Rgb(const RgbQuad& q) { return detail::RgbOf(q); }

// A window's client area in the screen's format: system-palette indices on
// 4- and 8-bit screens, 0x00RRGGBB (cut to the screen's depth) otherwise.
struct Surface {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  const detail::LiveWindowOps* live = nullptr;
  // What was drawn since the last present, in client coordinates (empty
  // when left >= right); the next present shows only that part, unless the
  // whole surface must go (new, resized or cleared: `presentWhole`).
  Rect damage{0, 0, 0, 0};
  bool presentWhole = true;
  // 4- and 8-bit screens: the surface as seen, kept between presents so that
  // a present converts only its rectangle; valid for the system palette of
  // `seenEpoch` (State::paletteEpoch).
  std::vector<uint32_t> seen;
  uint32_t seenEpoch = 0;

  void Damage(int x, int y, int w, int h) {
    const int l = std::max(x, 0), t = std::max(y, 0);
    const int r = static_cast<int>(std::min<int64_t>(int64_t{x} + w, width));
    const int b = static_cast<int>(std::min<int64_t>(int64_t{y} + h, height));
    if (l >= r || t >= b) return;
    if (damage.left >= damage.right) {
      damage = {l, t, r, b};
    } else {
      damage = {std::min(damage.left, l), std::min(damage.top, t), std::max(damage.right, r),
                std::max(damage.bottom, b)};
    }
  }

  void Resize(int w, int h) {
    if (w == width && h == height) return;
    presentWhole = true;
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
  std::recursive_mutex mu;
  bool configured = false;
  int width = 1024, height = 768, bpp = 32, statics = 20;
  uint32_t use = SysPalStatic;
  PaletteEntry sys[256]{};
  SlotUse slotUse[256]{};
  const PaletteObject* slotOwner[256]{};

  PaletteObject defaultPalette;
  BitmapObject stockBitmap;

  Surface desktop;  // what was drawn on the screen's own context
  std::map<WindowHandle, Surface> surfaces;

  int broadcasting = 0;
  uint32_t paletteEpoch = 1;  // counts the changes of the system palette
};

/// The state (made on first use; it lives to the very end: the exit
/// screenshot reads it).
State& S();
/// The state, configured on first use.  Callers hold the lock.
State& Ready();

using Lock = std::lock_guard<std::recursive_mutex>;

inline constexpr int kMaxSide = 16384;  // pixels: the largest screen, and the largest surface

inline bool Palettized(const State& s) { return s.bpp == 8; }

inline DcObject* AsDc(DcHandle h) { return CheckHandle<DcObject>(h); }
inline BitmapObject* AsBitmap(BitmapHandle h) { return CheckHandle<BitmapObject>(h); }
inline PaletteObject* AsPalette(PaletteHandle h) { return CheckHandle<PaletteObject>(h); }
inline DcHandle ToHandle(DcObject* o) { return reinterpret_cast<DcHandle>(o); }
inline BitmapHandle ToHandle(BitmapObject* o) { return reinterpret_cast<BitmapHandle>(o); }
inline PaletteHandle ToHandle(PaletteObject* o) { return reinterpret_cast<PaletteHandle>(o); }

// --- the screen (screen.cpp)

/// The screen at a new size and depth, the system palette made anew.
bool ApplyScreen(State& s, int w, int h, int bpp, int statics);
void ConfigureFromEnvironment(State& s);
/// A colour as the surface stores it on a true-colour screen.
uint32_t TrueColor(const State& s, uint32_t rgb);
/// What a person sees of a surface value.
uint32_t Seen(const State& s, uint32_t v);
/// Converts a surface to what a person sees.
std::vector<uint32_t> SeenPixels(const State& s, WindowHandle window, Surface& surface);
/// The surface of a window, sized to its client area now; null for a window
/// the window service does not know.
Surface* SurfaceOf(State& s, WindowHandle window);
/// Shows a window's surface (through the window service's present): the
/// part drawn since the last present, or all of it with `whole` (or when it
/// must go whole anyway); nothing when nothing was drawn and not `whole`.
void Present(State& s, WindowHandle window, bool whole = true);
/// Presents what was drawn into every window since its last present.
void PresentDrawn(State& s);

// --- palettes (palettes.cpp)

/// The nearest colour of a table; ties go to the lowest index.
int Nearest(uint32_t rgb, const PaletteEntry* table, int count);
const PaletteObject& SelectedPalette(const State& s, const DcObject* dc);
/// The surface value of logical entry i of the context's palette.
uint32_t LogicalValue(const State& s, const DcObject* dc, uint32_t i);
/// The surface value of a colour drawn through the context: on an 8-bit screen
/// the nearest entry of its palette (`preferred` first when it has exactly that
/// colour), shown through the entry the realization gave it.
uint32_t ColorValue(const State& s, const DcObject* dc, uint32_t rgb, int preferred = -1);
/// Maps every entry of the context's palette to the nearest system colour,
/// taking no entry (contexts that are not realized, memory contexts).
void MapByNearest(const State& s, DcObject* dc);
/// Tells every top-level window that the system palette changed, and shows
/// again what the change made look different.  Without the lock.
void PaletteChanged(WindowHandle by);

// --- bitmaps (bitmaps.cpp)

/// Checks an 8-bit bitmap header; its rows and the bytes of a row.
bool InfoOk(const BitmapInfo* info, int64_t* rows, size_t* pitch);
/// The entries of a bitmap header's colour table.
uint32_t TableSize(const BitmapInfoHeader& h);

}  // namespace drawing
}  // namespace plat
