// DecodeTarget: where DecodeVideoFrame writes a frame, filled by VexlaToBuffer
// (buffer form) or VexlaToScreen (screen form).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexla {

/// Steps the block writers use to move through the destination.
struct BlockGeometry {
  int32_t pitch;          ///< bytes from one destination line to the next
  uint32_t blocksPerRow;  ///< width / 4
  int32_t blockBackStep;  ///< subtracted after a Mono or Full block
  int32_t solidBackStep;  ///< subtracted after a Solid stretch
  int32_t rowAdvance;     ///< added at the end of a block row
};

/// State of the changed-rectangle walk of VexlaToBufferRect.
struct RectWalk {
  uint8_t done, carry, started, spare;
  uint32_t width, height, walkX, walkY, mapPos;
};

/// Buffer form of the target; the ChangeMap follows the record.
struct DecodeTarget {
  uint8_t kind;     ///< bit 0 set: buffer form
  uint8_t doubled;  ///< bit 0 set: each pixel row is written to two lines
  uint8_t pad[2];
  uint8_t* destination;  ///< first pixel of the first block's first line
  uint32_t blockRows;
  BlockGeometry geometry;
  RectWalk walk;
  uint32_t mapBytes;     ///< bytes of changeMap
  uint8_t changeMap[1];  ///< one byte per group of 16 blocks, then a 0 byte
};

/// Bytes to allocate for a buffer-form target of `blocks` blocks.
inline size_t DecodeTargetBytes(uint32_t blocks) {
  return offsetof(DecodeTarget, changeMap) + (blocks + 15) / 16 + 8;
}

// --- Screen form -------------------------------------------------------------
// Video memory seen through a 64 KB window that a bank routine of the
// caller's switches bank by bank.  The target holds a list of entries: each
// TargetSegment is a stretch of block rows that lies in one bank; a block
// row that crosses a bank boundary is decoded into a staging area (by a
// one-row segment whose pitch is the row's width) and copied onto the screen
// by a SplitRowCopy, which switches the bank where the boundary falls.

/// Routine that maps bank `code` into the window.
using BankRoutine = void (*)(uint16_t code);

/// Entry codes below kSplitRowCopy are bank codes: the bank routine is
/// called with the code before the segment is used.
inline constexpr uint16_t kSplitRowCopy = 65533;
inline constexpr uint16_t kSegmentNoBank = 65534;
inline constexpr uint16_t kEndOfList = 65535;

/// Block rows that the decoder writes in one go.
struct TargetSegment {
  BlockGeometry geometry;
  uint8_t* destination;
  uint32_t blockRows;  ///< 0: the next entry follows at once
};

/// Copies a staged block row onto the screen across a bank boundary: the
/// whole lines before the line that crosses it, that line's bytes before the
/// boundary, a bank switch, its bytes after the boundary (the destination
/// moved back by the 64 KB of the window), and the lines after.  Then the
/// segment that follows is used from where the copy ended.
struct SplitRowCopy {
  const uint8_t* source;
  uint8_t* destination;
  uint32_t linesBefore;
  uint32_t bytesBefore;
  uint16_t nextBank;
  uint32_t bytesAfter;
  uint32_t linesAfter;
  BlockGeometry geometry;  ///< of the segment that follows
  uint32_t blockRows;      ///< of the segment that follows
};

struct ScreenEntry {
  uint16_t code;  ///< a bank code, kSplitRowCopy, kSegmentNoBank or kEndOfList
  union {
    TargetSegment segment;  ///< bank codes and kSegmentNoBank
    SplitRowCopy copy;      ///< kSplitRowCopy
  };
};

/// Screen form of the target (kind bit 0 clear); the entries follow the
/// record, then the staging area.
struct ScreenTarget {
  uint8_t kind;     ///< 0: screen form
  uint8_t doubled;  ///< as in the buffer form
  uint8_t pad[2];
  BankRoutine bankRoutine;  ///< null when no entry switches banks
  int32_t copyLineStep;     ///< added after each line a SplitRowCopy copies
  uint32_t copyLineBytes;   ///< bytes of one line of a staged row
  uint32_t entryCount;      ///< entries of the list, the end code included
  uint8_t* staging;         ///< the staging area (staged rows, one after another)
  uint32_t stagingBytes;
  ScreenEntry entries[1];
};

/// Bytes to allocate for a screen-form target.
inline size_t ScreenTargetBytes(uint32_t entries, uint32_t stagingBytes) {
  return offsetof(ScreenTarget, entries) + sizeof(ScreenEntry) * entries + stagingBytes;
}

}  // namespace vexla
