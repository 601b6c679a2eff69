// The display buffer's own arithmetic, apart from any screen: the palette
// merge with its reserved entries and red nudge, the choice of type, and
// the scaling of blit rectangles.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "display/geometry.h"
#include "display/palette.h"
#include "vexlabuf.h"

using namespace vexla::display;

namespace {

/// A buffer as a 256-colour screen with `perEnd` static colours at each end
/// leaves it: reserved entries holding the system's colours.
VexlaBuffer ReservedBuffer(uint32_t perEnd) {
  VexlaBuffer b{};
  b.PaletteSize = 256;
  b.FirstFree = perEnd;
  b.FreeEnd = 256 - perEnd;
  b.FreeEntries = b.FreeEnd - b.FirstFree;
  b.PaletteType = PaletteBufferLayout;
  for (uint32_t i = 0; i < 256; ++i) {
    b.Palette[4 * i] = static_cast<uint8_t>(0xB0 + i);  // a stale colour in every entry
    b.Palette[4 * i + 1] = static_cast<uint8_t>(i);
    b.Palette[4 * i + 2] = static_cast<uint8_t>(255 - i);
  }
  for (uint32_t i = 256 - perEnd; i < 256; ++i) {  // the upper statics: white last
    const uint8_t v = i == 255 ? 255 : static_cast<uint8_t>(i - 100);
    b.Palette[4 * i] = b.Palette[4 * i + 1] = b.Palette[4 * i + 2] = v;
  }
  return b;
}

std::array<uint8_t, 768> Movie(uint32_t seed) {
  std::array<uint8_t, 768> p{};
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i * 37 + seed * 11) % 251);
  return p;
}

/// The movie palette laid out as the layout flags say.
std::vector<uint8_t> Lay(const std::array<uint8_t, 768>& rgb, uint32_t layout) {
  const uint32_t comp = layout & 1 ? 2 : 1, size = (layout & 4 ? 4 : 3) * comp;
  std::vector<uint8_t> out(256 * size, 0xEE);
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = 0, g = 1, bl = 2;
    if ((layout & 12) == 12) r = 1, g = 2, bl = 3;
    if (layout & 2) std::swap(r, bl);
    out[i * size + r * comp] = rgb[3 * i];
    out[i * size + g * comp] = rgb[3 * i + 1];
    out[i * size + bl * comp] = rgb[3 * i + 2];
  }
  return out;
}

TEST(BufferPalette, MovieFillsFreeRangeAndStaticsStay) {
  VexlaBuffer b = ReservedBuffer(10);
  const VexlaBuffer before = b;
  const auto movie = Movie(1);
  PaletteEntry logical[256];
  MergeMoviePalette(b, movie.data(), 0, logical);
  for (uint32_t i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    if (i < 10 || i >= 246) {
      EXPECT_EQ(0, std::memcmp(&b.Palette[4 * i], &before.Palette[4 * i], 4)) << "reserved entry kept";
      EXPECT_EQ(logical[i].red, b.Palette[4 * i + 2]);
      EXPECT_EQ(logical[i].blue, b.Palette[4 * i]);
      EXPECT_EQ(logical[i].flags, 0);
    } else {
      EXPECT_EQ(b.Palette[4 * i], movie[3 * i + 2]);
      EXPECT_EQ(b.Palette[4 * i + 1], movie[3 * i + 1]);
      EXPECT_EQ(b.Palette[4 * i + 2], movie[3 * i]);
      EXPECT_EQ(b.Palette[4 * i + 3], before.Palette[4 * i + 3]) << "fourth byte left alone";
      EXPECT_EQ(logical[i].red, movie[3 * i]);
      EXPECT_EQ(logical[i].flags, kNoCollapse);
    }
  }
  EXPECT_EQ(b.FreeEntries, 236u);
}

TEST(BufferPalette, ColoursMatchingUpperStaticsAreNudgedInRed) {
  VexlaBuffer b = ReservedBuffer(10);
  auto movie = Movie(2);
  auto set = [&](uint32_t i, uint8_t r, uint8_t g, uint8_t bl) {
    movie[3 * i] = r, movie[3 * i + 1] = g, movie[3 * i + 2] = bl;
  };
  set(20, 255, 255, 255);  // the system's white: red 255 has both low bits set, goes down
  set(21, 252, 252, 252);  // no static colour is (252, 252, 252) here: unchanged
  set(22, 147, 147, 147);  // equals entry 247: red 147 (low bits 11) goes down to 146
  set(23, 148, 148, 148);  // low bits 00: up to 149
  set(5, 255, 255, 255);   // in the lower reserved range: not used at all
  set(24, 255, 255, 254);  // not equal to white: unchanged
  PaletteEntry logical[256];
  MergeMoviePalette(b, movie.data(), 0, logical);
  auto red = [&](uint32_t i) { return b.Palette[4 * i + 2]; };
  EXPECT_EQ(red(20), 254);
  EXPECT_EQ(red(21), 252) << "252 is no static colour here";
  EXPECT_EQ(red(22), 146);
  EXPECT_EQ(red(23), 149);
  EXPECT_EQ(red(24), 255);
  EXPECT_NE(red(5), 255) << "source entries in the reserved ranges are not read";
  EXPECT_EQ(logical[20].red, 254);
  EXPECT_EQ(logical[20].green, 255);

  // A red of 252 that matches a static colour is raised to 253.
  VexlaBuffer c = ReservedBuffer(10);
  c.Palette[4 * 250] = c.Palette[4 * 250 + 1] = c.Palette[4 * 250 + 2] = 252;
  set(30, 252, 252, 252);
  MergeMoviePalette(c, movie.data(), 0, logical);
  EXPECT_EQ(c.Palette[4 * 30 + 2], 253);
}

