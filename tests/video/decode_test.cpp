// Frame decoding: block writers, the block walk, the ChangeMap, and the fast
// decoder against the reference one.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "video/decode.h"
#include "video/longcodes.h"
#include "video/trees.h"
#include "video/video_testing.h"

namespace vexla {
namespace {

using test::Frame;
using test::Screen;
using test::Set;
using test::Shape;
using test::TreePlan;

// Pixels and ChangeMap entries still hold this value when no decoder has written them, so the
// tests below can tell "left alone" from "written as 0".
constexpr uint8_t kSentinel = Screen::kSentinel;

// Packs a type leaf: kind in bits 0-1, run index in bits 2-7, colour in the high byte. Solid with
// run index 3 and colour 0x4F gives 3 | 3 << 2 | 0x4F00 = 0x4F0F. The run index must stay below 64
// or it spills into the colour. Small indexes mean index + 1 blocks, but the scale is not linear:
// 63 stands for 2048 blocks.
uint16_t TypeWord(BlockKind kind, unsigned runIndex, uint8_t colour = 0) {
  return static_cast<uint16_t>(static_cast<uint32_t>(kind) | runIndex << 2 | uint32_t{colour} << 8);
}

/// Trees with balanced bodies over the given values, escapes 0xFEFD-0xFEFB
/// (with leaves, so that Frame::Recent can use them).
struct Trees {
  TreePlan plans[4];
  Set set;
  Trees(std::vector<uint32_t> types, std::vector<uint32_t> colours, std::vector<uint32_t> maps,
        std::vector<uint32_t> fulls) {
    // The order here is the tree index order, not the parameter order: maps are tree 0, colours 1,
    // fulls 2 and types 3. It has to match the indexes that Frame and Set use for `plans`.
    std::vector<uint32_t>* lists[4] = {&maps, &colours, &fulls, &types};
    for (int k = 0; k < 4; ++k) {
      // An empty list leaves a default plan, which stands for an absent tree.
      if (lists[k]->empty()) continue;
      std::vector<uint32_t> v = *lists[k];
      // The escapes are added as ordinary leaves because a stream can only name a recent value
      // through a code that exists in the tree.
      v.insert(v.end(), {0xFEFD, 0xFEFC, 0xFEFB});
      plans[k] = TreePlan::Of(Shape::Balanced(v), 0xFEFD, 0xFEFC, 0xFEFB);
    }
    // A constructor cannot use ASSERT_TRUE, which returns a value-less result from the function,
    // so a refused set ends the test by exception.
    if (!set.Build(plans)) throw std::runtime_error("trees refused");
  }
  Frame NewFrame() const { return Frame(plans); }
};

/// Decodes `data` into `screen` with the fast decoder and, on a copy of the
/// screen and the set, with the reference; expects the same pixels, target
/// bytes and tree set.
void DecodeBoth(Set& set, Screen& screen, const std::vector<uint8_t>& data) {
  Screen ref = screen;
  ref.Target()->destination =
      ref.pixels.data() + (screen.Target()->destination - screen.pixels.data());
  Set refSet = set;
  DecodeVideoFrame(data.data(), data.size(), set.Data(), screen.Target());
  DecodeVideoFrameReference(data.data(), data.size(), refSet.Data(), ref.Target());
  ref.Target()->destination = screen.Target()->destination;
  ASSERT_EQ(screen.pixels, ref.pixels);
  ASSERT_EQ(screen.targetBytes, ref.targetBytes);
  ASSERT_EQ(set.Content(), refSet.Content());
}

// Expected pixel of a Mono block: map bit 4 * y + x picks the high byte of the colour pair when
// set and the low byte when clear. With pair 0x2010 and map 1, only pixel (0, 0) is 0x20; the
// other fifteen are 0x10.
uint8_t MonoPixel(uint16_t q, uint16_t m, int x, int y) {
  return static_cast<uint8_t>((m >> (4 * y + x)) & 1 ? q >> 8 : q & 0xFF);
}

TEST(MonoBlock, PatternMapSelectsColours) {
  const uint16_t blocks[][2] = {{0x2010, 0}, {0x2010, 0xFFFF}, {0x2010, 1},
                                {0x3333, 0xA5C3}, {0x7F01, 0x8421}, {0x0102, 0x1E78}};
  std::vector<uint32_t> colours, maps;
  for (auto& b : blocks) colours.push_back(b[0]), maps.push_back(b[1]);
  // Run index 5 covers six blocks, so a single type word serves all the pairs, and the 24 x 4
  // screen is exactly filled.
  Trees t({TypeWord(BlockKind::Mono, 5)}, colours, maps, {});
  Frame f = t.NewFrame();
  f.Type(BlockKind::Mono, 5);
  for (auto& b : blocks) f.Mono(b[0], b[1]);
  Screen s(24, 4);
  DecodeBoth(t.set, s, f.Bytes());
  for (int b = 0; b < 6; ++b)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        ASSERT_EQ(s.At(4 * b + x, y), MonoPixel(blocks[b][0], blocks[b][1], x, y)) << b;
  // Literal values, so that a mistake shared by MonoPixel and the decoders would still show. Block
  // 2 (x from 8) has only map bit 0 set: its first pixel takes the high byte, while its right and
  // lower neighbours take the low one.
  EXPECT_EQ(s.At(0, 0), 0x10);
  EXPECT_EQ(s.At(4, 3), 0x20);
  EXPECT_EQ(s.At(8, 0), 0x20);
  EXPECT_EQ(s.At(9, 0), 0x10);
  EXPECT_EQ(s.At(8, 1), 0x10);
  EXPECT_EQ(s.At(14, 2), 0x33);
}

TEST(FullBlock, RowValuesGivePixelsTwoThreeThenZeroOne) {
  Trees t({TypeWord(BlockKind::Full, 0)}, {}, {},
          {0x0302, 0x0100, 0x1312, 0x1110, 0x2322, 0x2120, 0x3332, 0x3130});
  Frame f = t.NewFrame();
  f.Type(BlockKind::Full, 0);
  // Each row takes two values, right half first, each with its left pixel in the low byte. Row 1
  // reads 0x1312, giving pixels 2 and 3 as 0x12 and 0x13, then 0x1110 for pixels 0 and 1, so pixel
  // (x, y) ends up as 0x10 * y + x.
  for (int y = 0; y < 4; ++y)
    f.Value(FullTree, static_cast<uint16_t>(0x0302 + 0x1010 * y))
        .Value(FullTree, static_cast<uint16_t>(0x0100 + 0x1010 * y));
  Screen s(4, 4);
  DecodeBoth(t.set, s, f.Bytes());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(s.At(x, y), 0x10 * y + x);
}

TEST(SolidAndSkip, SolidFillsItsColourSkipLeavesThePicture) {
  Trees t({TypeWord(BlockKind::Solid, 3, 0x4F), TypeWord(BlockKind::Skip, 3, 0x4F)}, {}, {}, {});
  {
    Frame f = t.NewFrame();
    f.Type(BlockKind::Solid, 3, 0x4F);
    Screen s(8, 8);
    DecodeBoth(t.set, s, f.Bytes());
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(s.At(x, y), 0x4F);
    // Run index 3 is four blocks, the whole 8 x 8 frame, and they share one map entry. Because
    // that last group was written, a zero follows it.
    EXPECT_EQ(s.Map()[0], 1);
    EXPECT_EQ(s.Map()[1], 0);
  }
  {
    Frame f = t.NewFrame();
    f.Type(BlockKind::Skip, 3, 0x4F);
    Screen s(8, 8);
    std::vector<uint8_t> before = s.pixels;
    DecodeBoth(t.set, s, f.Bytes());
    EXPECT_EQ(s.pixels, before);
    // The colour byte of a Skip word has no effect. An unwritten last group is already a zero, so
    // no further entry is stored and the next one keeps its old content.
    EXPECT_EQ(s.Map()[0], 0);
    EXPECT_EQ(s.Map()[1], kSentinel);
  }
}

TEST(ChangeMap, OnlyBlockSeventeenWritten) {
  // 32 blocks: 17 skipped, block 17 solid, 14 skipped.
  Trees t({TypeWord(BlockKind::Skip, 16), TypeWord(BlockKind::Solid, 0, 9),
           TypeWord(BlockKind::Skip, 13)},
          {}, {}, {});
  Frame f = t.NewFrame();
  f.Type(BlockKind::Skip, 16).Type(BlockKind::Solid, 0, 9).Type(BlockKind::Skip, 13);
  // 64 pixels make 16 blocks per row, so block 17 is the second block of the second row, at pixels
  // (4, 4) to (7, 7). It falls in the second group of 16.
  Screen s(64, 8);
  // The walk starts out with nonzero progress, so the zeros checked below can only come from the
  // decoder rewinding it.
  s.Target()->walk = RectWalk{1, 1, 1, 7, 64, 8, 12, 34, 5};
  DecodeBoth(t.set, s, f.Bytes());
  EXPECT_EQ(s.Map()[0], 0);
  EXPECT_EQ(s.Map()[1], 1);
  EXPECT_EQ(s.Map()[2], 0);
  EXPECT_EQ(s.Map()[3], kSentinel);
  EXPECT_EQ(s.At(4, 4), 9);
  EXPECT_EQ(s.At(7, 7), 9);
  EXPECT_EQ(s.At(3, 4), kSentinel);
  EXPECT_EQ(s.At(8, 4), kSentinel);
  const RectWalk& w = s.Target()->walk;
  EXPECT_EQ(w.done + w.carry + w.started + w.walkX + w.walkY, 0u);
  EXPECT_EQ(w.width, 64u);  // the walk's sizes are not the decoder's
}

// One map entry covers 16 blocks in stream order, regardless of where rows end, and is 1 if at
// least one of them was written. A written last group is followed by a zero; an unwritten one is
// not. In the third case 16 blocks are skipped, block 16 is drawn and 8 are skipped, which gives
// 0, 1, 0.
TEST(ChangeMap, GroupsAcrossRowsAndPartialLastGroup) {
  // 5 x 5 = 25 blocks: groups 0 (blocks 0-15) and 1 (16-24).
  struct Case {
    std::vector<std::pair<BlockKind, unsigned>> runs;  // kind, run index
    std::vector<int> map;                              // -1: untouched
  };
  const Case cases[] = {
      {{{BlockKind::Skip, 24}}, {0, 0, -1}},                          // all skipped
      {{{BlockKind::Solid, 24}}, {1, 1, 0}},                          // all written
      {{{BlockKind::Skip, 15}, {BlockKind::Solid, 0}, {BlockKind::Skip, 7}}, {0, 1, 0}},
      {{{BlockKind::Solid, 0}, {BlockKind::Skip, 23}}, {1, 0, -1}},   // skip to the end
      {{{BlockKind::Skip, 14}, {BlockKind::Solid, 0}, {BlockKind::Skip, 62}}, {1, 0, -1}},
  };
  std::vector<uint32_t> types;
  for (const Case& c : cases)
    for (auto [kind, run] : c.runs) types.push_back(TypeWord(kind, run, 3));
  // Cases share type words, for instance a Solid run of one block, and each should be a single
  // leaf. std::unique only removes neighbours, so the sort has to come first.
  std::sort(types.begin(), types.end());
  types.erase(std::unique(types.begin(), types.end()), types.end());
  Trees t(types, {}, {}, {});
  for (const Case& c : cases) {
    Frame f = t.NewFrame();
    for (auto [kind, run] : c.runs) f.Type(kind, run, 3);
    Screen s(20, 20);
    DecodeBoth(t.set, s, f.Bytes());
    for (size_t g = 0; g < c.map.size(); ++g)
      EXPECT_EQ(s.Map()[g], c.map[g] < 0 ? kSentinel : c.map[g]) << g;
  }
}

TEST(BlockWalk, RunsCrossAndEndAtRowEnds) {
  // 3 blocks per row, 3 rows.
  Trees t({TypeWord(BlockKind::Solid, 1, 1), TypeWord(BlockKind::Solid, 3, 2),
           TypeWord(BlockKind::Mono, 2), TypeWord(BlockKind::Skip, 0)},
          {0x0605}, {0x00FF}, {});
  Frame f = t.NewFrame();
  f.Type(BlockKind::Solid, 1, 1);  // 2 blocks
  f.Type(BlockKind::Solid, 3, 2);  // 4 blocks: across the end of row 0, ends at the end of row 1
  f.Type(BlockKind::Skip, 0);      // next row starts with a new type word
  // This run is three blocks long, but only two are left in the last row, so the third pair is
  // never drawn.
  f.Type(BlockKind::Mono, 2).Mono(0x0605, 0x00FF).Mono(0x0605, 0x00FF).Mono(0x0605, 0x00FF);
  for (bool bottomUp : {false, true}) {
    Screen s(12, 12, false, bottomUp);
    DecodeBoth(t.set, s, f.Bytes());
    // Expected content by block: -1 is the skipped one, 6 marks a Mono block, whose lower half is
    // turned into 5 below, and the others are Solid colours.
    const int want[3][3] = {{1, 1, 2}, {2, 2, 2}, {-1, 6, 6}};
    for (int by = 0; by < 3; ++by)
      for (int bx = 0; bx < 3; ++bx)
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 4; ++x) {
            int w = want[by][bx];
            if (w == 6 && y >= 2) w = 5;  // map 0x00FF: rows 0-1 q1, rows 2-3 q0
            ASSERT_EQ(s.At(4 * bx + x, 4 * by + y), w < 0 ? kSentinel : w)
                << bottomUp << " block " << bx << "," << by;
          }
    // Bottom-up: the picture's first line is the buffer's last.
    if (bottomUp) {
      // The buffer has 32 bytes in front of its lines. Eleven whole lines further on is the last
      // of the twelve, which must hold the start of block (0, 0), colour 1.
      EXPECT_EQ(s.pixels[32 + 11 * s.linePitch], 1);
    }
  }
}

TEST(BlockWalk, RunPastTheFrameEndIsCut) {
  Trees t({TypeWord(BlockKind::Solid, 63, 0x77), TypeWord(BlockKind::Full, 63)}, {}, {},
          {0x1234});
  {
    Frame f = t.NewFrame();
    f.Type(BlockKind::Solid, 63, 0x77);  // 2048 blocks in a frame of 6
    Screen s(12, 8, false, false, false, 4);
    DecodeBoth(t.set, s, f.Bytes());
    for (size_t i = 0; i < s.pixels.size(); ++i) {
      int off = static_cast<int>(i) - 32;
      // Testing `off >= 0` first matters, since a negative offset gives a negative remainder that
      // would pass as a column below 12. Bytes before and after the lines, and those between the
      // picture's width and the pitch, must all keep the sentinel.
      bool inside = off >= 0 && off < 8 * s.linePitch && off % s.linePitch < 12;
      ASSERT_EQ(s.pixels[i], inside ? 0x77 : kSentinel) << i;
    }
    EXPECT_EQ(s.Map()[0], 1);
    EXPECT_EQ(s.Map()[1], 0);
  }
  {
    // A Full run whose values stop after one block: the rest read zeros.
    Frame f = t.NewFrame();
    f.Type(BlockKind::Full, 63);
    // Eight values are four rows of two, just one of the two blocks on the screen.
    for (int i = 0; i < 8; ++i) f.Value(FullTree, 0x1234);
    Screen s(8, 4);
    DecodeBoth(t.set, s, f.Bytes());
    EXPECT_EQ(s.At(0, 0), 0x34);
    EXPECT_EQ(s.At(3, 3), 0x12);
  }
}

TEST(BlockWalk, CodeCutByTheEndOfTheDataYieldsZero) {
  // Full codes of up to 19 bits; the data holds 16 one bits: the first value
  // runs out of data 4 bits past the table, every later one reads zeros.
  TreePlan plans[4];
  // A tree with a single leaf has a code of zero bits, so the type word uses up no data and the
  // first Full code starts at the very first bit.
  plans[TypeTree] = TreePlan::Of(Shape{{TypeWord(BlockKind::Full, 0)}});
  std::vector<uint32_t> values;
  // Values start at 1, so a 0 among the pixels can only come from the cut code and not from a
  // leaf.
  for (uint32_t i = 1; i <= 20; ++i) values.push_back(i);
  plans[FullTree] = TreePlan::Of(Shape::Comb(values));
  Set set;
  ASSERT_TRUE(set.Build(plans));
  Screen s(4, 4);
  DecodeBoth(set, s, {0xFF, 0xFF});
  const uint8_t row0[4] = {1, 0, 0, 0};  // w = 1 (code 0), v = 0 (cut)
  for (int x = 0; x < 4; ++x) EXPECT_EQ(s.At(x, 0), row0[x]);
  EXPECT_EQ(s.At(0, 1), 1);
  EXPECT_EQ(s.At(2, 1), 1);
  // The cut code gave 0 and the seven after it gave 1. Only the first of those seven moves the
  // recent values; repeating the newest one changes nothing, so the 0 is still in second place.
  EXPECT_EQ(set.Recent(FullTree, 0), 1);
  EXPECT_EQ(set.Recent(FullTree, 1), 0);
}

TEST(OutputModes, DoubledAndInterlacedLines) {
  std::vector<uint32_t> fulls;
  // Eight different values, so a swapped row or half inside a Full block would show. The frame is
  // two blocks wide, and each of its three block rows uses another kind, which takes every drawing
  // path through each output mode.
  for (uint32_t i = 0; i < 8; ++i) fulls.push_back(0x0101 * i + 0x4000);
  Trees t({TypeWord(BlockKind::Full, 1), TypeWord(BlockKind::Solid, 1, 0x3C),
           TypeWord(BlockKind::Mono, 1)},
          {0x0201}, {0x1248}, fulls);
  Frame f = t.NewFrame();
  f.Type(BlockKind::Full, 1);
  for (int b = 0; b < 2; ++b)
    for (uint32_t v : fulls) f.Value(FullTree, static_cast<uint16_t>(v));
  f.Type(BlockKind::Solid, 1, 0x3C);
  f.Type(BlockKind::Mono, 1).Mono(0x0201, 0x1248).Mono(0x0201, 0x1248);
  // The plain picture serves as the reference for the other modes. At and Line differ: At takes
  // picture rows, Line takes output lines, of which there are two per picture row here.
  Screen plain(8, 12);
  DecodeBoth(t.set, plain, f.Bytes());
  for (bool bottomUp : {false, true}) {
    Screen doubled(8, 12, true, bottomUp);
    DecodeBoth(t.set, doubled, f.Bytes());
    Screen interlaced(8, 12, false, bottomUp, true);
    DecodeBoth(t.set, interlaced, f.Bytes());
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 8; ++x) {
        ASSERT_EQ(doubled.Line(x, 2 * y), plain.At(x, y));
        ASSERT_EQ(doubled.Line(x, 2 * y + 1), plain.At(x, y));
        ASSERT_EQ(interlaced.Line(x, 2 * y), plain.At(x, y));
        ASSERT_EQ(interlaced.Line(x, 2 * y + 1), kSentinel);
      }
  }
}

