// Opening a movie and closing it.  The open runs in steps (header and
// tables, trees, record statistics, ring size, first records, height mode);
// every step that can fail says so, and the open then fails through one exit
// that releases what the earlier steps took.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/alloc.h"
#include "engine/exports.h"
#include "platform/guard.h"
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
constexpr uint32_t kHeaderBytes = 104;

// What the steps of one open share.
struct Opening {
  VexlaMovie* m;
  uint32_t flags;       // the open flags; OpenWholeFile is added when the ring would not pay
  uint32_t extra;       // the ring size asked for (0xFFFFFFFF: chosen from the rates)
  int64_t base;         // file offset of the header
  uint64_t available;   // bytes from the header to the end of the file
  uint64_t n = 0;       // frame records, the ring record included
  uint64_t total = 0;   // bytes of all frame records
  uint32_t largest = 0; // bytes of the largest frame record
};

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

// Releases a movie whose open failed after the record was taken.  errno
// tells the caller why: the system's reason when the last read failed, 0
// when the file is no movie (or memory ran out).
VexlaMovie* FailOpen(VexlaMovie* m, bool ownMemory, bool ownHandle) {
  const int why = LastReadError();
  FreeParts(m);
  if (ownHandle) plat::FileClose(m->File);
  std::memset(static_cast<void*>(m), 0, sizeof *m);
  if (!ownMemory) FreeBlock(m);
  errno = why;
  return nullptr;
}

// Reads exactly `count` bytes during the open (no ring yet); false when the
// file is shorter.
bool OpenRead(VexlaMovie* m, void* dst, uint32_t count) {
  return ForegroundRead(m, dst, count) == count;
}

// The file of the open: `name` is a path, or with OpenHandle a handle
// (passed by value, or with OpenOwnMemory stored at the start of the
// caller's record).  The invalid handle when there is none.
plat::FileHandle OpenFile(const void* name, uint32_t flags, int64_t* base) {
  *base = 0;
  if (!(flags & OpenHandle)) return plat::FileOpenRead(static_cast<const char*>(name));
  const plat::FileHandle file = (flags & OpenOwnMemory) ? *static_cast<const VexlaHandle*>(name)
                                                        : static_cast<VexlaHandle>(reinterpret_cast<intptr_t>(name));
  if (file == plat::InvalidFile) return file;
  *base = plat::FilePosition(file);
  return *base < 0 ? plat::InvalidFile : file;
}

// The header, the frame rate, and the type and size tables.  A file too
// short for the header, or another magic, is no movie; a movie with no frame
// at all is refused, and so are tables that run past the file or past the
// 32-bit file offsets of the format.
bool ReadHeaderAndTables(Opening& o) {
  VexlaMovie* const m = o.m;
  if (o.base > UINT32_MAX) return false;
  if (!OpenRead(m, m, kHeaderBytes) || std::memcmp(&m->Magic, "VXL2", 4) != 0) return false;
  if (o.flags & OpenRateOverride) m->FrameRate = CurrentFrameRate();
  m->Period = PeriodOf(m->FrameRate);

  o.n = uint64_t{m->FrameCount} + (m->HeaderFlags & HeaderRingRecord);
  const uint64_t n = o.n;
  if (m->FrameCount == 0 || kHeaderBytes + 5 * n > o.available ||
      static_cast<uint64_t>(o.base) + kHeaderBytes + 5 * n > UINT32_MAX)
    return false;
  // One block of 5N + 4 bytes as counted: the type table at its start and
  // the size table after it, here moved up to the next word boundary.
  const uint64_t sizeTableAt = (n + 3) & ~uint64_t{3};
  auto* tables = static_cast<uint8_t*>(MovieAlloc(m, 5 * n + 4, sizeTableAt + 4 * n + 4));
  if (!tables) return false;
  m->TypeTable = tables;
  m->SizeTable = reinterpret_cast<uint32_t*>(tables + sizeTableAt);
  if (!OpenRead(m, m->SizeTable, static_cast<uint32_t>(4 * n)) ||
      !OpenRead(m, m->TypeTable, static_cast<uint32_t>(n)))
    return false;
  m->FirstRecordOffset += static_cast<uint32_t>(5 * n);
  return true;
}

