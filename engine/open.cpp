// Opening a movie, its read-ahead ring and the reads that feed it, positioning
// at a frame, and closing.
#include <algorithm>
#include <cstring>

#include "engine/alloc.h"
#include "engine/frames.h"
#include "engine/internal.h"
#include "engine/sound.h"
#include "platform/platform.h"
#include "video/longcodes.h"
#include "video/trees.h"

namespace vexla {
namespace {

uint32_t g_simulatedSpeed = 0;  // bytes per second for OpenSimulate; 0 = none

constexpr uint32_t kTrackBits = 0x3FE000;  // bits 13 to 21 of the open flags

bool Streaming(const VexlaMovie* m) { return m->RingSize != 0; }

// Waits, polling the millisecond clock, until `start` + bytes at the
// simulated speed.
void ThrottleSince(const VexlaMovie* m, uint32_t start, uint64_t bytes) {
  if (!m->SimulatedSpeed || !bytes) return;
  uint64_t due = bytes * 1000u / m->SimulatedSpeed;
  if (due > INT32_MAX) due = INT32_MAX;
  while (static_cast<int32_t>(NowMs() - start) < static_cast<int32_t>(due)) {
  }
}

int64_t ReadFile(VexlaMovie* m, void* dst, uint32_t count) {
  int64_t got = plat::FileRead(m->File, dst, count);
  return got < 0 ? 0 : got;
}

// Reads `count` bytes straight from the file, without the ring; counted in
// the read figures.  Returns the bytes read.
uint32_t DirectRead(VexlaMovie* m, void* dst, uint32_t count) {
  uint32_t start = NowMs();
  auto got = static_cast<uint32_t>(ReadFile(m, dst, count));
  m->ReadBytes += got;
  ThrottleSince(m, start, got);
  m->ReadTime += NowMs() - start;
  return got;
}

// The ring read pointer moved on by `d` bytes of data.
void DropFromRing(VexlaMovie* m, uint32_t d) {
  m->RingFill -= d;
  m->RingFilePos += d;
  uint32_t toEnd = static_cast<uint32_t>(m->RingEnd - m->RingRead);
  if (d < toEnd) {
    m->RingRead += d;
  } else {
    m->RingRead = m->RingStart + (d - toEnd);
    m->RingEnd = m->RingStart + m->RingSize;
  }
  if (m->RingFill == 0 && m->RingRead == m->RingStart) m->RingWrite = m->RingStart;
}

void FreeParts(VexlaMovie* m) {
  FreeBlock(m->DecodeTarget);
  FreeBlock(DetachLongCodeTables(m->TreeSet));
  FreeBlock(m->TreeSet);
  FreeBlock(m->TypeTable);  // the size table lives in the same block
  FreeBlock(m->RecordBuffer);
  FreeBlock(m->RingStart);
  m->DecodeTarget = nullptr;
  m->TreeSet = nullptr;
  m->TypeTable = nullptr;
  m->SizeTable = nullptr;
  m->RecordBuffer = nullptr;
  m->RingStart = nullptr;
}

// Releases a movie whose open failed after the record was taken.
VexlaMovie* FailOpen(VexlaMovie* m, bool ownMemory, bool ownHandle) {
  FreeParts(m);
  if (ownHandle) plat::FileClose(m->File);
  std::memset(static_cast<void*>(m), 0, sizeof *m);
  if (!ownMemory) FreeBlock(m);
  return nullptr;
}

// Reads exactly `count` bytes during the open (no ring yet); false when the
// file is shorter.
bool OpenRead(VexlaMovie* m, void* dst, uint32_t count) {
  return ForegroundRead(m, dst, count) == count;
}

}  // namespace

uint32_t NowMs() { return plat::ClockMs(); }

void AccountMemory(VexlaMovie* m, int64_t delta) {
  m->MemoryTotal = static_cast<uint32_t>(static_cast<int64_t>(m->MemoryTotal) + delta);
  if (m->MemoryTotal > m->MemoryHighest) m->MemoryHighest = m->MemoryTotal;
}

void* MovieAlloc(VexlaMovie* m, size_t accounted, size_t actual) {
  AccountMemory(m, static_cast<int64_t>(accounted));
  return AllocBlock(actual);
}

void MovieFree(VexlaMovie* m, void* block, size_t accounted) {
  if (!block) return;
  FreeBlock(block);
  AccountMemory(m, -static_cast<int64_t>(accounted));
}

uint32_t ForegroundRead(VexlaMovie* m, void* destination, uint32_t count) {
  uint32_t start = NowMs();
  uint64_t fileBytes = 0;
  uint32_t delivered = 0;
  auto* dst = static_cast<uint8_t*>(destination);

  if (!Streaming(m)) {
    delivered = static_cast<uint32_t>(ReadFile(m, dst, count));
    fileBytes = delivered;
  } else {
    uint32_t remaining = count;
    for (;;) {
      // Take what the ring holds.
      while (m->RingFill > 0 && remaining > 0) {
        uint32_t n = std::min({static_cast<uint32_t>(m->RingEnd - m->RingRead), remaining, m->RingFill});
        std::memcpy(dst, m->RingRead, n);
        dst += n;
        delivered += n;
        remaining -= n;
        DropFromRing(m, n);
      }
      if (remaining == 0) break;

      // The ring is empty: large pieces go straight to the destination.
      ServiceSound();
      while (remaining > 4096) {
        uint32_t ask = remaining > 16384 ? 16384 : remaining & ~4095u;
        auto got = static_cast<uint32_t>(ReadFile(m, dst, ask));
        dst += got;
        delivered += got;
        remaining -= got;
        m->RingFilePos += got;
        fileBytes += got;
        ServiceSound();
        if (got < ask) {
          m->ReadFailed = 1;
          break;
        }
      }
      if (remaining == 0) break;

      // The rest (at most 4096 bytes, or what a short read left) comes
      // through the ring in whole 4096-byte units.
      uint32_t ask = (std::min(remaining, 4096u) + 4095) & ~4095u;
      auto got = static_cast<uint32_t>(ReadFile(m, m->RingStart, ask));
      m->RingRead = m->RingStart;
      m->RingWrite = m->RingStart + got;
      m->RingEnd = m->RingStart + m->RingSize;
      m->RingFill = got;
      fileBytes += got;
      if (got < ask && got < remaining) {
        // The file ended (or failed) before the record did.
        m->ReadFailed = 1;
        break;
      }
    }
  }

  m->ReadBytes += static_cast<uint32_t>(fileBytes);
  ThrottleSince(m, start, fileBytes);
  m->ReadTime += NowMs() - start;
  return delivered;
}

uint32_t IdleRead(VexlaMovie* m) {
  if (m->FrameIndex >= m->FrameCount) return 0;
  if (!Streaming(m) || m->RingSize - m->RingFill < 4096) return 0;
  // Once the file has ended there is nothing to read until the movie is
  // positioned elsewhere; asking again would only count waiting as reading.
  if (m->AtFileEnd) return 0;
  uint32_t start = NowMs();
  auto got = static_cast<uint32_t>(ReadFile(m, m->RingWrite, 4096));
  if (got < 4096) m->AtFileEnd = 1;
  m->RingFill += got;
  m->RingWrite += got;
  if (m->RingWrite > m->RingEnd) {
    m->RingEnd = m->RingWrite;
    m->RingWrite = m->RingStart;
  }
  m->RingHighest = std::max(m->RingHighest, m->RingFill);
  m->IdleReadBytes += got;
  ThrottleSince(m, start, got);
  m->IdleReadTime += NowMs() - start;
  return got;
}

void PositionAtFrame(VexlaMovie* m) {
  if (m->FrameIndex == 0) {
    std::memset(m->Palette, 0, sizeof m->Palette);
    RestartTracks(m);
  }
  uint64_t offset = 0;
  for (uint32_t i = 0; i < m->FrameIndex; ++i) offset += m->SizeTable[i];

  if (!Streaming(m)) {
    m->CurrentRecord = m->RecordBuffer + offset;
    return;
  }

  offset += m->FirstRecordOffset;
  if (m->RingFilePos <= offset && offset <= static_cast<uint64_t>(m->RingFilePos) + m->RingFill) {
    DropFromRing(m, static_cast<uint32_t>(offset - m->RingFilePos));
  } else {
    m->RingFill = 0;
    m->RingRead = m->RingWrite = m->RingStart;
    m->RingEnd = m->RingStart + m->RingSize;
    plat::FileSeek(m->File, static_cast<int64_t>(offset), plat::SeekFrom::Begin);
    m->AtFileEnd = 0;
    if (offset % 4096) {
      // Restore the 4096-byte alignment of later reads.
      uint32_t got = DirectRead(m, m->RingStart, 4096 - static_cast<uint32_t>(offset % 4096));
      m->RingFill = got;
      m->RingWrite += got;
    }
  }
  m->RingFilePos = static_cast<uint32_t>(offset);
  ReadCurrentRecord(m);
}

void ReadCurrentRecord(VexlaMovie* m) {
  m->CurrentRecord = m->RecordBuffer;
  m->RecordSize = m->SizeTable[m->FrameIndex];
  ForegroundRead(m, m->RecordBuffer, m->RecordSize);
}

}  // namespace vexla

