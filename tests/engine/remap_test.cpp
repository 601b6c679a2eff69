// Colour remapping: decoding through translated trees gives exactly the
// picture that decoding plainly and translating every pixel afterwards gives;
// the nearest-colour table follows the scan order and every palette layout.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/remap.h"
#include "vexla.h"
#include "test_movies.h"
#include "video/trees.h"

using namespace testmovies;

namespace {

using Table = std::array<uint8_t, 256>;

Table RandomTable(Rng& rng) {
  Table t;
  for (auto& v : t) v = static_cast<uint8_t>(rng.Next());
  return t;
}

Table Identity() {
  Table t;
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
  return t;
}

size_t TreeSetBytes(const VexlaMovie* m) {
  return vexla::TreeSetAllocBytes(m->TreeSize);
}

/// Plays `frames` frames of the movie twice side by side: plainly, and with
/// `translate` applied before the first frame; every pixel of the second
/// buffer must be the table's translation of the first.
/// The second buffer starts filled with `fill` (by default what colour 0
/// becomes, which the pixels that no frame writes then hold).
void ExpectTranslatedDecode(const char* path, int frames, const Table& table,
                            const std::function<void(VexlaMovie*)>& translate, const std::string& what,
                            int fill = -1) {
  MoviePtr plain(VexlaOpen(path, 0, 0)), mapped(VexlaOpen(path, 0, 0));
  ASSERT_TRUE(plain && mapped);
  const uint32_t w = plain->Width, h = plain->Height;
  std::vector<uint8_t> a(size_t{w} * h, 0), b(size_t{w} * h, static_cast<uint8_t>(fill < 0 ? table[0] : fill));
  VexlaToBuffer(plain.get(), 0, 0, static_cast<int32_t>(w), h, a.data(), 0);
  VexlaToBuffer(mapped.get(), 0, 0, static_cast<int32_t>(w), h, b.data(), 0);
  translate(mapped.get());
  for (int f = 0; f < frames; ++f) {
    VexlaDoFrame(plain.get());
    VexlaDoFrame(mapped.get());
    for (size_t i = 0; i < a.size(); ++i)
      ASSERT_EQ(b[i], table[a[i]]) << what << ": frame " << f << " pixel " << i % w << "," << i / w;
    VexlaNextFrame(plain.get());
    VexlaNextFrame(mapped.get());
  }
}

/// Pictures that are mostly colour 0, so that colour pairs and pixel pairs
/// of 0 are often coded with the recent-value leaves at a frame's start.
std::vector<Picture> Sparse(uint32_t w, uint32_t h, int frames, uint32_t seed) {
  std::vector<Picture> out = Animation(w, h, frames, seed, 0);
  Rng rng{seed + 5};
  for (auto& p : out)
    for (auto& v : p.pixels)
      if (rng.Below(8)) v = 0;
  return out;
}

}  // namespace