TEST(OutputModes, TargetWithoutBlocksGetsNoPixels) {
  Trees t({TypeWord(BlockKind::Solid, 3, 1)}, {}, {}, {});
  Frame f = t.NewFrame();
  f.Type(BlockKind::Solid, 3, 1);
  // Only whole 4 x 4 blocks are decoded, so a side of 3 leaves none even if the other side is long
  // enough. The map still gets its closing zero.
  for (auto [w, h] : {std::pair{3, 8}, std::pair{8, 3}, std::pair{0, 0}}) {
    Screen s(w, h);
    std::vector<uint8_t> before = s.pixels;
    DecodeBoth(t.set, s, f.Bytes());
    EXPECT_EQ(s.pixels, before);
    EXPECT_EQ(s.Map()[0], 0);
  }
}

TEST(RecentValues, CarryAcrossBlocksAndRestartEveryFrame) {
  Trees t({TypeWord(BlockKind::Full, 1)}, {}, {}, {0x0A0B, 0x0C0D});
  Frame f = t.NewFrame();
  f.Type(BlockKind::Full, 1);
  f.Recent(FullTree, 0).Value(FullTree, 0x0A0B);  // row 0: v = 0 (reset), w = 0x0A0B
  for (int i = 0; i < 6; ++i) f.Value(FullTree, 0x0C0D);
  // Before this the recent values are 0x0C0D, 0x0A0B, 0, since the six equal values counted as one
  // change. Picking entry 1 brings 0x0A0B to the front and pushes the others back, giving 0x0A0B,
  // 0x0C0D, 0x0A0B; picking entry 0 then changes nothing.
  f.Recent(FullTree, 1).Recent(FullTree, 0);  // block 1 row 0: 0x0A0B, 0x0A0B
  for (int i = 0; i < 6; ++i) f.Recent(FullTree, 2);  // R2 = 0x0A0B = R0: no change
  Screen s(8, 4);
  DecodeBoth(t.set, s, f.Bytes());
  EXPECT_EQ(s.At(0, 0), 0x0B);
  EXPECT_EQ(s.At(2, 0), 0x00);
  EXPECT_EQ(s.At(4, 0), 0x0B);
  EXPECT_EQ(s.At(6, 0), 0x0B);
  std::vector<uint8_t> first = s.pixels;
  // The first pass ends with 0x0A0B as the newest value. Were it carried over, the opening Recent
  // code would put 0x0B at pixel (2, 0) instead of 0.
  DecodeBoth(t.set, s, f.Bytes());  // the same frame again decodes the same
  EXPECT_EQ(s.pixels, first);
}

