// The encoder, checked by reading its movies back with the independent test
// reader: pictures, palettes, sound, header fields and the choices it made.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <random>
#include <set>

#include "support/fixtures.h"
#include "tests/tools/mini_reader.h"
#include "tests/tools/movie_gen.h"
#include "tools/writer/encoder_parts.h"
#include "tools/writer/writer.h"

namespace vexla::writer {
namespace {

using moviegen::Pictures;
using moviegen::SameBlocks;

// Turns pictures and sound into movie bytes with the encoder, parses the bytes with a separate
// reader and compares the result with the input. One run's raw bytes, encoder statistics and
// parsed movie are kept together, so a test can check one against another. Typically a test fills
// in the options, encodes and reads back through one helper, compares pictures and palettes
// through another, then looks at what is special to it: run lengths, code depths, sound chunks or
// header words. The refusal tests call the encoder directly and check its exact error text.
struct Encoded {
  std::vector<uint8_t> bytes;
  EncodeStats stats;
  mini::Movie movie;
};

// A refused encode or an unreadable movie is recorded as a failure but does not stop the caller.
// If the reader throws, e.movie keeps its default value, so code that indexes into it should check
// the sizes first, as ExpectPicturesBack does.
Encoded EncodeAndRead(const EncoderOptions& o, const std::vector<Picture>& pictures) {
  Encoded e;
  std::string error;
  EXPECT_TRUE(EncodeMovie(o, pictures, &e.bytes, &error, &e.stats)) << error;
  try {
    e.movie = mini::ReadMovie(e.bytes);
  } catch (const mini::Error& err) {
    ADD_FAILURE() << "the movie does not read back: " << err.what;
  }
  return e;
}

// Expects one record per picture, plus one at the end for a ring movie. The ASSERT on the count
// leaves only this function, so the calling test still goes on to its own checks.
void ExpectPicturesBack(const Encoded& e, const EncoderOptions& o, const std::vector<Picture>& pics) {
  const uint32_t frames = static_cast<uint32_t>(pics.size());
  ASSERT_EQ(e.movie.pictures.size(), frames + (o.ring ? 1u : 0u));
  for (uint32_t r = 0; r < e.movie.pictures.size(); ++r) {
    // The ring record shows the first picture again: with 7 pictures, record 7 is compared with
    // pics[0].
    const Picture& want = pics[r == frames ? 0 : r];
    std::string where;
    EXPECT_TRUE(SameBlocks(e.movie.pictures[r], want.pixels, o.width, o.height, &where))
        << "record " << r << ": " << where;
    EXPECT_EQ(e.movie.palettes[r], want.palette) << "record " << r;
  }
}

TEST(Encoder, PicturesOfManySizesReadBackExactly) {
  // Widths and heights that are not multiples of four leave a strip outside the 4 x 4 blocks; 3 x
  // 3 and 100 x 2 hold no whole block at all.
  struct Size {
    uint32_t w, h;
  } sizes[] = {{6, 5}, {22, 13}, {37, 9}, {330, 7}, {4, 4}, {8, 30}, {64, 41}, {3, 3}, {100, 2}};
  for (const Size& s : sizes) {
    for (bool ring : {false, true}) {
      EncoderOptions o;
      o.width = s.w;
      o.height = s.h;
      o.ring = ring;
      std::vector<Picture> pics = Pictures(s.w, s.h, 7, s.w * 131 + s.h);
      Encoded e = EncodeAndRead(o, pics);
      SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + (ring ? " ring" : ""));
      ExpectPicturesBack(e, o, pics);
      EXPECT_EQ(e.movie.width, s.w);
      EXPECT_EQ(e.movie.height, s.h);
      EXPECT_EQ(e.movie.frameCount, 7u);
      EXPECT_EQ(e.movie.flags, ring ? 1u : 0u);
      EXPECT_EQ(e.movie.header[4], static_cast<uint32_t>(-6666));
      // Only whole blocks are coded. 22 x 13 gives 5 x 3 = 15 per picture, so 105 for 7 pictures
      // and 120 with the ring record.
      uint64_t blocks = uint64_t{s.w / 4} * (s.h / 4) * (7 + ring);
      EXPECT_EQ(e.stats.blocks[0] + e.stats.blocks[1] + e.stats.blocks[2] + e.stats.blocks[3], blocks);
      for (int t = 0; t < 4; ++t) {
        // Header words 14 to 17 hold the sizes of the four trees. A tree must be present exactly
        // when the encoder had a value to put in it.
        EXPECT_EQ(e.movie.section.trees[t].Size(), e.movie.header[14 + t]) << "TreeSize " << t;
        EXPECT_EQ(e.movie.section.trees[t].present, e.stats.leaves[t] != 0);
      }
      EXPECT_EQ(e.movie.header[13], e.stats.treeDataSize);
      if (blocks == 0) {
        for (int t = 0; t < 4; ++t) EXPECT_FALSE(e.movie.section.trees[t].present);
      }
    }
  }
}

TEST(Encoder, ChoosesBlockKindsLosslesslyAgainstThePreviousPicture) {
  // Frame 0: one block of each kind; frame 1: only block 1 changes.
  EncoderOptions o;
  o.width = 16;
  o.height = 4;
  Picture p0;
  p0.pixels.assign(64, 0);
  auto set = [&](Picture& p, uint32_t x, uint32_t y, uint8_t v) { p.pixels[y * 16 + x] = v; };
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      set(p0, x, y, 7);                                        // Solid
      set(p0, 4 + x, y, (x + y) % 2 ? 9 : 3);                  // Mono
      set(p0, 8 + x, y, static_cast<uint8_t>(x * 4 + y));      // Full
      set(p0, 12 + x, y, static_cast<uint8_t>(x < 2 ? 1 : 2)); // Mono
    }
  }
  Picture p1 = p0;
  set(p1, 5, 1, 200);
  Encoded e = EncodeAndRead(o, {p0, p1});
  ASSERT_EQ(e.movie.kinds.size(), 2u);
  EXPECT_EQ(e.movie.kinds[0], (std::vector<int>{kSolid, kMono, kFull, kMono}));
  // The changed pixel gives block 1 a third colour beside 3 and 9, more than a Mono block can
  // hold, so it becomes Full; the other three equal the previous picture and are skipped.
  EXPECT_EQ(e.movie.kinds[1], (std::vector<int>{kSkip, kFull, kSkip, kSkip}));
  ExpectPicturesBack(e, o, {p0, p1});
  // The Mono colour pair is stored lower colour first.
  EXPECT_TRUE(e.movie.section.trees[kMonoColourTree].present);
  // Palette chunks: frame 0 always (it builds on black), frame 1 only if changed.
  EXPECT_EQ(e.movie.types[0] & 1, 1);
  // Bit 0 of a record's type byte marks a palette chunk; p1 is a copy of p0, so its palette has
  // not changed.
  EXPECT_EQ(e.movie.types[1] & 1, 0);
}