TEST(Remap, TranslatedTreesDecodeToTranslatedPictures) {
  struct Movie {
    uint32_t w, h, mode;
    bool sparse;
  };
  const Movie movies[] = {{64, 48, 0, false}, {36, 20, 0, true}, {40, 16, kHeightDoubled, false},
                          {52, 24, kHeightInterlaced, true}, {30, 18, 0, false}};
  Rng rng{99};
  int seed = 0;
  for (const Movie& mv : movies) {
    const int frames = 6;
    auto pics = mv.sparse ? Sparse(mv.w, mv.h, frames, ++seed) : Animation(mv.w, mv.h, frames, ++seed);
    auto file = WriteMovie(mv.w, mv.h, pics, mv.mode);
    ASSERT_TRUE(file);
    for (int k = 0; k < 4; ++k) {
      Table t = RandomTable(rng);
      if (k == 1) t.fill(0x7E);  // everything to one colour
      if (k == 2) t = Identity();
      ExpectTranslatedDecode(file->path(), frames, t, [&](VexlaMovie* m) { VexlaColorTrans(m, t.data()); },
                             std::to_string(mv.w) + "x" + std::to_string(mv.h) + " table " + std::to_string(k));
    }
    // Through VexlaColorRemap against palettes that do not hold the movie's.
    for (uint32_t layout : {0u, 6u, 12u, 1u}) {
      Palette screen = TestPalette(1000 + layout);
      const uint32_t size = (layout & 4 ? 4 : 3) * (layout & 1 ? 2 : 1);
      std::vector<uint8_t> laid(256 * size, 0xCC);
      for (int i = 0; i < 256; ++i) {
        uint32_t r = 0, g = 1, b = 2;
        if (layout & 8) r = 1, g = 2, b = 3;
        if (layout & 2) std::swap(r, b);
        const uint32_t scale = layout & 1 ? 2 : 1;
        laid[i * size + r * scale] = screen[3 * i];
        laid[i * size + g * scale] = screen[3 * i + 1];
        laid[i * size + b * scale] = screen[3 * i + 2];
      }
      MoviePtr probe(VexlaOpen(file->path(), 0, 0));
      ASSERT_NE(probe, nullptr);
      Table t;
      vexla::BuildRemapTable(probe->Palette, screen.data(), 200, 0, t.data());
      ExpectTranslatedDecode(
          file->path(), frames, t, [&](VexlaMovie* m) { VexlaColorRemap(m, laid.data(), 200, layout); },
          "remap layout " + std::to_string(layout));
    }
  }
}

// Pictures whose width or height is not a multiple of 4: the pixels outside
// whole blocks, which no frame writes, take what colour 0 becomes (as they
// show colour 0 in a cleared buffer without a remap), on every line the
// movie's rows are written to.
TEST(Remap, PixelsOutsideWholeBlocksTakeTheTranslatedColourZero) {
  struct Movie {
    uint32_t w, h, mode;
  };
  const Movie movies[] = {{22, 13, 0}, {30, 18, kHeightDoubled}, {33, 8, 0}, {16, 15, 0}};
  Rng rng{5};
  for (const Movie& mv : movies) {
    auto file = WriteMovie(mv.w, mv.h, Animation(mv.w, mv.h, 3, mv.w + mv.h), mv.mode);
    ASSERT_TRUE(file);
    Table t = RandomTable(rng);
    t[0] = 0x3C;
    ExpectTranslatedDecode(file->path(), 3, t, [&](VexlaMovie* m) { VexlaColorTrans(m, t.data()); },
                           std::to_string(mv.w) + "x" + std::to_string(mv.h), 0xC3);
    MoviePtr probe(VexlaOpen(file->path(), 0, 0));
    ASSERT_NE(probe, nullptr);
    Table remapped;
    const Palette screen = TestPalette(77);
    vexla::BuildRemapTable(probe->Palette, screen.data(), 256, 0, remapped.data());
    ExpectTranslatedDecode(
        file->path(), 3, remapped, [&](VexlaMovie* m) { VexlaColorRemap(m, screen.data(), 256, 0); },
        "remap " + std::to_string(mv.w) + "x" + std::to_string(mv.h), remapped[0] ^ 0xFF);
  }
}