/// A colour translation as the engine applies it: the high halves of colour
/// leaves (and the Solid colour byte of type leaves) from their low halves.
void Translate(Set& set, const uint8_t t[256]) {
  void* s = set.Data();
  // A word whose low half equals the marker is an internal node, not a leaf, and must be left as
  // it is.
  const uint16_t marker = TreeInternalMarker(s);
  // The map tree is left out because its leaves are bit patterns, not colours.
  for (ValueTree tree : {MonoColourTree, FullTree}) {
    // The value that recent entries restart from needs translating as well: its low half stays 0
    // and its high half becomes the pair t[0], t[0].
    TreeRecord(s, tree)->resetValue = (uint32_t{t[0]} | uint32_t{t[0]} << 8) << 16;
    uint32_t words;
    uint32_t* area = TreeNodeArea(s, tree, &words);
    // The low half keeps the untranslated pair, which makes translating again possible. With t[i]
    // = 255 - i, leaf 0x0102 gets t[2] = 0xFD and t[1] = 0xFE and becomes 0xFEFD0102.
    for (uint32_t i = 0; i < words; ++i)
      if ((area[i] & 0xFFFF) != marker)
        area[i] = (area[i] & 0xFFFF) | (uint32_t{t[area[i] & 0xFF]} | uint32_t{t[(area[i] >> 8) & 0xFF]} << 8) << 16;
  }
  uint32_t words;
  uint32_t* area = TreeNodeArea(s, TypeTree, &words);
  // Kind 3 is Solid, the only one whose colour byte is drawn. Bits 8-15 hold the original colour
  // and the translated one goes into bits 24-31: word 0x1003 with t[0x10] = 0xEF gets 0xEF on top.
  for (uint32_t i = 0; i < words; ++i)
    if ((area[i] & 0xFFFF) != marker && (area[i] & 3) == 3)
      area[i] = (area[i] & 0x00FFFFFFu) | uint32_t{t[(area[i] >> 8) & 0xFF]} << 24;
}

