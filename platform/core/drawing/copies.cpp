// Copies of 8-bit pictures into window surfaces (the colour-on-colour
// stretch), from the caller's bits or from a memory context's bitmap.
#include "platform/core/drawing/state.h"

namespace plat {
using namespace drawing;

namespace {

// The drawing target of a window or screen context.
struct Target {
  detail::TargetView view{};
  // Stays null for the screen, and the copies then record no damage.
  WindowHandle window = nullptr;
  Surface* surface = nullptr;
};

// Finds the pixels behind a context. Memory contexts, windows without a surface and surfaces
// marked `live` give false, and the copies then fail.
bool TargetOf(State& s, DcObject* dc, Target* t) {
  if (dc->kind == DcKind::Memory) return false;
  Surface* surface = dc->kind == DcKind::Screen ? &s.desktop : SurfaceOf(s, dc->window);
  if (!surface || surface->live) return false;
  t->view = detail::TargetView{surface->px.data(), surface->width, surface->height};
  t->window = dc->kind == DcKind::Window ? dc->window : nullptr;
  t->surface = surface;
  return true;
}

}  // namespace

namespace detail {

// Copies by nearest source pixel, turning each 8-bit value into a target pixel through `lut`.
// Parts outside the target or the picture are skipped and those pixels stay as they were. `dw` and
// `dh` must be above zero, since both are divisors; the callers check this.
void StretchPicture(const TargetView& t, int dx, int dy, int dw, int dh, const PictureView& src, int sx,
                    int sy, int sw, int sh, const uint32_t lut[256]) {
  // The destination columns inside the target whose source column lies in
  // the picture, with their source columns, worked out once for all rows.
  const int64_t i0 = std::max<int64_t>(0, -int64_t{dx});
  // With dx -10, dw 50 and a target 30 wide, i runs from 10 up to 40, which are target columns 0
  // to 29.
  const int64_t i1 = std::min<int64_t>(dw, int64_t{t.width} - dx);
  if (i0 >= i1) return;
  std::vector<int32_t> cols;
  cols.reserve(static_cast<size_t>(i1 - i0));
  int64_t first = -1;
  for (int64_t i = i0; i < i1; ++i) {
    // Worked in 64 bits so the product cannot overflow. Stretching 4 columns to 8 reads 0, 0, 1,
    // 1, 2, 2, 3, 3.
    const int64_t u = sx + i * sw / dw;
    if (u < 0 || u >= src.width) {
      if (first >= 0) break;  // source columns only grow: the rest are outside too
      continue;
    }
    if (first < 0) first = i;
    cols.push_back(static_cast<int32_t>(u));
  }
  if (first < 0) return;
  // At equal widths u is sx + i, so the row can be read straight on without the column list.
  const bool straight = sw == dw;  // consecutive source columns
  for (int j = 0; j < dh; ++j) {
    const int64_t ty = int64_t{dy} + j;
    if (ty < 0) continue;
    if (ty >= t.height) break;
    const int64_t v = sy + int64_t{j} * sh / dh;
    // Skips the row but goes on, as a negative `sy` can bring later rows into the picture.
    if (v < 0 || v >= src.height) continue;
    const uint8_t* row = src.Row(static_cast<int>(v));
    // `dx` may be negative, but `first` is at least -dx, so the column stays at 0 or above.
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

}  // namespace detail

int SetStretchBltMode(DcHandle dcH, int mode) {
  DcObject* dc = AsDc(dcH);
  State& s = S();
  Lock lock(s.mu);
  // Zero reports failure; otherwise the mode in force before is returned.
  if (!dc || mode < StretchBlackOnWhite || mode > StretchHalftone) return 0;
  const int old = dc->stretchMode;
  dc->stretchMode = mode;
  return old;
}

// Draws from the caller's own pixels and header. All checks come before the first pixel is
// written, and success returns `sh` even when clipping left nothing to draw.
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
    for (uint32_t p = 0; p < 256; ++p) {
      // Pixel values past the colour table are given index 0 or colour 0, so the header's table is
      // not read beyond its `n` entries.
      if (usage == DibPalColors) lut[p] = LogicalValue(s, dc, p < n ? info->indices[p] : 0);
      else lut[p] = ColorValue(s, dc, p < n ? Rgb(info->colors[p]) : 0);
    }
    // With 100 rows, sy 10 and sh 20, a bottom-up source starts at row 100 - 30 = 70 from the top.
    const bool bottomUp = info->header.height > 0;
    const detail::PictureView src{static_cast<const uint8_t*>(bits), info->header.width,
                                  static_cast<int>(rows), pitch, bottomUp};
    // A bottom-up bitmap counts the source rectangle's rows from its bottom.
    const int64_t top = bottomUp ? rows - (int64_t{sy} + sh) : sy;
    // StretchPicture takes an int, so a start row outside that range is refused before the cast.
    if (top < INT32_MIN || top > INT32_MAX) return 0;
    detail::StretchPicture(t.view, dx, dy, dw, dh, src, sx, static_cast<int>(top), sw, sh, lut);
    window = t.window;
    if (window) t.surface->Damage(dx, dy, dw, dh);  // shown when the context is given back
  }
  return sh;
}

namespace {

// Draws from the bitmap in a memory context, for BitBlt and StretchBlt alike. Here `sy` counts
// from the picture's top whichever way the rows are stored, as the view is told their order;
// StretchDibits has to convert first.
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
  // The table is worked out anew for each copy, so colours set by SetDibColorTable show from the
  // next copy on.
  for (int p = 0; p < 256; ++p) lut[p] = ColorValue(s, dc, Rgb(b.table[p]), p);
  const detail::PictureView src{b.bits.get(), b.width, b.height, b.pitch, !b.topDown};
  detail::StretchPicture(t.view, x, y, w, h, src, sx, sy, sw, sh, lut);
  if (t.window) t.surface->Damage(x, y, w, h);  // shown when the context is given back
  return true;
}

}  // namespace

bool BitBlt(DcHandle dc, int x, int y, int w, int h, DcHandle source, int sx, int sy, uint32_t rop) {
  // Equal source and target sizes make this an unscaled copy.
  return Blit(dc, x, y, w, h, source, sx, sy, w, h, rop);
}

bool StretchBlt(DcHandle dc, int x, int y, int w, int h, DcHandle source, int sx, int sy, int sw, int sh,
                uint32_t rop) {
  return Blit(dc, x, y, w, h, source, sx, sy, sw, sh, rop);
}

}  // namespace plat
