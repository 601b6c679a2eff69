// The pieces of a whole movie that the video decoder uses: tree sizes, the
// trees section and each record's video data (each in a buffer of exactly
// its size, so that a read past its end is caught by the sanitizers).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vexla::test {

struct MovieParts {
  uint32_t width = 0, height = 0, headerFlags = 0;
  uint32_t treeSizes[4] = {};
  std::vector<uint8_t> section;
  std::vector<std::vector<uint8_t>> video;  // per record

  explicit MovieParts(const std::vector<uint8_t>& m) {
    auto u32 = [&](size_t at) {
      if (at + 4 > m.size()) throw std::runtime_error("movie too short");
      uint32_t v;
      std::memcpy(&v, m.data() + at, 4);
      return v;
    };
    width = u32(4);
    height = u32(8);
    headerFlags = u32(20);
    size_t records = u32(12) + (headerFlags & 1);
    size_t treeBytes = u32(52);
    for (int k = 0; k < 4; ++k) treeSizes[k] = u32(56 + 4 * k);
    size_t types = 104 + 4 * records;
    size_t pos = types + records;
    if (pos + treeBytes > m.size()) throw std::runtime_error("trees past the end");
    section.assign(m.begin() + static_cast<ptrdiff_t>(pos),
                   m.begin() + static_cast<ptrdiff_t>(pos + treeBytes));
    pos += treeBytes;
    for (size_t i = 0; i < records; ++i) {
      size_t size = u32(104 + 4 * i), end = pos + size;
      uint8_t type = m.at(types + i);
      size_t p = pos;
      if (type & 1) p += 4 * size_t{m.at(p)};
      for (int t = 0; t < 7; ++t)
        if (type >> (t + 1) & 1) p += u32(p);
      if (p > end || end > m.size()) throw std::runtime_error("record past the end");
      video.emplace_back(m.begin() + static_cast<ptrdiff_t>(p), m.begin() + static_cast<ptrdiff_t>(end));
      pos = end;
    }
  }
};

}  // namespace vexla::test