TEST(Encoder, UsesEveryRunLengthAndLetsTheLastRunReachPastTheEnd) {
  // 64 blocks per row, 100 block rows: Solid runs of every table length
  // with alternating colours, then Full blocks.
  const uint32_t w = 256, h = 400, bw = 64;
  // These are 59 + 5 = 64 lengths, one for each run index checked below. They cover 1770 + 3968 =
  // 5738 of the 6400 blocks and leave 662 for the loop that fills the rest.
  std::vector<uint32_t> lengths;
  for (uint32_t n = 1; n <= 59; ++n) lengths.push_back(n);
  for (uint32_t n : {128u, 256u, 512u, 1024u, 2048u}) lengths.push_back(n);
  Picture p;
  p.pixels.assign(size_t{w} * h, 0);
  std::mt19937 rng(5);
  uint32_t block = 0;
  // Neighbouring runs need different colours, or two of them would form one longer run and the
  // intended lengths would be lost.
  for (size_t i = 0; i < lengths.size(); ++i) {
    for (uint32_t k = 0; k < lengths[i]; ++k, ++block) {
      // Block 70, for example, is column 6 of block row 1, so its first pixel is at 4 * 256 + 24 =
      // 1048.
      for (uint32_t y = 0; y < 4; ++y)
        std::fill_n(&p.pixels[((block / bw) * 4 + y) * size_t{w} + block % bw * 4], 4,
                    static_cast<uint8_t>(i % 2 ? 10 : 20));
    }
  }
  for (; block < bw * (h / 4); ++block) moviegen::FillBlock(p.pixels, w, block % bw, block / bw, 3, rng);
  // Frame 1: only block 0 changes, so everything after it is one Skip run
  // (6399 blocks: three words of 2048 and one of 256 cut at the end).
  Picture p1 = p;
  p1.pixels[0] = 99;
  EncoderOptions o;
  o.width = w;
  o.height = h;
  Encoded e = EncodeAndRead(o, {p, p1});
  ExpectPicturesBack(e, o, {p, p1});
  for (unsigned i = 0; i < 64; ++i) EXPECT_GT(e.stats.runs[i], 0u) << "run index " << i;
  // Three words of 2048 leave 255 blocks for the word of 256; the one block it reaches past the
  // end is not counted. The exact total also shows that frame 0 skips nothing.
  EXPECT_EQ(e.stats.blocks[kSkip], 6399u);
}

TEST(Encoder, SingleLeafTreesAndAbsentTrees) {
  // One colour everywhere, 3 frames: the only value is one Solid type word
  // in frame 0 and one Skip word in the others.
  EncoderOptions o;
  o.width = 32;
  o.height = 32;
  Picture p;
  p.pixels.assign(32 * 32, 42);
  Encoded e = EncodeAndRead(o, {p});
  // A Solid block's colour travels in its type word, so only the last tree gets a value. The
  // absent trees still count 4 each in the sizes below.
  EXPECT_EQ(e.stats.leaves, (std::array<uint32_t, 4>{0, 0, 0, 1}));
  EXPECT_EQ(e.stats.treeSize, (std::array<uint32_t, 4>{4, 4, 4, 16}));
  EXPECT_EQ(e.movie.videoBytes[0], 0u);  // a single leaf codes with no bits at all
  ExpectPicturesBack(e, o, {p});
  Encoded e3 = EncodeAndRead(o, {p, p, p});
  EXPECT_EQ(e3.stats.leaves[kTypeTree], 2u);
  ExpectPicturesBack(e3, o, {p, p, p});
}

// The number of branches on the longest path from the node at `at`, which is the longest code
// length below it; a tree that is a single leaf gives 0.
int MaxDepth(const std::vector<mini::Node>& nodes, int at = 0) {
  if (nodes[at].Leaf()) return 0;
  return 1 + std::max(MaxDepth(nodes, nodes[at].child[0]), MaxDepth(nodes, nodes[at].child[1]));
}

TEST(Encoder, DeepTreesStayWithinTheCodeLengthLimit) {
  // Pixel pairs with a steep distribution give long codes in the Full tree.
  EncoderOptions o;
  o.width = 128;
  o.height = 128;
  std::mt19937 rng(9);
  // Each value is 0.65 times as likely as the one before it, so pairs of high values are rare and
  // get the long codes this test needs.
  std::geometric_distribution<int> geo(0.35);
  Picture p;
  p.pixels.resize(128 * 128);
  for (auto& x : p.pixels) x = static_cast<uint8_t>(std::min(geo(rng), 255));
  // With a limit of 14 the two depth checks below leave only 13 and 14 as valid depths.
  for (uint32_t limit : {14u, kDefaultMaxCodeLength}) {
    o.maxCodeLength = limit;
    Encoded e = EncodeAndRead(o, {p});
    ExpectPicturesBack(e, o, {p});
    ASSERT_TRUE(e.movie.section.trees[kFullTree].present);
    int depth = MaxDepth(e.movie.section.trees[kFullTree].nodes);
    EXPECT_LE(depth, static_cast<int>(limit));
    EXPECT_GT(depth, 12) << "the codes should be longer than the Full tree's lookup width";
  }
}

