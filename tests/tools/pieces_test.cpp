// The writer's low-level pieces, read back with the independent test reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "tests/tools/mini_reader.h"
#include "tools/writer/writer.h"

namespace vexla::writer {
namespace {

// Checks the building blocks of the movie writer one by one: bit packing, byte trees, Huffman
// lengths, canonical tree shapes, value trees, frame streams, run splitting, palette chunks, audio
// chunks and the assembled movie. Expected bytes are mostly worked out by hand, and larger or
// random input is checked by decoding it with the mini reader or by comparing with a slower
// computation written here. Value tree tests build four trees, write them as a section, write
// values through a FrameStream over the same trees, then decode both. Values of different trees
// share one bit stream, so they must be decoded in the order they were written. The random
// generators have fixed seeds, so failures repeat.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int x : v) out.push_back(static_cast<uint8_t>(x));
  return out;
}

// The first byte fills from bit 0 up: 1, then 0 and 1, then five ones, which reads as 0b11111101
// or 0xFD.
TEST(BitWriter, WritesBytesInOrderBitZeroFirst) {
  BitWriter w;
  w.PutBit(1);
  w.PutBits(0b10, 2);  // bit 0 of the field first: 0, then 1
  w.PutBits(0x1F, 5);
  EXPECT_EQ(w.Bytes(), Bytes({0b11111101}));
  w.Put16(0x1234);  // low byte first
  w.PutBits(0xABCDEF01u, 32);
  EXPECT_EQ(w.BitCount(), 8u + 16 + 32);
  EXPECT_EQ(w.Bytes(), Bytes({0xFD, 0x34, 0x12, 0x01, 0xEF, 0xCD, 0xAB}));
  w.PutBit(1);
  // 56 bits plus one make 57, and aligning fills with zeros up to 64. That is already eight bytes,
  // so the padding to a multiple of 4 below adds nothing.
  w.AlignToByte();
  EXPECT_EQ(w.BitCount(), 64u);
  w.PadToMultiple(4);
  std::vector<uint8_t> out = w.Finish();
  EXPECT_EQ(out, Bytes({0xFD, 0x34, 0x12, 0x01, 0xEF, 0xCD, 0xAB, 0x01}));
  // Finish hands over the bytes and leaves the writer empty.
  EXPECT_EQ(w.BitCount(), 0u);
  EXPECT_THROW(w.PutBits(0, 33), std::invalid_argument);
}

TEST(BitWriter, AppendsAtAnyBitPosition) {
  std::mt19937 rng(7);
  for (unsigned offset = 0; offset < 8; ++offset) {
    BitWriter a, b, whole;
    a.PutBits(0x55, offset);
    whole.PutBits(0x55, offset);
    for (int i = 0; i < 37; ++i) {
      // v keeps its 32 random bits while n may be anything from 0 to 32, so bits above the field
      // width must not leak into the stream.
      uint32_t v = rng();
      unsigned n = rng() % 33;
      b.PutBits(v, n);
      whole.PutBits(v, n);
    }
    a.Append(b);
    EXPECT_EQ(a.BitCount(), whole.BitCount());
    EXPECT_EQ(a.Bytes(), whole.Bytes()) << "offset " << offset;
  }
}

TEST(ByteTree, StoresTheDocumentedExampleBitForBit) {
  // Root internal; first sub-tree the leaf 0x11; second an internal node
  // with the leaves 0x22 and 0x33.
  ByteTree t(TreeShape{{TreeShape::kInternal, 0x11, TreeShape::kInternal, 0x22, 0x33}});
  // Five nodes take one flag bit each (1 internal, 0 leaf), three leaves add 8 value bits each,
  // and a closing 0 ends the body: 5 + 24 + 1 = 30.
  BitWriter w;
  t.WriteBody(w);
  EXPECT_EQ(w.BitCount(), 30u);
  EXPECT_EQ(t.BodyBits(), 30u);
  EXPECT_EQ(w.Finish(), Bytes({0x45, 0x24, 0x62, 0x06}));
  BitWriter codes;
  // The codes are 0 for 0x11, then 1,0 for 0x22 and 1,1 for 0x33. Packed from bit 0 up, 0,1,0,1,1
  // gives 0x1A.
  for (uint8_t v : {0x11, 0x22, 0x33}) t.Put(codes, v);
  EXPECT_EQ(codes.Finish(), Bytes({0x1A}));
  EXPECT_THROW(t.CodeOf(0x44), std::invalid_argument);
}

TEST(ByteTree, SingleLeafTakesNoBitsPerValue) {
  ByteTree t(TreeShape::Leaf(0x9C));
  BitWriter w;
  t.WriteBody(w);
  EXPECT_EQ(w.BitCount(), 10u);  // 0, 8 value bits, closing 0
  EXPECT_EQ(w.Bytes(), Bytes({0x38, 0x01}));
  t.Put(w, 0x9C);
  // The root is the leaf, so its code has length 0 and Put adds nothing.
  EXPECT_EQ(w.BitCount(), 10u);
  // No data at all: the single leaf 0.
  std::array<uint64_t, 256> none{};
  ByteTree empty = ByteTree::FromFrequencies(none);
  EXPECT_TRUE(empty.Has(0));
  EXPECT_EQ(empty.Shape().nodes.size(), 1u);
}

TEST(ByteTree, RefusesWhatIsNotAByteTree) {
  // In order: an internal node lacking its second child, the same value in two leaves, a leaf
  // value that does not fit a byte, and a node left over after the tree is complete.
  EXPECT_THROW(ByteTree(TreeShape{{TreeShape::kInternal, 1}}), std::invalid_argument);
  EXPECT_THROW(ByteTree(TreeShape{{TreeShape::kInternal, 1, 1}}), std::invalid_argument);
  EXPECT_THROW(ByteTree(TreeShape{{TreeShape::kInternal, 1, 256}}), std::invalid_argument);
  EXPECT_THROW(ByteTree(TreeShape{{1, 2}}), std::invalid_argument);
}

TEST(Huffman, GivesOptimalLengthsAndHonoursTheLimit) {
  EXPECT_EQ(HuffmanLengths({1, 1, 2, 4}), (std::vector<uint32_t>{3, 3, 2, 1}));
  // A lone symbol gets length 0, the same as symbols of weight 0, so a caller cannot tell them
  // apart by length alone.
  EXPECT_EQ(HuffmanLengths({0, 5, 0}), (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(HuffmanLengths({3, 0, 3}), (std::vector<uint32_t>{1, 0, 1}));
  // Fibonacci weights make a maximally deep tree; the limit flattens it.
  std::vector<uint64_t> fib{1, 1};
  while (fib.size() < 40) fib.push_back(fib[fib.size() - 1] + fib[fib.size() - 2]);
  // Twenty Fibonacci weights join into a chain, which puts the lightest leaf 19 levels down. The
  // limit of 32 does not interfere here.
  EXPECT_EQ(HuffmanLengths(std::vector<uint64_t>(fib.begin(), fib.begin() + 20), 32)[0], 19u);
  for (uint32_t limit : {6u, 10u, 24u}) {
    std::vector<uint32_t> len = HuffmanLengths(fib, limit);
    double kraft = 0;
    for (uint32_t l : len) {
      EXPECT_LE(l, limit);
      // Each leaf of length l takes 2^-l of the code space. A sum of exactly 1 means that
      // flattening the tree left neither a gap nor an overlap; limit 6 still has room, since 2^6 =
      // 64 covers the 40 symbols.
      kraft += std::ldexp(1.0, -static_cast<int>(l));
    }
    EXPECT_DOUBLE_EQ(kraft, 1.0) << "limit " << limit;
  }
  // 300 symbols cannot have distinct codes of at most 8 bits, as there are only 256.
  EXPECT_THROW(HuffmanLengths(std::vector<uint64_t>(300, 1), 8), std::invalid_argument);
}

// Huffman lengths by the rule itself: join the two lightest nodes, ties
// going to the lower node (leaves numbered first, in order, then the joined
// nodes as they are made), found by looking at every node each time.
std::vector<uint32_t> HuffmanByTheRule(const std::vector<uint64_t>& w) {
  std::vector<uint32_t> len(w.size(), 0);
  std::vector<size_t> leaf;
  for (size_t i = 0; i < w.size(); ++i)
    if (w[i]) leaf.push_back(i);
  // With fewer than two leaves there is nothing to join, and the lengths stay 0.
  if (leaf.size() < 2) return len;
  std::vector<uint64_t> weight;
  for (size_t i : leaf) weight.push_back(w[i]);
  // n leaves need n - 1 joins, so the full tree has 2n - 1 nodes. The root is the last one made,
  // and its parent entry is never read.
  std::vector<size_t> parent(2 * leaf.size() - 1, 0);
  std::vector<bool> open(weight.size(), true);
  while (weight.size() < 2 * leaf.size() - 1) {
    size_t pick[2];
    for (size_t& p : pick) {
      p = SIZE_MAX;
      // The strict comparison keeps the lower-numbered node on a tie. For weights 1, 1, 2, 4,
      // nodes 0 and 1 join into node 4 of weight 2; then node 2 is picked before node 4.
      for (size_t n = 0; n < weight.size(); ++n)
        if (open[n] && (p == SIZE_MAX || weight[n] < weight[p])) p = n;
      // Closed at once, so that the second pick cannot return the same node.
      open[p] = false;
    }
    parent[pick[0]] = parent[pick[1]] = weight.size();
    weight.push_back(weight[pick[0]] + weight[pick[1]]);
    open.push_back(true);
  }
  std::vector<uint32_t> depth(weight.size(), 0);
  // The decrement in the condition makes the loop start just below the root, which keeps depth 0.
  // A parent always has a higher number than its children, so going down finds its depth already
  // set. Weights 1, 1, 2, 4 end with lengths 3, 3, 2, 1.
  for (size_t n = weight.size() - 1; n-- > 0;) depth[n] = depth[parent[n]] + 1;
  for (size_t i = 0; i < leaf.size(); ++i) len[leaf[i]] = depth[i];
  return len;
}

TEST(Huffman, ManySymbolsWithTiedWeightsFollowTheRule) {
  std::mt19937_64 rng(7);
  // Few distinct weights (many ties), and weights spread over several bytes.
  for (uint64_t spread : {uint64_t{4}, uint64_t{1} << 20, uint64_t{1} << 44}) {
    std::vector<uint64_t> w(300);
    // About one weight in five is 0, to leave absent symbols between the others. The largest
    // weights stay below 3 * 2^44, so the sum of 300 of them fits in 64 bits.
    for (uint64_t& x : w) x = rng() % 5 == 0 ? 0 : rng() % spread + (spread > 4 ? rng() % 3 * spread : 0);
    // HuffmanByTheRule knows no limit, so the two can agree only while no length goes beyond 32.
    EXPECT_EQ(HuffmanLengths(w, 32), HuffmanByTheRule(w)) << "spread " << spread;
  }
}

TEST(TreeShape, ManyLeavesInAnyOrderGetCanonicalCodes) {
  std::mt19937 rng(3);
  std::vector<uint64_t> w(500);
  // The added 1 keeps each weight above 0, so that all 500 symbols get a leaf. About one in seven
  // is up to a thousand times heavier, which spreads the lengths.
  for (uint64_t& x : w) x = 1 + rng() % 1000 * (rng() % 7 == 0 ? 1000 : 1);
  const std::vector<uint32_t> len = HuffmanLengths(w, 24);
  std::vector<std::pair<uint32_t, uint32_t>> vl;
  // The largest value is 499 * 97 = 48403, so the modulo never wraps and the leaf values stay
  // distinct.
  for (size_t i = 0; i < len.size(); ++i) vl.emplace_back(static_cast<uint32_t>(i * 97 % 65536), len[i]);
  std::shuffle(vl.begin(), vl.end(), rng);
  const TreeShape s = ShapeFromLengths(vl);
  // The leaves in order of code: by length, then value; each code the one
  // after the code before, moved up to its length.
  std::sort(vl.begin(), vl.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  const std::vector<uint32_t> leaves = s.Leaves();
  const std::vector<Code> codes = s.Codes();
  ASSERT_EQ(leaves.size(), vl.size());
  uint32_t code = 0, length = vl[0].second;
  for (size_t i = 0; i < vl.size(); ++i) {
    if (i > 0) {
      // After code 01 of length 2, a next leaf of length 3 gets (1 + 1) << 1 = 100.
      code = (code + 1) << (vl[i].second - length);
      length = vl[i].second;
    }
    EXPECT_EQ(leaves[i], vl[i].first) << i;
    ASSERT_EQ(codes[i].length, length) << i;
    uint32_t firstBitLow = 0;  // the code, its first bit at bit 0
    // Codes are compared in stream order: 100 of length 3 has its first bit, the 1, moved to bit 0
    // and becomes 0b001.
    for (uint32_t b = 0; b < length; ++b) firstBitLow |= (code >> (length - 1 - b) & 1) << b;
    EXPECT_EQ(codes[i].bits, firstBitLow) << i;
  }
}

TEST(TreeShape, CanonicalShapesFromLengthsAndTheirCodes) {
  // The pairs are given out of order on purpose; the shape must list the leaves by length, then
  // value, with -1 marking an internal node.
  TreeShape s = ShapeFromLengths({{0x33, 2}, {0x11, 1}, {0x22, 2}});
  EXPECT_EQ(s.nodes, (std::vector<int32_t>{-1, 0x11, -1, 0x22, 0x33}));
  std::vector<Code> c = s.Codes();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].length, 1u);
  EXPECT_EQ(c[0].bits, 0u);
  EXPECT_EQ(c[1].bits, 0b01u);  // first bit 1, then 0
  EXPECT_EQ(c[2].bits, 0b11u);
  // Lengths 1 and 2 cover only 1/2 + 1/4 of the code space. Three codes of length 1 would need
  // 3/2, and a single one of length 1 covers just half.
  EXPECT_THROW(ShapeFromLengths({{1, 1}, {2, 2}}), std::invalid_argument);          // gap
  EXPECT_THROW(ShapeFromLengths({{1, 1}, {2, 1}, {3, 1}}), std::invalid_argument);  // overfull
  EXPECT_THROW(ShapeFromLengths({{1, 1}}), std::invalid_argument);
  // The first shape has a node left over after the root's two children; the second has no root at
  // all.
  EXPECT_FALSE((TreeShape{{-1, 1, 2, 3}}).Valid());
  EXPECT_FALSE((TreeShape{{}}).Valid());
}

TEST(ValueTree, SectionReadsBackWithEscapesAbsentTreesAndReusedByteTrees) {
  // Tree 1: leaves 0x0102, 0x0203 and the escape leaf 0xFFFF (escape 0);
  // escapes 1 and 2 have no leaf.  Tree 2 absent.  Tree 3: reuses both byte
  // trees.  Tree 4: a single leaf with its own byte trees.
  ByteTree low(ShapeFromLengths({{0x02, 2}, {0x03, 2}, {0xFF, 1}}));
  ByteTree high(ShapeFromLengths({{0x01, 2}, {0x02, 2}, {0xFF, 1}}));
  std::array<ValueTree, 4> trees;
  trees[0] = ValueTree(ShapeFromLengths({{0x0102, 1}, {0x0203, 2}, {0xFFFF, 2}}),
                       {0xFFFF, 0xFFFE, 0xFFFD}, low, high);
  trees[2] = ValueTree(ShapeFromLengths({{0x0203, 1}, {0xFF02, 1}}), {0x0102, 0x0102, 0x0102},
                       std::nullopt, std::nullopt);
  trees[3] = ValueTree(TreeShape::Leaf(0x4321), {0, 0, 0}, ByteTree(TreeShape::Leaf(0x21)),
                       ByteTree(TreeShape::Leaf(0x43)));
  EXPECT_TRUE(trees[0].HasRecent(0));
  EXPECT_FALSE(trees[0].HasRecent(1));
  EXPECT_FALSE(trees[0].HasOrdinary(0xFFFF));
  std::array<uint32_t, 4> sizes{};
  std::vector<uint8_t> section = WriteTreesSection(trees, &sizes);
  EXPECT_EQ(section.size() % 4, 0u);
  // A tree's size is 4 bytes for each node and for each escape without a leaf: tree 1 has 5 nodes
  // and 2 such escapes, tree 3 has 3 and 3, the single leaf 1 and 3. The absent tree counts as 4.
  EXPECT_EQ(sizes, (std::array<uint32_t, 4>{4 * (5 + 2), 4, 4 * (3 + 3), 4 * (1 + 3)}));

  mini::Section s = mini::ReadSection(section.data(), section.size());
  ASSERT_TRUE(s.trees[0].present);
  EXPECT_FALSE(s.trees[1].present);
  EXPECT_EQ(s.trees[0].place[0] >= 0, true);
  // The reader gives -1 for an escape that no leaf holds.
  EXPECT_EQ(s.trees[0].place[1], -1);
  for (int t = 0; t < 4; ++t) EXPECT_EQ(s.trees[t].Size(), sizes[t]) << t;
  // The marker is the smallest value no leaf holds (the escape leaf counts as 0).
  EXPECT_EQ(s.marker, std::optional<uint16_t>(1));

  // A frame stream through these trees reads back value for value.
  FrameStream fs(trees);
  fs.PutValue(kMonoMapTree, 0x0203);
  fs.PutRecent(kMonoMapTree, 0);  // R0 = 0x0203
  fs.PutValue(kMonoMapTree, 0x0102);
  fs.PutValue(kFullTree, 0xFF02);
  fs.PutValue(kTypeTree, 0x4321);
  // Only the explicit PutRecent counts; the PutValue calls found ordinary leaves.
  EXPECT_EQ(fs.RecentUses(kMonoMapTree), 1u);
  // 0x7777 has no leaf and is not a recent value, so no code can express it. The next call fails
  // because its tree is absent.
  EXPECT_THROW(fs.PutValue(kMonoMapTree, 0x7777), std::invalid_argument);
  EXPECT_THROW(fs.PutValue(kMonoColourTree, 1), std::invalid_argument);
  std::vector<uint8_t> data = fs.Finish();
  EXPECT_EQ(data.size() % 4, 0u);
  mini::Bits b(data.data(), data.size());
  // An escape leaf yields whatever the recent values hold, so the reader has to start the frame
  // from the same zeros as the writer.
  for (auto& t : s.trees) t.r = {0, 0, 0};
  EXPECT_EQ(s.trees[0].Decode(b), 0x0203);
  EXPECT_EQ(s.trees[0].Decode(b), 0x0203);
  EXPECT_EQ(s.trees[0].Decode(b), 0x0102);
  EXPECT_EQ(s.trees[2].Decode(b), 0xFF02);
  EXPECT_EQ(s.trees[3].Decode(b), 0x4321);
}

TEST(ValueTree, ALaterLeafOfTheSameEscapeTakesItsPlace) {
  // Two leaves equal escape 0: the one read last is the recent-value leaf,
  // the earlier one yields 0 for ever.
  std::array<ValueTree, 4> trees;
  // The leaves 5, 0xF0 and 0xF0 have the codes 0, 1,0 and 1,1. Recent value 0 must use the last of
  // them, 0b11 in stream order.
  trees[kTypeTree] = ValueTree(TreeShape{{-1, 5, -1, 0xF0, 0xF0}}, {0xF0, 0xF2, 0xF2},
                               ByteTree(ShapeFromLengths({{5, 1}, {0xF0, 1}})), ByteTree());
  ASSERT_TRUE(trees[kTypeTree].HasRecent(0));
  EXPECT_EQ(trees[kTypeTree].RecentCode(0).bits, 0b11u);
  EXPECT_EQ(trees[kTypeTree].TreeSize(), 4u * (5 + 2));
  FrameStream fs(trees);
  fs.PutValue(kTypeTree, 5);
  fs.PutRecent(kTypeTree, 0);
  std::vector<uint8_t> section = WriteTreesSection(trees);
  mini::Section s = mini::ReadSection(section.data(), section.size());
  std::vector<uint8_t> data = fs.Finish();
  mini::Bits b(data.data(), data.size());
  EXPECT_EQ(s.trees[kTypeTree].Decode(b), 5);
  EXPECT_EQ(s.trees[kTypeTree].Decode(b), 5);
}

TEST(ValueTree, RefusesAmbiguousTreesAndMissingByteTrees) {
  // Two ordinary leaves of value 5 would give that value two codes.
  EXPECT_THROW(ValueTree(ShapeFromLengths({{5, 1}, {5, 1}}), {0, 0, 0}, ByteTree(), ByteTree()),
               std::invalid_argument);
  std::array<ValueTree, 4> trees;
  // A missing byte tree means reuse of an earlier one, and the first tree of a section has none
  // before it.
  trees[0] = ValueTree(TreeShape::Leaf(0), {1, 1, 1}, std::nullopt, ByteTree());
  EXPECT_THROW(WriteTreesSection(trees), std::invalid_argument);
  trees[0] = ValueTree(TreeShape::Leaf(0x0300), {1, 1, 1}, ByteTree(), ByteTree());
  EXPECT_THROW(WriteTreesSection(trees), std::invalid_argument);  // high byte 3 missing
}

TEST(FrameStream, TracksRecentValuesAsTheDecoderDoes) {
  // Escape leaves for all three recent values, ordinary leaves for 5, 9, 7.
  std::array<ValueTree, 4> trees;
  std::array<uint64_t, 256> f{};
  for (int v : {5, 9, 7, 0xF0, 0xF1, 0xF2}) f[v] = 1;
  // Two leaves of length 2 and four of length 3 fill the code space exactly: 2/4 + 4/8 = 1.
  trees[kFullTree] =
      ValueTree(ShapeFromLengths({{5, 2}, {9, 2}, {7, 3}, {0xF0, 3}, {0xF1, 3}, {0xF2, 3}}),
                {0xF0, 0xF1, 0xF2}, ByteTree::FromFrequencies(f), ByteTree());
  FrameStream fs(trees);
  fs.PutRecent(kFullTree, 0);  // the first recent value of a frame is 0
  EXPECT_EQ(fs.Recent(kFullTree).r, (std::array<uint16_t, 3>{0, 0, 0}));
  // Each new value goes to the front and pushes out the oldest: {7,0,0}, {9,7,0}, {5,9,7}.
  for (uint16_t v : {7, 9, 5}) fs.PutOrdinary(kFullTree, v);
  EXPECT_EQ(fs.Recent(kFullTree).r, (std::array<uint16_t, 3>{5, 9, 7}));
  // Recent value 1 is 9. It is put in front like a new value, without being taken out of its old
  // place, so 9 stands twice and 7 drops out.
  fs.PutRecent(kFullTree, 1);
  EXPECT_EQ(fs.Recent(kFullTree).r, (std::array<uint16_t, 3>{9, 5, 9}));
  // A value equal to the newest recent value leaves the three as they are. The 5 written next
  // differs from it, so it shifts them to {5,9,5}.
  fs.PutValue(kFullTree, 9);
  EXPECT_EQ(fs.Recent(kFullTree).r, (std::array<uint16_t, 3>{9, 5, 9}));
  fs.PutValue(kFullTree, 5);
  EXPECT_EQ(fs.Recent(kFullTree).r, (std::array<uint16_t, 3>{5, 9, 5}));

  mini::Section s = mini::ReadSection(WriteTreesSection(trees).data(), WriteTreesSection(trees).size());
  std::vector<uint8_t> data = fs.Finish();
  mini::Bits b(data.data(), data.size());
  std::vector<uint16_t> got;
  for (int i = 0; i < 7; ++i) got.push_back(s.trees[kFullTree].Decode(b));
  EXPECT_EQ(got, (std::vector<uint16_t>{0, 7, 9, 5, 9, 9, 5}));
}

TEST(Runs, SplitIntoTableLengths) {
  // SplitRun returns indices into kRunLengthTable, not lengths: index 0 is a run of 1, index 58 a
  // run of 59 and index 59 a run of 128. Hence 60 has to be split into 59 + 1.
  EXPECT_EQ(SplitRun(1), (std::vector<unsigned>{0}));
  EXPECT_EQ(SplitRun(59), (std::vector<unsigned>{58}));
  EXPECT_EQ(SplitRun(60), (std::vector<unsigned>{58, 0}));
  EXPECT_EQ(SplitRun(128), (std::vector<unsigned>{59}));
  EXPECT_EQ(SplitRun(3000), (std::vector<unsigned>{63, 61, 60, 59, 55}));
  for (uint32_t n = 1; n < 5000; n += 7) {
    uint32_t sum = 0;
    for (unsigned i : SplitRun(n)) sum += kRunLengthTable[i];
    EXPECT_EQ(sum, n);
  }
  EXPECT_THROW(SplitRun(0), std::invalid_argument);
  // 0x4F lands in the high byte. The index 63 fills six bits of the low byte, and the type sets
  // the other two.
  EXPECT_EQ(TypeWord(kSolid, 63, 0x4F), 0x4FFF);
}

TEST(PaletteChunk, CommandsLengthByteAndPadding) {
  PaletteChunkBuilder keep;
  keep.Keep(128).Keep(128);
  // Keep(n) is the byte 0x80 + n - 1, so 128 gives 0xFF. The first byte counts the chunk in units
  // of 4 bytes, itself and the padding included.
  EXPECT_EQ(keep.Finish(), Bytes({1, 0xFF, 0xFF, 0}));
  PaletteChunkBuilder mixed;
  mixed.Literal(0x3F, 0x20, 0x01).Copy(16, 0).Keep(128).Keep(111);
  EXPECT_EQ(mixed.Entries(), 256u);
  std::vector<uint8_t> c = mixed.Finish();
  // A literal is its three components, Copy(16, 0) is 0x40 + 15 followed by the source entry, and
  // Keep(111) is 0x80 + 110 = 0xEE. The 8 bytes need no padding and give the length byte 2.
  EXPECT_EQ(c, Bytes({2, 0x3F, 0x20, 0x01, 0x4F, 0x00, 0xFF, 0xEE}));
  mini::PaletteR pal{};
  for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>(Expand6(static_cast<uint8_t>(i % 64)));
  mini::PaletteR before = pal;
  EXPECT_EQ(mini::ApplyPalette(c.data(), c.size(), pal), 8u);
  EXPECT_EQ(pal[0], 255);
  EXPECT_EQ(pal[1], 130);
  EXPECT_EQ(pal[2], 4);
  EXPECT_EQ(0, std::memcmp(&pal[3], &before[0], 48));  // old entries 0-15, not the new entry 0
  // Unlike BitWriter, this builder keeps its commands after Finish, so it can be finished again.
  EXPECT_EQ(mixed.Finish(9)[0], 9);                    // deliberately wrong length byte
  EXPECT_EQ(mixed.Finish(9).size(), 8u);
  EXPECT_THROW(keep.Keep(0), std::invalid_argument);
  EXPECT_THROW(keep.Copy(65, 0), std::invalid_argument);
  EXPECT_THROW(keep.Literal(64, 0, 0), std::invalid_argument);
}

TEST(PaletteChunk, SixBitMapping) {
  // The expansion is v * 4 + v / 16, which reaches both ends of the range: 16 gives 64 + 1 = 65
  // and 63 gives 252 + 3 = 255.
  EXPECT_EQ(Expand6(0), 0);
  EXPECT_EQ(Expand6(1), 4);
  EXPECT_EQ(Expand6(16), 65);
  EXPECT_EQ(Expand6(32), 130);
  EXPECT_EQ(Expand6(63), 255);
  int roundTrips = 0;
  for (int v = 0; v < 256; ++v) {
    uint8_t v6 = 0;
    bool ok = To6(static_cast<uint8_t>(v), &v6);
    roundTrips += ok;
    // When To6 refuses a value, whatever it left in v6 must not expand back to that value either.
    EXPECT_EQ(ok, Expand6(v6) == v);
  }
  EXPECT_EQ(roundTrips, 64);
  Palette p{};
  // Byte 5 is component 2 of entry 1, three bytes to an entry. Expand6 gives 0 and then 4, so 3 is
  // never a result.
  p[5] = 3;
  std::string error;
  EXPECT_FALSE(Is6BitPalette(p, &error));
  EXPECT_EQ(error, "palette entry 1 component 2 (3) is not a 6-bit intensity expanded to 8 bits");
  EXPECT_THROW(EncodePaletteChange(Palette{}, p), std::invalid_argument);
}

TEST(PaletteChunk, ChangesBetweenPalettesReadBackExactly) {
  std::mt19937 rng(3);
  auto randomPalette = [&] {
    Palette p;
    for (auto& c : p) c = Expand6(static_cast<uint8_t>(rng() % 64));
    return p;
  };
  Palette a = randomPalette();
  Palette rotated = a;  // a colour cycle: copy commands
  // Entries 16 to 31 move down by one and the old entry 16 becomes entry 31. One keep, two copies
  // and two more keeps can express this in 8 bytes with the length byte.
  std::rotate(rotated.begin() + 48, rotated.begin() + 51, rotated.begin() + 96);
  Palette fewChanged = a;
  for (int i = 0; i < 10; ++i) fewChanged[rng() % 768] = Expand6(static_cast<uint8_t>(rng() % 64));
  struct Case {
    Palette from, to;
    // Upper bound on the chunk size. 1020 is 4 * 255, the most the length byte can state; an
    // unchanged palette must fit in 4 bytes.
    size_t maxBytes;
  } cases[] = {{Palette{}, a, 1020}, {a, a, 4}, {a, rotated, 16}, {a, fewChanged, 64},
               {a, randomPalette(), 1020}, {Palette{}, Palette{}, 4}};
  for (const Case& c : cases) {
    std::vector<uint8_t> chunk = EncodePaletteChange(c.from, c.to);
    EXPECT_EQ(chunk.size(), 4u * chunk[0]);
    EXPECT_LE(chunk.size(), c.maxBytes);
    // Starts from the old palette, since keep and copy commands take their colours from it.
    mini::PaletteR pal = c.from;
    mini::ApplyPalette(chunk.data(), chunk.size(), pal);
    EXPECT_EQ(pal, c.to);
  }
}

// PCM of `frames` sample frames: a smooth wave with some noise.
std::vector<uint8_t> Pcm(size_t frames, bool stereo, bool sixteen, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < (stereo ? 2 : 1); ++c) {
      // v stays between -0.8 and 0.9, so neither the 16-bit nor the 8-bit scaling below can
      // overflow. The channels differ in frequency, so swapped channels would show up.
      double v = std::sin(i * (0.05 + 0.03 * c)) * 0.8 + (rng() % 100) / 1000.0;
      if (sixteen) {
        int s = static_cast<int>(v * 30000);
        out.push_back(static_cast<uint8_t>(s & 0xFF));
        out.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
      } else {
        // 8-bit samples are unsigned, with silence at 128.
        out.push_back(static_cast<uint8_t>(128 + static_cast<int>(v * 120)));
      }
    }
  }
  return out;
}