TEST(ColourTranslation, DecodersWriteTheTranslatedColours) {
  Trees t({TypeWord(BlockKind::Solid, 0, 0x10), TypeWord(BlockKind::Mono, 0),
           TypeWord(BlockKind::Full, 0), TypeWord(BlockKind::Skip, 0)},
          {0x2221}, {0x00F0}, {0x0102, 0x0304});
  Frame f = t.NewFrame();
  f.Type(BlockKind::Solid, 0, 0x10).Type(BlockKind::Mono, 0).Mono(0x2221, 0x00F0);
  f.Type(BlockKind::Full, 0).Recent(FullTree, 0).Value(FullTree, 0x0102);  // row 0: 0 then a pair
  for (int i = 0; i < 6; ++i) f.Value(FullTree, 0x0304);
  f.Type(BlockKind::Skip, 0);
  uint8_t table[256];
  // This table is its own inverse, so translating already translated colours would bring back the
  // originals and fail the checks below.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
  Translate(t.set, table);
  Translate(t.set, table);  // a second translation replaces the first
  Screen s(16, 4);
  DecodeBoth(t.set, s, f.Bytes());
  EXPECT_EQ(s.At(0, 0), 255 - 0x10);
  EXPECT_EQ(s.At(4, 0), 255 - 0x21);  // map bits 0-3 clear: q0
  EXPECT_EQ(s.At(4, 1), 255 - 0x22);
  const uint8_t fullRow0[4] = {255 - 0x02, 255 - 0x01, 255 - 0, 255 - 0};  // v from the reset pair
  for (int x = 0; x < 4; ++x) EXPECT_EQ(s.At(8 + x, 0), fullRow0[x]);
  EXPECT_EQ(s.At(8, 1), 255 - 0x04);
  EXPECT_EQ(s.At(12, 0), kSentinel);
}