// The tree set, built from the tree data through a scratch block that is
// freed again at once (the figures count it as the tree data + 4096).
bool BuildTrees(Opening& o) {
  VexlaMovie* const m = o.m;
  const uint32_t sizes[4] = {m->TreeSize[0], m->TreeSize[1], m->TreeSize[2], m->TreeSize[3]};
  const size_t treeBytes = TreeSetAllocBytes(sizes);
  if (treeBytes == 0 || uint64_t{m->TreeDataSize} > o.available - kHeaderBytes - 5 * o.n) return false;
  const uint64_t treeAccount = uint64_t{kTreeSetFixedSize} + sizes[0] + sizes[1] + sizes[2] + sizes[3];
  m->TreeSet = MovieAlloc(m, treeAccount, treeBytes);
  if (!m->TreeSet) return false;
  const uint64_t scratchBytes = std::max<uint64_t>((uint64_t{m->TreeDataSize} + 4099) & ~uint64_t{3}, 8192);
  auto* scratch = static_cast<uint8_t*>(MovieAlloc(m, scratchBytes));
  if (!scratch) return false;
  const bool ok = OpenRead(m, scratch + 4096, m->TreeDataSize) &&
                  BuildTreeSet(scratch, scratchBytes, m->TreeDataSize, m->TreeSet, sizes);
  FreeBlock(scratch);
  AccountMemory(m, -(int64_t{m->TreeDataSize} + 4096));
  if (!ok) return false;
  // The frame decoder's own tables for trees whose codes run long; a movie
  // without such trees has none and counts nothing for them.
  if (const size_t longBytes = LongCodeTableBytes(m->TreeSet)) {
    void* block = MovieAlloc(m, longBytes);
    if (!block) return false;
    AttachLongCodeTables(m->TreeSet, block, longBytes);
  }
  m->FirstRecordOffset += m->TreeDataSize + kHeaderBytes;
  return true;
}

// The highest one-second rate: the largest sum of the sizes of F frames in a
// row, F the frames of one second, over the windows that start at 1 to
// n - F - 1 (a movie of no more than F frames has its total).  Sets
// HighestRate and HighestRateFrame.
void MeasureHighestRate(VexlaMovie* m, uint64_t n, uint64_t total) {
  const uint32_t perSecond = FramesPerSecond(m->Period);
  if (n <= perSecond) {
    m->HighestRate = static_cast<uint32_t>(total);
    m->HighestRateFrame = 0;
    return;
  }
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

// The record statistics: total, largest, average and the highest one-second
// rate.  Records that run past the end of the file, or a movie that reaches
// past the 32-bit file offsets of the format, cannot be played.  The offset
// is worked out again in 64 bits: the stored one wraps once the tables or
// trees cross the 4 GiB mark.
bool MeasureRecords(Opening& o) {
  VexlaMovie* const m = o.m;
  for (uint64_t i = 0; i < o.n; ++i) {
    o.total += m->SizeTable[i];
    o.largest = std::max(o.largest, m->SizeTable[i]);
  }
  const uint64_t head = kHeaderBytes + 5 * o.n + m->TreeDataSize;
  if (o.total > o.available - head || static_cast<uint64_t>(o.base) + head + o.total > UINT32_MAX) return false;
  m->RecordTotal = static_cast<uint32_t>(o.total);
  m->AverageRecordSize = static_cast<uint32_t>(o.total / o.n);
  MeasureHighestRate(m, o.n, o.total);
  return true;
}

// Buffering: the whole movie in memory, or streaming through the ring (of
// `extra` bytes, or chosen from the highest rate; whole 4096-byte units, at
// least 8192).  A ring that would hold four fifths of the records or more
// does not pay: the whole file is read instead.  Then the record buffer: all
// records, or the largest one.
bool SizeRing(Opening& o) {
  VexlaMovie* const m = o.m;
  if (!(o.flags & OpenWholeFile)) {
    uint64_t want = o.extra;
    if (o.extra == 0xFFFFFFFFu) {
      want = m->Period ? m->HighestRate : 12288;
      want = std::min<uint64_t>(want, o.total / 4);
      want = std::max<uint64_t>(want, 12288);
    }
    const uint64_t ring = std::max<uint64_t>((want + 4095) & ~uint64_t{4095}, 8192);
    if (o.total * 4 / 5 <= ring) {
      o.flags |= OpenWholeFile;
    } else {
      m->RingSize = static_cast<uint32_t>(ring);
      m->RingStart = static_cast<uint8_t*>(MovieAlloc(m, ring + 4096));
      if (!m->RingStart) return false;
      m->RingRead = m->RingWrite = m->RingStart;
      m->RingEnd = m->RingStart + ring;
    }
  }
  m->RecordBufferSize = (o.flags & OpenWholeFile) ? static_cast<uint32_t>(o.total) : o.largest;
  m->RecordBuffer = static_cast<uint8_t*>(MovieAlloc(m, uint64_t{m->RecordBufferSize} + 8));
  return m->RecordBuffer != nullptr;
}

// The first records: with the whole file, every record (and the file is
// closed); streaming, the bytes up to the next 4096-byte file offset into the
// ring and the record of frame 0.  A short read marks ReadFailed.
void ReadFirstRecords(Opening& o, bool ownHandle) {
  VexlaMovie* const m = o.m;
  m->RingFilePos = m->FirstRecordOffset;
  if (o.flags & OpenWholeFile) {
    if (ForegroundRead(m, m->RecordBuffer, static_cast<uint32_t>(o.total)) != o.total) m->ReadFailed = ShortReadMark();
    if (ownHandle) plat::FileClose(m->File);
    m->File = plat::InvalidFile;
    m->CurrentRecord = m->RecordBuffer;
    m->RecordSize = m->SizeTable[0];
    return;
  }
  if (m->FirstRecordOffset % 4096) {
    const uint32_t align = 4096 - m->FirstRecordOffset % 4096;
    auto got = static_cast<uint32_t>(std::max<int64_t>(plat::FileRead(m->File, m->RingStart, align), 0));
    m->RingWrite += got;
    m->RingFill += got;
  }
  ReadCurrentRecord(m);
}

// The height mode: the open flags' choice, or else the header's, shown in
// EffectiveFlags; Height is doubled in the interlaced and doubled modes.
void ApplyHeightMode(VexlaMovie* m, uint32_t flags) {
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
}

// The steps of an open once the record is taken; false when the movie
// cannot be played.
bool OpenSteps(Opening& o, bool ownHandle) {
  VexlaMovie* const m = o.m;
  if (!ReadHeaderAndTables(o) || !BuildTrees(o) || !MeasureRecords(o) || !SizeRing(o)) return false;
  ReadFirstRecords(o, ownHandle);

  m->PaletteFrame = -1;
  FrameSetup(m);

  m->SyncTrack = -1;
  m->EffectiveFlags = o.flags & ~kTrackBits;
  for (int t = 0; t < 7; ++t) {
    if ((o.flags & VexlaTrackFlag(t)) && OpenSoundTrack(m, t)) m->EffectiveFlags |= VexlaTrackFlag(t);
  }
  m->NextDue = 0xFFFFFFFFu;
  if (o.flags & OpenFillRing) {
    while (IdleRead(m)) {
    }
  }
  ApplyHeightMode(m, o.flags);
  return true;
}

}  // namespace