TEST(BufferPalette, LaterComparisonsSeeTheChangedRed) {
  // Each comparison sees the red that the comparisons before it left.
  VexlaBuffer b = ReservedBuffer(10);
  auto put = [&](uint32_t j, uint8_t r) { b.Palette[4 * j] = 9, b.Palette[4 * j + 1] = 7, b.Palette[4 * j + 2] = r; };
  put(250, 100);  // red 100 (low bits 00) goes up to 101,
  put(251, 101);  // which matches 251: 101 (low bits 01) goes up to 102.
  put(252, 99);   // 99 was never the colour: no change back.
  auto movie = Movie(3);
  movie[3 * 40] = 100, movie[3 * 40 + 1] = 7, movie[3 * 40 + 2] = 9;
  PaletteEntry logical[256];
  MergeMoviePalette(b, movie.data(), 0, logical);
  EXPECT_EQ(b.Palette[4 * 40 + 2], 102);
}

TEST(BufferPalette, LayoutFlagsAreRead) {
  const auto movie = Movie(4);
  for (uint32_t layout : {0u, 2u, 4u, 6u, 12u, 14u, 1u, 7u, 13u}) {
    SCOPED_TRACE(layout);
    VexlaBuffer b = ReservedBuffer(0);
    const auto laid = Lay(movie, layout);
    PaletteEntry logical[256];
    MergeMoviePalette(b, laid.data(), layout, logical);
    for (uint32_t i = 0; i < 256; ++i) {
      ASSERT_EQ(b.Palette[4 * i + 2], movie[3 * i]) << i;
      ASSERT_EQ(b.Palette[4 * i + 1], movie[3 * i + 1]) << i;
      ASSERT_EQ(b.Palette[4 * i], movie[3 * i + 2]) << i;
    }
  }
}

TEST(BufferPalette, NoStaticModeReservesOneEntryAtEachEnd) {
  VexlaBuffer b = ReservedBuffer(1);
  b.Palette[4 * 255] = b.Palette[4 * 255 + 1] = b.Palette[4 * 255 + 2] = 0;  // black
  auto movie = Movie(5);
  movie[3 * 7] = movie[3 * 7 + 1] = movie[3 * 7 + 2] = 0;
  PaletteEntry logical[256];
  MergeMoviePalette(b, movie.data(), 0, logical);
  EXPECT_EQ(b.Palette[4 * 7 + 2], 1) << "black kept apart from the reserved black";
  EXPECT_EQ(logical[0].flags, 0);
  EXPECT_EQ(logical[255].flags, 0);
  EXPECT_EQ(logical[1].flags, kNoCollapse);
}

TEST(BufferPalette, EntriesOfTheBufferPalette) {
  VexlaBuffer b = ReservedBuffer(10);
  PaletteEntry logical[256];
  BufferPaletteEntries(b, logical);
  for (uint32_t i = 0; i < 256; ++i) {
    EXPECT_EQ(logical[i].red, b.Palette[4 * i + 2]);
    EXPECT_EQ(logical[i].green, b.Palette[4 * i + 1]);
    EXPECT_EQ(logical[i].blue, b.Palette[4 * i]);
    EXPECT_EQ(logical[i].flags, i >= 10 && i < 246 ? kNoCollapse : 0) << i;
  }
  b.PaletteSize = 16;
  b.FirstFree = 0;
  b.FreeEnd = 16;
  BufferPaletteEntries(b, logical);
  EXPECT_EQ(logical[15].flags, kNoCollapse);
  EXPECT_EQ(logical[16].flags, 0);
  EXPECT_EQ(logical[16].red, 0) << "entries past the palette size stay empty";
}