TEST(Encoder, RecentValueEscapesSaveBitsAndStayLossless) {
  // Full blocks whose rows repeat: the same pixel pair again and again.
  EncoderOptions o;
  o.width = 64;
  o.height = 64;
  std::mt19937 rng(4);
  Picture p;
  p.pixels.resize(64 * 64);
  for (uint32_t by = 0; by < 16; ++by) {
    for (uint32_t bx = 0; bx < 16; ++bx) {
      // Rows 0 to 2 read a b a b and row 3 reads a b a c, so 7 of a block's 8 pixel pairs are the
      // same. The third colour c is there to keep the block from being coded as Mono.
      uint8_t a = static_cast<uint8_t>(rng()), b = static_cast<uint8_t>(rng()), c = static_cast<uint8_t>(rng());
      for (uint32_t y = 0; y < 4; ++y) {
        uint8_t* row = &p.pixels[(4 * by + y) * 64 + 4 * bx];
        row[0] = a, row[1] = b, row[2] = a, row[3] = (y == 3 ? c : b);
      }
    }
  }
  Encoded with = EncodeAndRead(o, {p});
  o.useEscapes = false;
  Encoded without = EncodeAndRead(o, {p});
  ExpectPicturesBack(with, o, {p});
  ExpectPicturesBack(without, o, {p});
  EXPECT_GT(with.stats.escapes[kFullTree], 0u);
  EXPECT_EQ(without.stats.escapes[kFullTree], 0u);
  EXPECT_LT(with.bytes.size(), without.bytes.size());
  // An escape code never equals an ordinary leaf.
  const mini::ValueTreeR& t = with.movie.section.trees[kFullTree];
  // Leaves with `recent` set stand for a recently used value and are passed over. An ordinary leaf
  // with an escape's value could not be told from one of them.
  for (const mini::Node& n : t.nodes) {
    if (!n.Leaf() || n.recent >= 0) continue;
    for (uint16_t esc : t.escapes) EXPECT_NE(n.value, esc);
  }
}

// The cost of an optimal prefix code for these weights: the sum of the
// weights of all merged nodes.
uint64_t OptimalCost(std::vector<uint64_t> w) {
  // Merges the two lightest weights until one is left. Weights 1, 1, 2, 4 merge to 2, 4 and 8, a
  // cost of 14, the same as code lengths 3, 3, 2, 1 give; a single weight costs 0. Equal weights
  // must all be kept, hence a multiset.
  std::multiset<uint64_t> q(w.begin(), w.end());
  uint64_t cost = 0;
  while (q.size() > 1) {
    uint64_t a = *q.begin();
    // Erasing by iterator removes one element; erasing by value would drop every equal weight.
    q.erase(q.begin());
    uint64_t b = *q.begin();
    q.erase(q.begin());
    cost += a + b;
    q.insert(a + b);
  }
  return cost;
}

// Writes each leaf's code length to out at the leaf's node index, so `out` must already have an
// entry for every node; the entries of internal nodes are left as they were.
void Depths(const std::vector<mini::Node>& nodes, int at, uint32_t depth, std::vector<uint32_t>& out) {
  if (nodes[at].Leaf()) {
    out[at] = depth;
    return;
  }
  Depths(nodes, nodes[at].child[0], depth + 1, out);
  Depths(nodes, nodes[at].child[1], depth + 1, out);
}

TEST(Encoder, ValueTreesAreOptimalCodesOfTheValues) {
  // Without escapes and without a length limit in reach, every value tree
  // must code the movie's values in as few bits as any prefix code can.
  EncoderOptions o;
  o.width = 48;
  o.height = 40;
  o.useEscapes = false;
  std::vector<Picture> pics = Pictures(48, 40, 5, 99);
  Encoded e = EncodeAndRead(o, pics);
  for (int t = 0; t < 4; ++t) {
    const mini::ValueTreeR& tree = e.movie.section.trees[t];
    ASSERT_TRUE(tree.present) << t;
    std::vector<uint32_t> depth(tree.nodes.size(), 0);
    Depths(tree.nodes, 0, 0, depth);
    std::vector<uint64_t> weights;
    uint64_t cost = 0;
    for (size_t i = 0; i < tree.nodes.size(); ++i) {
      if (!tree.nodes[i].Leaf()) continue;
      ASSERT_GT(tree.hits[i], 0u) << "tree " << t << " has a leaf no value uses";
      weights.push_back(tree.hits[i]);
      // Uses times code length, summed over the leaves, is the number of bits the tree spends on
      // the movie. The totals are compared rather than the shapes, because equal weights allow
      // different trees of the same cost.
      cost += tree.hits[i] * depth[i];
    }
    EXPECT_EQ(cost, OptimalCost(weights)) << "tree " << t;
  }
}

TEST(Encoder, HeightModesOnlySetTheFlags) {
  std::vector<Picture> pics = Pictures(20, 10, 3, 77);
  for (uint32_t mode : {0u, kHeightInterlaced, kHeightDoubled, kHeightMask}) {
    EncoderOptions o;
    o.width = 20;
    o.height = 10;
    o.heightMode = mode;
    o.ring = true;
    Encoded e = EncodeAndRead(o, pics);
    // Nothing but the mode and the ring bit may be set, and the pictures must come back as given:
    // the encoder neither doubles nor drops rows.
    EXPECT_EQ(e.movie.flags, mode | kRingRecord);
    EXPECT_EQ(e.movie.height, 10u);  // stored rows
    ExpectPicturesBack(e, o, pics);
  }
}

