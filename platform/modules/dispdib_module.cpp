// "DISPDIB.DLL": our full-screen display.  Loading it registers the window
// class "DisplayDibWindow"; a window of that class, once sent a format,
// covers the screen and shows a 320-pixel-wide 8-bit picture (320 × 240 or
// 320 × 200) in the colours of the palette it was sent, scaled to the screen
// with square pixels by the colour-on-colour rule and letterboxed in black.
//
// At 320 × 200 the picture is the display memory: 64000 bytes, row 0 first,
// that a program may also write directly (DisplayDibMemory); the display
// shows what it holds whenever it is looked at.  Draw messages copy into it
// (or into the 320 × 240 picture).  The memory lives as long as the process,
// so that an address handed out never goes stale.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <type_traits>
#include <vector>

#include "platform/core/drawing/drawing.h"
#include "platform/core/module_table.h"
#include "platform/module.h"
#include "platform/window.h"

namespace plat::detail {
namespace {

constexpr int kWidth = 320;

struct Display {
  int modeHeight = 0;  // 240 or 200 once a format was taken; 0 while not showing
  int width = 0, height = 0;
  bool topDown = false;
  RgbQuad palette[256]{};
  std::vector<uint8_t> picture240 = std::vector<uint8_t>(kWidth * 240, 0);
  // What the last render showed, to tell a change.
  std::vector<uint8_t> shown;
  RgbQuad shownPalette[256]{};
  int shownMode = -1;
};

std::mutex g_mu;
std::map<WindowHandle, Display>* g_displays = new std::map<WindowHandle, Display>;
uint8_t g_memory[DispDibMemoryBytes];

const uint8_t* PictureBits(const Display& d) { return d.modeHeight == 200 ? g_memory : d.picture240.data(); }

void Render(WindowHandle window, uint32_t* rgb, int w, int h, Rect screen) {
  std::fill(rgb, rgb + static_cast<size_t>(w) * static_cast<size_t>(h), 0u);
  std::lock_guard<std::mutex> lock(g_mu);
  auto it = g_displays->find(window);
  if (it == g_displays->end()) return;
  Display& d = it->second;
  d.shownMode = d.modeHeight;
  std::memcpy(d.shownPalette, d.palette, sizeof d.palette);
  if (d.modeHeight == 0) return;
  const uint8_t* picture = PictureBits(d);
  d.shown.assign(picture, picture + static_cast<size_t>(kWidth) * d.modeHeight);
  const int64_t aw = screen.right - screen.left, ah = screen.bottom - screen.top;
  if (aw <= 0 || ah <= 0) return;
  // The largest size of the picture's shape that fits, centred.
  int64_t dw = aw, dh = d.modeHeight * aw / kWidth;
  if (aw * d.modeHeight > ah * kWidth) {
    dh = ah;
    dw = kWidth * ah / d.modeHeight;
  }
  if (dw <= 0 || dh <= 0) return;
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i) lut[i] = RgbOf(d.palette[i]);
  const PictureView src{picture, kWidth, d.modeHeight, kWidth, false};
  StretchPicture(TargetView{rgb, w, h}, static_cast<int>(screen.left + (aw - dw) / 2),
                 static_cast<int>(screen.top + (ah - dh) / 2), static_cast<int>(dw), static_cast<int>(dh), src,
                 0, 0, kWidth, d.modeHeight, lut);
}

bool Changed(WindowHandle window) {
  std::lock_guard<std::mutex> lock(g_mu);
  auto it = g_displays->find(window);
  if (it == g_displays->end()) return false;
  const Display& d = it->second;
  if (d.shownMode != d.modeHeight || std::memcmp(d.shownPalette, d.palette, sizeof d.palette) != 0) return true;
  if (d.modeHeight == 0) return false;
  return d.shown.size() != static_cast<size_t>(kWidth) * d.modeHeight ||
         std::memcmp(d.shown.data(), PictureBits(d), d.shown.size()) != 0;
}

bool Picture(WindowHandle window, std::vector<uint32_t>* rgb, int* w, int* h) {
  std::lock_guard<std::mutex> lock(g_mu);
  auto it = g_displays->find(window);
  if (it == g_displays->end() || it->second.modeHeight == 0) return false;
  Display& d = it->second;
  const uint8_t* picture = PictureBits(d);
  d.shown.assign(picture, picture + static_cast<size_t>(kWidth) * d.modeHeight);
  std::memcpy(d.shownPalette, d.palette, sizeof d.palette);
  d.shownMode = d.modeHeight;
  rgb->resize(d.shown.size());
  for (size_t i = 0; i < d.shown.size(); ++i) (*rgb)[i] = RgbOf(d.palette[d.shown[i]]);
  *w = kWidth;
  *h = d.modeHeight;
  return true;
}

const LiveWindowOps kLive = {Render, Changed, Picture};

// Takes one data message; answers whether it was understood.  `format` says
// that a new format was taken.
bool Take(Display& d, const CopyData& r, bool* format) {
  const uint32_t kind = static_cast<uint32_t>(r.kind);
  if (!r.data && r.bytes) return false;
  if (kind == DispDibFormat240 || kind == DispDibFormat200) {
    if (r.bytes < sizeof(BitmapInfoHeader)) return false;
    BitmapInfoHeader h;
    std::memcpy(&h, r.data, sizeof h);
    const int mode = kind == DispDibFormat240 ? 240 : 200;
    const int height = h.height < 0 ? -h.height : h.height;
    if (h.bitCount != 8 || h.planes != 1 || h.compression != BitmapRgb || h.width <= 0 || h.width > kWidth ||
        h.height == INT32_MIN || height == 0 || height > mode)
      return false;
    d.modeHeight = mode;
    d.width = h.width;
    d.height = height;
    d.topDown = h.height < 0;
    if (mode == 200) std::memset(g_memory, 0, sizeof g_memory);
    else std::fill(d.picture240.begin(), d.picture240.end(), 0);
    *format = true;
    return true;
  }
  if (kind == DispDibPalette240 || kind == DispDibPalette200) {
    if (r.bytes < sizeof(BitmapInfo)) return false;
    std::memcpy(d.palette, static_cast<const uint8_t*>(r.data) + sizeof(BitmapInfoHeader), sizeof d.palette);
    for (RgbQuad& q : d.palette) q.reserved = 0;
    return true;
  }
  if (kind == DispDibDraw) {
    if (d.modeHeight == 0) return false;
    const size_t pitch = (static_cast<size_t>(d.width) + 3) & ~size_t{3};
    if (r.bytes < pitch * static_cast<size_t>(d.height)) return false;
    uint8_t* picture = d.modeHeight == 200 ? g_memory : d.picture240.data();
    const auto* in = static_cast<const uint8_t*>(r.data);
    for (int row = 0; row < d.height; ++row) {
      const int stored = d.topDown ? row : d.height - 1 - row;
      std::memcpy(picture + static_cast<size_t>(row) * kWidth, in + static_cast<size_t>(stored) * pitch,
                  static_cast<size_t>(d.width));
    }
    return true;
  }
  return false;
}

intptr_t DisplayProc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (message == WM_COPYDATA) {
    const auto* r = reinterpret_cast<const CopyData*>(lparam);
    if (!r) return 0;
    bool format = false, ok = false;
    {
      std::lock_guard<std::mutex> lock(g_mu);
      ok = Take((*g_displays)[window], *r, &format);
    }
    if (!ok) return 0;
    if (format) {
      SetLiveWindow(window, &kLive);
      SetWindowFullScreen(window, true);
    }
    PresentWindow(window);
    return 1;
  }
  if (message == DispDibLeave) {
    {
      std::lock_guard<std::mutex> lock(g_mu);
      (*g_displays)[window].modeHeight = 0;
    }
    SetWindowFullScreen(window, false);
    PresentWindow(window);
    return 1;
  }
  if (message == WM_DESTROY) {
    SetLiveWindow(window, nullptr);
    std::lock_guard<std::mutex> lock(g_mu);
    g_displays->erase(window);
  }
  return DefWindowProc(window, message, wparam, lparam);
}

uint8_t* DisplayDibMemoryFunction() { return g_memory; }
static_assert(std::is_same_v<decltype(&DisplayDibMemoryFunction), DisplayDibMemoryProc>);

void Loaded() {
  WindowClass cls;
  cls.proc = DisplayProc;
  cls.className = DisplayDibClass;
  RegisterClass(cls);
}

void Unloaded() { UnregisterClass(DisplayDibClass, nullptr); }

const ModuleFunction kFunctions[] = {
    {"DisplayDibMemory", Proc(&DisplayDibMemoryFunction)},
};

}  // namespace

uint8_t* DisplayDibMemory() { return g_memory; }

const ModuleTable DisplayDibModule = {"DISPDIB.DLL", false, kFunctions, sizeof kFunctions / sizeof kFunctions[0],
                                      Loaded, Unloaded};

}  // namespace plat::detail