TEST(BufferGeometry, StretchAndQuarters) {
  struct Case {
    uint32_t w, h, sw, sh;
    bool stretched, notQuarter;
    uint32_t dw, dh;
  };
  const Case cases[] = {
      {320, 200, 0, 0, false, false, 320, 200},   {320, 200, 480, 0, true, false, 480, 200},
      {320, 200, 500, 0, true, true, 500, 200},   {320, 200, 640, 400, true, false, 640, 400},
      {320, 200, 320, 250, true, false, 320, 250}, {320, 200, 320, 201, true, true, 320, 201},
      {0x10140, 200, 0, 0, false, false, 320, 200},  // only the low 16 bits count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " to " << c.sw << "x" << c.sh);
    const OpenGeometry g = MakeOpenGeometry(c.w, c.h, c.sw, c.sh);
    EXPECT_EQ(g.stretched, c.stretched);
    EXPECT_EQ(g.notQuarter, c.notQuarter);
    EXPECT_EQ(g.displayWidth, c.dw);
    EXPECT_EQ(g.displayHeight, c.dh);
  }
}

struct Probes {
  bool dib, dispdib;
  int dibAsked = 0, dispdibAsked = 0;
  TypeTests Tests() {
    return {[](void* c) { auto* p = static_cast<Probes*>(c); ++p->dibAsked; return p->dib; },
            [](void* c) { auto* p = static_cast<Probes*>(c); ++p->dispdibAsked; return p->dispdib; }, this};
  }
};

TEST(BufferGeometry, TypeChoice) {
  struct Case {
    uint32_t type, w, h, sw, sh;
    bool dib, dispdib;
    uint32_t want;
  };
  const Case cases[] = {
      {0, 320, 200, 0, 0, true, true, 5},     {0, 320, 200, 0, 0, false, true, 4},
      {0, 640, 480, 640, 480, false, false, 4}, {5, 320, 200, 0, 0, false, true, 0},
      {5, 320, 200, 0, 0, true, false, 5},    {4, 320, 200, 0, 0, false, false, 4},
      {1, 320, 240, 0, 0, false, true, 1},    {1, 320, 241, 0, 0, false, true, 0},
      {1, 321, 200, 0, 0, false, true, 0},    {1, 320, 200, 0, 0, false, false, 0},
      {2, 320, 200, 0, 0, false, true, 2},    {2, 320, 201, 0, 0, false, true, 0},
      {3, 320, 200, 0, 0, false, true, 3},    {3, 16, 16, 0, 0, false, true, 3},
      {3, 320, 240, 0, 0, false, true, 0},    {1, 160, 100, 320, 200, false, true, 0},
      {2, 160, 100, 160, 101, false, true, 0}, {3, 160, 100, 161, 100, false, true, 0},
      {6, 320, 200, 0, 0, true, true, 0},     {0, 0, 200, 0, 0, true, true, 0},
      {4, 320, 0, 0, 0, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.w << "x" << c.h);
    Probes p{c.dib, c.dispdib};
    EXPECT_EQ(ChooseType(c.type, MakeOpenGeometry(c.w, c.h, c.sw, c.sh), p.Tests()), c.want);
    if (c.type >= 1 && c.type <= 3 && !FullScreenFits(c.type, MakeOpenGeometry(c.w, c.h, c.sw, c.sh))) {
      EXPECT_EQ(p.dispdibAsked, 0) << "a picture too large is refused before the probe";
    }
  }
}

TEST(BufferGeometry, ScaledRectangles) {
  // 320 x 200 shown at 640 x 400: (16, 8, 32, 16) lands at (32, 16), 64 x 32.
  ScreenRect r = ScaleRect(320, 200, 640, 400, 0, 0, 16, 8, 32, 16);
  EXPECT_EQ(r.x, 32u);
  EXPECT_EQ(r.y, 16u);
  EXPECT_EQ(r.w, 64u);
  EXPECT_EQ(r.h, 32u);
  // Offsets are added after scaling; quotients truncate.
  r = ScaleRect(320, 200, 500, 300, 7, 9, 3, 3, 5, 5);
  EXPECT_EQ(r.x, 7u + 3 * 500 / 320);
  EXPECT_EQ(r.y, 9u + 3 * 300 / 200);
  EXPECT_EQ(r.w, 5u * 500 / 320);
  EXPECT_EQ(r.h, 5u * 300 / 200);
  // Results are kept to 16 bits.
  r = ScaleRect(320, 200, 320, 200, 0xFFFF, 0, 2, 0, 1, 1);
  EXPECT_EQ(r.x, 1u);
  // Unstretched rectangles stay as they are.
  r = ScaleRect(100, 60, 100, 60, 4, 5, 12, 20, 40, 8);
  EXPECT_EQ(r.x, 16u);
  EXPECT_EQ(r.y, 25u);
  EXPECT_EQ(r.w, 40u);
  EXPECT_EQ(r.h, 8u);
}

}  // namespace
