// Byte trees, value trees and the TreeSet built from a trees section.
#include <gtest/gtest.h>

#include <numeric>

#include "video/bytetree.h"
#include "video/trees.h"
#include "video/video_testing.h"

namespace vexla {
namespace {

using test::Bits;
using test::Set;
using test::Shape;
using test::TreePlan;

TEST(ByteTree, ReadsNodeWordsAndDecodes) {
  const uint8_t tree[] = {0x45, 0x24, 0x62, 0x06};
  BitReader bits(tree, sizeof tree);
  uint32_t nodes[512];
  ASSERT_TRUE(ReadByteTree(bits, nodes, 512));
  EXPECT_EQ(bits.Position(), 30u);
  const uint32_t want[] = {8, 0x80000011, 8, 0x80000022, 0x80000033};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(nodes[i], want[i]) << i;

  const uint8_t codes[] = {0x1A};
  BitReader in(codes, 1);
  EXPECT_EQ(DecodeByteTree(nodes, in), 0x11);
  EXPECT_EQ(DecodeByteTree(nodes, in), 0x22);
  EXPECT_EQ(DecodeByteTree(nodes, in), 0x33);
  EXPECT_EQ(in.Position(), 5u);
}

TEST(ByteTree, SingleLeafTakesNoBitsAndEmptyAreaDecodesZero) {
  Bits b;
  test::PutByteTree(b, Shape{{0x7E}});
  BitReader bits(b.Bytes().data(), b.Bytes().size());
  uint32_t nodes[4];
  ASSERT_TRUE(ReadByteTree(bits, nodes, 4));
  EXPECT_EQ(bits.Position(), 10u);
  const uint8_t none[1] = {0xFF};
  BitReader in(none, 1);
  EXPECT_EQ(DecodeByteTree(nodes, in), 0x7E);
  EXPECT_EQ(in.Position(), 0u);

  const uint32_t empty[1] = {kByteTreeEmpty};
  EXPECT_EQ(DecodeByteTree(empty, in), 0);
}

TEST(ByteTree, TreeTooBigForItsAreaBecomesLeafZero) {
  // 256 leaves = 511 nodes fit in 512 words but not in 100.
  std::vector<uint32_t> values(256);
  std::iota(values.begin(), values.end(), 0u);
  Bits b;
  test::PutByteTree(b, Shape::Balanced(values));
  {
    BitReader bits(b.Bytes().data(), b.Bytes().size());
    std::vector<uint32_t> nodes(512, 0x12345678);
    EXPECT_TRUE(ReadByteTree(bits, nodes.data(), 512));
    EXPECT_EQ(nodes[511], 0x12345678u);  // nothing written beyond 511 nodes
  }
  {
    BitReader bits(b.Bytes().data(), b.Bytes().size());
    std::vector<uint32_t> nodes(101, 0x12345678);
    EXPECT_FALSE(ReadByteTree(bits, nodes.data(), 100));
    EXPECT_EQ(nodes[0], kByteTreeEmpty);
    EXPECT_EQ(nodes[100], 0x12345678u);
  }
  {
    // 257 leaves (a repeated value): 513 nodes, more than any byte tree has.
    values.push_back(3);
    Bits big;
    test::PutByteTree(big, Shape::Balanced(values));
    BitReader bits(big.Bytes().data(), big.Bytes().size());
    std::vector<uint32_t> nodes(1024, 0x12345678);
    EXPECT_FALSE(ReadByteTree(bits, nodes.data(), 1024));
    EXPECT_EQ(nodes[0], kByteTreeEmpty);
    EXPECT_EQ(nodes[511], 0x12345678u);
  }
}

TEST(ByteTree, AllOnesStreamEndsAtCapacity) {
  std::vector<uint8_t> data(64, 0xFF);
  BitReader bits(data.data(), data.size());
  uint32_t nodes[512];
  EXPECT_FALSE(ReadByteTree(bits, nodes, 512));
  EXPECT_EQ(nodes[0], kByteTreeEmpty);
}

// Four trees where only `tree` is present.
struct OneTree {
  TreePlan trees[4];
  OneTree(ValueTree tree, TreePlan plans) { trees[tree] = std::move(plans); }
};

/// Decodes `n` values of `tree` from `data` with both decoders and checks
/// they agree on each value, the bits taken and the recent values.
std::vector<uint16_t> DecodeBoth(Set& set, ValueTree tree, const std::vector<uint8_t>& data,
                                 size_t n) {
  std::vector<uint32_t> copy = set.words;
  BitReader fast(data.data(), data.size());
  BitReader plain(data.data(), data.size());
  std::vector<uint16_t> out;
  ResetRecentValues(set.Data());
  ResetRecentValues(copy.data());
  for (size_t i = 0; i < n; ++i) {
    uint16_t a = DecodeTreeValue(set.Data(), tree, fast);
    uint16_t b = DecodeTreeValueReference(copy.data(), tree, plain);
    EXPECT_EQ(a, b) << "value " << i;
    EXPECT_EQ(fast.Position(), plain.Position()) << "value " << i;
    out.push_back(a);
  }
  EXPECT_EQ(set.words, copy);
  return out;
}

TEST(ValueTree, SingleLeafYieldsItsValueWithNoBits) {
  OneTree t(FullTree, TreePlan::Of(Shape{{0x1234}}));
  Set set;
  ASSERT_TRUE(set.Build(t.trees));
  const uint32_t* table = TreeLookup(set.Data(), FullTree);
  const uint32_t root = TreeRoot(set.Data(), FullTree);
  for (uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(table[i], root << 8) << i;
  std::vector<uint8_t> data = {0xFF, 0x00, 0x55};
  BitReader bits(data.data(), data.size());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(DecodeTreeValue(set.Data(), FullTree, bits), 0x1234);
  EXPECT_EQ(bits.Position(), 0u);
}

TEST(ValueTree, CodesLongerThanTheTableMatchTheBitWalk) {
  // A comb of 20 leaves: codes up to 19 bits, past every table width.
  std::vector<uint32_t> values;
  for (uint32_t i = 0; i < 20; ++i) values.push_back(0x0101 * (i + 1) + 0x4000);
  for (ValueTree tree : {MonoMapTree, MonoColourTree, FullTree, TypeTree}) {
    OneTree t(tree, TreePlan::Of(Shape::Comb(values)));
    Set set;
    ASSERT_TRUE(set.Build(t.trees));
    test::Frame f(t.trees);
    std::vector<uint16_t> want;
    for (int rep = 0; rep < 3; ++rep)
      for (size_t i = values.size(); i-- > 0;) {
        f.Value(tree, static_cast<uint16_t>(values[i]));
        want.push_back(static_cast<uint16_t>(values[i]));
      }
    EXPECT_EQ(DecodeBoth(set, tree, f.Bytes(), want.size()), want) << tree;
  }
}

TEST(ValueTree, RecentValuesFollowEveryDecode) {
  // Leaves 5, 9, 7, 3 and the recent-value leaves of escapes 100, 101, 102.
  OneTree t(MonoColourTree, TreePlan::Of(Shape::Balanced({5, 9, 7, 100, 101, 102, 3}), 100, 101,
                                         102));
  Set set;
  ASSERT_TRUE(set.Build(t.trees));
  test::Frame f(t.trees);
  f.Recent(MonoColourTree, 0);  // first value of a frame from a recent leaf: 0
  f.Value(MonoColourTree, 7).Value(MonoColourTree, 9).Value(MonoColourTree, 5);
  f.Recent(MonoColourTree, 1);                      // 9: R0 = 9, R1 = 5, R2 = 9
  f.Value(MonoColourTree, 9);                       // no change
  f.Value(MonoColourTree, 5);                       // R0 = 5, R1 = 9, R2 = 5
  f.Recent(MonoColourTree, 2).Recent(MonoColourTree, 0);  // 5, then 5
  std::vector<uint16_t> got = DecodeBoth(set, MonoColourTree, f.Bytes(), 10);
  EXPECT_EQ(got, (std::vector<uint16_t>{0, 7, 9, 5, 9, 9, 5, 5, 5, 5}));
  EXPECT_EQ(set.Recent(MonoColourTree, 0), 5);
  EXPECT_EQ(set.Recent(MonoColourTree, 1), 9);
  EXPECT_EQ(set.Recent(MonoColourTree, 2), 5);

  // Step by step for the R1 case.
  ResetRecentValues(set.Data());
  test::Frame g(t.trees);
  g.Value(MonoColourTree, 7).Value(MonoColourTree, 9).Value(MonoColourTree, 5);
  g.Recent(MonoColourTree, 1);
  BitReader bits(g.Bytes().data(), g.Bytes().size());
  for (int i = 0; i < 3; ++i) DecodeTreeValue(set.Data(), MonoColourTree, bits);
  EXPECT_EQ(set.Recent(MonoColourTree, 0), 5);
  EXPECT_EQ(set.Recent(MonoColourTree, 1), 9);
  EXPECT_EQ(set.Recent(MonoColourTree, 2), 7);
  EXPECT_EQ(DecodeTreeValue(set.Data(), MonoColourTree, bits), 9);
  EXPECT_EQ(set.Recent(MonoColourTree, 0), 9);
  EXPECT_EQ(set.Recent(MonoColourTree, 1), 5);
  EXPECT_EQ(set.Recent(MonoColourTree, 2), 9);
}

TEST(ValueTree, EscapeWithoutLeafKeepsItsValueInASpareWord) {
  // Escape 2 (500) has no leaf: the tree decodes as if it had no escapes.
  OneTree t(TypeTree, TreePlan::Of(Shape::Balanced({1, 2, 3, 4}), 1, 2, 500));
  EXPECT_EQ(t.trees[TypeTree].TreeSize(), 4u * (7 + 1));
  Set set;
  ASSERT_TRUE(set.Build(t.trees));
  const ValueTreeRecord* rec = TreeRecord(set.Data(), TypeTree);
  uint32_t words;
  uint32_t* area = TreeNodeArea(set.Data(), TypeTree, &words);
  EXPECT_EQ(words, 8u);
  EXPECT_EQ(rec->recent[2], TreeRoot(set.Data(), TypeTree) + 4 * 7);
  test::Frame f(t.trees);
  f.Value(TypeTree, 3).Value(TypeTree, 4).Recent(TypeTree, 1).Recent(TypeTree, 0);
  EXPECT_EQ(DecodeBoth(set, TypeTree, f.Bytes(), 4), (std::vector<uint16_t>{3, 4, 3, 3}));
  EXPECT_EQ(area[7], 3u << 16 | 3u);  // R2 = 3, in the word after the last node
}

TEST(ValueTree, AbsentTreeTakesOneBitAndDecodesZero) {
  TreePlan trees[4];
  trees[MonoColourTree] = TreePlan::Of(Shape::Balanced({0x0102, 0x0304}));
  Bits bits;
  std::vector<uint8_t> section = test::Section(trees, &bits);
  // Absent first tree: its 0 bit, then the second tree's presence bit.
  EXPECT_EQ(section[0] & 3, 2);
  for (uint32_t s0 : {0u, 4u, 3u}) {
    Set set;
    uint32_t sizes[4] = {s0, trees[1].TreeSize(), 0, 4};
    ASSERT_TRUE(set.Build(section, sizes));
    const std::vector<uint8_t> data = {0xFF, 0xFF};
    for (ValueTree tree : {MonoMapTree, FullTree, TypeTree}) {
      BitReader r(data.data(), data.size());
      EXPECT_EQ(DecodeTreeValue(set.Data(), tree, r), 0);
      EXPECT_EQ(DecodeTreeValueReference(set.Data(), tree, r), 0);
      EXPECT_EQ(r.Position(), 0u);
      // Its recent values lie inside the set, in its own area or its own word.
      const ValueTreeRecord* rec = TreeRecord(set.Data(), tree);
      EXPECT_LT(rec->recent[0], set.words.size() * 4);
      EXPECT_EQ(rec->recent[0], rec->recent[2]);
    }
    test::Frame f(trees);
    f.Value(MonoColourTree, 0x0304).Value(MonoColourTree, 0x0102);
    EXPECT_EQ(DecodeBoth(set, MonoColourTree, f.Bytes(), 2),
              (std::vector<uint16_t>{0x0304, 0x0102}));
  }
}

TEST(ValueTree, AbsentByteTreeReusesTheOneReadLast) {
  TreePlan trees[4];
  trees[MonoMapTree] = TreePlan::Of(Shape::Balanced({0x1111, 0x2222, 0x3333}));
  trees[FullTree] = TreePlan::Of(Shape::Balanced({0x5511, 0x6622}));
  trees[FullTree].ownLow = false;  // low bytes 0x11, 0x22 from the first tree's byte tree
  Set set;
  ASSERT_TRUE(set.Build(trees));
  test::Frame f(trees);
  f.Value(FullTree, 0x6622).Value(FullTree, 0x5511);
  EXPECT_EQ(DecodeBoth(set, FullTree, f.Bytes(), 2), (std::vector<uint16_t>{0x6622, 0x5511}));
}

TEST(ValueTree, FirstTreeWithoutByteTreesDecodesByteZero) {
  TreePlan trees[4];
  trees[MonoMapTree] = TreePlan::Of(Shape::Balanced({0, 0}));
  trees[MonoMapTree].body = Shape{{Shape::kInternal, 0, 0}};  // two leaves of value 0
  trees[MonoMapTree].ownLow = trees[MonoMapTree].ownHigh = false;
  Set set;
  ASSERT_TRUE(set.Build(trees));
  std::vector<uint8_t> data = {0x02};
  EXPECT_EQ(DecodeBoth(set, MonoMapTree, data, 2), (std::vector<uint16_t>{0, 0}));
}

TEST(TreeSet, LayoutOfFixedPartAndMarker) {
  TreePlan trees[4];
  trees[MonoMapTree] = TreePlan::Of(Shape::Balanced({0, 1, 2, 4}));
  trees[TypeTree] = TreePlan::Of(Shape::Balanced({3, 7}), 7);
  Set set;
  ASSERT_TRUE(set.Build(trees));
  const uint32_t* w = set.words.data();
  EXPECT_EQ(TreeSetFixedSize(), 29800u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(w[k], trees[k].TreeSize());
  // 0..4 are used (the escape 7 counts as 0), 5 is the marker.
  EXPECT_EQ(TreeInternalMarker(set.Data()), 5);
  EXPECT_EQ(TreeRoot(set.Data(), MonoMapTree), 29800u);
  uint32_t words;
  uint32_t* area = TreeNodeArea(set.Data(), MonoMapTree, &words);
  EXPECT_EQ(words, 7u + 2u);  // leaf 0 is R0's leaf (escapes 0, 0, 0)
  // Pre-order: internal(2 leaves first), internal(1), 0, 1, internal(1), 2, 4.
  EXPECT_EQ(area[0], 2u << 16 | 5u);
  EXPECT_EQ(area[1], 1u << 16 | 5u);
  EXPECT_EQ(area[2], 0u);
  EXPECT_EQ(area[3], 1u << 16 | 1u);
  EXPECT_EQ(area[6], 4u << 16 | 4u);
  // Lookup entries: node byte position << 8 | bits.
  const uint32_t* table = TreeLookup(set.Data(), MonoMapTree);
  EXPECT_EQ(table[0], (29800u + 8) << 8 | 2);   // bits 0,0 -> leaf 0 at word 2
  EXPECT_EQ(table[3], (29800u + 24) << 8 | 2);  // bits 1,1 -> leaf 4 at word 6
  // The type tree's node area follows the others.
  EXPECT_EQ(TreeRoot(set.Data(), TypeTree), 29800u + w[0] + w[1] + w[2]);
}

TEST(TreeSet, UnalignedSizesKeepEveryAreaInside) {
  TreePlan trees[4];
  for (int k = 0; k < 4; ++k) trees[k] = TreePlan::Of(Shape::Balanced({10u + k, 20u + k}));
  uint32_t sizes[4];
  for (int k = 0; k < 4; ++k) sizes[k] = trees[k].TreeSize() + 1;  // 17 bytes: 4 words
  Set set;
  ASSERT_TRUE(set.Build(test::Section(trees), sizes));
  for (int k = 0; k < 4; ++k) {
    test::Frame f(trees);
    f.Value(static_cast<ValueTree>(k), static_cast<uint16_t>(20 + k));
    EXPECT_EQ(DecodeBoth(set, static_cast<ValueTree>(k), f.Bytes(), 1)[0], 20 + k);
  }
}

struct Malformed {
  const char* name;
  std::vector<uint8_t> section;
  uint32_t sizes[4];
};

std::vector<Malformed> MalformedSections() {
  std::vector<Malformed> out;
  {
    TreePlan trees[4];
    trees[FullTree] = TreePlan::Of(Shape::Balanced({1, 2, 3, 4, 5}));
    uint32_t need = trees[FullTree].TreeSize();
    out.push_back({"value tree larger than its size", test::Section(trees), {4, 4, need - 4, 4}});
    out.push_back({"spare word beyond its size", {}, {4, 4, 0, 4}});
    trees[FullTree] = TreePlan::Of(Shape::Balanced({1, 2, 3, 4, 5}), 77);
    out.back().section = test::Section(trees);
    out.back().sizes[2] = 4 * 9;  // 9 nodes fit, R0's spare word does not
  }
  {
    TreePlan trees[4];
    for (int k = 0; k < 4; ++k) trees[k] = TreePlan::Of(Shape::Balanced({1, 2, 3}));
    std::vector<uint8_t> s = test::Section(trees);
    s.resize(s.size() / 2);
    out.push_back({"section ends before its four trees", s, {20, 20, 20, 20}});
    out.push_back({"empty section", {}, {20, 20, 20, 20}});
  }
  {
    std::vector<uint32_t> values(257);
    std::iota(values.begin(), values.end(), 0u);
    Bits b;
    b.Bit(1);
    b.Bit(1);
    test::PutByteTree(b, Shape::Balanced(values));
    b.Put(0, 64);
    out.push_back({"byte tree of 513 nodes", b.Bytes(), {64, 64, 64, 64}});
  }
  {
    Bits b;
    b.Put(1, 3);  // present, no byte trees
    b.Put(0, 48);
    for (int i = 0; i < 40000; ++i) b.Bit(1);
    out.push_back({"endless internal nodes", b.Bytes(), {4000, 4000, 4000, 4000}});
  }
  return out;
}

TEST(TreeSet, MalformedSectionsAreRefusedAndDecodeZero) {
  for (const Malformed& m : MalformedSections()) {
    SCOPED_TRACE(m.name);
    Set set;
    EXPECT_FALSE(set.Build(m.section, m.sizes));
    const std::vector<uint8_t> data(16, 0x5A);
    for (int k = 0; k < 4; ++k) {
      BitReader r(data.data(), data.size());
      ResetRecentValues(set.Data());
      EXPECT_EQ(DecodeTreeValue(set.Data(), static_cast<ValueTree>(k), r), 0);
      EXPECT_EQ(DecodeTreeValueReference(set.Data(), static_cast<ValueTree>(k), r), 0);
      EXPECT_EQ(r.Position(), 0u);
    }
    // Every word of the set was written: nothing is left of the fill.
    for (size_t i = 0; i < set.words.size(); ++i) ASSERT_NE(set.words[i], 0xA5A5A5A5u) << i;
  }
}

TEST(TreeSet, ReadsOnlyItsScratchArea) {
  TreePlan trees[4];
  for (int k = 0; k < 4; ++k) trees[k] = TreePlan::Of(Shape::Balanced({1, 2, 3, 4, 5, 6, 7}));
  std::vector<uint8_t> section = test::Section(trees);
  uint32_t sizes[4];
  for (int k = 0; k < 4; ++k) sizes[k] = trees[k].TreeSize();
  // The area ends halfway through the section: exactly that much is there.
  std::vector<uint8_t> scratch(4096 + section.size() / 2);
  std::memcpy(scratch.data() + 4096, section.data(), section.size() / 2);
  std::vector<uint32_t> set(TreeSetAllocBytes(sizes) / 4);
  EXPECT_FALSE(BuildTreeSet(scratch.data(), scratch.size(), section.size(), set.data(), sizes));
  std::vector<uint8_t> whole(4096 + section.size());
  std::memcpy(whole.data() + 4096, section.data(), section.size());
  EXPECT_TRUE(BuildTreeSet(whole.data(), whole.size(), section.size(), set.data(), sizes));
  EXPECT_FALSE(BuildTreeSet(whole.data(), whole.size(), section.size() - 1, set.data(), sizes));
}

TEST(TreeSet, EveryValueUsedLeavesNoMarkerAndIsRefused) {
  // The full tree has all 65536 values (its escapes 100, 200, 300 become
  // recent leaves); the map tree has ordinary leaves 100, 200, 300.
  std::vector<uint32_t> all(65536);
  std::iota(all.begin(), all.end(), 0u);
  TreePlan trees[4];
  trees[FullTree] = TreePlan::Of(Shape::Balanced(all), 100, 200, 300);
  trees[MonoMapTree] = TreePlan::Of(Shape::Balanced({100, 200, 300, 5}), 6, 6, 6);
  Set set;
  EXPECT_FALSE(set.Build(trees));
  // Without the map tree, 100, 200 and 300 are free: the marker is 100.
  trees[MonoMapTree] = TreePlan{};
  ASSERT_TRUE(set.Build(trees));
  EXPECT_EQ(TreeInternalMarker(set.Data()), 100);
  test::Frame f(trees);
  f.Value(FullTree, 65535).Value(FullTree, 0).Value(FullTree, 299).Recent(FullTree, 2);
  EXPECT_EQ(DecodeBoth(set, FullTree, f.Bytes(), 4), (std::vector<uint16_t>{65535, 0, 299, 65535}));
}

TEST(TreeSet, AllocationLimit) {
  const uint32_t small[4] = {4, 4, 4, 4};
  EXPECT_GE(TreeSetAllocBytes(small), 29800u + 16);
  const uint32_t big[4] = {4u << 20, 4u << 20, 4u << 20, 4u << 20};
  EXPECT_EQ(TreeSetAllocBytes(big), 0u);
  const uint32_t wrap[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 8, 8};
  EXPECT_EQ(TreeSetAllocBytes(wrap), 0u);
}

TEST(ValueTree, CodeCutByTheEndOfTheDataYieldsZero) {
  std::vector<uint32_t> values;
  for (uint32_t i = 0; i < 16; ++i) values.push_back(i + 1);
  OneTree t(TypeTree, TreePlan::Of(Shape::Comb(values)));  // 15-bit codes for the last two
  Set set;
  ASSERT_TRUE(set.Build(t.trees));
  const std::vector<uint8_t> data = {0xFF};  // 8 ones, then nothing
  EXPECT_EQ(DecodeBoth(set, TypeTree, data, 3), (std::vector<uint16_t>{0, 1, 1}));
  // A code inside the table's width still decodes from missing bits read as 0.
  const std::vector<uint8_t> seven = {0x7F};
  EXPECT_EQ(DecodeBoth(set, TypeTree, seven, 2), (std::vector<uint16_t>{8, 1}));
}

}  // namespace
}  // namespace vexla
