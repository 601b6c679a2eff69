// Long-code tables: the frame decoder's own two-level lookup for value trees
// whose codes often run past their lookup table's width (photographic Full
// trees average more than 13 bits against a 12-bit table).  Built once per
// movie beside the TreeSet, in a block of their own that the movie's memory
// figures count; a set without them decodes through its one-level tables.
//
// Per tree with a table: a first table of 2^width words indexed by the next
// `width` bits (the tree's lookup width), the code lengths of its entries (a
// byte each) and a second table.  A first entry is (second-table index << 12
// | mask) with mask = 2^k - 1: the code's second entry is index + the k bits
// after the first `width` (k = 0 for a code that ends within them), and its
// length byte says it is width + k bits long (or goes on from there), or
// fewer for a code that ends within the first `width`.  Every entry of one
// second table stands for the same number of bits, width + k, so the length
// byte alone says how far the next code starts: the walk to it waits for one
// load from a table a quarter of the first one's size, which stays in the
// nearest cache while the first and second entries (node byte position << 8
// | bits, the lookup tables' format) and the nodes are read beside it.  A
// code longer than its length byte says continues bit by bit from the node
// its second entry names.
//
// The entries name node positions, never values, so a colour translation
// (which rewrites leaves' output halves) does not touch them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexla {

/// Most bits a second table resolves after the first table's.
inline constexpr unsigned kLongCodeSecondBits = 12;
/// Where a first entry's second-table index starts (below it: the mask).
inline constexpr unsigned kSecondIndexShift = kLongCodeSecondBits;

/// The block's head: per value tree, the word offsets of its first and second
/// tables within the block (0: the tree has none).  A tree's code lengths
/// follow its first table, and its second table follows them.
struct LongCodeTables {
  uint32_t first[4];
  uint32_t second[4];
};

/// Words of the code lengths of a tree whose lookup width is `width`.
constexpr uint32_t LongCodeLengthWords(unsigned width) { return (1u << width) / 4; }

/// Which trees get tables: those whose codes run past the lookup width for
/// at least 1/64 of the values (reckoned from the code lengths), or,
/// for tests of the decoder, every tree but the type tree.
enum class LongCodePolicy { WherePaying, EveryTree };

/// Bytes of the long-code tables for a TreeSet that BuildTreeSet filled, or
/// 0 when no tree gets tables.
size_t LongCodeTableBytes(const void* treeSet,
                          LongCodePolicy policy = LongCodePolicy::WherePaying);

/// Builds them in `block` (`bytes` = LongCodeTableBytes(treeSet, policy),
/// 4-byte aligned; nothing is written beyond `bytes`) and attaches the block
/// to the set, where DecodeVideoFrame finds it.  The caller keeps owning the
/// block (see DetachLongCodeTables).  BuildTreeSet leaves a set with none
/// attached.
void AttachLongCodeTables(void* treeSet, void* block, size_t bytes,
                          LongCodePolicy policy = LongCodePolicy::WherePaying);

/// The attached block, or null.
const LongCodeTables* LongCodeTablesOf(const void* treeSet);

/// Removes the attachment and returns the block (null if none), for the
/// owner to free.
void* DetachLongCodeTables(void* treeSet);

}  // namespace vexla