TEST(AudioChunk, CompressedChunksReadBackInEveryFormat) {
  for (bool stereo : {false, true}) {
    for (bool sixteen : {false, true}) {
      // One sample frame holds base values only, two add a single difference, and 1470 is a long
      // chunk.
      for (size_t frames : {size_t{1}, size_t{2}, size_t{1470}}) {
        std::vector<uint8_t> pcm = Pcm(frames, stereo, sixteen, 11);
        std::vector<uint8_t> chunk = CompressedAudioChunk(pcm, stereo, sixteen);
        ASSERT_GE(chunk.size(), 8u);
        EXPECT_EQ(chunk.size() % 4, 0u);
        // The first word is the size of the whole chunk, its 8 header bytes included; the second
        // is the size of the decoded PCM.
        EXPECT_EQ(mini::U32(chunk, 0), chunk.size());
        EXPECT_EQ(mini::U32(chunk, 4), pcm.size());
        // Set to the opposite of the truth, so the checks below pass only if the decoder writes
        // both from the stream.
        bool st = !stereo, sx = !sixteen;
        EXPECT_EQ(mini::DecodeAudio(chunk.data() + 8, chunk.size() - 8, mini::U32(chunk, 4), &st, &sx),
                  pcm)
            << stereo << sixteen << frames;
        EXPECT_EQ(st, stereo);
        EXPECT_EQ(sx, sixteen);
        // In shorter chunks the header and the trees outweigh the samples, so no saving is
        // expected there.
        if (frames == 1470) {
          EXPECT_LT(chunk.size(), pcm.size());
        }
      }
    }
  }
}