// Recent values restart every frame at the translated pair (t[0], t[0]):
// the first Full and Mono values of a frame, coded with recent-value leaves,
// yield colour t[0].
TEST(Remap, RecentValuesStartAtTheTranslatedPair) {
  auto bytes = [](std::initializer_list<uint8_t> values) {
    std::array<uint64_t, 256> freq{};
    for (uint8_t v : values) freq[v] = 1;
    return ByteTree::FromFrequencies(freq);
  };
  const std::array<uint16_t, 3> escapes = {0xFFF0, 0xFFF1, 0xFFF2};
  std::array<ValueTree, 4> trees;
  trees[kTypeTree] = ValueTree(ShapeFromLengths({{TypeWord(kMono, 0), 1}, {TypeWord(kFull, 0), 1}}), escapes,
                               bytes({0, 1}), bytes({0}));
  trees[kFullTree] = ValueTree(ShapeFromLengths({{0x0102, 2}, {0x0304, 2}, {0xFFF0, 1}}), escapes,
                               bytes({0x02, 0x04, 0xF0}), bytes({0x01, 0x03, 0xFF}));
  trees[kMonoColourTree] =
      ValueTree(ShapeFromLengths({{0x0506, 1}, {0xFFF1, 1}}), escapes, bytes({0x06, 0xF1}), bytes({0x05, 0xFF}));
  trees[kMonoMapTree] = ValueTree(ShapeFromLengths({{0x1234, 0}}), escapes, bytes({0x34}), bytes({0x12}));

  RawMovie movie;
  std::array<uint32_t, 4> sizes{};
  movie.trees = WriteTreesSection(trees, &sizes);
  movie.header.treeSize = sizes;
  movie.header.width = 12;
  movie.header.height = 4;
  movie.header.frameRate = -6666;
  FrameStream fs(trees);
  fs.PutType(kFull, 0);
  fs.PutRecent(kFullTree, 0);  // the reset pair
  for (int i = 0; i < 7; ++i) fs.PutOrdinary(kFullTree, i % 3 ? 0x0102 : 0x0304);
  fs.PutType(kMono, 0);
  fs.PutRecent(kMonoColourTree, 1);  // R1 is still the reset pair
  fs.PutOrdinary(kMonoMapTree, 0x1234);
  fs.PutType(kFull, 0);
  for (int i = 0; i < 8; ++i) fs.PutRecent(kFullTree, 0);
  RecordParts rec;
  rec.video = fs.Finish();
  movie.AddRecord(rec);
  movie.AddRecord(rec);
  movie.FillCounts();
  fixtures::TempFile file(AssembleMovie(movie));

  Rng rng{5};
  Table t = RandomTable(rng);
  t[0] = 0x55;
  ExpectTranslatedDecode(file.path(), 2, t, [&](VexlaMovie* m) { VexlaColorTrans(m, t.data()); }, "recent values");
  // And the plain decode really did start from the pair (0, 0).
  MoviePtr m(VexlaOpen(file.path(), 0, 0));
  ASSERT_NE(m, nullptr);
  uint8_t pixels[12 * 4];
  std::memset(pixels, 0xEE, sizeof pixels);
  VexlaToBuffer(m.get(), 0, 0, 12, 4, pixels, 0);
  VexlaDoFrame(m.get());
  EXPECT_EQ(pixels[2], 0);
  EXPECT_EQ(pixels[3], 0);
}

// A new table replaces the previous one; the identity changes nothing at
// all, even for a palette with duplicate colours; no colours (count 0) or no
// table leave the trees alone.
TEST(Remap, TablesReplaceAndDoNotStack) {
  auto pics = Animation(48, 32, 3, 8);
  auto file = WriteMovie(48, 32, pics);
  ASSERT_TRUE(file);
  MoviePtr fresh(VexlaOpen(file->path(), 0, 0)), twice(VexlaOpen(file->path(), 0, 0)),
      once(VexlaOpen(file->path(), 0, 0));
  ASSERT_TRUE(fresh && twice && once);
  const size_t bytes = TreeSetBytes(fresh.get());
  Rng rng{3};
  Table t1 = RandomTable(rng), t2 = RandomTable(rng);
  VexlaColorTrans(twice.get(), t1.data());
  EXPECT_NE(std::memcmp(twice->TreeSet, fresh->TreeSet, bytes), 0);
  VexlaColorTrans(twice.get(), t2.data());
  VexlaColorTrans(once.get(), t2.data());
  EXPECT_EQ(std::memcmp(twice->TreeSet, once->TreeSet, bytes), 0);

  // The movie's own palette (it holds duplicates) maps every colour to itself.
  ASSERT_EQ(std::memcmp(&fresh->Palette[3 * 200], &fresh->Palette[3 * 100], 3), 0);
  VexlaColorRemap(twice.get(), twice->Palette, 256, 0);
  EXPECT_EQ(std::memcmp(twice->TreeSet, fresh->TreeSet, bytes), 0);

  VexlaColorTrans(once.get(), nullptr);
  VexlaColorRemap(once.get(), t1.data(), 0, 0);
  VexlaColorRemap(once.get(), nullptr, 256, 0);
  VexlaColorTrans(twice.get(), t2.data());
  EXPECT_EQ(std::memcmp(twice->TreeSet, once->TreeSet, bytes), 0);
  VexlaColorRemap(nullptr, t1.data(), 1, 0);
  VexlaColorTrans(nullptr, t1.data());
}