TEST(Encoder, SoundTracksAreCutToTheFramePeriods) {
  struct Case {
    AudioFormat format;
    int track;
    int32_t frameRate;
  } cases[] = {
      {{22050, false, false, true}, 0, -6666},
      {{11025, true, false, true}, 3, 100},
      {{44100, false, true, true}, 6, -4000},
      {{8000, true, true, true}, 1, 66},
      {{22050, false, false, false}, 2, -6666},
      {{16000, true, true, false}, 5, 0},
  };
  std::vector<Picture> pics = Pictures(16, 8, 6, 5);
  for (const Case& c : cases) {
    for (bool ring : {false, true}) {
      SCOPED_TRACE("track " + std::to_string(c.track) + (ring ? " ring" : ""));
      EncoderOptions o;
      o.width = 16;
      o.height = 8;
      o.frameRate = c.frameRate;
      o.ring = ring;
      // The period in units of 10 microseconds: a positive rate is in milliseconds (66 becomes
      // 6600), a negative one is already in these units (-6666 becomes 6666), and 0 means no
      // period.
      const uint64_t period = c.frameRate > 0 ? uint64_t(c.frameRate) * 100 : uint64_t(-int64_t{c.frameRate});
      // The 37 extra sample frames make the sound longer than six periods: at 22050 and 6666 that
      // is 8819 + 37 = 8856. Without a period a fixed 5000 is used.
      const size_t sampleFrames = period ? 6 * period * c.format.rate / 100000 + 37 : 5000;
      SoundInput s{c.format, moviegen::Pcm(sampleFrames, c.format.stereo, c.format.sixteen, 3)};
      o.tracks[c.track] = s;
      Encoded e = EncodeAndRead(o, pics);
      EXPECT_EQ(e.movie.header[18 + c.track], c.format.Word());
      EXPECT_EQ(e.movie.pcm[c.track], s.pcm);
      const uint32_t fb = c.format.FrameBytes();
      // Frame i holds sample frames [i·R·P/100000, (i+1)·R·P/100000); the
      // last frame takes the rest.
      auto cut = [&](uint64_t i) {
        // Each cut is computed from the start of the movie, so rounding does not add up: at 22050
        // and 6666 the cuts fall at 1469 and 2939, giving chunks of 1469 and 1470. Without a
        // period the sound is shared evenly.
        return period ? i * period * c.format.rate / 100000 : i * sampleFrames / 6;
      };
      // The sound of frame 0, which a ring movie carries a second time in its ring record.
      std::vector<uint8_t> first(s.pcm.begin(), s.pcm.begin() + static_cast<long>(cut(1) * fb));
      uint32_t largest = 0;
      for (uint64_t i = 0; i < 6; ++i) {
        // At 22050 and 6666 the last chunk holds 8856 - 7349 = 1507 sample frames, so here the
        // leftover sound decides the maximum.
        uint64_t end = i == 5 ? sampleFrames : cut(i + 1);
        largest = std::max(largest, static_cast<uint32_t>((end - cut(i)) * fb));
      }
      EXPECT_EQ(e.movie.header[6 + c.track], largest);  // TrackChunkMax
      EXPECT_EQ(e.movie.largestChunk[c.track], largest);
      EXPECT_EQ(e.movie.ringPcm[c.track], ring ? first : std::vector<uint8_t>{});
      // Bit n + 1 of the type byte marks a chunk for track n, in the ring record too.
      for (size_t r = 0; r < e.movie.types.size(); ++r)
        EXPECT_EQ((e.movie.types[r] >> (c.track + 1)) & 1, 1) << "record " << r;
      ExpectPicturesBack(e, o, pics);
    }
  }
}

TEST(Encoder, SevenTracksAtOnceAndShortSound) {
  std::vector<Picture> pics = Pictures(8, 8, 4, 15);
  EncoderOptions o;
  o.width = 8;
  o.height = 8;
  for (int n = 0; n < 7; ++n) {
    AudioFormat f{static_cast<uint32_t>(8000 + 1000 * n), n % 2 == 1, n % 3 == 1, n != 4};
    // Track 6 has sound for the first frame and a half only.
    size_t frames = n == 6 ? 800 : 4 * 6666 * f.rate / 100000;
    o.tracks[n] = SoundInput{f, moviegen::Pcm(frames, f.stereo, f.sixteen, n)};
  }
  Encoded e = EncodeAndRead(o, pics);
  for (int n = 0; n < 7; ++n) EXPECT_EQ(e.movie.pcm[n], o.tracks[n]->pcm) << "track " << n;
  EXPECT_EQ(e.movie.types[0], 0xFE | 1);
  // Track n uses bit n + 1, so 0xFE is all seven tracks and 0x7E is tracks 0 to 5. Track 6 runs at
  // 14000, where a frame takes 6666 * 14000 / 100000 = 933 sample frames, so its 800 all fit in
  // record 0.
  EXPECT_EQ(e.movie.types[1], 0x7E);  // no more sound on track 6, no palette change
  ExpectPicturesBack(e, o, pics);
}

TEST(Encoder, RefusesWhatItCannotWrite) {
  EncoderOptions o;
  o.width = 8;
  o.height = 4;
  Picture ok;
  ok.pixels.assign(32, 1);
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(EncodeMovie(o, {}, &out, &error));
  EXPECT_EQ(error, "a movie needs at least one picture");
  Picture small = ok;
  small.pixels.pop_back();
  EXPECT_FALSE(EncodeMovie(o, {ok, small}, &out, &error));
  EXPECT_EQ(error, "picture 1 has 31 pixels, expected 32");
  Picture odd = ok;
  // The palette is a flat list of three components per entry, so index 3 is component 0 of entry
  // 1.
  odd.palette[3] = 1;
  EXPECT_FALSE(EncodeMovie(o, {odd}, &out, &error));
  EXPECT_EQ(error, "picture 0: palette entry 1 component 0 (1) is not a 6-bit intensity expanded to 8 bits");
  EncoderOptions bad = o;
  // Bit 0 is the ring flag, which has its own option, so it is refused as a height mode.
  bad.heightMode = 1;
  EXPECT_FALSE(EncodeMovie(bad, {ok}, &out, &error));
  EXPECT_EQ(error, "height mode must be made of bits 1 and 2");
  // Starting again from the valid options leaves one mistake at a time, so the error text can be
  // matched exactly.
  bad = o;
  // A 16-bit stereo sample frame takes 4 bytes, so 6 bytes are one and a half.
  bad.tracks[2] = SoundInput{{22050, true, true, true}, std::vector<uint8_t>(6)};
  EXPECT_FALSE(EncodeMovie(bad, {ok}, &out, &error));
  EXPECT_EQ(error, "track 2: sound is not made of whole sample frames");
  // The rate is checked even for a track that holds no samples.
  bad.tracks[2] = SoundInput{{0, false, false, true}, {}};
  EXPECT_FALSE(EncodeMovie(bad, {ok}, &out, &error));
  EXPECT_EQ(error, "track 2: sample rate must be 1 to 16777215");
  bad = o;
  bad.width = 0;
  EXPECT_FALSE(EncodeMovie(bad, {ok}, &out, &error));
  EXPECT_EQ(error, "width and height must not be 0");
}

