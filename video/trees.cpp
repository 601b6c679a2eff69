// Building a TreeSet from a movie's trees section, and decoding values with it.
#include "video/trees.h"

#include <cstring>

namespace vexla {

namespace {

constexpr uint32_t kByteAreaWords = 512;  // 2048 bytes, as in the scratch layout

uint32_t Round4(uint32_t n) { return (n + 3u) & ~3u; }

/// Byte position of node area `tree` (each area starts on a word boundary).
uint64_t AreaOffset(const uint32_t sizes[4], int tree) {
  uint64_t pos = kTreeSetFixedSize;
  for (int j = 0; j < tree; ++j) pos += Round4(sizes[j]);
  return pos;
}

/// Byte position of the private word of `tree`, behind the node areas.
uint32_t PrivateWord(const uint32_t sizes[4], int tree) {
  return static_cast<uint32_t>(AreaOffset(sizes, 4) + 4u * static_cast<uint32_t>(tree));
}

/// The word an absent tree decodes from and keeps its recent values in: the
/// first word of its own node area, or its private word if the area is empty.
uint32_t AbsentWord(const uint32_t sizes[4], int tree) {
  return sizes[tree] >= 4 ? static_cast<uint32_t>(AreaOffset(sizes, tree))
                          : PrivateWord(sizes, tree);
}

/// What a value tree left after reading its body.
struct BuiltTree {
  bool present = false;
  uint32_t nodes = 0;  // words written from the start of the area
};

/// Makes `tree` absent: its root, recent values and whole lookup table name
/// one word holding the reset value 0.
void SetAbsent(uint8_t* set, const uint32_t sizes[4], int tree) {
  uint32_t w = AbsentWord(sizes, tree);
  *TreeWords(set, w) = 0;
  ValueTreeRecord* rec = TreeRecord(set, static_cast<ValueTree>(tree));
  rec->resetValue = 0;
  rec->recent[0] = rec->recent[1] = rec->recent[2] = w;
  TreeWords(set, kRootsOffset)[tree] = w;
  uint32_t* table = TreeWords(set, kLookupOffset[tree]);
  for (uint32_t i = 0; i < (1u << kLookupBits[tree]); ++i) table[i] = w << 8;
}

/// Every tree absent, every node word a leaf 0: the safe state of a set
/// whose section could not be used.
void MakeSafe(uint8_t* set, const uint32_t sizes[4]) {
  std::memset(set + kTreeSetFixedSize, 0,
              static_cast<size_t>(AreaOffset(sizes, 4) + kTreeSetTailBytes - kTreeSetFixedSize));
  *TreeWords(set, kMarkerOffset) = 1;
  for (int k = 0; k < 4; ++k) SetAbsent(set, sizes, k);
}

/// Reads one value tree (presence bit, byte trees, escapes, body) into its
/// node area in the intermediate form: leaves value << 16 | 1, internal nodes
/// leaf count << 16.  Marks every leaf value in `used`.
bool ReadValueTree(FastBitReader& bits, uint8_t* set, const uint32_t sizes[4], int tree,
                   uint32_t* lowArea, uint32_t* highArea, ByteTreeTable& low, ByteTreeTable& high,
                   uint32_t* used, BuiltTree* out) {
  ValueTreeRecord* rec = TreeRecord(set, static_cast<ValueTree>(tree));
  if (!bits.Bit()) {
    SetAbsent(set, sizes, tree);
    return true;
  }
  if (bits.Bit()) {
    if (!ReadByteTree(bits, lowArea, kByteAreaWords)) return false;
    low.Build(lowArea);
  }
  if (bits.Bit()) {
    if (!ReadByteTree(bits, highArea, kByteAreaWords)) return false;
    high.Build(highArea);
  }
  uint32_t escape[3];
  for (uint32_t& e : escape) e = bits.Bits(16);

  const uint32_t areaPos = static_cast<uint32_t>(AreaOffset(sizes, tree));
  uint32_t* nodes = TreeWords(set, areaPos);
  const uint32_t capacity = sizes[tree] / 4;
  bool hasPlace[3] = {false, false, false};
  *rec = ValueTreeRecord{};

  uint32_t top = kTreeStackLast;
  uint32_t next = 0;
  for (;;) {
    if (bits.Bit()) {
      if (next >= capacity) return false;
      nodes[next] = top;  // the stack is chained through the reserved words
      top = next++;
      continue;
    }
    uint32_t t = top;
    if (t == kTreeStackEnd) break;
    top = t == kTreeStackLast ? kTreeStackEnd : nodes[t];
    if (next >= capacity) return false;
    bits.Need(2 * ByteTreeTable::kBits);
    uint32_t value = low.Decode(bits);
    value |= high.Decode(bits) << 8;
    for (int k = 0; k < 3; ++k) {
      if (value == escape[k]) {
        rec->recent[k] = areaPos + 4 * next;
        hasPlace[k] = true;
        value = 0;
        break;
      }
    }
    used[value >> 5] |= 1u << (value & 31);
    nodes[next] = value << 16 | 1;
    ++next;
    if (t != kTreeStackLast) {
      uint32_t leaves = (next - t) / 2;
      if (leaves > 0xFFFF) return false;
      nodes[t] = leaves << 16;
    }
  }
  // Recent values without a leaf take the words after the last node.
  for (int k = 0; k < 3; ++k) {
    if (hasPlace[k]) continue;
    if (next >= capacity) return false;
    nodes[next] = 1;  // a leaf of value 0 in the intermediate form
    rec->recent[k] = areaPos + 4 * next;
    ++next;
  }
  TreeWords(set, kRootsOffset)[tree] = areaPos;
  out->present = true;
  out->nodes = next;
  return true;
}

void BuildLookupTable(uint8_t* set, int tree, uint16_t marker) {
  const unsigned width = kLookupBits[tree];
  const uint32_t root = TreeRoot(set, static_cast<ValueTree>(tree));
  uint32_t* table = TreeWords(set, kLookupOffset[tree]);
  for (uint32_t i = 0; i < (1u << width); ++i) {
    uint32_t pos = root;
    unsigned usedBits = 0;
    uint32_t w = *TreeWords(set, pos);
    while ((w & 0xFFFF) == marker && usedBits < width) {
      pos += (i >> usedBits) & 1 ? 8 * (w >> 16) : 4;
      ++usedBits;
      w = *TreeWords(set, pos);
    }
    table[i] = pos << 8 | usedBits;
  }
}

}  // namespace

uint32_t TreeSetFixedSize() { return kTreeSetFixedSize; }

size_t TreeSetAllocBytes(const uint32_t sizes[4]) {
  uint64_t accounted = kTreeSetFixedSize;
  for (int k = 0; k < 4; ++k) accounted += sizes[k];
  uint64_t bytes = AreaOffset(sizes, 4) + kTreeSetTailBytes;
  if (accounted >= kTreeSetLimit || bytes >= kTreeSetLimit) return 0;
  return static_cast<size_t>(bytes);
}

size_t TreeSetAttachmentOffset(const void* treeSet) {
  return static_cast<size_t>(AreaOffset(static_cast<const uint32_t*>(treeSet), 4) + 16);
}

uint32_t* TreeNodeArea(void* treeSet, ValueTree tree, uint32_t* words) {
  const uint32_t* sizes = static_cast<const uint32_t*>(treeSet);
  *words = sizes[tree] / 4;
  return TreeWords(treeSet, static_cast<uint32_t>(AreaOffset(sizes, tree)));
}

bool BuildTreeSet(uint8_t* scratch, size_t scratchBytes, size_t sectionBytes, void* treeSet,
                  const uint32_t sizesIn[4]) {
  uint8_t* set = static_cast<uint8_t*>(treeSet);
  uint32_t sizes[4];
  std::memcpy(sizes, sizesIn, sizeof sizes);
  // No set can be allocated for such sizes: there is nothing to fill.
  if (TreeSetAllocBytes(sizes) == 0) return false;
  std::memcpy(set, sizes, sizeof sizes);
  std::memset(set + 16, 0, kTreeSetFixedSize - 16);
  MakeSafe(set, sizes);

  size_t available = scratchBytes > 4096 ? scratchBytes - 4096 : 0;
  size_t readable = sectionBytes < available ? sectionBytes : available;
  FastBitReader bits(scratch + 4096, readable);

  // The two byte-tree areas; one that no tree of this section filled decodes 0.
  uint32_t lowArea[kByteAreaWords];
  uint32_t highArea[kByteAreaWords];
  lowArea[0] = kByteTreeEmpty;
  highArea[0] = kByteTreeEmpty;
  ByteTreeTable low, high;  // the leaves' bytes take many codes from each
  low.Build(lowArea);
  high.Build(highArea);
  // One bit per 16-bit value used by a leaf.  Value 0 always counts: it is
  // the value of recent-value leaves, of absent trees and of unused words.
  static_assert(sizeof(uint32_t) * 2048 == 8192);
  uint32_t used[2048] = {1};

  BuiltTree built[4];
  bool ok = true;
  for (int k = 0; k < 4 && ok; ++k)
    ok = ReadValueTree(bits, set, sizes, k, lowArea, highArea, low, high, used, &built[k]);
  // The trees must lie inside the section (and the section inside the area).
  if (ok && bits.Overrun()) ok = false;

  uint32_t marker = 0;
  if (ok) {
    while (marker < 65536 && (used[marker >> 5] >> (marker & 31)) & 1) ++marker;
    if (marker == 65536) ok = false;
  }
  if (!ok) {
    MakeSafe(set, sizes);
    return false;
  }
  *TreeWords(set, kMarkerOffset) = marker;

  for (int k = 0; k < 4; ++k) {
    if (!built[k].present) continue;
    uint32_t words;
    uint32_t* nodes = TreeNodeArea(set, static_cast<ValueTree>(k), &words);
    for (uint32_t i = 0; i < built[k].nodes; ++i) {
      uint32_t w = nodes[i];
      nodes[i] = w & 1 ? (w & 0xFFFF0000u) | (w >> 16) : (w & 0xFFFF0000u) | marker;
    }
    BuildLookupTable(set, k, static_cast<uint16_t>(marker));
  }
  return true;
}

void ResetRecentValues(void* treeSet) {
  for (int k = 0; k < 4; ++k) {
    const ValueTreeRecord* rec = TreeRecord(treeSet, static_cast<ValueTree>(k));
    for (uint32_t place : rec->recent) *TreeWords(treeSet, place) = rec->resetValue;
  }
}

namespace {

inline uint16_t TakeValue(void* treeSet, ValueTree tree, uint32_t w) {
  const ValueTreeRecord* rec = TreeRecord(treeSet, tree);
  uint32_t* r0 = TreeWords(treeSet, rec->recent[0]);
  if (w != *r0) {
    uint32_t* r1 = TreeWords(treeSet, rec->recent[1]);
    *TreeWords(treeSet, rec->recent[2]) = *r1;
    *r1 = *r0;
    *r0 = w;
  }
  return static_cast<uint16_t>(w >> 16);
}

}  // namespace

uint16_t DecodeTreeValue(void* treeSet, ValueTree tree, BitReader& bits) {
  const uint16_t marker = TreeInternalMarker(treeSet);
  const uint32_t entry = TreeLookup(treeSet, tree)[bits.Peek(kLookupBits[tree])];
  bits.Consume(entry & 0xFF);
  uint32_t pos = entry >> 8;
  uint32_t w = *TreeWords(treeSet, pos);
  while ((w & 0xFFFF) == marker) {
    if (bits.AtEnd()) return 0;
    pos += bits.Bit() ? 8 * (w >> 16) : 4;
    w = *TreeWords(treeSet, pos);
  }
  return TakeValue(treeSet, tree, w);
}

uint16_t DecodeTreeValueReference(void* treeSet, ValueTree tree, BitReader& bits) {
  const uint16_t marker = TreeInternalMarker(treeSet);
  uint32_t pos = TreeRoot(treeSet, tree);
  uint32_t w = *TreeWords(treeSet, pos);
  unsigned depth = 0;
  while ((w & 0xFFFF) == marker) {
    // Past the table's width, a walk that runs out of data ends with 0.
    if (depth >= kLookupBits[tree] && bits.AtEnd()) return 0;
    pos += bits.Bit() ? 8 * (w >> 16) : 4;
    ++depth;
    w = *TreeWords(treeSet, pos);
  }
  return TakeValue(treeSet, tree, w);
}

}  // namespace vexla
