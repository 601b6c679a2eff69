// The buffer's palette: a movie's colours merged into the entries the screen
// leaves free, and the logical-palette entries made from it.
#pragma once

#include <cstdint>

#include "vexlabuf.h"

namespace vexla::display {

/// One entry of a logical palette: red, green, blue and the entry's flags.
struct PaletteEntry {
  uint8_t red, green, blue, flags;
};

/// The flag that keeps an entry from being matched to another that holds
/// the same colour.
inline constexpr uint8_t kNoCollapse = 4;

/// Merges the 256-entry `source` palette (laid out as the palette layout
/// flags `layout` say) into the free range of the buffer's palette, and
/// writes the logical-palette entries of all PaletteSize entries to
/// `logical`: the reserved entries as the buffer holds them with no flag,
/// the free range with the movie's colours marked no-collapse.  A movie
/// colour that equals one of the upper reserved entries has its red moved
/// by 1 (down when its two low bits are set, else up), so that the system
/// keeps it apart from its own colour.
void MergeMoviePalette(VexlaBuffer& b, const uint8_t* source, uint32_t layout,
                       PaletteEntry logical[256]);

/// The logical-palette entries of the buffer's palette as it stands: the
/// free range no-collapse, the reserved entries with no flag.
void BufferPaletteEntries(const VexlaBuffer& b, PaletteEntry logical[256]);

}  // namespace vexla::display
