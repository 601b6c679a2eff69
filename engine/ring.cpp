// The read-ahead ring and the reads that feed it: the foreground read that
// delivers a record (through the ring when streaming), the idle top-up, and
// positioning at a frame.  Every read is counted in the read figures.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/frames.h"
#include "engine/internal.h"
#include "engine/sound.h"
#include "engine/wait.h"
#include "platform/platform.h"

namespace vexla {
namespace {

bool Streaming(const VexlaMovie* m) { return m->RingSize != 0; }

// Waits, polling the millisecond clock, until `start` + bytes at the
// simulated speed.  The sound is serviced meanwhile, once each time the
// clock moves on, as it would be while a slow read keeps this thread waiting
// in the system: a read of a block that takes longer than the sound the
// devices hold does not make them run dry.
void ThrottleSince(const VexlaMovie* m, uint32_t start, uint64_t bytes) {
  if (!m->SimulatedSpeed || !bytes) return;
  uint64_t due = bytes * 1000u / m->SimulatedSpeed;
  if (due > INT32_MAX) due = INT32_MAX;
  uint32_t serviced = start;
  for (uint32_t now = NowMs(); static_cast<int32_t>(now - start) < static_cast<int32_t>(due); now = NowMs()) {
    if (now != serviced) {
      serviced = now;
      ServiceSound();
    }
  }
}

thread_local int t_readError = 0;

// A read that comes back short either reached the end of the file or failed:
// the system's reason is kept (LastReadError) so that the failure is named.
int64_t ReadFile(VexlaMovie* m, void* dst, uint32_t count) {
  errno = 0;
  const int64_t got = plat::FileRead(m->File, dst, count);
  t_readError = got < count ? errno : 0;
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

}  // namespace

uint32_t NowMs() { return plat::ClockMs(); }

int LastReadError() { return t_readError; }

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
          m->ReadFailed = ShortReadMark();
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
        m->ReadFailed = ShortReadMark();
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
  if (!Streaming(m) || m->RingSize - m->RingFill < kIdleReadBytes) return 0;
  // Once the file has ended there is nothing to read until the movie is
  // positioned elsewhere; asking again would only count waiting as reading.
  if (m->AtFileEnd) return 0;
  uint32_t start = NowMs();
  // A read that fails here ends the reading ahead too; the foreground read
  // of the record meets the failure again and names it.
  auto got = static_cast<uint32_t>(ReadFile(m, m->RingWrite, kIdleReadBytes));
  if (got < kIdleReadBytes) m->AtFileEnd = 1;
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
