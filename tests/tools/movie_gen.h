// Picture sequences for the writer's round-trip tests: structured content
// that makes every block kind appear, with palettes that change.
#pragma once

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tools/writer/writer.h"

namespace moviegen {

using vexla::writer::Expand6;
using vexla::writer::Palette;
using vexla::writer::Picture;

inline Palette RandomPalette(std::mt19937& rng) {
  Palette p;
  for (auto& c : p) c = Expand6(static_cast<uint8_t>(rng() % 64));
  return p;
}

// Fills the 4x4 block at (bx, by) with one of the four kinds of content.
inline void FillBlock(std::vector<uint8_t>& px, uint32_t width, uint32_t bx, uint32_t by,
                      int kind, std::mt19937& rng) {
  uint8_t a = static_cast<uint8_t>(rng()), b = static_cast<uint8_t>(rng());
  if (a == b) b = static_cast<uint8_t>(a + 1);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      uint8_t& p = px[(4 * by + y) * size_t{width} + 4 * bx + x];
      switch (kind) {
        case 0: p = a; break;                                 // one colour
        case 1: p = (rng() & 1) ? a : b; break;               // two colours
        case 2: p = static_cast<uint8_t>(rng() % 24); break;  // many, from a small set
        default: p = static_cast<uint8_t>(rng()); break;      // many
      }
    }
  }
}

// `frames` pictures of width x height: the first filled block by block with
// mixed content, each later one changing a share of the blocks (and the
// pixels outside whole blocks); the palette changes every few frames.
inline std::vector<Picture> Pictures(uint32_t width, uint32_t height, uint32_t frames,
                                     uint32_t seed, double changeShare = 0.3) {
  std::mt19937 rng(seed);
  std::vector<Picture> out;
  Picture cur;
  cur.pixels.resize(size_t{width} * height);
  for (auto& p : cur.pixels) p = static_cast<uint8_t>(rng());
  cur.palette = RandomPalette(rng);
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint32_t by = 0; by < height / 4; ++by)
      for (uint32_t bx = 0; bx < width / 4; ++bx)
        if (f == 0 || (rng() % 1000) < changeShare * 1000)
          FillBlock(cur.pixels, width, bx, by, static_cast<int>(rng() % 4), rng);
    // Pixels outside whole blocks are not stored: they change freely.
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        if (x >= width / 4 * 4 || y >= height / 4 * 4)
          cur.pixels[y * size_t{width} + x] = static_cast<uint8_t>(rng());
    if (f % 3 == 2) {
      for (int k = 0; k < 5; ++k)
        cur.palette[rng() % 768] = Expand6(static_cast<uint8_t>(rng() % 64));
    }
    out.push_back(cur);
  }
  return out;
}

// Whether two pictures agree on every pixel of the whole 4x4 blocks.
inline bool SameBlocks(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                       uint32_t width, uint32_t height, std::string* where = nullptr) {
  for (uint32_t y = 0; y < height / 4 * 4; ++y) {
    for (uint32_t x = 0; x < width / 4 * 4; ++x) {
      size_t i = y * size_t{width} + x;
      if (a[i] != b[i]) {
        if (where)
          *where = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): " +
                   std::to_string(a[i]) + " != " + std::to_string(b[i]);
        return false;
      }
    }
  }
  return true;
}

// PCM of `frames` sample frames in the given format: a tone with some noise.
inline std::vector<uint8_t> Pcm(size_t frames, bool stereo, bool sixteen, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < (stereo ? 2 : 1); ++c) {
      double v = std::sin(i * (0.031 + 0.017 * c)) * 0.7 + (rng() % 200) / 1000.0 - 0.1;
      if (sixteen) {
        int s = static_cast<int>(v * 32000);
        out.push_back(static_cast<uint8_t>(s & 0xFF));
        out.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
      } else {
        out.push_back(static_cast<uint8_t>(128 + static_cast<int>(v * 126)));
      }
    }
  }
  return out;
}

}  // namespace moviegen
