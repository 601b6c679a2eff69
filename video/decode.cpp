// DecodeVideoFrame: the fast frame decoder.  Each run goes to the writer of
// its kind, which loops over the run by itself with the value decoding of
// its trees written out in place: one lookup-table step per value and a
// bit-by-bit continuation for codes longer than the table width, or, for a
// tree with long-code tables (longcodes.h), a length byte that says where
// the next code starts, read beside a first and second entry that find the
// code's node, with the bit-by-bit rest only past both.  The hot state (the
// bit reader's buffer and count, the table pointers) stays in registers.
#include <cstring>

#include "video/decode.h"
#include "video/longcodes.h"
#include "video/trees.h"

#if defined(__GNUC__)
#define VEXLA_INLINE __attribute__((always_inline))
#define VEXLA_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define VEXLA_LIKELY(x) __builtin_expect(!!(x), 1)
#else
#define VEXLA_LIKELY(x) (x)
#define VEXLA_INLINE
#define VEXLA_UNLIKELY(x) (x)
#endif

namespace vexla {

namespace {

/// Byte masks of the Mono pattern rows: for a byte b of a pattern map, the low
/// word selects q1 in the pixels of the first row (bits 0-3 of b), the high
/// word in the pixels of the second row (bits 4-7).
struct PatternTable {
  uint64_t mask[256];
  constexpr PatternTable() : mask() {
    for (unsigned b = 0; b < 256; ++b) {
      uint64_t m = 0;
      for (unsigned k = 0; k < 8; ++k)
        if (b >> k & 1) m |= uint64_t{0xFF} << (8 * k);
      mask[b] = m;
    }
  }
};
constexpr PatternTable kPatternRows;

inline void Store4(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline uint32_t Load(const uint8_t* set, uint32_t pos) {
  uint32_t w;
  std::memcpy(&w, set + pos, 4);
  return w;
}

/// Where a value tree keeps its recent values, its lookup table and, when
/// the set has them for this tree, its long-code tables.
struct TreeRefs {
  const uint32_t* table;
  uint32_t* r0;
  uint32_t* r1;
  uint32_t* r2;
  // Null: the one-level table only.  Its code lengths and its second table
  // follow it (longcodes.h), at distances that its width fixes, so that one
  // register serves all three.
  const uint32_t* first;
};

TreeRefs Refs(uint8_t* set, ValueTree tree) {
  const ValueTreeRecord* rec = TreeRecord(set, tree);
  TreeRefs r{TreeLookup(set, tree), TreeWords(set, rec->recent[0]), TreeWords(set, rec->recent[1]),
             TreeWords(set, rec->recent[2]), nullptr};
  if (const LongCodeTables* lc = LongCodeTablesOf(set); lc && lc->first[tree] != 0) {
    const uint32_t* words = reinterpret_cast<const uint32_t*>(lc);
    r.first = words + lc->first[tree];
  }
  return r;
}

/// Sets map bytes [from, to) that lie inside the map to `value`.
inline void FillMap(uint8_t* map, uint64_t mapBytes, uint64_t from, uint64_t to, uint8_t value) {
  if (to > mapBytes) to = mapBytes;
  if (from < to) std::memset(map + from, value, static_cast<size_t>(to - from));
}

/// A staged block row onto the screen across a bank boundary; returns where
/// the copy ended (the first line of the next block row).
uint8_t* CopySplitRow(const ScreenTarget& t, const SplitRowCopy& c) {
  const size_t w = t.copyLineBytes;
  const intptr_t line = static_cast<intptr_t>(w) + t.copyLineStep;
  const uint8_t* s = c.source;
  uintptr_t d = reinterpret_cast<uintptr_t>(c.destination);
  for (uint32_t i = 0; i < c.linesBefore; ++i, s += w, d += line) std::memcpy(reinterpret_cast<uint8_t*>(d), s, w);
  std::memcpy(reinterpret_cast<uint8_t*>(d), s, c.bytesBefore);
  if (t.bankRoutine) t.bankRoutine(c.nextBank);
  d -= 65536;  // the window now shows the next bank
  std::memcpy(reinterpret_cast<uint8_t*>(d + c.bytesBefore), s + c.bytesBefore, c.bytesAfter);
  s += w;
  d += line;
  for (uint32_t i = 0; i < c.linesAfter; ++i, s += w, d += line) std::memcpy(reinterpret_cast<uint8_t*>(d), s, w);
  return reinterpret_cast<uint8_t*>(d);
}

/// Decodes one frame: into a buffer target, keeping its ChangeMap, or into a
/// screen target, segment after segment of its entry list.
template <bool kDoubled, bool kScreen>
void DecodeFrame(const uint8_t* data, size_t size, uint8_t* set, DecodeTarget* target) {
  constexpr int kLines = kDoubled ? 8 : 4;
  // The BlockGeometry in use (one for a buffer, one per segment on a screen).
  intptr_t pitch = 0, blockStep = 0, solidStep = 0, rowAdvance = 0;
  uint32_t blocksPerRow = 0, rowsLeft = 0, rowLeft = 0;
  uint8_t* dest = nullptr;
  auto use = [&](const BlockGeometry& g, uint8_t* destination, uint32_t rows) VEXLA_INLINE {
    pitch = g.pitch;
    blockStep = (kLines - 1) * pitch - g.blockBackStep;
    solidStep = (kLines - 1) * pitch - g.solidBackStep;
    rowAdvance = g.rowAdvance;
    blocksPerRow = g.blocksPerRow;
    rowLeft = blocksPerRow;
    rowsLeft = rows;
    dest = destination;
  };

  // Screen form: the entries from the one after the segment in use.  False
  // at the end of the list (or past its last entry).
  const ScreenTarget* screen = nullptr;
  const ScreenEntry* entry = nullptr;
  const ScreenEntry* entriesEnd = nullptr;
  auto nextSegment = [&]() -> bool {
    while (entry < entriesEnd) {
      const ScreenEntry& e = *entry++;
      if (e.code == kEndOfList) return false;
      if (e.code == kSplitRowCopy) {
        use(e.copy.geometry, CopySplitRow(*screen, e.copy), e.copy.blockRows);
      } else {
        if (e.code != kSegmentNoBank && screen->bankRoutine) screen->bankRoutine(e.code);
        use(e.segment.geometry, e.segment.destination, e.segment.blockRows);
      }
      if (rowsLeft != 0 && blocksPerRow != 0) return true;
    }
    return false;
  };
  if constexpr (kScreen) {
    screen = reinterpret_cast<const ScreenTarget*>(target);
    entry = screen->entries;
    entriesEnd = entry + screen->entryCount;
    if (!nextSegment()) return;
  } else {
    use(target->geometry, target->destination, target->blockRows);
  }

  // ChangeMap counters: W blocks covered so far, D the first unsettled block.
  uint8_t* const map = kScreen ? nullptr : target->changeMap;
  const uint64_t mapBytes = kScreen ? 0 : target->mapBytes;
  const uint64_t total = static_cast<uint64_t>(blocksPerRow) * rowsLeft;
  uint64_t covered = 0, settled = 0;

  if (!kScreen && total == 0) {
    FillMap(map, mapBytes, 0, 1, 0);
    return;
  }

  FastBitReader bits(data, size);

  const uint16_t marker = TreeInternalMarker(set);
  const TreeRefs mapTree = Refs(set, MonoMapTree);
  const TreeRefs colourTree = Refs(set, MonoColourTree);
  const TreeRefs fullTree = Refs(set, FullTree);
  const TreeRefs typeTree = Refs(set, TypeTree);

  // The walk below a table entry that stopped at an internal node.  False
  // when the data ends before a leaf.
  auto continueWalk = [&](FastBitReader& bits, uint32_t pos, uint32_t& w) VEXLA_INLINE -> bool {
    for (;;) {
      bits.Need(32);
      unsigned left = bits.DataBits();
      if (left == 0) return false;
      do {
        pos += bits.TakeBit() ? 8 * (w >> 16) : 4;
        w = Load(set, pos);
        if ((w & 0xFFFF) != marker) return true;
      } while (--left);
    }
  };

  // The next value of tree `t`, which has long-code tables when kLong.  The
  // reader is a parameter, never a closure's capture: a reader that a
  // closure refers to is kept in memory, and its bit buffer with it, on the
  // path from one code to the next.
  //
  // kUnchecked: the caller has made kWidth + kLongCodeSecondBits bits
  // available and none of the buffer is zeros from beyond the end of the
  // data, so the code cannot reach past it (long-code tables only).  A walk
  // past the tables sets `walked`: it may have refilled, and the next value
  // is then taken with the checks.
  auto valueOf = [&]<unsigned kWidth, bool kLong, bool kUnchecked = false>(
                     FastBitReader& bits, const TreeRefs& t, bool& walked) VEXLA_INLINE -> uint32_t {
    uint32_t e;
    if constexpr (kLong) {
      // The length byte is all the next value waits for; the first and
      // second entries are read beside it.
      if constexpr (!kUnchecked) bits.Need(kWidth + kLongCodeSecondBits);
      const uint64_t b = bits.Buffer();
      const uint32_t i = static_cast<uint32_t>(b) & ((1u << kWidth) - 1);
      const uint32_t* const lengthWords = t.first + (1u << kWidth);
      const uint32_t* const second = lengthWords + LongCodeLengthWords(kWidth);
      const unsigned n = reinterpret_cast<const uint8_t*>(lengthWords)[i];
      const uint32_t e1 = t.first[i];
      e = second[(e1 >> kSecondIndexShift) + (static_cast<uint32_t>(b >> kWidth) & e1 &
                                                ((1u << kSecondIndexShift) - 1))];
      // Past the lookup width a code that runs out of data yields 0, after
      // the reference's walk: the data is then used up.
      if (!kUnchecked && VEXLA_UNLIKELY(bits.PastEnd(n)) && n > kWidth) {
        const unsigned left = bits.DataBits();
        bits.Skip(left > kWidth ? left : kWidth);
        return 0;
      }
      bits.Skip(n);
    } else {
      bits.Need(kWidth);
      e = t.table[bits.Peek(kWidth)];
      bits.Skip(e & 0xFF);
    }
    uint32_t w = Load(set, e >> 8);
    if (VEXLA_UNLIKELY((w & 0xFFFF) == marker)) {
      walked = true;
      if (!continueWalk(bits, e >> 8, w)) return 0;
    }
    const uint32_t r0 = *t.r0;
    if (w != r0) {
      *t.r2 = *t.r1;
      *t.r1 = r0;
      *t.r0 = w;
    }
    return w >> 16;
  };
  auto value = [&]<unsigned kWidth>(FastBitReader& bits, const TreeRefs& t) VEXLA_INLINE -> uint32_t {
    bool walked;
    return t.first ? valueOf.template operator()<kWidth, true>(bits, t, walked)
                   : valueOf.template operator()<kWidth, false>(bits, t, walked);
  };

  // End of a block row: false when it was the frame's last.  On a screen
  // the end of a segment's rows moves on to the next segment.
  auto endRow = [&]() VEXLA_INLINE -> bool {
    if (--rowsLeft == 0) {
      if constexpr (kScreen) return nextSegment();
      return false;
    }
    dest += rowAdvance;
    rowLeft = blocksPerRow;
    return true;
  };

  for (;;) {
    const uint32_t type = value.template operator()<8>(bits, typeTree);
    uint32_t n = kRunLengthTable[(type >> 2) & 63];
    const BlockKind kind = static_cast<BlockKind>(type & 3);

    if constexpr (!kScreen) {
      covered += n;
      if (covered > total) covered = total;
    }
    if (!kScreen && settled <= covered) {
      if (kind != BlockKind::Skip) {
        uint64_t groups = (covered + 15) / 16;
        FillMap(map, mapBytes, settled / 16, groups, 1);
        settled = 16 * groups;
      } else {
        uint64_t groups = covered / 16;
        FillMap(map, mapBytes, settled / 16, groups, 0);
        settled = 16 * groups;
      }
    }

    switch (kind) {
      case BlockKind::Mono:
        for (;;) {
          uint32_t k = n < rowLeft ? n : rowLeft;
          n -= k;
          rowLeft -= k;
          do {
            const uint32_t q = value.template operator()<10>(bits, colourTree);
            const uint32_t m = value.template operator()<11>(bits, mapTree);
            const uint64_t c0 = (q & 0xFF) * 0x0101010101010101ull;
            const uint64_t x = c0 ^ ((q >> 8) * 0x0101010101010101ull);
            const uint64_t top = c0 ^ (x & kPatternRows.mask[m & 0xFF]);
            const uint64_t bottom = c0 ^ (x & kPatternRows.mask[m >> 8]);
            const uint32_t rows[4] = {static_cast<uint32_t>(top), static_cast<uint32_t>(top >> 32),
                                      static_cast<uint32_t>(bottom),
                                      static_cast<uint32_t>(bottom >> 32)};
            for (int y = 0; y < 4; ++y) {
              if constexpr (kDoubled) {
                Store4(dest + 2 * y * pitch, rows[y]);
                Store4(dest + (2 * y + 1) * pitch, rows[y]);
              } else {
                Store4(dest + y * pitch, rows[y]);
              }
            }
            dest += blockStep;
          } while (--k);
          if (rowLeft == 0 && !endRow()) goto done;
          if (n == 0) break;
        }
        break;

      case BlockKind::Full: {
        // The run's loop in two forms, the tree's tables chosen once.
        // Room for a block's refills: the fourth reads 8 bytes from at
        // most 3 x 7 bytes on.
        constexpr size_t kBlockRoom = 3 * 7 + 8;
        auto run = [&]<bool kLong>() VEXLA_INLINE -> bool {
          for (;;) {
            uint32_t k = n < rowLeft ? n : rowLeft;
            n -= k;
            rowLeft -= k;
            do {
              // While the data holds the block's four refills (each takes
              // at most 7 bytes, and reads 8), every row refills without
              // tests, up to a code that walks on past the tables.
              bool roomy = kLong && bits.Room() >= kBlockRoom;
#if defined(__GNUC__)
#pragma GCC unroll 4
#endif
              for (int y = 0; y < 4; ++y) {
                bool walked = false;
                uint32_t v, w;
                if constexpr (kLong) {
                  // One refill for the row's two values, which fit in what
                  // a refill leaves; while no zeros from beyond the data
                  // are buffered neither needs the end-of-data test.
                  if (VEXLA_LIKELY(roomy)) bits.RefillFromRoom();
                  else bits.Need(2 * (12 + kLongCodeSecondBits));
                  if (VEXLA_LIKELY(roomy || !bits.ZerosSupplied())) {
                    v = valueOf.template operator()<12, true, true>(bits, fullTree, walked);
                    if (VEXLA_UNLIKELY(walked)) {
                      roomy = false;
                      w = valueOf.template operator()<12, true>(bits, fullTree, walked);
                    } else {
                      w = valueOf.template operator()<12, true, true>(bits, fullTree, walked);
                      if (VEXLA_UNLIKELY(walked)) roomy = false;
                    }
                  } else {
                    v = valueOf.template operator()<12, true>(bits, fullTree, walked);
                    w = valueOf.template operator()<12, true>(bits, fullTree, walked);
                  }
                } else {
                  v = valueOf.template operator()<12, false>(bits, fullTree, walked);
                  w = valueOf.template operator()<12, false>(bits, fullTree, walked);
                }
                const uint32_t row = w | v << 16;
                if constexpr (kDoubled) {
                  Store4(dest + 2 * y * pitch, row);
                  Store4(dest + (2 * y + 1) * pitch, row);
                } else {
                  Store4(dest + y * pitch, row);
                }
              }
              dest += blockStep;
            } while (--k);
            if (rowLeft == 0 && !endRow()) return false;
            if (n == 0) return true;
          }
        };
        if (fullTree.first ? !run.template operator()<true>() : !run.template operator()<false>())
          goto done;
        break;
      }

      case BlockKind::Skip:
        for (;;) {
          uint32_t k = n < rowLeft ? n : rowLeft;
          n -= k;
          rowLeft -= k;
          dest += 4 * static_cast<intptr_t>(k);
          if (rowLeft == 0 && !endRow()) goto done;
          if (n == 0) break;
        }
        break;

      case BlockKind::Solid: {
        const int colour = static_cast<int>((type >> 8) & 0xFF);
        for (;;) {
          uint32_t k = n < rowLeft ? n : rowLeft;
          n -= k;
          rowLeft -= k;
          const size_t bytes = 4 * static_cast<size_t>(k);
          for (int y = 0; y < kLines; ++y) std::memset(dest + y * pitch, colour, bytes);
          dest += solidStep + static_cast<intptr_t>(bytes);
          if (rowLeft == 0 && !endRow()) goto done;
          if (n == 0) break;
        }
        break;
      }
    }
  }
done:
  if constexpr (!kScreen) FillMap(map, mapBytes, settled / 16, settled / 16 + 1, 0);
}

}  // namespace

void DecodeVideoFrame(const uint8_t* data, size_t size, void* treeSet, DecodeTarget* target) {
  ResetRecentValues(treeSet);
  uint8_t* set = static_cast<uint8_t*>(treeSet);
  if (!(target->kind & 1)) {
    if (target->doubled & 1) DecodeFrame<true, true>(data, size, set, target);
    else DecodeFrame<false, true>(data, size, set, target);
    return;
  }
  RectWalk& walk = target->walk;
  walk.done = walk.carry = walk.started = 0;
  walk.walkX = walk.walkY = 0;
  if (target->doubled & 1) DecodeFrame<true, false>(data, size, set, target);
  else DecodeFrame<false, false>(data, size, set, target);
}

}  // namespace vexla
