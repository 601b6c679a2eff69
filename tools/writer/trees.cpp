// Bits and code trees: BitWriter, tree shapes, Huffman lengths, byte trees,
// value trees and the trees section, the frame-stream builder.
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "tools/writer/writer.h"

namespace vexla::writer {

// Greedy split: each turn scans the table down from index 63, takes the first entry that fits in
// what is left, and repeats on the remainder. The result holds table indexes, not lengths, longest
// pieces first if the table ascends. The scan has no lower bound of its own, so it counts on the
// table having an entry that fits even a single block.
std::vector<unsigned> SplitRun(uint32_t blocks) {
  if (blocks == 0) throw std::invalid_argument("a run needs at least one block");
  std::vector<unsigned> out;
  while (blocks > 0) {
    unsigned index = 63;
    while (kRunLengthTable[index] > blocks) --index;
    out.push_back(index);
    blocks -= kRunLengthTable[index];
  }
  return out;
}

// --- BitWriter ---------------------------------------------------------------

void BitWriter::PutBit(uint32_t bit) {
  // bytes_ holds exactly as many bytes as bits_ needs, so a new one is added only on a byte
  // boundary. Bits fill a byte from its low end: the ninth bit written becomes bit 0 of the second
  // byte.
  if ((bits_ & 7) == 0) bytes_.push_back(0);
  bytes_.back() = static_cast<uint8_t>(bytes_.back() | ((bit & 1u) << (bits_ & 7)));
  ++bits_;
}

// Writes the low n bits of value, lowest first, and ignores the bits above them. With 6 bits
// already written, value 1011 in binary and n = 4 give v = 0x2C0: 0xC0 is merged into the partial
// byte and 0x02 goes into a new one. A width of 32 skips the mask, since shifting 1u by 32 is
// undefined.
void BitWriter::PutBits(uint32_t value, unsigned n) {
  if (n > 32) throw std::invalid_argument("at most 32 bits at a time");
  if (n == 0) return;
  // The bits land in at most five bytes, from the partial last one on.
  uint64_t v = uint64_t{n == 32 ? value : value & ((1u << n) - 1)} << (bits_ & 7);
  size_t at = bits_ / 8;
  bits_ += n;
  bytes_.resize((bits_ + 7) / 8, 0);
  // Stopping once v is 0 is enough: the resize has already filled the new bytes with zeros, so
  // leading zero bits need no write.
  for (; v; v >>= 8) bytes_[at++] |= static_cast<uint8_t>(v);
}

// On a byte boundary the other writer's bytes are copied whole, even if its last one is partly
// filled. Later writes OR into that byte, so its bits past the end have to be zero, as PutBit and
// PutBits leave them.
void BitWriter::Append(const BitWriter& other) {
  if ((bits_ & 7) == 0) {
    bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
    bits_ += other.bits_;
    return;
  }
  size_t left = other.bits_;
  for (size_t i = 0; left > 0; ++i) {
    unsigned n = static_cast<unsigned>(std::min<size_t>(8, left));
    PutBits(other.bytes_[i], n);
    left -= n;
  }
}

// Only the count moves, for example from 13 to 16 bits: the partly filled byte is already in
// bytes_, with zeros in its unused bits.
void BitWriter::AlignToByte() { bits_ = (bits_ + 7) & ~size_t{7}; }

// A multiple of 0 means alignment to a byte and nothing more.
void BitWriter::PadToMultiple(size_t bytes) {
  AlignToByte();
  if (bytes == 0) return;
  while (bytes_.size() % bytes != 0) bytes_.push_back(0);
  bits_ = bytes_.size() * 8;
}

// Leaves the writer empty and ready for a new stream. The explicit clear matters because a
// moved-from vector has no specified content.
std::vector<uint8_t> BitWriter::Finish() {
  AlignToByte();
  std::vector<uint8_t> out = std::move(bytes_);
  bytes_.clear();
  bits_ = 0;
  return out;
}

// --- Tree shapes ---------------------------------------------------------------

bool TreeShape::Valid() const {
  // Counts the subtrees still owed while walking in preorder: a leaf settles one, an internal node
  // settles one and opens two. Internal, leaf, leaf goes 1, 2, 1, 0. Reaching 0 before the last
  // node means surplus nodes, ending above 0 means missing ones.
  size_t need = 1;
  for (int32_t n : nodes) {
    if (need == 0) return false;
    --need;
    if (n == kInternal) {
      need += 2;
    } else if (n < 0 || n > 0xFFFF) {
      return false;
    }
  }
  return need == 0 && !nodes.empty();
}

// Leaves come in preorder, the same order as Codes(), so callers can pair the two lists by index.
std::vector<uint32_t> TreeShape::Leaves() const {
  std::vector<uint32_t> out;
  for (int32_t n : nodes)
    if (n != kInternal) out.push_back(static_cast<uint32_t>(n));
  return out;
}

// Walks the preorder list with a stack of codes for the subtrees to come. Each step down adds its
// bit above the earlier ones, so the branch at the root is bit 0, which PutBits sends first. For
// internal, A, internal, B, C, the codes in sending order are 0, 10 and 11. A lone leaf gets a
// code of length 0.
std::vector<Code> TreeShape::Codes() const {
  if (!Valid()) throw std::invalid_argument("not a complete code tree");
  std::vector<Code> out;
  std::vector<Code> pending{Code{}};
  for (int32_t n : nodes) {
    Code c = pending.back();
    pending.pop_back();
    if (n == kInternal) {
      if (c.length >= 32) throw std::invalid_argument("code longer than 32 bits");
      // The 1 side is pushed first so that the 0 side is popped first, matching preorder.
      pending.push_back(Code{c.bits | (1u << c.length), c.length + 1});
      pending.push_back(Code{c.bits, c.length + 1});
    } else {
      out.push_back(c);
    }
  }
  return out;
}

TreeShape ShapeFromLengths(std::vector<std::pair<uint32_t, uint32_t>> valueLengths) {
  if (valueLengths.empty()) throw std::invalid_argument("a tree needs a leaf");
  // A single symbol needs no bits, and HuffmanLengths gives it length 0. With two or more leaves,
  // length 0 is refused below.
  if (valueLengths.size() == 1) {
    if (valueLengths[0].second != 0) throw std::invalid_argument("a lone leaf has length 0");
    return TreeShape::Leaf(valueLengths[0].first);
  }
  // In order of length, then value: by length into buckets (lengths above
  // 32 together after them, refused when reached), each bucket in order of
  // value (sorted where it comes out of order).
  std::array<size_t, 35> start{};
  // Counts go one place above their length, so that the running sum turns start[k] into the first
  // position of length k and start[k + 1] into its end.
  for (const auto& [value, len] : valueLengths) ++start[std::min<uint32_t>(len, 33) + 1];
  for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
  std::vector<std::pair<uint32_t, uint32_t>> sorted(valueLengths.size());
  {
    // The scatter advances its own copy, because start is still needed for the bucket limits in
    // the sort that follows.
    std::array<size_t, 35> at = start;
    for (const auto& vl : valueLengths) sorted[at[std::min<uint32_t>(vl.second, 33)]++] = vl;
  }
  for (size_t k = 0; k + 1 < start.size(); ++k) {
    auto from = sorted.begin() + static_cast<ptrdiff_t>(start[k]), to = sorted.begin() + static_cast<ptrdiff_t>(start[k + 1]);
    if (!std::is_sorted(from, to)) std::sort(from, to);
  }
  // Canonical codes, most significant bit first, given in order of code:
  // the tree in preorder (the 0 side first) is each leaf after the nodes
  // between it and the leaf before.  Code c + 1 leaves the nodes above the
  // trailing ones of c, of length L; the next leaf of length L' is as many
  // nodes below the one it turns as L' - L more.
  TreeShape shape;
  shape.nodes.reserve(2 * sorted.size() - 1);
  uint64_t code = 0;
  uint32_t length = 0;
  for (size_t i = 0; i < sorted.size(); ++i) {
    const auto& [value, len] = sorted[i];
    if (len == 0 || len > 32) throw std::invalid_argument("code lengths must be 1 to 32");
    if (value > 0xFFFF) throw std::invalid_argument("leaf values are 16-bit");
    // Has to be worked out before code is shifted, while code - 1 is still the previous leaf's
    // code. For four leaves of length 2 the counts are 2, 0, 1, 0: the third leaf follows code 01,
    // whose one trailing 1 means climbing out of the left half and opening one new node.
    const uint32_t nodes = i == 0 ? len : len - length + static_cast<uint32_t>(__builtin_ctzll(~(code - 1)));
    code <<= (len - length);
    length = len;
    // Lengths 1, 1, 1 fail here: the third code would be 2, which does not fit in one bit.
    if (code >> len) throw std::invalid_argument("code lengths overfill the code space");
    shape.nodes.insert(shape.nodes.end(), nodes, TreeShape::kInternal);
    shape.nodes.push_back(static_cast<int32_t>(value));
    ++code;
  }
  // A complete tree ends with the all-ones code, so the next code is exactly 2 to the last length.
  // Lengths 1, 2 end at 3 rather than 4 and are refused.
  if (code != (uint64_t{1} << length)) throw std::invalid_argument("code lengths leave gaps");
  return shape;
}

namespace {

// Sorts (weight, leaf) pairs given in order of leaf into order of weight,
// then leaf: a byte of the weights at a time, from the lowest, each pass
// keeping the order of the one before.
void SortByWeight(std::vector<std::pair<uint64_t, size_t>>* pairs) {
  std::vector<std::pair<uint64_t, size_t>>& a = *pairs;
  // Comparing whole pairs orders by weight, then leaf, so short lists come out just as the byte
  // passes would leave them.
  if (a.size() < 64) {
    std::sort(a.begin(), a.end());
    return;
  }
  // The OR of all weights shows the highest byte in use, which lets the loop stop before passes
  // over bytes that are zero everywhere.
  uint64_t all = 0;
  for (const auto& p : a) all |= p.first;
  std::vector<std::pair<uint64_t, size_t>> b(a.size());
  for (unsigned shift = 0; shift < 64 && (all >> shift) != 0; shift += 8) {
    std::array<size_t, 256> at{};
    for (const auto& p : a) ++at[(p.first >> shift) & 0xFF];
    if (at[(a[0].first >> shift) & 0xFF] == a.size()) continue;  // one byte for all
    size_t sum = 0;
    // Turns counts into start positions in place: 2, 0, 3 becomes 0, 2, 2.
    for (size_t& c : at) sum += std::exchange(c, sum);
    for (const auto& p : a) b[at[(p.first >> shift) & 0xFF]++] = p;
    a.swap(b);
  }
}

// Plain Huffman depths (no limit) for the used symbols.
std::vector<uint32_t> PlainHuffman(const std::vector<uint64_t>& w) {
  // Unused symbols keep length 0, and so does a symbol that is the only one used.
  std::vector<uint32_t> len(w.size(), 0);
  std::vector<size_t> used;
  for (size_t i = 0; i < w.size(); ++i)
    if (w[i] > 0) used.push_back(i);
  if (used.size() <= 1) return len;
  // Nodes 0..n-1 are leaves; internal nodes follow.
  size_t n = used.size();
  std::vector<int64_t> parent(2 * n - 1, -1);
  // The two lightest nodes are joined, ties going to the lower node: the
  // leaves in order of weight, and the joined nodes, which are made in
  // order of weight and numbered after every leaf, are two queues whose
  // fronts hold the lightest.
  std::vector<uint64_t> weight(2 * n - 1);
  std::vector<std::pair<uint64_t, size_t>> leaves(n);  // weight, leaf
  for (size_t i = 0; i < n; ++i) {
    weight[i] = w[used[i]];
    leaves[i] = {weight[i], i};
  }
  SortByWeight(&leaves);
  size_t leaf = 0, joined = n, next = n;
  auto lightest = [&] {
    // The strict comparison lets a leaf win a tie against a joined node. For weights 1, 1, 2 the
    // first join weighs 2, the leaf of weight 2 is then taken ahead of it, and the depths are 2,
    // 2, 1.
    if (joined < next && (leaf == n || weight[joined] < leaves[leaf].first)) return joined++;
    return leaves[leaf++].second;
  };
  while (next < 2 * n - 1) {
    const size_t a = lightest(), b = lightest();
    parent[a] = parent[b] = static_cast<int64_t>(next);
    weight[next++] = weight[a] + weight[b];
  }
  std::vector<uint32_t> depth(2 * n - 1, 0);
  // A parent is always numbered above its children, so going down from just below the root finds
  // each parent's depth already set.
  for (size_t i = 2 * n - 2; i-- > 0;) depth[i] = depth[static_cast<size_t>(parent[i])] + 1;
  for (size_t i = 0; i < n; ++i) len[used[i]] = depth[i];
  return len;
}

}  // namespace

std::vector<uint32_t> HuffmanLengths(const std::vector<uint64_t>& weights, uint32_t maxLength) {
  size_t used = 0;
  for (uint64_t x : weights) used += x > 0;
  if (maxLength > 32) maxLength = 32;
  // Refuses more than 2 to the maxLength symbols: with a limit of 2, four symbols pass (3 >> 2 is
  // 0) and five do not (4 >> 2 is 1). The clamp to 32 above keeps this shift in range.
  if (used > 1 && (maxLength == 0 || (static_cast<uint64_t>(used) - 1) >> maxLength) != 0)
    throw std::invalid_argument("too many symbols for the longest code allowed");
  std::vector<uint64_t> w = weights;
  for (;;) {
    std::vector<uint32_t> len = PlainHuffman(w);
    if (*std::max_element(len.begin(), len.end()) <= maxLength) return len;
    // Flatten the weights until the tree is shallow enough; all weights 1
    // give a balanced tree, which always fits.
    bool changed = false;
    // Weights of 1 stay put, so no used symbol drops to 0 and loses its code. Weights 5, 3, 1
    // become 2, 1, 1 and then 1, 1, 1.
    for (uint64_t& x : w) {
      if (x > 1) {
        x >>= 1;
        changed = true;
      }
    }
    if (!changed) throw std::logic_error("Huffman lengths do not fit the limit");
  }
}

TreeShape HuffmanShape(const std::vector<std::pair<uint32_t, uint64_t>>& valueWeights,
                       uint32_t maxLength) {
  std::vector<uint64_t> w;
  w.reserve(valueWeights.size());
  for (const auto& vw : valueWeights) {
    // A zero weight would come back as length 0, which means no code rather than a long one.
    if (vw.second == 0) throw std::invalid_argument("a leaf needs a weight");
    w.push_back(vw.second);
  }
  std::vector<uint32_t> len = HuffmanLengths(w, maxLength);
  std::vector<std::pair<uint32_t, uint32_t>> vl;
  vl.reserve(w.size());
  for (size_t i = 0; i < w.size(); ++i) vl.emplace_back(valueWeights[i].first, len[i]);
  return ShapeFromLengths(std::move(vl));
}

// --- Byte trees ----------------------------------------------------------------

ByteTree::ByteTree(TreeShape shape) : shape_(std::move(shape)) {
  if (!shape_.Valid()) throw std::invalid_argument("byte tree: not a complete code tree");
  std::vector<uint32_t> leaves = shape_.Leaves();
  std::vector<Code> codes = shape_.Codes();
  for (size_t i = 0; i < leaves.size(); ++i) {
    // Checked before the value is used as an index into the 256-entry tables.
    if (leaves[i] > 255) throw std::invalid_argument("byte tree: leaf value above 255");
    if (has_[leaves[i]]) throw std::invalid_argument("byte tree: repeated leaf value");
    has_[leaves[i]] = true;
    codes_[leaves[i]] = codes[i];
  }
}

ByteTree ByteTree::FromFrequencies(const std::array<uint64_t, 256>& freq, uint32_t maxLength) {
  std::vector<std::pair<uint32_t, uint64_t>> vw;
  for (uint32_t v = 0; v < 256; ++v)
    if (freq[v] > 0) vw.emplace_back(v, freq[v]);
  if (vw.empty()) return ByteTree();
  return ByteTree(HuffmanShape(vw, maxLength));
}

Code ByteTree::CodeOf(uint8_t value) const {
  if (!has_[value])
    throw std::invalid_argument("byte tree has no leaf " + std::to_string(value));
  return codes_[value];
}

void ByteTree::Put(BitWriter& out, uint8_t value) const {
  Code c = CodeOf(value);
  out.PutBits(c.bits, c.length);
}

// Preorder, 1 for an internal node and 0 plus eight bits for a leaf, then a closing 0 bit. A tree
// of n leaves takes 10n bits: n - 1 for internal nodes, 9n for leaves, and 1 at the end.
void WriteByteTreeBody(BitWriter& out, const TreeShape& shape) {
  for (int32_t n : shape.nodes) {
    if (n == TreeShape::kInternal) {
      out.PutBit(1);
    } else {
      out.PutBit(0);
      out.PutBits(static_cast<uint32_t>(n) & 0xFF, 8);
    }
  }
  out.PutBit(0);
}

void ByteTree::WriteBody(BitWriter& out) const { WriteByteTreeBody(out, shape_); }

// --- Value trees -----------------------------------------------------------------

ValueTree::ValueTree(TreeShape body, std::array<uint16_t, 3> escapes, std::optional<ByteTree> low,
                     std::optional<ByteTree> high)
    : present_(true),
      body_(std::move(body)),
      escapes_(escapes),
      low_(std::move(low)),
      high_(std::move(high)) {
  if (!body_.Valid()) throw std::invalid_argument("value tree: not a complete code tree");
  leafValues_ = body_.Leaves();
  leafCodes_ = body_.Codes();
  for (size_t i = 0; i < leafValues_.size(); ++i) {
    uint32_t v = leafValues_[i];
    // A leaf that equals an escape value stands for a recent value and never becomes an ordinary
    // leaf. When escape values coincide, the lowest k gets the leaf.
    int k = v == escapes_[0] ? 0 : v == escapes_[1] ? 1 : v == escapes_[2] ? 2 : -1;
    if (k >= 0) {
      recentLeaf_[k] = static_cast<int32_t>(i);  // a later leaf takes the place, as when read
    } else {
      ordinary_.emplace_back(static_cast<uint16_t>(v), static_cast<uint32_t>(i));
    }
  }
  std::sort(ordinary_.begin(), ordinary_.end());
  // After the sort, equal values are neighbours, so one pass finds any repeat.
  for (size_t i = 1; i < ordinary_.size(); ++i)
    if (ordinary_[i].first == ordinary_[i - 1].first)
      throw std::invalid_argument("value tree: two leaves of value " +
                                  std::to_string(ordinary_[i].first));
  // Every value's leaf at hand: the encoder looks one up for each value it codes.
  leafOf_.assign(65536, -1);
  for (const auto& [v, i] : ordinary_) leafOf_[v] = static_cast<int32_t>(i);
}

// present_ comes first because the lookup table is filled by the constructor that takes a body. An
// escape value answers false here even though the tree has a leaf for it.
bool ValueTree::HasOrdinary(uint16_t value) const { return present_ && leafOf_[value] >= 0; }

Code ValueTree::OrdinaryCode(uint16_t value) const {
  if (!HasOrdinary(value)) throw std::invalid_argument("value tree has no leaf " + std::to_string(value));
  return leafCodes_[static_cast<size_t>(leafOf_[value])];
}

Code ValueTree::RecentCode(int k) const {
  if (k < 0 || k > 2 || !HasRecent(k))
    throw std::invalid_argument("value tree has no recent-value leaf " + std::to_string(k));
  return leafCodes_[static_cast<size_t>(recentLeaf_[k])];
}

// Counts 4 for each node, 2n - 1 nodes for n leaves, plus one spare node for each recent value
// without a leaf. Five leaves, one of them recent, give 4 * (9 + 2) = 44.
uint32_t ValueTree::TreeSize() const {
  if (!present_) return 4;
  uint32_t spare = 0;
  for (int k = 0; k < 3; ++k) spare += recentLeaf_[k] < 0;
  return 4 * (2 * static_cast<uint32_t>(leafValues_.size()) - 1 + spare);
}

// A 0 flag for a byte tree means the one last stored in state is used again. New byte trees enter
// state before the leaves are written, because the leaves are coded through state, low byte first.
void ValueTree::Write(BitWriter& out, ByteTreeState& state) const {
  if (!present_) {
    out.PutBit(0);
    return;
  }
  out.PutBit(1);
  out.PutBit(low_ ? 1 : 0);
  if (low_) {
    low_->WriteBody(out);
    state.low = low_;
  }
  out.PutBit(high_ ? 1 : 0);
  if (high_) {
    high_->WriteBody(out);
    state.high = high_;
  }
  // Catches the first tree present in a section omitting a byte tree: there is nothing yet to
  // reuse.
  if (!state.low || !state.high)
    throw std::invalid_argument("value tree reuses a byte tree that no earlier tree stored");
  for (uint16_t e : escapes_) out.Put16(e);
  for (int32_t n : body_.nodes) {
    if (n == TreeShape::kInternal) {
      out.PutBit(1);
    } else {
      out.PutBit(0);
      state.low->Put(out, static_cast<uint8_t>(n & 0xFF));
      state.high->Put(out, static_cast<uint8_t>(n >> 8));
    }
  }
  out.PutBit(0);
}

std::vector<uint8_t> WriteTreesSection(const std::array<ValueTree, 4>& trees,
                                       std::array<uint32_t, 4>* treeSizes) {
  BitWriter out;
  // One state runs through all four trees, so their order matters: a tree can reuse byte trees
  // only from those written before it.
  ByteTreeState state;
  for (size_t i = 0; i < 4; ++i) {
    trees[i].Write(out, state);
    if (treeSizes) (*treeSizes)[i] = trees[i].TreeSize();
  }
  out.PadToMultiple(4);
  return out.Finish();
}

// --- Frame stream -----------------------------------------------------------------

void FrameStream::Emit(int tree, Code code, uint16_t value, bool recent) {
  // The Put methods all end here, so the recent values advance for each value written, whichever
  // kind of leaf coded it. A write that bypassed this would put later recent codes out of step.
  bits_.PutBits(code.bits, code.length);
  recentUses_[tree] += recent;
  recent_[tree].Update(value);
}

// Takes the shortest code available for the value. Only a strictly shorter recent code replaces
// the one held, so a tie goes to the ordinary leaf, then to the lowest k; CodedBits counts ties
// the same way, which keeps its recent-use figures in line with the stream.
void FrameStream::PutValue(int tree, uint16_t value) {
  const ValueTree& t = (*trees_)[tree];
  bool found = false, recent = false;
  Code best;
  if (t.Present() && t.HasOrdinary(value)) {
    best = t.OrdinaryCode(value);
    found = true;
  }
  for (int k = 0; k < 3; ++k) {
    if (recent_[tree].r[k] == value && t.HasRecent(k)) {
      Code c = t.RecentCode(k);
      if (!found || c.length < best.length) {
        best = c;
        found = true;
        recent = true;
      }
    }
  }
  if (!found)
    throw std::invalid_argument("tree " + std::to_string(tree) + " cannot code value " +
                                std::to_string(value));
  Emit(tree, best, value, recent);
}

// Uses the ordinary leaf even when a recent code would be shorter, and throws if the tree has no
// such leaf.
void FrameStream::PutOrdinary(int tree, uint16_t value) {
  Emit(tree, (*trees_)[tree].OrdinaryCode(value), value, false);
}

void FrameStream::PutRecent(int tree, int k) {
  Code c = (*trees_)[tree].RecentCode(k);
  // The value is passed by copy, so the update of the recent values inside Emit cannot change it
  // midway.
  Emit(tree, c, recent_[tree].r[k], true);
}

void FrameStream::PutFull(const uint8_t pixels[16]) {
  for (int y = 0; y < 4; ++y) {
    const uint8_t* p = pixels + 4 * y;
    // In each row the right pair goes before the left, and the left pixel of a pair is the low
    // byte. A row of 0x10, 0x20, 0x30, 0x40 is written as 0x4030, then 0x2010.
    PutValue(kFullTree, static_cast<uint16_t>(p[2] | (p[3] << 8)));
    PutValue(kFullTree, static_cast<uint16_t>(p[0] | (p[1] << 8)));
  }
}

// Zero padding brings the stream to whole groups of four bytes: 37 bits fill five bytes and come
// out as eight.
std::vector<uint8_t> FrameStream::Finish() {
  bits_.PadToMultiple(4);
  return bits_.Finish();
}

}  // namespace vexla::writer