// ---------------------------------------------------------------------------
// Random trees, streams and targets: fast and reference must agree exactly.

Shape RandomShape(std::mt19937& rng, std::vector<uint32_t> values) {
  // Random splits, sometimes lopsided for codes longer than the tables.
  Shape s;
  // Nodes are listed parent first, then the whole left part, then the right. The range must hold
  // at least one value, since an empty one would never reach the leaf case.
  std::function<void(size_t, size_t)> build = [&](size_t from, size_t to) {
    if (to - from == 1) {
      s.nodes.push_back(static_cast<int32_t>(values[from]));
      return;
    }
    s.nodes.push_back(Shape::kInternal);
    size_t n = to - from;
    // With n of at least 2, k lies in 1 to n - 1, so neither side is empty. Splitting off a single
    // leaf makes the tree lean and the remaining codes longer.
    size_t k = rng() % 4 == 0 ? 1 : 1 + rng() % (n - 1);
    build(from, from + k);
    build(from + k, to);
  };
  build(0, values.size());
  return s;
}

TreePlan RandomTree(std::mt19937& rng, int tree) {
  TreePlan t;
  if (rng() % 10 == 0) return t;  // absent
  size_t leaves = 1 + rng() % (rng() % 3 == 0 ? 300 : 24);
  std::vector<uint32_t> values;
  uint32_t loMask = rng() % 2 ? 0xFF : 0x1F, hiMask = rng() % 2 ? 0xFF : 0x07;
  for (size_t i = 0; i < leaves; ++i) {
    uint32_t v = (rng() & loMask) | ((rng() & hiMask) << 8);
    // Clears the top two bits of the run index, leaving 0-15, which is at most 16 blocks.
    if (tree == TypeTree && rng() % 2) v &= ~0xC0u;  // shorter runs more often
    values.push_back(v);
  }
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  std::shuffle(values.begin(), values.end(), rng);
  uint16_t esc[3];
  // Half of the escapes are real leaves that the stream can reach; the rest are arbitrary and may
  // match no leaf at all.
  for (uint16_t& e : esc)
    e = rng() % 2 ? static_cast<uint16_t>(values[rng() % values.size()]) : static_cast<uint16_t>(rng());
  t = TreePlan::Of(RandomShape(rng, values), esc[0], esc[1], esc[2]);
  // The byte trees need a leaf for every byte the values can contain, so they take each b that
  // fits in the mask: 0x1F gives 0-31, 0xFF all 256.
  t.low = RandomShape(rng, [&] {
    std::vector<uint32_t> v;
    for (uint32_t b = 0; b < 256; ++b)
      if ((b & loMask) == b) v.push_back(b);
    std::shuffle(v.begin(), v.end(), rng);
    return v;
  }());
  t.high = RandomShape(rng, [&] {
    std::vector<uint32_t> v;
    for (uint32_t b = 0; b < 256; ++b)
      if ((b & hiMask) == b) v.push_back(b);
    std::shuffle(v.begin(), v.end(), rng);
    return v;
  }());
  return t;
}

