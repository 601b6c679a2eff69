// Device contexts: of the screen, of a window's client area, and memory
// contexts that hold a bitmap; what a context says of its device.
#include "platform/core/drawing/state.h"

namespace plat {
using namespace drawing;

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

bool IsDc(DcHandle dc) { return AsDc(dc) != nullptr; }

namespace {
void DropDc(DcObject* dc) {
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
  if (!dc || dc->kind == DcKind::Memory || dc->window != window) return 0;
  DropDc(dc);
  // What was drawn through the context is shown now, once: a frame's
  // rectangles cost one present of the area they cover.
  if (window) Present(s, window, false);
  return 1;
}

DcHandle CreateCompatibleDc(DcHandle dcH) {
  DcObject* dc = AsDc(dcH);
  State& s = S();
  Lock lock(s.mu);
  Ready();
  if (dcH && !dc) return nullptr;
  auto* mem = new DcObject;
  mem->kind = DcKind::Memory;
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
    case CapNumColors: return pal ? s.statics : s.bpp == 4 ? 16 : -1;
    case CapRasterCaps:
      return RasterCapBitBlt | RasterCapDiBits | RasterCapStretchBlt | RasterCapStretchDib |
             (pal ? RasterCapPalette : 0);
    case CapSizePalette: return pal ? 256 : 0;
    case CapNumReserved: return pal ? (s.use == SysPalStatic ? s.statics : 2) : 0;
    case CapColorRes: return pal ? 18 : std::min(s.bpp, 24);
    default: return 0;
  }
}

}  // namespace plat