VexlaMovie* VexlaOpenImpl(const void* name, uint32_t flags, uint32_t extra) {
  if (!name) return nullptr;
  const uint32_t startTime = NowMs();
  const bool ownMemory = flags & OpenOwnMemory;
  const bool ownHandle = !(flags & OpenHandle);

  int64_t base = 0;
  const plat::FileHandle file = OpenFile(name, flags, &base);
  if (file == plat::InvalidFile) return nullptr;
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

  Opening o{m, flags, extra, base, fileSize >= base ? static_cast<uint64_t>(fileSize - base) : 0};
  bool opened = false;
  try {
    opened = OpenSteps(o, ownHandle);
  } catch (...) {
    // Thrown by the platform layer below (a failed allocation of its own):
    // the sound tracks may have opened already.
    CloseSoundTracks(m);
  }
  if (!opened) return FailOpen(m, ownMemory, ownHandle);

  m->OpenTime = NowMs() - startTime;
  m->ReadTime += m->IdleReadTime;
  m->ReadBytes += m->IdleReadBytes;
  m->IdleReadTime = m->IdleReadBytes = 0;
  m->OpenReadTime = m->ReadTime;
  return m;
}

uint32_t VexlaSimulateImpl(uint32_t speed) {
  g_simulatedSpeed = speed;
  return speed;
}

void VexlaCloseImpl(VexlaMovie* m) {
  if (!m) return;
  plat::Guard([&] { CloseSoundTracks(m); });  // the record is released whatever the driver does
  if (m->File != plat::InvalidFile && !(m->EffectiveFlags & OpenHandle)) plat::FileClose(m->File);
  FreeParts(m);
  const bool ownMemory = m->EffectiveFlags & OpenOwnMemory;
  std::memset(static_cast<void*>(m), 0, sizeof *m);
  if (!ownMemory) FreeBlock(m);
}

}  // namespace vexla