using namespace vexla;

extern "C" {

VEXLA_API uint32_t VexlaSimulate(uint32_t speed) {
  g_simulatedSpeed = speed;
  return speed;
}

VEXLA_API VexlaMovie* VexlaOpen(const void* name, uint32_t flags, uint32_t extra) {
  if (!name) return nullptr;
  uint32_t startTime = NowMs();
  const bool ownMemory = flags & OpenOwnMemory;
  const bool byHandle = flags & OpenHandle;

  // The file.
  plat::FileHandle file = plat::InvalidFile;
  int64_t base = 0;
  if (byHandle) {
    file = ownMemory ? *static_cast<const VexlaHandle*>(name)
                     : static_cast<VexlaHandle>(reinterpret_cast<intptr_t>(name));
    if (file == plat::InvalidFile) return nullptr;
    base = plat::FilePosition(file);
    if (base < 0) return nullptr;
  } else {
    file = plat::FileOpenRead(static_cast<const char*>(name));
    if (file == plat::InvalidFile) return nullptr;
  }
  const bool ownHandle = !byHandle;
  const int64_t fileSize = plat::FileSize(file);

  // The record.
  VexlaMovie* m = ownMemory ? static_cast<VexlaMovie*>(const_cast<void*>(name))
                            : static_cast<VexlaMovie*>(AllocBlock(sizeof(VexlaMovie)));
  if (!m) {
    if (ownHandle) plat::FileClose(file);
    return nullptr;
  }
  std::memset(static_cast<void*>(m), 0, sizeof *m);
  m->MemoryTotal = m->MemoryHighest = kMovieRecordSize;
  m->File = file;
  m->FirstRecordOffset = static_cast<uint32_t>(base);
  if (flags & OpenSimulate) m->SimulatedSpeed = g_simulatedSpeed;
  if (base < 0 || base > UINT32_MAX) return FailOpen(m, ownMemory, ownHandle);

  // Header.  A file too short for it, or another magic, is no movie.
  if (!OpenRead(m, m, 104) || std::memcmp(&m->Magic, "VXL2", 4) != 0)
    return FailOpen(m, ownMemory, ownHandle);
  if (flags & OpenRateOverride) m->FrameRate = CurrentFrameRate();
  m->Period = PeriodOf(m->FrameRate);
  const uint32_t perSecond = FramesPerSecond(m->Period);

  // Tables.  A movie with no frame at all is refused, and so are tables that
  // run past the file or past the 32-bit file offsets of the format.
  const uint64_t n = uint64_t{m->FrameCount} + (m->HeaderFlags & HeaderRingRecord);
  const uint64_t available = fileSize >= base ? static_cast<uint64_t>(fileSize - base) : 0;
  if (m->FrameCount == 0 || 104 + 5 * n > available || static_cast<uint64_t>(base) + 104 + 5 * n > UINT32_MAX)
    return FailOpen(m, ownMemory, ownHandle);
  // One block of 5N + 4 bytes as counted: the type table at its start and
  // the size table after it, here moved up to the next word boundary.
  const uint64_t sizeTableAt = (n + 3) & ~uint64_t{3};
  auto* tables = static_cast<uint8_t*>(MovieAlloc(m, 5 * n + 4, sizeTableAt + 4 * n + 4));
  if (!tables) return FailOpen(m, ownMemory, ownHandle);
  m->TypeTable = tables;
  m->SizeTable = reinterpret_cast<uint32_t*>(tables + sizeTableAt);
  if (!OpenRead(m, m->SizeTable, static_cast<uint32_t>(4 * n)) ||
      !OpenRead(m, m->TypeTable, static_cast<uint32_t>(n)))
    return FailOpen(m, ownMemory, ownHandle);
  m->FirstRecordOffset += static_cast<uint32_t>(5 * n);

  // Trees.
  const uint32_t sizes[4] = {m->TreeSize[0], m->TreeSize[1], m->TreeSize[2], m->TreeSize[3]};
  const size_t treeBytes = TreeSetAllocBytes(sizes);
  if (treeBytes == 0 || uint64_t{m->TreeDataSize} > available - 104 - 5 * n)
    return FailOpen(m, ownMemory, ownHandle);
  const uint64_t treeAccount = uint64_t{kTreeSetFixedSize} + sizes[0] + sizes[1] + sizes[2] + sizes[3];
  m->TreeSet = MovieAlloc(m, treeAccount, treeBytes);
  if (!m->TreeSet) return FailOpen(m, ownMemory, ownHandle);
  {
    uint64_t scratchBytes = std::max<uint64_t>((uint64_t{m->TreeDataSize} + 4099) & ~uint64_t{3}, 8192);
    auto* scratch = static_cast<uint8_t*>(MovieAlloc(m, scratchBytes));
    if (!scratch) return FailOpen(m, ownMemory, ownHandle);
    bool ok = OpenRead(m, scratch + 4096, m->TreeDataSize) &&
              BuildTreeSet(scratch, scratchBytes, m->TreeDataSize, m->TreeSet, sizes);
    FreeBlock(scratch);
    AccountMemory(m, -(int64_t{m->TreeDataSize} + 4096));
    if (!ok) return FailOpen(m, ownMemory, ownHandle);
  }
  // The frame decoder's own tables for trees whose codes run long; a movie
  // without such trees has none and counts nothing for them.
  if (const size_t longBytes = LongCodeTableBytes(m->TreeSet)) {
    void* block = MovieAlloc(m, longBytes);
    if (!block) return FailOpen(m, ownMemory, ownHandle);
    AttachLongCodeTables(m->TreeSet, block, longBytes);
  }
  m->FirstRecordOffset += m->TreeDataSize + 104;

  // Frame statistics.
  uint64_t total = 0;
  uint32_t largest = 0;
  for (uint64_t i = 0; i < n; ++i) {
    total += m->SizeTable[i];
    largest = std::max(largest, m->SizeTable[i]);
  }
  // Records that run past the end of the file, or a movie that reaches past
  // the 32-bit file offsets of the format, cannot be played.  The offset is
  // worked out again in 64 bits: the stored one wraps once the tables or
  // trees cross the 4 GiB mark.
  const uint64_t head = 104 + 5 * n + m->TreeDataSize;
  if (total > available - head || static_cast<uint64_t>(base) + head + total > UINT32_MAX)
    return FailOpen(m, ownMemory, ownHandle);
  m->RecordTotal = static_cast<uint32_t>(total);
  m->AverageRecordSize = static_cast<uint32_t>(total / n);
  if (n <= perSecond) {
    m->HighestRate = static_cast<uint32_t>(total);
    m->HighestRateFrame = 0;
  } else {
    uint64_t window = 0;
    for (uint32_t i = 0; i < perSecond; ++i) window += m->SizeTable[i];
    uint64_t best = 0;
    uint32_t bestStart = 0;
    for (uint64_t s = 1; s + perSecond < n; ++s) {  // windows 1 to n - F - 1
      window += uint64_t{m->SizeTable[s + perSecond - 1]} - m->SizeTable[s - 1];
      if (window > best) {
        best = window;
        bestStart = static_cast<uint32_t>(s);
      }
    }
    m->HighestRate = static_cast<uint32_t>(best);
    m->HighestRateFrame = bestStart;
  }

  // Buffering: the whole movie in memory, or streaming through the ring.
  if (!(flags & OpenWholeFile)) {
    uint64_t want = extra;
    if (extra == 0xFFFFFFFFu) {
      want = m->Period ? m->HighestRate : 12288;
      want = std::min<uint64_t>(want, total / 4);
      want = std::max<uint64_t>(want, 12288);
    }
    uint64_t ring = std::max<uint64_t>((want + 4095) & ~uint64_t{4095}, 8192);
    if (total * 4 / 5 <= ring) {
      flags |= OpenWholeFile;
    } else {
      m->RingSize = static_cast<uint32_t>(ring);
      m->RingStart = static_cast<uint8_t*>(MovieAlloc(m, ring + 4096));
      if (!m->RingStart) return FailOpen(m, ownMemory, ownHandle);
      m->RingRead = m->RingWrite = m->RingStart;
      m->RingEnd = m->RingStart + ring;
    }
  }
  m->RecordBufferSize = (flags & OpenWholeFile) ? static_cast<uint32_t>(total) : largest;
  m->RecordBuffer = static_cast<uint8_t*>(MovieAlloc(m, uint64_t{m->RecordBufferSize} + 8));
  if (!m->RecordBuffer) return FailOpen(m, ownMemory, ownHandle);
  m->RingFilePos = m->FirstRecordOffset;

  if (flags & OpenWholeFile) {
    if (ForegroundRead(m, m->RecordBuffer, static_cast<uint32_t>(total)) != total) m->ReadFailed = 1;
    if (ownHandle) plat::FileClose(m->File);
    m->File = plat::InvalidFile;
    m->CurrentRecord = m->RecordBuffer;
    m->RecordSize = m->SizeTable[0];
  } else {
    if (m->FirstRecordOffset % 4096) {
      uint32_t align = 4096 - m->FirstRecordOffset % 4096;
      auto got = static_cast<uint32_t>(std::max<int64_t>(plat::FileRead(m->File, m->RingStart, align), 0));
      m->RingWrite += got;
      m->RingFill += got;
    }
    ReadCurrentRecord(m);
  }

  m->PaletteFrame = -1;
  FrameSetup(m);

  m->SyncTrack = -1;
  m->EffectiveFlags = flags & ~kTrackBits;
  for (int t = 0; t < 7; ++t) {
    if ((flags & VexlaTrackFlag(t)) && OpenSoundTrack(m, t)) m->EffectiveFlags |= VexlaTrackFlag(t);
  }
  m->NextDue = 0xFFFFFFFFu;
  if (flags & OpenFillRing) {
    while (IdleRead(m)) {
    }
  }

  // Height mode.
  switch ((flags >> 20) & 3) {
    case 1: m->HeaderFlags = (m->HeaderFlags & ~HeaderHeightMask) | HeaderInterlaced; break;
    case 2: m->HeaderFlags = (m->HeaderFlags & ~HeaderHeightMask) | HeaderDoubled; break;
    case 3: m->HeaderFlags &= ~HeaderHeightMask; break;
    default: break;
  }
  switch (m->HeaderFlags & HeaderHeightMask) {
    case HeaderInterlaced: m->EffectiveFlags |= OpenInterlace; break;
    case HeaderDoubled: m->EffectiveFlags |= OpenDouble; break;
    default: break;
  }
  if (m->EffectiveFlags & (OpenInterlace | OpenDouble)) m->Height *= 2;

  m->OpenTime = NowMs() - startTime;
  m->ReadTime += m->IdleReadTime;
  m->ReadBytes += m->IdleReadBytes;
  m->IdleReadTime = m->IdleReadBytes = 0;
  m->OpenReadTime = m->ReadTime;
  return m;
}

VEXLA_API void VexlaClose(VexlaMovie* m) {
  if (!m) return;
  CloseSoundTracks(m);
  if (m->File != plat::InvalidFile && !(m->EffectiveFlags & OpenHandle)) plat::FileClose(m->File);
  FreeParts(m);
  const bool ownMemory = m->EffectiveFlags & OpenOwnMemory;
  std::memset(static_cast<void*>(m), 0, sizeof *m);
  if (!ownMemory) FreeBlock(m);
}

}  // extern "C"