TEST(Encoder, RefusesPicturesThatNeedEverySixteenBitValue) {
  // Full blocks holding all 65536 pixel pairs: no value would be left to
  // tell internal nodes from leaves.
  const uint32_t w = 512, h = 256;
  Picture p;
  p.pixels.resize(size_t{w} * h);
  // The picture has 128 x 64 = 8192 blocks of 8 pairs, exactly 65536. Each row of a block takes
  // two of them, j on the right and j + 1 on the left, so every value from 0 to 65535 occurs once.
  uint32_t j = 0;
  for (uint32_t by = 0; by < h / 4; ++by) {
    for (uint32_t bx = 0; bx < w / 4; ++bx) {
      for (uint32_t y = 0; y < 4; ++y, j += 2) {
        uint8_t* row = &p.pixels[(4 * by + y) * size_t{w} + 4 * bx];
        row[2] = static_cast<uint8_t>(j), row[3] = static_cast<uint8_t>(j >> 8);
        row[0] = static_cast<uint8_t>(j + 1), row[1] = static_cast<uint8_t>((j + 1) >> 8);
      }
    }
  }
  EncoderOptions o;
  o.width = w;
  o.height = h;
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(EncodeMovie(o, {p}, &out, &error));
  EXPECT_EQ(error, "a value tree would need all 65536 values; the format cannot code such pictures");
}

TEST(Demo, UsesEveryBlockKindPaletteChangesAndAMelody) {
  DemoMovie demo = MakeDemo(24);
  EXPECT_GE(demo.options.width, 320u);
  EXPECT_GE(demo.options.height, 200u);
  // 100000 / 6666 rounds down to 15 frames per second; the minus sign is needed because rates in
  // units of 10 microseconds are stored as negative numbers.
  EXPECT_EQ(100000 / -demo.options.frameRate, 15);
  ASSERT_TRUE(demo.options.tracks[0]);
  const AudioFormat& f = demo.options.tracks[0]->format;
  EXPECT_TRUE(f.compressed);
  EXPECT_EQ(f.rate, 22050u);
  Encoded e = EncodeAndRead(demo.options, demo.pictures);
  ExpectPicturesBack(e, demo.options, demo.pictures);
  for (int k = 0; k < 4; ++k) EXPECT_GT(e.stats.blocks[k], 0u) << "kind " << k;
  EXPECT_GT(e.stats.paletteChunks, 20u);
  EXPECT_EQ(e.movie.pcm[0], demo.options.tracks[0]->pcm);
  // The melody is not silence.
  const auto& pcm = demo.options.tracks[0]->pcm;
  auto [lo, hi] = std::minmax_element(pcm.begin(), pcm.end());
  EXPECT_GT(*hi - *lo, 64);
}

TEST(Demo, WritesTheDemoFile) {
  char name[] = "/tmp/vexla-demo-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  std::string error;
  EncodeStats st;
  ASSERT_TRUE(WriteDemoMovie(name, &error, &st)) << error;
  std::FILE* f = std::fopen(name, "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> bytes;
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  // The bytes are in memory by now, so the file is removed before parsing or a failed check can
  // end the test.
  std::remove(name);
  mini::Movie m = mini::ReadMovie(bytes);
  EXPECT_EQ(m.frameCount, 60u);  // four seconds
  EXPECT_EQ(m.flags & kRingRecord, 1u);
  // 8,819,118,000 / 100000 gives 88191 sample frames of one byte each. The product does not fit in
  // 32 bits, hence the uint64_t.
  EXPECT_EQ(m.pcm[0].size(), uint64_t{60} * 6666 * 22050 / 100000);
}

// The largest component distance between what a record shows and the
// picture it stands for, over the whole blocks.
uint32_t ShownError(const std::vector<uint8_t>& shown, const Picture& want, const Palette& palette, uint32_t w,
                    uint32_t h) {
  uint32_t worst = 0;
  for (uint32_t y = 0; y < h / 4 * 4; ++y)
    for (uint32_t x = 0; x < w / 4 * 4; ++x) {
      const size_t i = size_t{y} * w + x;
      for (int c = 0; c < 3; ++c)
        worst = std::max<uint32_t>(worst, std::abs(palette[3 * shown[i] + c] - want.palette[3 * want.pixels[i] + c]));
    }
  return worst;
}

// Near-lossless coding: every record shows its picture within the bound
// (the errors are measured against what the decoder shows, so they never
// add up), the statistics tell the largest error truly, and the ring record
// brings back exactly what frame 0 shows.
TEST(NearLossless, EveryFrameStaysWithinTheBound) {
  for (uint32_t bound : {6u, 30u, 255u}) {
    SCOPED_TRACE(bound);
    EncoderOptions o;
    o.width = 42;
    o.height = 30;
    o.ring = true;
    o.maxError = bound;
    std::vector<Picture> pics = Pictures(o.width, o.height, 12, bound);
    for (auto& p : pics)  // close colours: neighbouring entries differ by a few levels
      for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) p.palette[3 * i + c] = Expand6(static_cast<uint8_t>((i * (c + 2) / 5) % 64));
    Encoded e = EncodeAndRead(o, pics);
    ASSERT_EQ(e.movie.pictures.size(), pics.size() + 1);
    uint32_t worst = 0;
    for (size_t r = 0; r < pics.size(); ++r) {
      const uint32_t err = ShownError(e.movie.pictures[r], pics[r], e.movie.palettes[r], o.width, o.height);
      EXPECT_LE(err, bound) << "record " << r;
      worst = std::max(worst, err);
    }
    EXPECT_EQ(e.stats.largestError, worst);
    EXPECT_GT(e.stats.inexactBlocks, 0u);
    EXPECT_TRUE(SameBlocks(e.movie.pictures.back(), e.movie.pictures[0], o.width, o.height));
    Encoded exact = [&] {
      EncoderOptions lossless = o;
      lossless.maxError = 0;
      return EncodeAndRead(lossless, pics);
    }();
    EXPECT_LT(e.bytes.size(), exact.bytes.size());
    EXPECT_EQ(exact.stats.inexactBlocks, 0u);
  }
}

// A palette of random 6-bit entries.
Palette RandomPalette(std::mt19937& rng) {
  Palette pal{};
  for (auto& v : pal) v = Expand6(static_cast<uint8_t>(rng() % 64));
  return pal;
}

// The colour distance of every two palette entries, as it is defined: the
// largest difference of their red, green or blue.
TEST(NearLossless, DistancesAreTheLargestChannelDifference) {
  std::mt19937 rng(7);
  Palette pal = RandomPalette(rng);
  pal[0] = pal[1] = pal[2] = 0;  // the ends of the range
  pal[3] = pal[4] = pal[5] = 255;
  parts::Distances dist;
  dist.From(pal);
  for (unsigned a = 0; a < 256; ++a)
    for (unsigned b = 0; b < 256; ++b) {
      int m = 0;
      for (int c = 0; c < 3; ++c) m = std::max(m, std::abs(int{pal[3 * a + c]} - int{pal[3 * b + c]}));
      ASSERT_EQ(dist(static_cast<uint8_t>(a), static_cast<uint8_t>(b)), uint32_t(m)) << a << " " << b;
    }
}

