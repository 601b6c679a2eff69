// Byte trees: 8-bit Huffman trees, shared by the value trees of a movie and
// the audio decoder.  One reader and one walker for both bit readers (BitReader in the plain
// paths and tree building, FastBitReader in the fast audio decoder).
#pragma once

#include <cstdint>

#include "video/bitreader.h"

namespace vexla {

/// The single leaf 0: what an area holds before any tree was read into it.
inline constexpr uint32_t kByteTreeEmpty = 0x80000000u;

/// Most words a byte tree takes (256 leaves).
inline constexpr uint32_t kByteTreeMaxNodes = 511;

/// Stack tops of the pre-order tree readers that are not node positions:
/// Last lies below every internal node of the tree (popping it means the
/// tree's last leaf), End below Last (popping it means the closing bit).
inline constexpr uint32_t kTreeStackLast = 0xFFFFFFFEu;
inline constexpr uint32_t kTreeStackEnd = 0xFFFFFFFFu;

/// Reads one byte tree body (pre-order, 1 = internal, 0 = leaf + 8 bits,
/// closing 0) into node words from `nodes`: a leaf is 0x80000000 | value, an
/// internal node the byte distance to its second child (its first child is
/// the next word).  At most `capacity` words are written.  Returns false when
/// the tree needs more (a valid tree has at most 511 nodes); the area then
/// holds the single leaf 0, so that decoding with it stays inside it.
/// Returns true for the tree's words even when the data ran out (missing bits
/// read as 0, see the readers' Overrun).  `Reader` is BitReader or
/// FastBitReader (anything with Bit() and Bits(n)).
template <typename Reader>
bool ReadByteTree(Reader& bits, uint32_t* nodes, uint32_t capacity) {
  if (capacity > kByteTreeMaxNodes) capacity = kByteTreeMaxNodes;
  // The stack of internal nodes whose first sub-tree is still being read is
  // kept as a chain through their own (reserved, not yet written) words.
  uint32_t top = kTreeStackLast;
  uint32_t next = 0;
  for (;;) {
    if (bits.Bit()) {
      if (next >= capacity) break;
      nodes[next] = top;
      top = next++;
      continue;
    }
    const uint32_t t = top;
    if (t == kTreeStackEnd) return true;
    top = t == kTreeStackLast ? kTreeStackEnd : nodes[t];
    if (next >= capacity) break;
    nodes[next] = 0x80000000u | bits.Bits(8);
    ++next;
    if (t != kTreeStackLast) nodes[t] = (next - t) * 4;  // to the word after the leaf
  }
  if (capacity > 0) nodes[0] = kByteTreeEmpty;
  return false;
}

/// The next 8-bit value coded with the byte tree at `nodes`, one bit per
/// step.  The area must hold a tree written by ReadByteTree, or at least the
/// leaf word kByteTreeEmpty (an area that no tree filled).  `Reader` as for
/// ReadByteTree.
template <typename Reader>
uint8_t DecodeByteTree(const uint32_t* nodes, Reader& bits) {
  uint32_t w = *nodes;
  while (!(w & 0x80000000u)) {
    if (bits.Bit()) nodes += w / 4;
    else ++nodes;
    w = *nodes;
  }
  return static_cast<uint8_t>(w);
}

/// A byte tree's lookup table, for decoders that take many codes from one
/// tree (an audio chunk, a value tree's leaves): entry i describes the walk
/// driven by the low Width() bits of i, as many as the tree's deepest code
/// and at most kBits.  A code of at most that many bits decodes in one step;
/// a longer one goes on bit by bit from the node its first bits reach.  Bits
/// are consumed exactly as DecodeByteTree consumes them.
class ByteTreeTable {
 public:
  static constexpr unsigned kBits = 10;

  /// The table of the tree at `tree`, as ReadByteTree wrote it (every
  /// distance stays inside the tree's at most 511 words) or kByteTreeEmpty.
  void Build(const uint32_t* tree);

  /// The next value.  The caller has made kBits bits available
  /// (FastBitReader::Need); after a long code that many are available
  /// again, so two codes in a row need one Need of twice that.
  uint32_t Decode(FastBitReader& br) const {
    const uint32_t e = entry_[br.Peek(bits_)];
    if (e & kLongCode) [[unlikely]] {
      br.Skip(bits_);
      const uint32_t v = DecodeByteTree(nodes_ + (e & 0x1FF), br);
      br.Need(kBits);  // what a short code would have left
      return v;
    }
    br.Skip(e >> 8);
    return e & 0xFFu;
  }

  unsigned Width() const { return bits_; }

  /// For table builders: the code that the bits of `index` start with, as
  /// value | length << 8, or -1 when it is longer than Width() bits.
  int32_t Code(uint32_t index) const {
    const uint32_t e = entry_[index & ((1u << bits_) - 1)];
    return e & kLongCode ? -1 : static_cast<int32_t>(e);
  }

 private:
  // Entries: value | length << 8, or kLongCode | the node's word index.
  static constexpr uint16_t kLongCode = 0x8000;
  const uint32_t* nodes_ = nullptr;
  unsigned bits_ = 0;
  uint16_t entry_[1u << kBits];
};

}  // namespace vexla
