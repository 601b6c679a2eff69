// Huffman trees of a movie: the bit reader, byte trees, the four value trees
// with their lookup tables and recent values (the TreeSet).
//
// A TreeSet is one block of 32-bit words:
//
//   offset     0  tree sizes S1..S4 as given
//   offset    16  lookup tables of the four value trees (2048, 1024, 4096 and
//                 256 entries): node byte position << 8 | bits consumed
//   offset 29712  InternalMarker
//   offset 29716  four ValueTreeRecords
//   offset 29780  the roots of the four trees (byte positions), one spare word
//   offset 29800  node areas 1..4 (each starts on a word boundary: an area of
//                 a size that is not a multiple of 4 is followed by padding)
//   then          one private word per tree, for absent trees whose node area
//                 cannot hold a word, and a pointer to the decoder's own
//                 long-code tables (null when it has none; see longcodes.h)
//
// Node words: low half the coded value, high half the output value (equal
// until a colour translation rewrites the high halves of colour leaves); an
// internal node has InternalMarker in its low half and the leaf count of its
// first sub-tree in its high half: its first child is the next word, its
// second child 2 x that count words further on.  Recent values live in the
// recent-value leaves (or in spare words after a tree's last node).
#pragma once

#include <cstddef>
#include <cstdint>

#include "video/bytetree.h"

namespace vexla {

/// Size in bytes of the fixed part of a TreeSet.
inline constexpr uint32_t kTreeSetFixedSize = 29800;
/// A TreeSet must be smaller than this (node positions fit in 24 bits).
inline constexpr uint32_t kTreeSetLimit = 16u << 20;

/// The four value trees, in the order of the trees section.
enum ValueTree : int { MonoMapTree = 0, MonoColourTree = 1, FullTree = 2, TypeTree = 3 };

/// Lookup table widths and byte offsets, in tree order.
inline constexpr unsigned kLookupBits[4] = {11, 10, 12, 8};
inline constexpr uint32_t kLookupOffset[4] = {16, 16 + 8192, 16 + 8192 + 4096,
                                              16 + 8192 + 4096 + 16384};
inline constexpr uint32_t kMarkerOffset = 29712;
inline constexpr uint32_t kRecordsOffset = 29716;
inline constexpr uint32_t kRootsOffset = 29780;

/// Per value tree: the reset value of its recent values (a whole node word;
/// a colour translation may put a translated pair into the high half), then
/// the byte positions within the TreeSet of the words holding R0, R1, R2.
struct ValueTreeRecord {
  uint32_t resetValue;
  uint32_t recent[3];
};

uint32_t TreeSetFixedSize();

/// Bytes behind the node areas: the four private words and the pointer.
inline constexpr uint32_t kTreeSetTailBytes = 16 + 8;

/// Bytes to allocate for a TreeSet with these node-area sizes (the accounted
/// 29800 + S1 + S2 + S3 + S4, plus the implementation's own spare words), or
/// 0 when the set would reach kTreeSetLimit.
size_t TreeSetAllocBytes(const uint32_t sizes[4]);

/// Reads the trees section from `scratch` (section bytes from offset 4096,
/// `sectionBytes` of them; `scratchBytes` is the whole area, at least 8192)
/// and fills `treeSet` (TreeSetAllocBytes(sizes) bytes, 16-byte aligned).
/// Only the section bytes are read; the scratch area is not written.
/// Returns false when the section is malformed: a byte tree of more than 511
/// nodes, a value tree whose nodes and spare words exceed its size, a first
/// sub-tree of more than 65535 leaves, a section that ends before its four
/// trees, or trees that use all 65536 values (no InternalMarker is left).  The
/// set is then still safe to decode with (every tree yields 0).
bool BuildTreeSet(uint8_t* scratch, size_t scratchBytes, size_t sectionBytes, void* treeSet,
                  const uint32_t sizes[4]);

/// Sets the recent values of all four trees to their reset values.
void ResetRecentValues(void* treeSet);

/// The next value coded with `tree`, through its lookup table, updating the
/// tree's recent values.  A code that needs bits beyond the end of the data
/// after the table's width yields 0 and leaves the recent values alone.
uint16_t DecodeTreeValue(void* treeSet, ValueTree tree, BitReader& bits);

/// The same as a plain bit-by-bit walk from the root (no lookup table).
uint16_t DecodeTreeValueReference(void* treeSet, ValueTree tree, BitReader& bits);

// Accessors for the decoders and for a colour translation.

inline uint32_t* TreeWords(void* treeSet, uint32_t bytePos) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(treeSet) + bytePos);
}
inline uint16_t TreeInternalMarker(const void* treeSet) {
  return static_cast<uint16_t>(*reinterpret_cast<const uint32_t*>(
      static_cast<const uint8_t*>(treeSet) + kMarkerOffset));
}
inline ValueTreeRecord* TreeRecord(void* treeSet, ValueTree tree) {
  return reinterpret_cast<ValueTreeRecord*>(static_cast<uint8_t*>(treeSet) + kRecordsOffset) +
         tree;
}
inline const uint32_t* TreeLookup(const void* treeSet, ValueTree tree) {
  return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(treeSet) +
                                           kLookupOffset[tree]);
}
/// Byte position of the root word of `tree`.
inline uint32_t TreeRoot(const void* treeSet, ValueTree tree) {
  return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(treeSet) +
                                           kRootsOffset)[tree];
}
/// Byte offset of the long-code tables' pointer (not aligned to 8).
size_t TreeSetAttachmentOffset(const void* treeSet);

/// Node area of `tree`: its words (`*words` of them, its TreeSize / 4), the
/// spare words of its recent values included.
uint32_t* TreeNodeArea(void* treeSet, ValueTree tree, uint32_t* words);

}  // namespace vexla
