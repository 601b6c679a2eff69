/*
 * Converts between the buffer's palette, stored blue first, and logical entries, stored red first.
 * MergeMoviePalette starts from BufferPaletteEntries' result, then replaces the free range in
 * both.
 */
#include "display/palette.h"

#include <cstring>

#include "engine/remap.h"

namespace vexla::display {

void MergeMoviePalette(VexlaBuffer& b, const uint8_t* source, uint32_t layout,
                       PaletteEntry logical[256]) {
  // The reserved entries as the buffer holds them (left empty when the free
  // range starts at entry 0); every entry of the free range is written below.
  if (b.FirstFree != 0)
    BufferPaletteEntries(b, logical);
  else
    std::memset(logical, 0, 256 * sizeof(PaletteEntry));
  const uint32_t size = b.PaletteSize > 256 ? 256 : b.PaletteSize;
  const uint32_t first = b.FirstFree, end = b.FreeEnd > size ? size : b.FreeEnd;
  const PaletteOffsets o = PaletteLayout(layout);
  for (uint32_t i = first; i < end; ++i) {
    // Source entries are indexed by palette slot, so the first one read is entry FirstFree, not
    // entry 0.
    const uint8_t* s = source + size_t{o.size} * i;
    uint8_t red = s[o.red];
    const uint8_t green = s[o.green], blue = s[o.blue];
    for (uint32_t j = end; j < 256; ++j) {
      const uint8_t* r = &b.Palette[4 * j];
      // Moves red off a colour held in the entries after the free range. The step stays within its
      // group of four, so 255 becomes 254 and cannot wrap.
      if (r[0] == blue && r[1] == green && r[2] == red) red = (red & 3) == 3 ? red - 1 : red + 1;
    }
    logical[i] = {red, green, blue, kNoCollapse};
    // Stores the adjusted red, so a later BufferPaletteEntries yields the same colours.
    b.Palette[4 * i] = blue;
    b.Palette[4 * i + 1] = green;
    b.Palette[4 * i + 2] = red;
  }
}

void BufferPaletteEntries(const VexlaBuffer& b, PaletteEntry logical[256]) {
  std::memset(logical, 0, 256 * sizeof(PaletteEntry));
  const uint32_t size = b.PaletteSize > 256 ? 256 : b.PaletteSize;
  for (uint32_t i = 0; i < size; ++i) {
    const uint8_t* e = &b.Palette[4 * i];
    const bool free = i >= b.FirstFree && i < b.FreeEnd;
    logical[i] = {e[2], e[1], e[0], free ? kNoCollapse : uint8_t{0}};
  }
}

}  // namespace vexla::display