TEST(AudioChunk, BaseValuesInTheirStoredOrder) {
  // One sample frame: the trees are single leaves 0, then the bases.
  auto bases = [](std::vector<uint8_t> pcm, bool stereo, bool sixteen) {
    std::vector<uint8_t> bits = CompressAudio(pcm, stereo, sixteen);
    mini::Bits b(bits.data(), bits.size());
    b.Get(3);
    // There is one tree for each byte of a sample frame: 1, 2 or 4.
    for (int t = 0; t < (stereo ? 2 : 1) * (sixteen ? 2 : 1); ++t) {
      EXPECT_EQ(b.Bit(), 1u);  // the flag before each tree
      EXPECT_EQ(b.Get(10), 0u);  // leaf 0 and the closing bit
    }
    std::vector<uint8_t> out;
    for (size_t i = 0; i < pcm.size(); ++i) out.push_back(static_cast<uint8_t>(b.Get(8)));
    return out;
  };
  EXPECT_EQ(bases({0x11, 0x22}, true, false), Bytes({0x22, 0x11}));  // right, left
  EXPECT_EQ(bases({0x34, 0x12}, false, true), Bytes({0x12, 0x34}));  // high, low
  // The input is left 0x1234 and right 0x5678, low bytes first. The bases come out as the right
  // sample, then the left, high byte first.
  EXPECT_EQ(bases({0x34, 0x12, 0x78, 0x56}, true, true), Bytes({0x56, 0x78, 0x12, 0x34}));
}

