// The search for a block's profile with 32- and 64-byte vectors
// (profile_simd.cpp), for machines that have them.  Internal to the writer.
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

// x86-64 builds by GCC or Clang carry the wide forms, chosen at run time.
// Not on Windows, whose compilers do not keep the stack aligned for wide
// registers spilled there.
#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define VEXLA_WIDE_PROFILE 1
/// A block's profile with AVX2; `given`: its planes when the caller has
/// them, else null.  Only where Runs(ProfileForm::kAvx2).
BlockProfile ProfileAvx2(const uint8_t px[16], const Distances& d, const ColourPlanes* given);
/// The same with AVX-512 (F, BW, VL, CD).  Only where Runs(ProfileForm::kAvx512).
BlockProfile ProfileAvx512(const uint8_t px[16], const Distances& d, const ColourPlanes* given);
#endif

}  // namespace vexla::writer::parts
