// Whole writer-made movies: every frame decodes to its picture with both
// decoders, frame after frame into the same destination.
#include <gtest/gtest.h>

#include <random>

#include "tools/writer/writer.h"
#include "video/decode.h"
#include "video/movie_parts.h"
#include "video/trees.h"
#include "video/video_testing.h"

namespace vexla {
namespace {

using test::MovieParts;
using test::Screen;

/// Pictures with every block kind: a background of flat and two-colour
/// areas, noisy patches, and rectangles that move from frame to frame.
std::vector<writer::Picture> Pictures(uint32_t w, uint32_t h, int frames, uint32_t seed) {
  // A fixed seed makes the pictures repeatable, so a failing frame can be reproduced.
  std::mt19937 rng(seed);
  std::vector<uint8_t> base(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t v = static_cast<uint8_t>((x / 8 + y / 8) % 5);
      // Of every 36 columns, 12 to 23 alternate pixel by pixel between v and v + 40, giving
      // two-colour blocks.
      if ((x / 12) % 3 == 1) v = static_cast<uint8_t>(v + ((x ^ y) & 1) * 40);
      // Rows 20 to 29 of every 40 become noise, overwriting the stripes there.
      if ((y / 10) % 4 == 2) v = static_cast<uint8_t>(rng());
      base[size_t{y} * w + x] = v;
    }
  std::vector<writer::Picture> out;
  for (int f = 0; f < frames; ++f) {
    writer::Picture p;
    p.pixels = base;
    for (int r = 0; r < 3; ++r) {
      // Each frame shifts the rectangles 7 right and 5 down, wrapping the corner only: for w = 64,
      // h = 48, f = 1, r = 2 it is (33, 19). Parts past an edge are clipped.
      uint32_t rx = (7u * f + 13u * r) % w, ry = (5u * f + 7u * r) % h;
      for (uint32_t y = ry; y < std::min(h, ry + 9); ++y)
        for (uint32_t x = rx; x < std::min(w, rx + 11); ++x)
          p.pixels[size_t{y} * w + x] = static_cast<uint8_t>(r == 2 ? rng() : 200 + r);
    }
    // This runs after base was copied into p, so the changed pixel first shows in the next frame:
    // frames 1, 4, 7 and 10.
    if (f % 3 == 0) base[rng() % base.size()] ^= 0x55;
    out.push_back(std::move(p));
  }
  return out;
}

struct MovieCase {
  uint32_t width, height;
  bool escapes;
};

class WriterMovie : public ::testing::TestWithParam<MovieCase> {};

TEST_P(WriterMovie, EveryFrameDecodesToItsPicture) {
  const MovieCase c = GetParam();
  std::vector<writer::Picture> pictures = Pictures(c.width, c.height, 12, c.width * 131 + c.height);
  writer::EncoderOptions o;
  o.width = c.width;
  o.height = c.height;
  o.useEscapes = c.escapes;
  std::vector<uint8_t> bytes;
  std::string error;
  writer::EncodeStats stats;
  ASSERT_TRUE(writer::EncodeMovie(o, pictures, &bytes, &error, &stats)) << error;
  // Without blocks of all four kinds, the comparisons below would leave a decoding path untested.
  for (int kind = 0; kind < 4; ++kind) EXPECT_GT(stats.blocks[kind], 0u) << kind;
  MovieParts movie(bytes);

  test::Set set;
  ASSERT_TRUE(set.Build(movie.section, movie.treeSizes));
  for (bool bottomUp : {false, true}) {
    // The 3 extra bytes make the pitch differ from the width, 67 for a width of 64.
    Screen fast(static_cast<int>(c.width), static_cast<int>(c.height), false, bottomUp, false, 3);
    Screen plain = fast;
    // The copied target still points into fast's pixels; the same offset into plain's own buffer
    // keeps the decoders apart.
    plain.Target()->destination =
        plain.pixels.data() + (fast.Target()->destination - fast.pixels.data());
    test::Set plainSet = set;
    for (size_t f = 0; f < pictures.size(); ++f) {
      const std::vector<uint8_t>& v = movie.video[f];
      DecodeVideoFrame(v.data(), v.size(), set.Data(), fast.Target());
      DecodeVideoFrameReference(v.data(), v.size(), plainSet.Data(), plain.Target());
      // Only whole 4x4 blocks are decoded, so a 30x22 picture is compared over 28x20 pixels.
      for (uint32_t y = 0; y < c.height / 4 * 4; ++y)
        for (uint32_t x = 0; x < c.width / 4 * 4; ++x) {
          uint8_t want = pictures[f].pixels[size_t{y} * c.width + x];
          ASSERT_EQ(fast.At(static_cast<int>(x), static_cast<int>(y)), want)
              << "frame " << f << " at " << x << "," << y;
          ASSERT_EQ(plain.At(static_cast<int>(x), static_cast<int>(y)), want);
        }
      // The destination pointers differ by design, so the comparison starts at blockRows and runs
      // through the change map.
      const size_t from = offsetof(DecodeTarget, blockRows);
      ASSERT_EQ(std::vector<uint8_t>(fast.targetBytes.begin() + from, fast.targetBytes.end()),
                std::vector<uint8_t>(plain.targetBytes.begin() + from, plain.targetBytes.end()));
      // Content() blanks the long-code table pointer, which differs between copies.
      ASSERT_EQ(set.Content(), plainSet.Content());
    }
  }
}

// Both 64x48 cases get the same seed, hence identical pictures with and without escapes.
INSTANTIATE_TEST_SUITE_P(Sizes, WriterMovie,
                         ::testing::Values(MovieCase{64, 48, true}, MovieCase{88, 36, true},
                                           MovieCase{30, 22, true}, MovieCase{64, 48, false},
                                           MovieCase{320, 200, true}));

}  // namespace
}  // namespace vexla