TEST(AudioChunk, ExplicitTreesRawChunksAndRefusals) {
  // The worked example: base 0x80, then differences 1, 0xFF, 5.
  std::vector<uint8_t> pcm = Bytes({0x80, 0x81, 0x80, 0x85});
  // Differences wrap modulo 256, so the step from 0x81 down to 0x80 needs the leaf 0xFF.
  std::vector<ByteTree> trees{ByteTree(ShapeFromLengths({{0x01, 1}, {0xFF, 2}, {0x05, 2}}))};
  std::vector<uint8_t> bits = CompressAudio(pcm, false, false, &trees);
  EXPECT_EQ(mini::DecodeAudio(bits.data(), bits.size(), 4), pcm);
  // Single-leaf tree 0: a chunk that repeats its base.
  std::vector<ByteTree> zero{ByteTree()};
  std::vector<uint8_t> flat(100, 0x80);
  std::vector<uint8_t> flatBits = CompressAudio(flat, false, false, &zero);
  // The 99 differences of 0 take no bits, so 22 bits remain, rounded up to 3 bytes.
  EXPECT_EQ(flatBits.size(), 3u);  // 3 + 1 + 10 + 8 bits
  EXPECT_EQ(mini::DecodeAudio(flatBits.data(), flatBits.size(), 100), flat);
  std::vector<uint8_t> raw = RawAudioChunk(pcm);
  // A raw chunk has only the size word, which counts its own 4 bytes, and no word for the PCM
  // size.
  EXPECT_EQ(raw, Bytes({8, 0, 0, 0, 0x80, 0x81, 0x80, 0x85}));
  // In order: 3 bytes are not whole 16-bit samples, empty PCM has no base value, the tree with the
  // single leaf 0 lacks the difference 1, and stereo needs two trees where one is given.
  EXPECT_THROW(CompressAudio(std::vector<uint8_t>(3), false, true), std::invalid_argument);
  EXPECT_THROW(CompressAudio({}, false, false), std::invalid_argument);
  EXPECT_THROW(CompressAudio(pcm, false, false, &zero), std::invalid_argument);
  EXPECT_THROW(CompressAudio(pcm, true, false, &trees), std::invalid_argument);
  // The rate sits in the low bits (22050 is 0x5622). The three flags add bits 31, 29 and 28, while
  // bit 30 is set even when they are all false.
  EXPECT_EQ((AudioFormat{22050, true, true, true}.Word()), 0xF0005622u);
  EXPECT_EQ((AudioFormat{11025, false, false, false}.Word()), 0x40002B11u);
}