// A block's profile (the search behind every bound a fit tries) against a
// plain search of every colour and every pair of its colours, on blocks of
// 1 to 16 colours, with ties as the profile promises: the first colour in
// pixel order for the fill; for the pair, the best fill with the colour of
// its farthest pixel unless a pair in the colours' order is strictly better.
// Every form of the search this machine runs, from pixels alone and with
// the planes handed over.
TEST(NearLossless, BlockProfilesAreTheBestFillAndPair) {
  std::mt19937 rng(19);
  Palette pal = RandomPalette(rng);
  // Entries of one colour, as palettes of fewer colours than entries have:
  // blocks of colours 0 to 3 alone are as good as one colour.
  for (const size_t a : {1, 2, 3, 101, 102})
    for (size_t c = 0; c < 3; ++c) pal[3 * a + c] = pal[3 * (a < 100 ? 0 : 100) + c];
  parts::Distances dist;
  dist.From(pal);
  EncoderOptions o;
  o.width = 4 * 64;
  o.height = 4 * 16;
  std::vector<uint8_t> picture(size_t{o.width} * o.height);
  for (uint32_t by = 0; by < o.height / 4; ++by)
    for (uint32_t bx = 0; bx < o.width / 4; ++bx) {
      // Few colours, some close (a shade apart), up to 16 distinct.
      // Colour 0 in some, at any place.
      const unsigned kinds = 1 + (bx + by) % 16, base = bx % 8 == 1 ? 0 : rng() % 240;
      for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
          picture[(4 * by + y) * size_t{o.width} + 4 * bx + x] =
              static_cast<uint8_t>(kinds == 16 ? base + 4 * y + x : base + rng() % kinds);
    }
  using parts::ProfileForm;
  for (const ProfileForm form : {ProfileForm::kPlain, ProfileForm::kSse2, ProfileForm::kAvx2, ProfileForm::kAvx512}) {
    SCOPED_TRACE(static_cast<int>(form));
    if (!parts::Runs(form)) continue;
    const std::vector<parts::BlockProfile> profiles = parts::ProfileBlocks(o, picture, dist, nullptr, form);
    for (uint32_t b = 0; b < profiles.size(); ++b) {
      SCOPED_TRACE(b);
      const uint32_t bx = b % (o.width / 4), by = b / (o.width / 4);
      uint8_t px[16];
      std::vector<uint8_t> colours;
      for (uint32_t k = 0; k < 16; ++k) {
        px[k] = picture[(4 * by + k / 4) * size_t{o.width} + 4 * bx + k % 4];
        if (std::find(colours.begin(), colours.end(), px[k]) == colours.end()) colours.push_back(px[k]);
      }
      const parts::BlockProfile& p = profiles[b];
      if (colours.size() == 1) {
        EXPECT_EQ(p.kind, kSolid);
        EXPECT_EQ(p.solidColour, px[0]);
        continue;
      }
      auto fillError = [&](uint8_t c) {
        uint32_t w = 0;
        for (uint8_t v : px) w = std::max(w, dist(v, c));
        return w;
      };
      auto pairError = [&](uint8_t a, uint8_t c) {
        uint32_t w = 0;
        for (uint8_t v : px) w = std::max(w, std::min(dist(v, a), dist(v, c)));
        return w;
      };
      size_t fill = 0;
      for (size_t i = 1; i < colours.size(); ++i)
        if (fillError(colours[i]) < fillError(colours[fill])) fill = i;
      EXPECT_EQ(p.kind, colours.size() == 2 ? kMono : kFull);
      EXPECT_EQ(p.solidColour, colours[fill]);
      EXPECT_EQ(p.solidError, fillError(colours[fill]));
      if (colours.size() == 2) continue;
      size_t farthest = 0;
      for (size_t k = 1; k < 16; ++k)
        if (dist(px[k], colours[fill]) > dist(px[farthest], colours[fill])) farthest = k;
      const size_t other = size_t(std::find(colours.begin(), colours.end(), px[farthest]) - colours.begin());
      size_t bi = std::min(fill, other), bj = std::max(fill, other);
      uint32_t best = pairError(colours[bi], colours[bj]);
      for (size_t i = 0; i < colours.size(); ++i)
        for (size_t j = i + 1; j < colours.size(); ++j)
          if (pairError(colours[i], colours[j]) < best) {
            best = pairError(colours[i], colours[j]);
            bi = i;
            bj = j;
          }
      if (dist(px[0], colours[bj]) < dist(px[0], colours[bi])) std::swap(bi, bj);
      EXPECT_EQ(p.monoError, best);
      EXPECT_EQ(p.monoA, colours[bi]);
      EXPECT_EQ(p.monoB, colours[bj]);
      for (uint32_t k = 0; k < 16; ++k)  // the nearer colour, the first on a tie
        EXPECT_EQ(p.monoMap >> k & 1, dist(px[k], p.monoA) <= dist(px[k], p.monoB) ? 0u : 1u) << k;
    }
  }
}

