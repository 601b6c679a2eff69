// Building the long-code tables of a TreeSet (see longcodes.h).
#include "video/longcodes.h"

#include <cstring>
#include <initializer_list>

#include "video/trees.h"

namespace vexla {

namespace {

// Trees whose codes run past their lookup width for at least this share of
// the values, reckoned from the code lengths (a code of n bits stands for
// 2^-n of the values): 1/64.
constexpr uint32_t kPayShareShift = 6;
// Second-table entries of one tree at most (the index field has 20 bits).
constexpr uint32_t kMaxSecondEntries = 1u << (32 - kSecondIndexShift);

/// Second-table width for the sub-tree below `pos`: as deep as its codes go
/// (at most kLongCodeSecondBits), but no wider than four entries per code it
/// resolves, so that a lopsided sub-tree cannot make a huge table, and no
/// deeper than its shallowest leaf, so that every entry of the table stands
/// for the same number of bits.
unsigned SubTableBits(const uint8_t* set, uint32_t pos, uint16_t marker) {
  constexpr unsigned kMax = kLongCodeSecondBits;
  // Leaves and internal nodes at each depth down to the shallowest leaf (at
  // most kMax): a depth-first walk that goes no deeper than the shallowest
  // leaf found so far, with a stack as deep as that.
  uint32_t leaves[kMax + 1] = {}, internal[kMax + 1] = {};
  struct Item {
    uint32_t pos;
    unsigned depth;
  };
  Item stack[2 * kMax + 2];
  unsigned sp = 0;
  stack[sp++] = {pos, 0};
  unsigned shallowestLeaf = kMax;
  while (sp > 0) {
    const Item it = stack[--sp];
    uint32_t w;
    std::memcpy(&w, set + it.pos, 4);
    if ((w & 0xFFFF) != marker) {
      ++leaves[it.depth];
      if (it.depth < shallowestLeaf) shallowestLeaf = it.depth;
      continue;
    }
    ++internal[it.depth];
    if (it.depth >= shallowestLeaf) continue;
    stack[sp++] = {it.pos + 8 * (w >> 16), it.depth + 1};
    stack[sp++] = {it.pos + 4, it.depth + 1};
  }
  unsigned k = shallowestLeaf;
  for (; k > 1; --k) {
    uint32_t resolved = internal[k];
    for (unsigned d = 0; d <= k; ++d) resolved += leaves[d];
    if ((1u << k) <= 4 * resolved) break;
  }
  return k;
}

/// The walk from `pos` driven by the low `width` bits of `index`, bit 0
/// first, stopping at a leaf: its node and the bits used.
uint32_t Walk(const uint8_t* set, uint32_t pos, uint32_t index, unsigned width, uint16_t marker,
              unsigned* used) {
  unsigned n = 0;
  uint32_t w;
  std::memcpy(&w, set + pos, 4);
  while ((w & 0xFFFF) == marker && n < width) {
    pos += (index >> n) & 1 ? 8 * (w >> 16) : 4;
    ++n;
    std::memcpy(&w, set + pos, 4);
  }
  *used = n;
  return pos;
}

/// Second-table entries of `tree` (0: it gets no tables), and fills its
/// tables (and its code lengths) when `first` is not null.
uint32_t TreeTables(const uint8_t* set, ValueTree tree, LongCodePolicy policy, uint32_t* first,
                    uint8_t* lengths, uint32_t* second, uint64_t room) {
  const uint64_t limit = room < kMaxSecondEntries ? room : kMaxSecondEntries;
  const unsigned width = kLookupBits[tree];
  const uint32_t entries = 1u << width;
  const uint32_t* lookup = TreeLookup(set, tree);
  const uint16_t marker = TreeInternalMarker(set);
  // Entries of the one-level table that stop at an internal node: codes
  // longer than the width, each entry standing for 2^-width of the values.
  uint32_t longEntries = 0;
  for (uint32_t i = 0; i < entries; ++i) {
    uint32_t w;
    std::memcpy(&w, set + (lookup[i] >> 8), 4);
    if ((w & 0xFFFF) == marker) ++longEntries;
  }
  if (policy == LongCodePolicy::WherePaying &&
      (longEntries == 0 || (longEntries << kPayShareShift) < entries))
    return 0;

  uint32_t next = 0;  // second-table entries so far
  for (uint32_t i = 0; i < entries; ++i) {
    const uint32_t pos = lookup[i] >> 8;
    const unsigned used = lookup[i] & 0xFF;
    uint32_t w;
    std::memcpy(&w, set + pos, 4);
    if ((w & 0xFFFF) != marker) {
      // A code of `used` bits: every index with the same low bits names the
      // same leaf, and the first of them (the index below 2^used) has made
      // its entry already.
      const uint32_t low = i & ((1u << used) - 1);
      if (low != i) {
        if (first) {
          first[i] = first[low];
          lengths[i] = lengths[low];
        }
        continue;
      }
      if (next + 1 > limit) return 0;
      if (first) {
        first[i] = next << kSecondIndexShift;
        lengths[i] = static_cast<uint8_t>(used);
        second[next] = pos << 8 | used;
      }
      ++next;
      continue;
    }
    const unsigned k = SubTableBits(set, pos, marker);
    if (next + (1u << k) > limit) return 0;
    if (first) {
      first[i] = next << kSecondIndexShift | ((1u << k) - 1);
      lengths[i] = static_cast<uint8_t>(width + k);
      for (uint32_t j = 0; j < (1u << k); ++j) {
        unsigned more;
        const uint32_t at = Walk(set, pos, j, k, marker, &more);
        second[next + j] = at << 8 | (width + more);  // more == k: no leaf is shallower
      }
    }
    next += 1u << k;
  }
  return next;
}

/// Words of the tables of a tree with `second` second-table entries.
uint32_t TreeWordsFor(ValueTree tree, uint32_t second) {
  return (1u << kLookupBits[tree]) + LongCodeLengthWords(kLookupBits[tree]) + second;
}

/// The block's head lives at its start; tables follow it.
constexpr uint32_t kHeadWords = sizeof(LongCodeTables) / 4;

}  // namespace

size_t LongCodeTableBytes(const void* treeSet, LongCodePolicy policy) {
  const auto* set = static_cast<const uint8_t*>(treeSet);
  uint64_t words = 0;
  for (ValueTree tree : {MonoMapTree, MonoColourTree, FullTree})
    if (const uint32_t n = TreeTables(set, tree, policy, nullptr, nullptr, nullptr, kMaxSecondEntries)) words += TreeWordsFor(tree, n);
  return words == 0 ? 0 : static_cast<size_t>(4 * (words + kHeadWords));
}

void AttachLongCodeTables(void* treeSet, void* block, size_t bytes, LongCodePolicy policy) {
  auto* set = static_cast<uint8_t*>(treeSet);
  auto* words = static_cast<uint32_t*>(block);
  LongCodeTables head{};
  uint32_t at = kHeadWords;
  for (ValueTree tree : {MonoMapTree, MonoColourTree, FullTree}) {
    // The code lengths follow the first table, and the second table follows
    // them; the fill says how long it came out.
    const uint32_t firstWords = 1u << kLookupBits[tree];
    const uint32_t before = firstWords + LongCodeLengthWords(kLookupBits[tree]);
    if (uint64_t{at} + before > bytes / 4) break;
    auto* lengths = reinterpret_cast<uint8_t*>(words + at + firstWords);
    const uint32_t n = TreeTables(set, tree, policy, words + at, lengths, words + at + before,
                                  bytes / 4 - at - before);
    if (n == 0) continue;
    head.first[tree] = at;
    head.second[tree] = at + before;
    at += TreeWordsFor(tree, n);
  }
  std::memcpy(block, &head, sizeof head);
  std::memcpy(set + TreeSetAttachmentOffset(set), &block, sizeof block);
}

const LongCodeTables* LongCodeTablesOf(const void* treeSet) {
  const LongCodeTables* block;
  std::memcpy(&block, static_cast<const uint8_t*>(treeSet) + TreeSetAttachmentOffset(treeSet),
              sizeof block);
  return block;
}

void* DetachLongCodeTables(void* treeSet) {
  if (!treeSet) return nullptr;
  void* block = const_cast<LongCodeTables*>(LongCodeTablesOf(treeSet));
  void* none = nullptr;
  std::memcpy(static_cast<uint8_t*>(treeSet) + TreeSetAttachmentOffset(treeSet), &none, sizeof none);
  return block;
}

}  // namespace vexla
