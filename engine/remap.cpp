// Colour remapping: the colour values stored in the movie's trees are given
// translated output values, so that the decoder writes palette indices of
// another palette directly, at no cost per frame.
#include <utility>

#include "engine/exports.h"
#include "engine/frames.h"
#include "engine/internal.h"
#include "engine/remap.h"
#include "engine/sound.h"
#include "video/trees.h"

namespace vexla {

// Rewrites the output values (high halves) of the colour-bearing leaves of
// the trees from their coded values (low halves), so that a new table
// replaces the previous one instead of stacking on it.
void ApplyTranslation(void* set, const uint8_t t[256]) {
  const uint16_t marker = TreeInternalMarker(set);
  // Recent values start every frame as the translated pair (t[0], t[0]).
  const uint32_t reset = uint32_t{t[0]} * 0x01010000u;
  TreeRecord(set, MonoColourTree)->resetValue = reset;
  TreeRecord(set, FullTree)->resetValue = reset;

  for (ValueTree tree : {MonoColourTree, FullTree}) {
    uint32_t words = 0;
    uint32_t* w = TreeNodeArea(set, tree, &words);
    for (uint32_t i = 0; i < words; ++i) {
      const uint32_t low = w[i] & 0xFFFF;
      if (low == marker) continue;
      w[i] = low | uint32_t{t[low & 0xFF]} << 16 | uint32_t{t[low >> 8]} << 24;
    }
  }
  // Type words of Solid runs carry their colour in bits 8-15.
  uint32_t words = 0;
  uint32_t* w = TreeNodeArea(set, TypeTree, &words);
  for (uint32_t i = 0; i < words; ++i) {
    const uint32_t low = w[i] & 0xFFFF;
    if (low == marker || (low & 3) != 3) continue;
    w[i] = (w[i] & 0x00FFFFFFu) | uint32_t{t[low >> 8]} << 24;
  }
}

PaletteOffsets PaletteLayout(uint32_t layout) {
  PaletteOffsets o{0, 1, 2, 3};
  if (layout & 4) {
    o.size = 4;
    if (layout & 8) o = {1, 2, 3, 4};
  }
  if (layout & 2) std::swap(o.red, o.blue);
  if (layout & 1) o = {o.red * 2, o.green * 2, o.blue * 2, o.size * 2};
  return o;
}

void BuildRemapTable(const uint8_t movie[768], const uint8_t* palette, uint32_t count, uint32_t layout,
                     uint8_t table[256]) {
  const auto [red, green, blue, size] = PaletteLayout(layout);
  if (count > 256) count = 256;

  for (uint32_t i = 0; i < 256; ++i) {
    const int r = movie[3 * i], g = movie[3 * i + 1], b = movie[3 * i + 2];
    uint32_t c = i < count ? i : 0;
    uint32_t best = c;
    uint32_t bestDistance = UINT32_MAX;
    for (uint32_t n = 0; n < count; ++n) {
      const uint8_t* e = palette + size * c;
      const int dr = r - e[red], dg = g - e[green], db = b - e[blue];
      const auto d = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
      if (d < bestDistance) {
        bestDistance = d;
        best = c;
        if (d == 0) break;
      }
      if (++c == count) c = 0;
    }
    table[i] = static_cast<uint8_t>(best);
  }
}

void VexlaColorRemapImpl(VexlaMovie* m, const void* palette, uint32_t count, uint32_t layout) {
  if (!m) return;
  ServiceSound();
  // With no colour to choose from (or none given) the trees stay as they are.
  if (!palette || count == 0 || !m->TreeSet) return;
  uint8_t table[256];
  BuildRemapTable(m->Palette, static_cast<const uint8_t*>(palette), count, layout, table);
  ApplyTranslation(m->TreeSet, table);
  PaintOutsideBlocks(m, table[0]);
}

void VexlaColorTransImpl(VexlaMovie* m, const uint8_t* table) {
  if (!m) return;
  ServiceSound();
  if (table && m->TreeSet) {
    ApplyTranslation(m->TreeSet, table);
    PaintOutsideBlocks(m, table[0]);
  }
  ServiceSound();
}

}  // namespace vexla