// What a fit works out only for the blocks that change (profiles, skip
// errors, estimates), and the analysis given them, against the plain forms
// that work everything out for every block: the same values, pictures and
// estimates at each of `bounds`.
void ExpectThePlainResults(const EncoderOptions& o, const std::vector<uint8_t>& cur, const std::vector<uint8_t>* p,
                           const parts::Distances& dist, const parts::CodeLengths& lengths,
                           const std::vector<uint32_t>& bounds) {
  const std::vector<parts::BlockProfile> all = parts::ProfileBlocks(o, cur, dist, nullptr);
  std::vector<parts::BlockProfile> lazy, full = all;
  const parts::RecordEstimate estimate(o, cur, p, &lazy, dist, lengths);
  const parts::RecordEstimate plain(o, cur, p, &full, dist, lengths);
  for (uint32_t b = 0; b < lazy.size(); ++b) {
    if (lazy[b].kind != parts::kUnprofiled) {
      EXPECT_EQ(lazy[b].monoMap, all[b].monoMap) << b;
    }
  }
  for (const uint32_t bound : bounds) {
    SCOPED_TRACE(bound);
    EXPECT_EQ(estimate.Bits(bound), plain.Bits(bound));
    parts::RecordValues fast, slow;
    EncodeStats fastStats, slowStats;
    std::vector<uint8_t> fastShown = cur, slowShown = cur;
    parts::AnalyseRecord(o, cur, p, bound, bound ? &dist : nullptr, bound ? &slowShown : nullptr, &slow,
                         &slowStats);
    // The estimate costs the values the analysis chooses.
    double bits = 0;
    for (const auto& [tree, v] : slow.values) bits += lengths.Of(tree, v);
    EXPECT_EQ(estimate.Bits(bound), bits);
    if (!bound) continue;
    parts::AnalyseRecord(o, cur, p, bound, &dist, &fastShown, &fast, &fastStats, nullptr, &lazy, &estimate);
    // Given an estimate not asked for the bits at the bound before.
    parts::RecordValues unasked;
    EncodeStats unaskedStats;
    std::vector<uint8_t> unaskedShown = cur;
    const parts::RecordEstimate fresh(o, cur, p, &full, dist, lengths);
    parts::AnalyseRecord(o, cur, p, bound, &dist, &unaskedShown, &unasked, &unaskedStats, nullptr, &full, &fresh);
    EXPECT_EQ(unasked.values, slow.values);
    EXPECT_EQ(unaskedShown, slowShown);
    EXPECT_EQ(fast.values, slow.values);
    EXPECT_EQ(fastShown, slowShown);
    EXPECT_EQ(fastStats.blocks, slowStats.blocks);
    EXPECT_EQ(fastStats.runs, slowStats.runs);
    EXPECT_EQ(fastStats.inexactBlocks, slowStats.inexactBlocks);
    EXPECT_EQ(fastStats.largestError, slowStats.largestError);
  }
}

parts::CodeLengths AnyLengths(std::mt19937& rng) {  // a length for every value, any length
  parts::CodeLengths lengths;
  for (auto& l : lengths.len) {
    l.resize(65536);
    for (auto& v : l) v = static_cast<uint8_t>(1 + rng() % 24);
  }
  return lengths;
}

// At every bound.  The frame before has unchanged rows, unchanged blocks in
// changed rows, and blocks of 1 to 16 colours.
TEST(RateFit, ChangedBlocksAloneGiveThePlainResults) {
  std::mt19937 rng(23);
  Palette pal = RandomPalette(rng);
  parts::Distances dist;
  dist.From(pal);
  EncoderOptions o;
  o.width = 4 * 25 + 2;  // rows of blocks not a multiple of four, and pixels outside whole blocks
  o.height = 4 * 12;
  std::vector<uint8_t> prev(size_t{o.width} * o.height), cur;
  for (auto& v : prev) v = static_cast<uint8_t>(rng() % 8);
  cur = prev;
  for (uint32_t by = 3; by < o.height / 4; ++by)  // rows 0 to 2 stay as they are
    for (uint32_t bx = 0; bx < o.width / 4; ++bx) {
      if ((bx + by) % 3 == 0) continue;  // and a third of the blocks below
      const unsigned kinds = 1 + (bx * 7 + by) % 16, base = rng() % 240;
      for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
          cur[(4 * by + y) * size_t{o.width} + 4 * bx + x] = static_cast<uint8_t>(base + rng() % kinds);
    }
  const parts::CodeLengths lengths = AnyLengths(rng);
  std::vector<uint32_t> bounds(256);
  for (uint32_t b = 0; b < 256; ++b) bounds[b] = b;
  for (const bool before : {true, false}) {
    SCOPED_TRACE(before);
    ExpectThePlainResults(o, cur, before ? &prev : nullptr, dist, lengths, bounds);
  }
}

// Runs of each kind a block or two either side of the lengths where their
// type words change (one word up to 59 blocks, 128 and up in steps), with
// colours of a random palette, mostly far apart: small bounds keep the kinds.
TEST(RateFit, ChangedBlocksAloneGiveThePlainRuns) {
  std::mt19937 rng(31);
  Palette pal = RandomPalette(rng);
  parts::Distances dist;
  dist.From(pal);
  EncoderOptions o;
  o.width = 4 * 64;
  o.height = 4 * 40;
  const uint32_t bw = o.width / 4, total = bw * (o.height / 4);
  std::vector<uint8_t> prev(size_t{o.width} * o.height), cur;
  for (auto& v : prev) v = static_cast<uint8_t>(rng());
  cur = prev;
  uint32_t k = 0;
  auto fill = [&](uint32_t block, auto colourOf) {
    for (uint32_t i = 0; i < 16; ++i)
      cur[(4 * (block / bw) + i / 4) * size_t{o.width} + 4 * (block % bw) + i % 4] = colourOf(i);
  };
  for (const uint32_t n : {1u, 2u, 58u, 59u, 60u, 61u, 118u, 127u, 128u, 129u, 187u, 188u, 256u, 257u})
    for (int kind = 0; kind < 4 && k + n <= total; ++kind) {
      const auto c = static_cast<uint8_t>(rng());
      for (uint32_t j = 0; j < n; ++j, ++k) {
        if (kind == 0) fill(k, [&](uint32_t) { return c; });  // Solid
        else if (kind == 1) fill(k, [&](uint32_t i) { return static_cast<uint8_t>(i % 3 ? c : c ^ 0xFF); });  // Mono
        else if (kind == 2) fill(k, [&](uint32_t i) { return static_cast<uint8_t>(c + 16 * i); });  // Full
        // kind 3: as before
      }
    }
  ExpectThePlainResults(o, cur, &prev, dist, AnyLengths(rng), {0, 1, 2, 3});
}

