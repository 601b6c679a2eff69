// Movies for the output-target, rectangle and remapping tests: animations in
// which a part of each picture changes, written by our encoder.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vexla.h"
#include "support/fixtures.h"

namespace testmovies {

using namespace vexla::writer;

using fixtures::MoviePtr;

/// A small deterministic generator.
struct Rng {
  uint32_t s;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
};

/// A palette of 6-bit expressible colours, with a few exact duplicates.
inline Palette TestPalette(uint32_t seed) {
  Palette p{};
  Rng r{seed * 2654435761u + 1};
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) p[3 * i + c] = Expand6(static_cast<uint8_t>(r.Below(64)));
  }
  for (int i = 200; i < 210; ++i) std::memcpy(&p[3 * i], &p[3 * (i - 100)], 3);  // duplicates
  return p;
}

/// An animation of `frames` pictures: a detailed background that stays, a
/// moving solid box, a band of two-colour stripes that slides, and a few
/// blocks that flicker at random (so changes are scattered).  The palette
/// changes every `paletteEvery` frames (0: only frame 0 has one).
inline std::vector<Picture> Animation(uint32_t w, uint32_t h, int frames, uint32_t seed, int paletteEvery = 4) {
  std::vector<Picture> out;
  Rng rng{seed * 747796405u + 2891336453u};
  std::vector<uint8_t> background(size_t{w} * h);
  for (auto& v : background) v = static_cast<uint8_t>(rng.Below(256));
  for (int f = 0; f < frames; ++f) {
    Picture p;
    p.pixels = background;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t& v = p.pixels[size_t{y} * w + x];
        if (y % 20 < 6 && (x + 5 * f) % 40 < 10) v = (x + y) % 2 ? 40 : 41;
        uint32_t bx = (7 * f + seed) % (w + 8), by = (3 * f + seed) % (h + 8);
        if (x >= bx && x < bx + 13 && y >= by && y < by + 9) v = static_cast<uint8_t>(200 + f % 5);
      }
    }
    for (int k = 0; k < 3 && f > 0; ++k) {  // flickering blocks
      uint32_t bx = rng.Below(w / 4 + 1), by = rng.Below(h / 4 + 1);
      for (uint32_t y = 4 * by; y < 4 * by + 4 && y < h; ++y)
        for (uint32_t x = 4 * bx; x < 4 * bx + 4 && x < w; ++x) p.pixels[size_t{y} * w + x] = static_cast<uint8_t>(rng.Next());
      if (f % 3 == 0) background[rng.Below(static_cast<uint32_t>(background.size()))] ^= 0x55;
    }
    p.palette = TestPalette(paletteEvery ? seed + static_cast<uint32_t>(f / paletteEvery) : seed);
    out.push_back(std::move(p));
  }
  return out;
}

/// Encodes pictures into a movie file.
inline std::unique_ptr<fixtures::TempFile> WriteMovie(uint32_t w, uint32_t h, const std::vector<Picture>& pictures,
                                                      uint32_t heightMode = 0, bool ring = false,
                                                      int32_t frameRate = -6666) {
  EncoderOptions o;
  o.width = w;
  o.height = h;
  o.heightMode = heightMode;
  o.ring = ring;
  o.frameRate = frameRate;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!EncodeMovie(o, pictures, &bytes, &error)) {
    ADD_FAILURE() << "encoding " << w << "x" << h << ": " << error;
    return nullptr;
  }
  return std::make_unique<fixtures::TempFile>(bytes);
}

}  // namespace testmovies