class FastDecoder : public ::testing::TestWithParam<test::LongCodes> {};

TEST_P(FastDecoder, MatchesReferenceOnRandomStreamsAndTargets) {
  std::mt19937 rng(20261218);
  int decoded = 0, refused = 0;
  for (int iter = 0; iter < 400; ++iter) {
    TreePlan trees[4];
    for (int k = 0; k < 4; ++k) trees[k] = RandomTree(rng, k);
    Set set(GetParam());
    uint32_t sizes[4];
    for (int k = 0; k < 4; ++k) sizes[k] = trees[k].TreeSize() + 4 * (rng() % 3);
    std::vector<uint8_t> section = test::Section(trees);
    if (rng() % 8 == 0) section[rng() % section.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
    // A damaged section may be refused; the set decodes safely anyway.
    if (!set.Build(section, sizes)) ++refused;
    for (int frame = 0; frame < 3; ++frame) {
      int w = static_cast<int>(rng() % 26) * 4 + (rng() % 4 == 0 ? static_cast<int>(rng() % 4) : 0);
      int h = static_cast<int>(rng() % 14) * 4;
      const unsigned mode = rng() % 4;  // normal (twice as often), doubled, interlaced
      Screen s(w, h, mode == 1, rng() % 2 == 0, mode == 2, static_cast<int>(rng() % 9));
      std::vector<uint8_t> data(rng() % 3000);
      for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
      DecodeBoth(set, s, data);
      if (HasFatalFailure()) {
        ADD_FAILURE() << "iteration " << iter << " frame " << frame;
        return;
      }
      ++decoded;
    }
  }
  EXPECT_EQ(decoded, 1200);
  EXPECT_LT(refused, 100);
}

/// Decodes 400 values of `tree` (shaped `shape` over `values`, escapes
/// e0..e2) in Full or Mono blocks with both decoders, whole, cut at every
/// byte and with bits flipped.  The values are drawn at random, or are
/// `sequence` (its values' indices) over and over when it is not empty.
void DecodeCodesBothWays(test::LongCodes tables, ValueTree tree, const Shape& shape,
                         const std::vector<uint32_t>& values, const uint16_t (&escapes)[3],
                         std::mt19937& rng, const std::vector<size_t>& sequence = {}) {
  TreePlan plans[4];
  const bool mono = tree != FullTree;
  plans[TypeTree] = TreePlan::Of(Shape{{TypeWord(mono ? BlockKind::Mono : BlockKind::Full, 63)}});
  plans[tree] = TreePlan::Of(shape, escapes[0], escapes[1], escapes[2]);
  if (mono) {
    const ValueTree other = tree == MonoMapTree ? MonoColourTree : MonoMapTree;
    plans[other] = TreePlan::Of(Shape::Comb(values));
  }
  Set set(tables);
  ASSERT_TRUE(set.Build(plans));
  if (tables == test::LongCodes::EveryTree) {
    ASSERT_NE(LongCodeTablesOf(set.Data()), nullptr);
    ASSERT_NE(LongCodeTablesOf(set.Data())->first[tree], 0u);
  }
  Frame f(plans);
  for (int i = 0; i < 400; ++i) {
    const uint32_t v =
        sequence.empty() ? values[rng() % values.size()] : values[sequence[i % sequence.size()]];
    const int escape = v == escapes[0] ? 0 : v == escapes[1] ? 1 : v == escapes[2] ? 2 : -1;
    for (ValueTree t : {MonoColourTree, MonoMapTree, FullTree}) {
      if (!plans[t].present) continue;
      if (t != tree) f.Value(t, static_cast<uint16_t>(values[rng() % 3]));
      else if (escape >= 0) f.Recent(t, escape);
      else f.Value(t, static_cast<uint16_t>(v));
    }
  }
  const std::vector<uint8_t> data = f.Bytes();
  Screen whole(32, 32);
  DecodeBoth(set, whole, data);
  ASSERT_FALSE(::testing::Test::HasFatalFailure()) << tree;
  for (size_t cut = 0; cut <= data.size(); ++cut) {
    Screen s(32, 32);
    DecodeBoth(set, s, std::vector<uint8_t>(data.begin(), data.begin() + static_cast<ptrdiff_t>(cut)));
    ASSERT_FALSE(::testing::Test::HasFatalFailure()) << tree << " cut at " << cut;
  }
  for (int round = 0; round < 50; ++round) {
    std::vector<uint8_t> bad = data;
    for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
    Screen s(32, 32);
    DecodeBoth(set, s, bad);
    ASSERT_FALSE(::testing::Test::HasFatalFailure()) << tree << " damaged, round " << round;
  }
}

// Combs put a code at every length around the table widths: up to the first
// table's width, exactly at it, within the second table, exactly at its end
// and beyond it (the bit-by-bit rest), recent-value leaves among them.  Every
// stream is also decoded cut at every byte and with bits flipped.
TEST_P(FastDecoder, MatchesReferenceOnCodesAroundTheTableWidths) {
  std::mt19937 rng(77);
  for (ValueTree tree : {FullTree, MonoColourTree, MonoMapTree}) {
    const unsigned width = kLookupBits[tree];
    const unsigned longest = width + kLongCodeSecondBits + 4;
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i <= longest; ++i) values.push_back(0x0101 * (i + 1));
    // Escapes at the lengths that matter: the first table's last, the second
    // table's first, and one past the second table.
    const uint16_t escapes[3] = {static_cast<uint16_t>(values[width - 1]),
                                 static_cast<uint16_t>(values[width]),
                                 static_cast<uint16_t>(values[width + kLongCodeSecondBits])};
    DecodeCodesBothWays(GetParam(), tree, Shape::Comb(values), values, escapes, rng);
    ASSERT_FALSE(HasFatalFailure());
  }
}