// The bits a fit counts for a record without writing it against what the
// frame stream writes, value for value, for trees with and without
// recent-value leaves, with a single-leaf tree, and for values a tree
// cannot code (both refuse them).
TEST(RateFit, CountedBitsAreTheWrittenBits) {
  std::mt19937 rng(7);
  parts::RecordValues rv;
  for (int i = 0; i < 4000; ++i) {
    const auto tree = static_cast<uint8_t>(rng() % 3);  // tree 3 holds one value
    // Many values, half of them one of the last three of their tree again.
    uint16_t v = static_cast<uint16_t>(rng() % 4 ? 1000 + rng() % 2000 : rng() % 4);
    if (rng() % 2)
      for (auto it = rv.values.rbegin(); it != rv.values.rend(); ++it)
        if (it->first == tree) {
          v = it->second;
          break;
        }
    rv.values.emplace_back(tree, v);
    if (i % 10 == 0) rv.values.emplace_back(uint8_t{3}, uint16_t{9});
  }
  for (const bool escapes : {true, false}) {
    SCOPED_TRACE(escapes);
    std::array<parts::TreeStats, 4> stats;
    std::array<RecentValues, 4> recent{};
    std::vector<uint8_t> masks;
    for (const auto& [tree, v] : rv.values) {
      const auto& R = recent[tree].r;
      masks.push_back(static_cast<uint8_t>((v == R[0] ? 1u : 0u) | (v == R[1] ? 2u : 0u) | (v == R[2] ? 4u : 0u)));
      stats[tree].Add(v | uint32_t{masks.back()} << 16);
      recent[tree].Update(v);
    }
    std::array<ValueTree, 4> trees;
    ByteTreeState state;
    std::string error;
    for (int t = 0; t < 4; ++t) {
      trees[t] = parts::PlanTree(parts::Occurrences(stats[t]), state, escapes, kDefaultMaxCodeLength, &error).tree;
      BitWriter scratch;
      trees[t].Write(scratch, state);
    }
    FrameStream fs(trees);
    for (const auto& [tree, v] : rv.values) fs.PutValue(tree, v);
    std::array<uint64_t, 4> uses{};
    EXPECT_EQ(parts::CodedBits(trees).Of(rv, &uses), fs.Bits().BitCount());
    for (int t = 0; t < 4; ++t) EXPECT_EQ(uses[t], fs.RecentUses(t)) << t;
    // Counted with the masks of recent values the first pass finds, and the
    // lengths the fit's estimates take summed on the way.
    parts::CodeLengths lengths;
    lengths.From(trees);
    uint64_t plain = 0, lengthsSum = 0;
    for (const auto& [tree, v] : rv.values) lengthsSum += lengths.Of(tree, v);
    std::array<uint64_t, 4> usesWithMasks{};
    EXPECT_EQ(parts::CodedBits(trees, &lengths).Of(rv, masks.data(), &usesWithMasks, &plain), fs.Bits().BitCount());
    EXPECT_EQ(usesWithMasks, uses);
    EXPECT_EQ(plain, lengthsSum);
    if (escapes) {
      EXPECT_GT(uses[0], 0u);
    }
    parts::RecordValues stranger = rv;
    stranger.values.emplace_back(uint8_t{3}, uint16_t{10});
    EXPECT_THROW(parts::CodedBits(trees).Of(stranger, &uses), std::invalid_argument);
  }
}

// OneSecondRate is the figure the library works out at open, for movies
// shorter than a second, just over one, long ones, untimed ones, rates in
// milliseconds, and with a ring record.
TEST(RateFit, OneSecondRateIsTheLibrarysFigure) {
  struct Case {
    int32_t frameRate;
    uint32_t frames;
    bool ring;
  } cases[] = {{-6667, 5, false}, {-6667, 16, false}, {-6667, 15, true}, {-6667, 40, true},
               {0, 12, false},    {50, 30, false},    {-100000, 6, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frameRate) + " " + std::to_string(c.frames));
    EncoderOptions o;
    o.width = 32;
    o.height = 16;
    o.frameRate = c.frameRate;
    o.ring = c.ring;
    std::vector<uint8_t> bytes;
    std::string error;
    EncodeStats st;
    ASSERT_TRUE(EncodeMovie(o, Pictures(o.width, o.height, c.frames, c.frames, 0.5), &bytes, &error, &st)) << error;
    uint32_t start = 0;
    EXPECT_EQ(OneSecondRate(st.recordSizes, c.frameRate, &start), st.highestRate);
    fixtures::TempFile file(bytes);
    fixtures::MoviePtr m(VexlaOpen(file.path(), 0, 0xFFFFFFFFu));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->HighestRate, st.highestRate);
    EXPECT_EQ(m->HighestRateFrame, start);
  }
}

// A burst of heavy frames in a still movie: the fit brings the busiest
// second to the figure by coding the burst's seconds with larger bounds,
// and leaves frames whose seconds were light exact.
TEST(RateFit, LowersQualityOnlyWhereItMust) {
  EncoderOptions o;
  o.width = 32;
  o.height = 32;
  o.frameRate = -6667;  // 14 frames in a second
  std::vector<Picture> pics = Pictures(o.width, o.height, 40, 3, 0.0);
  std::vector<Picture> busy = Pictures(o.width, o.height, 40, 4, 1.0);
  for (int f = 10; f <= 20; ++f) pics[f].pixels = busy[f].pixels;
  for (auto& p : pics) p.palette = pics[0].palette;
  std::vector<uint8_t> bytes;
  std::string error;
  EncodeStats exact, fitted;
  ASSERT_TRUE(EncodeMovie(o, pics, &bytes, &error, &exact)) << error;
  o.maxRate = static_cast<uint32_t>(exact.highestRate * 2 / 3);
  ASSERT_TRUE(EncodeMovie(o, pics, &bytes, &error, &fitted)) << error;
  EXPECT_LE(fitted.highestRate, o.maxRate);
  EXPECT_GT(fitted.highestRate, o.maxRate / 2);
  EXPECT_EQ(fitted.firstRate, exact.highestRate);
  EXPECT_GT(fitted.passes, 1u);
  ASSERT_EQ(fitted.recordBound.size(), 40u);
  EXPECT_EQ(fitted.recordBound[0], 0);  // in no window the library weighs
  for (size_t r = 34; r < 40; ++r) EXPECT_EQ(fitted.recordBound[r], 0) << r;  // seconds after the burst
  uint32_t raised = 0;
  for (size_t r = 10; r <= 20; ++r) raised += fitted.recordBound[r] > 0;
  EXPECT_GT(raised, 0u);
  mini::Movie m = mini::ReadMovie(bytes);
  for (size_t r = 0; r < pics.size(); ++r)
    EXPECT_LE(ShownError(m.pictures[r], pics[r], m.palettes[r], o.width, o.height), fitted.recordBound[r]) << r;
}

}  // namespace
}  // namespace vexla::writer
