// Logical palettes and the system palette: selecting and realizing them
// (the foreground palette may take every entry that is not static), the
// static colours, and telling windows that the system palette changed.
#include <cstring>

#include "platform/core/desktop/for_drawing.h"
#include "platform/core/drawing/state.h"

namespace plat {
using namespace drawing;

namespace {

uint32_t Distance(uint32_t a, uint32_t b) {
  int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  return static_cast<uint32_t>(dr * dr + dg * dg + db * db);
}

}  // namespace

namespace drawing {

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

const PaletteObject& SelectedPalette(const State& s, const DcObject* dc) {
  return dc->palette ? *dc->palette : s.defaultPalette;
}

// The surface value of logical entry i of the context's palette.
uint32_t LogicalValue(const State& s, const DcObject* dc, uint32_t i) {
  const PaletteObject& p = SelectedPalette(s, dc);
  if (i >= p.entries.size()) i = 0;
  if (s.bpp == 8) return dc->map[i];
  uint32_t rgb = Rgb(p.entries[i]);
  if (s.bpp == 4) return static_cast<uint32_t>(Nearest(rgb, kVga, 16));
  return TrueColor(s, rgb);
}

// The surface value of a colour drawn through the context: on an 8-bit screen
// the nearest entry of its palette (`preferred` first when it has exactly that
// colour), shown through the entry the realization gave it.
uint32_t ColorValue(const State& s, const DcObject* dc, uint32_t rgb, int preferred) {
  if (s.bpp == 8) {
    const PaletteObject& p = SelectedPalette(s, dc);
    const int n = static_cast<int>(p.entries.size());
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
    dc->map[i] = (e.flags & PaletteExplicit) ? e.red : static_cast<uint8_t>(Nearest(Rgb(e), s.sys, 256));
  }
}

}  // namespace drawing

namespace {

bool IsForeground(const DcObject* dc) {
  if (dc->forceBackground || dc->kind == DcKind::Memory) return false;
  if (dc->kind == DcKind::Screen) return true;
  WindowHandle active = GetActiveWindow();
  return active != nullptr && dc->window == active;
}

// Realizes the context's palette; answers the entries whose colour changed.
uint32_t Realize(State& s, DcObject* dc) {
  if (!Palettized(s)) return 0;
  const PaletteObject& p = SelectedPalette(s, dc);
  if (p.stock || dc->kind == DcKind::Memory) {
    MapByNearest(s, dc);
    return 0;
  }
  const bool fg = IsForeground(dc);
  PaletteEntry before[256];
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
    if (e.flags & PaletteExplicit) {
      slot = e.red;
    } else if (e.flags & (PaletteNoCollapse | PaletteReserved)) {
      slot = take(e);
      if (slot >= 0 && !(e.flags & PaletteReserved)) shareable[static_cast<size_t>(slot)] = true;
    } else {
      const uint32_t rgb = Rgb(e);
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
    if (slot < 0) slot = Nearest(Rgb(e), s.sys, 256);
    dc->map[i] = static_cast<uint8_t>(slot);
  }
  uint32_t changed = 0;
  for (int i = 0; i < 256; ++i) changed += Rgb(before[i]) != Rgb(s.sys[i]);
  if (changed) ++s.paletteEpoch;
  return changed;
}

}  // namespace

namespace drawing {

// Tells every top-level window that the system palette changed, and shows
// again what the change made look different.
void PaletteChanged(WindowHandle by) {
  State& s = S();
  std::vector<WindowHandle> windows;
  {
    Lock lock(s.mu);
    if (s.broadcasting) return;
    windows = detail::TopLevelWindows();
    ++s.broadcasting;
  }
  for (WindowHandle w : windows) SendMessage(w, MsgPaletteChanged, reinterpret_cast<uintptr_t>(by), 0);
  Lock lock(s.mu);
  --s.broadcasting;
  for (WindowHandle w : windows)
    if (detail::WindowShown(w)) Present(s, w);
}

}  // namespace drawing

PaletteHandle CreatePalette(const LogPalette* lp) {
  State& s = S();
  Lock lock(s.mu);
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
  PaletteObject* old = dc->palette ? dc->palette : &s.defaultPalette;
  if (dc->palette) --dc->palette->selections;
  dc->palette = palette->stock ? nullptr : palette;
  if (dc->palette) ++dc->palette->selections;
  dc->forceBackground = forceBackground;
  MapByNearest(s, dc);
  return ToHandle(old);
}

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
  if (!palette || palette->selections) return false;
  for (int i = 0; i < 256; ++i)
    if (s.slotOwner[i] == palette) {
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
  ++s.paletteEpoch;
  if (use == SysPalNoStatic) {
    // Only black and white stay; the other static entries become free,
    // keeping their colours until a palette takes them.
    for (int i = 1; i < 255; ++i)
      if (s.slotUse[i] == SlotUse::Static) s.slotUse[i] = SlotUse::Free;
    s.sys[0] = PaletteEntry{0, 0, 0, 0};
    s.sys[255] = PaletteEntry{255, 255, 255, 0};
  } else {
    const int half = s.statics / 2;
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
  const uint32_t size = s.bpp == 8 ? 256 : s.bpp == 4 ? 16 : 0;
  if (start >= size) return 0;
  count = std::min(count, size - start);
  for (uint32_t i = 0; i < count; ++i) {
    entries[i] = s.bpp == 8 ? s.sys[start + i] : kVga[start + i];
    entries[i].flags = 0;
  }
  return count;
}

}  // namespace plat