// A Full row's two values share one refill and skip the end-of-data test
// until the data's end is buffered; a code that goes on bit by bit past the
// second table may refill on its way, and the row's other value must then
// be taken with the test.  Streams of such a code beside codes that end
// past the first table's width (cut there by the end of the data), after a
// varying number of short codes that move the refills against the codes,
// cut at every byte.  The longest walks (over 100 bits, several refills)
// move the data's end nearer while a block is under way.
TEST_P(FastDecoder, MatchesReferenceWhenAWalkRefillsBesideACutCode) {
  std::mt19937 rng(79);
  const unsigned width = kLookupBits[FullTree];
  for (const unsigned walk : {12u, 100u}) {
    const unsigned longest = width + kLongCodeSecondBits + walk;
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i <= longest; ++i) values.push_back(0x0101 * (i + 1));
    const uint16_t escapes[3] = {static_cast<uint16_t>(values[1]), static_cast<uint16_t>(values[width + 2]),
                                 static_cast<uint16_t>(values[longest - 1])};
    for (size_t shortCodes = 0; shortCodes < 8; ++shortCodes) {
      for (size_t after : {size_t{width}, size_t{width + 3}, size_t{width + kLongCodeSecondBits + 1}}) {
        std::vector<size_t> sequence(shortCodes, 2);
        for (size_t k = 0; k < 5; ++k) {
          sequence.push_back(longest - k);
          sequence.push_back(after + k);
        }
        sequence.push_back(after);
        DecodeCodesBothWays(GetParam(), FullTree, Shape::Comb(values), values, escapes, rng, sequence);
        ASSERT_FALSE(HasFatalFailure()) << shortCodes << " short codes, then " << after;
      }
    }
  }
}

