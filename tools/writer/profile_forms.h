// What the forms of the search for a block's profile share.  Internal to
// the writer.
#pragma once

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tools/writer/encoder_parts.h"

namespace vexla::writer::parts {

#if defined(__SSE2__)
/// A block's red, green and blue, a register of its 16 pixels each.
struct ColourPlanes {
  __m128i r, g, b;
};
#endif

}  // namespace vexla::writer::parts
