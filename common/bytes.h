// Reading the fixed-width fields of a movie's records.
#pragma once

#include <cstdint>
#include <cstring>

namespace vexla {

/// The little-endian 32-bit word at `p` (a chunk's length fields), at any
/// alignment.
inline uint32_t LoadWord(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace vexla