// A second table as wide as it gets: a comb down to the first table's width,
// then a balanced sub-tree whose codes fill all of the second table's bits
// (every index bit of a first entry's mask used), one pair of them one bit
// longer (the bit-by-bit rest), escapes among its leaves.
TEST_P(FastDecoder, MatchesReferenceOnTheWidestSecondTables) {
  std::mt19937 rng(78);
  for (ValueTree tree : {FullTree, MonoColourTree, MonoMapTree}) {
    const unsigned width = kLookupBits[tree];
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < width + (1u << kLongCodeSecondBits) + 1; ++i)
      values.push_back((i * 0x9E37u + 1) & 0xFFFF);
    Shape shape;
    for (unsigned i = 0; i < width; ++i) {
      shape.nodes.push_back(Shape::kInternal);
      shape.nodes.push_back(static_cast<int32_t>(values[i]));
    }
    const Shape rest = Shape::Balanced(std::vector<uint32_t>(values.begin() + width, values.end()));
    shape.nodes.insert(shape.nodes.end(), rest.nodes.begin(), rest.nodes.end());
    const uint16_t escapes[3] = {static_cast<uint16_t>(values[width - 1]),
                                 static_cast<uint16_t>(values[width + 7]),
                                 static_cast<uint16_t>(values.back())};
    DecodeCodesBothWays(GetParam(), tree, shape, values, escapes, rng);
    ASSERT_FALSE(HasFatalFailure());
  }
}

INSTANTIATE_TEST_SUITE_P(LongCodeTables, FastDecoder,
                         ::testing::Values(test::LongCodes::None, test::LongCodes::WherePaying,
                                           test::LongCodes::EveryTree),
                         [](const auto& info) {
                           switch (info.param) {
                             case test::LongCodes::None: return "None";
                             case test::LongCodes::WherePaying: return "WherePaying";
                             default: return "EveryTree";
                           }
                         });

}  // namespace
}  // namespace vexla