TEST(RemapTable, ScanOrderDecidesBetweenEquals) {
  uint8_t movie[768] = {};
  auto set = [&](int i, uint8_t r, uint8_t g, uint8_t b) {
    movie[3 * i] = r;
    movie[3 * i + 1] = g;
    movie[3 * i + 2] = b;
  };
  // Candidates: 0 = grey 100, 1 = red, 2 = grey 100 again, 3 = grey 120.
  const uint8_t candidates[] = {100, 100, 100, 255, 0, 0, 100, 100, 100, 120, 120, 120};
  for (int i = 0; i < 256; ++i) set(i, 100, 100, 100);
  set(1, 250, 0, 0);    // near red
  set(3, 110, 110, 110);  // as near to 100 as to 120: its own index first
  set(4, 110, 110, 110);  // beyond the candidates: the scan starts at 0
  set(5, 121, 121, 121);
  Table t;
  vexla::BuildRemapTable(movie, candidates, 4, 0, t.data());
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], 1);
  EXPECT_EQ(t[2], 2);  // exact match at its own index, though 0 is the same colour
  EXPECT_EQ(t[3], 3);
  EXPECT_EQ(t[4], 0);
  EXPECT_EQ(t[5], 3);
  for (int i = 6; i < 256; ++i) EXPECT_EQ(t[i], 0) << i;

  // Colour 1 scans 1, 2, 3, 0: a grey there finds candidate 2 first.
  set(1, 100, 100, 100);
  vexla::BuildRemapTable(movie, candidates, 4, 0, t.data());
  EXPECT_EQ(t[1], 2);
}

// Every layout reads the same colours; more than 256 entries count as 256;
// the choice is always at the least distance.
TEST(RemapTable, LayoutsCountsAndDistances) {
  Rng rng{17};
  for (int round = 0; round < 20; ++round) {
    uint8_t movie[768];
    for (auto& v : movie) v = static_cast<uint8_t>(rng.Next());
    const uint32_t count = round == 0 ? 256 : 1 + rng.Below(256);
    std::vector<uint8_t> rgb(3 * 256);
    for (auto& v : rgb) v = static_cast<uint8_t>(rng.Next());
    Table base;
    vexla::BuildRemapTable(movie, rgb.data(), count, 0, base.data());
    for (uint32_t i = 0; i < 256; ++i) {
      auto dist = [&](uint32_t c) {
        int d = 0;
        for (int k = 0; k < 3; ++k) d += (movie[3 * i + k] - rgb[3 * c + k]) * (movie[3 * i + k] - rgb[3 * c + k]);
        return d;
      };
      ASSERT_LT(base[i], count);
      for (uint32_t c = 0; c < count; ++c) ASSERT_LE(dist(base[i]), dist(c)) << "colour " << i;
    }
    for (uint32_t layout = 1; layout < 16; ++layout) {
      if ((layout & 8) && !(layout & 4)) continue;  // 8 means nothing without 4
      const uint32_t size = (layout & 4 ? 4 : 3) * (layout & 1 ? 2 : 1);
      std::vector<uint8_t> laid(256 * size);
      for (auto& v : laid) v = static_cast<uint8_t>(rng.Next());  // bytes that are not read
      for (int e = 0; e < 256; ++e) {
        uint32_t off[3] = {0, 1, 2};
        if (layout & 8) off[0] = 1, off[1] = 2, off[2] = 3;
        if (layout & 2) std::swap(off[0], off[2]);
        for (int k = 0; k < 3; ++k) laid[e * size + off[k] * (layout & 1 ? 2 : 1)] = rgb[3 * e + k];
      }
      Table t;
      vexla::BuildRemapTable(movie, laid.data(), count, layout, t.data());
      EXPECT_EQ(t, base) << "layout " << layout;
    }
    if (count == 256) {
      Table t;
      vexla::BuildRemapTable(movie, rgb.data(), 300, 0, t.data());
      EXPECT_EQ(t, base);
    }
  }
}