TEST(RawMovie, LaysOutHeaderTablesTreesAndRecords) {
  RawMovie m;
  m.header.width = 40;
  m.header.height = 12;
  m.header.frameRate = -6666;
  m.header.headerFlags = kRingRecord | 6;
  m.header.trackChunkMax[6] = 77;
  m.header.treeSize = {4, 8, 12, 16};
  m.header.trackFormat[1] = 0xC0001234u;
  m.header.reserved = 0xDEADBEEF;
  m.trees = Bytes({9, 8, 7});
  RecordParts parts;
  parts.palette = PaletteChunkBuilder().Keep(128).Keep(128).Finish();
  parts.audio[1] = RawAudioChunk(Bytes({1, 2}));
  parts.video = Bytes({0xAA});
  // Bit 0 stands for the palette and bit 2 for audio track 1.
  EXPECT_EQ(parts.Type(), 0x05);
  m.AddRecord(parts);
  m.AddRecord(0, Bytes({5, 6}));
  m.FillCounts();
  // Two records were added, but the ring record flag is set, so one of them is not counted as a
  // frame.
  EXPECT_EQ(m.header.frameCount, 1u);
  EXPECT_EQ(m.header.treeDataSize, 3u);
  std::vector<uint8_t> d = AssembleMovie(m);
  // 26 header words, two 4-byte record sizes, two type bytes, 3 bytes of trees, then the records.
  // The first record is 4 bytes of palette, 6 of audio and 1 of video.
  ASSERT_EQ(d.size(), 104u + 8 + 2 + 3 + 11 + 2);
  EXPECT_EQ(0, std::memcmp(d.data(), "VXL2", 4));
  std::array<uint32_t, 26> want{kMagic, 40, 12, 1, static_cast<uint32_t>(-6666), 7, 0, 0, 0, 0, 0,
                                0,      77, 3,  4, 8, 12, 16, 0, 0xC0001234u, 0, 0, 0, 0, 0,
                                0xDEADBEEF};
  for (int i = 0; i < 26; ++i) EXPECT_EQ(mini::U32(d, 4 * i), want[i]) << "word " << i;
  EXPECT_EQ(mini::U32(d, 104), 11u);
  EXPECT_EQ(mini::U32(d, 108), 2u);
  EXPECT_EQ(d[112], 0x05);
  EXPECT_EQ(d[113], 0x00);
  EXPECT_EQ(d[114], 9);
  EXPECT_EQ(std::vector<uint8_t>(d.begin() + 117, d.end()),
            Bytes({1, 0xFF, 0xFF, 0, 6, 0, 0, 0, 1, 2, 0xAA, 5, 6}));
  // Odd headers stay as they are set.
  m.header.magic = 0x12345678;
  m.header.frameCount = 99;
  // Assembling writes the header as it stands; only FillCounts derives the counts.
  d = AssembleMovie(m);
  EXPECT_EQ(mini::U32(d, 0), 0x12345678u);
  EXPECT_EQ(mini::U32(d, 12), 99u);
}

TEST(RawMovie, WriteFileReportsFailure) {
  std::string error;
  std::vector<uint8_t> bytes{1, 2, 3};
  // The directory does not exist, so the file cannot be created, and the message must carry both
  // the path and the system's reason.
  EXPECT_FALSE(WriteFile("/nonexistent-dir/x.vxl", bytes, &error));
  EXPECT_EQ(error, "cannot create /nonexistent-dir/x.vxl: No such file or directory");
}

}  // namespace
}  // namespace vexla::writer
