// Huffman trees of a movie: the bit reader, byte trees, the four value trees
// with their lookup tables and recent values (the TreeSet).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexla {

/// Size in bytes of the fixed part of a TreeSet.
inline constexpr uint32_t kTreeSetFixedSize = 29800;
/// A TreeSet must be smaller than this (node positions fit in 24 bits).
inline constexpr uint32_t kTreeSetLimit = 16u << 20;

/// The four value trees, in the order of the trees section.
enum ValueTree : int { MonoMapTree = 0, MonoColourTree = 1, FullTree = 2, TypeTree = 3 };

uint32_t TreeSetFixedSize();

/// Bytes to allocate for a TreeSet with these node-area sizes (the accounted
/// 29800 + S1 + S2 + S3 + S4, plus the implementation's own spare words), or
/// 0 when the set would reach kTreeSetLimit.
size_t TreeSetAllocBytes(const uint32_t sizes[4]);

/// Reads the trees section from `scratch` (section bytes from offset 4096,
/// `sectionBytes` of them; `scratchBytes` is the whole area, at least 8192)
/// and fills `treeSet` (TreeSetAllocBytes(sizes) bytes, 16-byte aligned).
/// Returns false when the section is malformed: a byte tree of more than 511
/// nodes, a value tree whose nodes and spare words exceed its size, or a
/// section that ends before its four trees.  The set is then still safe to
/// decode with (every tree yields 0).
bool BuildTreeSet(uint8_t* scratch, size_t scratchBytes, size_t sectionBytes, void* treeSet,
                  const uint32_t sizes[4]);

/// Sets the recent values of all four trees to their reset values.
void ResetRecentValues(void* treeSet);

}  // namespace vexla
