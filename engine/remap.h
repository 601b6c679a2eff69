// Colour translation of a movie's trees.
#pragma once

#include <cstdint>

namespace vexla {

/// Where red, green and blue lie in one entry of a palette laid out as the
/// palette layout flags say (4: four bytes per entry, 8 with 4: a leading
/// byte, 2: blue first, 1: two bytes per component), and the entry's size.
struct PaletteOffsets {
  uint32_t red, green, blue, size;
};
PaletteOffsets PaletteLayout(uint32_t layout);

/// Gives every colour-bearing leaf of `treeSet` the output value t[colour]
/// (both bytes of a colour pair; the colour byte of a Solid type word), and
/// the colour trees' recent values the reset value (t[0], t[0]).  Computed
/// from the coded values, so a new table replaces the previous one.
void ApplyTranslation(void* treeSet, const uint8_t t[256]);

/// For each colour i of `movie` (256 entries of red, green, blue), the index
/// of the nearest of the `count` (at most 256 are used, at least 1) entries
/// of `palette`, laid out as the palette layout flags say (4: four bytes per
/// entry, 8 with 4: a leading byte, 2: blue first, 1: two bytes per
/// component).  The scan starts at entry i (entry 0 when i >= count) and
/// wraps; the first entry at the least squared distance wins.
void BuildRemapTable(const uint8_t movie[768], const uint8_t* palette, uint32_t count, uint32_t layout,
                     uint8_t table[256]);

}  // namespace vexla
