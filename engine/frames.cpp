// Frame stepping and timing, and the palette chunk.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/exports.h"
#include "engine/frames.h"
#include "engine/internal.h"
#include "engine/sound.h"
#include "video/decode.h"

namespace vexla {
namespace {

int32_t g_frameRate = 0;  // FrameRate code for OpenRateOverride

// NextDue's value 0xFFFFFFFF means "not set yet": a due time never takes it.
uint32_t KeepUnsetMarkFree(uint32_t due) { return due == 0xFFFFFFFFu ? due - 1 : due; }

// Expands a 6-bit intensity to 8 bits: 0 -> 0, 32 -> 130, 63 -> 255.
uint8_t Expand6(uint8_t v) {
  v &= 0x3F;
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// Finds the palette, the audio chunks and the video data of the current
// record.  A chunk whose length runs past the record (or cannot hold its own
// length) ends the walk: that chunk and everything after it count as absent
// and the frame has no video data.
void ParseRecord(VexlaMovie* m) {
  uint8_t* rec = m->CurrentRecord;
  const uint32_t size = m->SizeTable[m->FrameIndex];
  const uint8_t type = m->TypeTable[m->FrameIndex];
  m->ParsedRecord = rec;
  std::fill(std::begin(m->TrackChunk), std::end(m->TrackChunk), nullptr);

  uint32_t p = 0;
  bool intact = true;
  const uint8_t* palette = nullptr;
  uint32_t paletteSize = 0;
  if (type & 1) {
    // The length byte counts itself and is in units of four bytes: 5 means 20 bytes, 19 of them
    // palette codes, and p moves on to 20.
    uint32_t len = size ? 4u * rec[0] : 0;
    if (len == 0 || len > size) {
      intact = false;
    } else {
      palette = rec + 1;
      paletteSize = len - 1;
      p = len;
    }
  }
  for (int t = 0; intact && t < 7; ++t) {
    if (!(type & (2u << t))) continue;
    if (size - p < 4) {
      intact = false;
      break;
    }
    uint32_t len = LoadWord(rec + p);
    // A compressed chunk with a length of 4 to 7 is stepped over and its track stays null, but the
    // walk goes on.
    const uint32_t least = (m->TrackFormat[t] & TrackCompressed) ? 8 : 4;
    // Comparing with size - p avoids the wrap-around that p + len could have.
    if (len < 4 || len > size - p) {
      intact = false;
      break;
    }
    if (len >= least) m->TrackChunk[t] = rec + p;
    p += len;
  }
  // Moving p to the end leaves VideoSize 0; a palette or chunk found before the break is still
  // used.
  if (!intact) p = size;
  m->VideoData = rec + p;
  m->VideoOffset = p;
  m->VideoSize = size - p;

  if (palette) {
    DecodePalette(m, palette, paletteSize);
  } else {
    m->PaletteChanged = 0;
  }
}

}  // namespace

int32_t CurrentFrameRate() { return g_frameRate; }

// Updates the palette in place, so entries the codes do not reach keep their colours. For example
// 0x83 keeps four entries, 0x42 0x0A copies previous entries 10 to 12, and 0x3F 0x00 0x20 stores
// 255, 0, 130.
void DecodePalette(VexlaMovie* m, const uint8_t* c, uint32_t size) {
  uint8_t prev[768];
  // Copy codes must read the palette as it was before this chunk, not entries the chunk has
  // already rewritten.
  std::memcpy(prev, m->Palette, sizeof prev);
  uint32_t entry = 0;
  uint32_t i = 0;
  while (entry < 256 && i < size) {
    const uint8_t k = c[i];
    if (k & 0x80) {  // keep: these entries already hold the previous colours
      entry += (k & 0x7Fu) + 1;
      i += 1;
    } else if (k & 0x40) {  // copy from entry s onward of the previous palette
      if (i + 1 >= size) break;
      uint32_t s = c[i + 1];
      uint32_t count = (k & 0x3Fu) + 1;
      for (uint32_t j = 0; j < count && entry < 256; ++j, ++entry) {
        if (s + j < 256) std::memcpy(m->Palette + 3 * entry, prev + 3 * (s + j), 3);
      }
      i += 2;
    } else {  // one literal colour, 6 bits per component
      if (i + 2 >= size) break;
      uint8_t* e = m->Palette + 3 * entry;
      e[0] = Expand6(k);
      e[1] = Expand6(c[i + 1]);
      e[2] = Expand6(c[i + 2]);
      entry += 1;
      i += 3;
    }
  }
  // VexlaDoFrame notes in PaletteFrame the frame whose change it has played, so parsing that same
  // frame again does not report the change twice.
  m->PaletteChanged = m->PaletteFrame != static_cast<int32_t>(m->FrameIndex) ? 1 : 0;
}

// Brings an index past the end back into the movie before ParseRecord looks up its size and type.
// With FrameCount 10, index 10 becomes 0 without a ring record; with one, 10 is the ring record
// and 11 becomes 1. VexlaGoto passes recordRead because it has already called PositionAtFrame.
void FrameSetup(VexlaMovie* m, bool recordRead) {
  m->FrameDue = 0;
  if (m->FrameIndex >= m->FrameCount) {
    if (!(m->HeaderFlags & HeaderRingRecord)) {
      m->FrameIndex = 0;
      PositionAtFrame(m);
    } else if (m->FrameIndex > m->FrameCount) {
      m->FrameIndex = 1;
      PositionAtFrame(m);
    } else if (m->RingSize && !recordRead) {  // the ring record, streaming
      ReadCurrentRecord(m);
    }
  }
  ParseRecord(m);
}

void FrameCloseOut(VexlaMovie* m) {
  const uint32_t now = NowMs();
  if (m->FrameStart) {
    uint32_t d = now - m->FrameStart;
    m->FrameStart = 0;
    if (d > m->SlowestTime) {
      // When another frame becomes the slowest, the old one moves to second place; the same frame
      // getting slower still only raises its time, so it does not fill both places.
      if (m->SlowestFrame != m->FrameIndex) {
        m->SecondSlowestTime = m->SlowestTime;
        m->SecondSlowestFrame = m->SlowestFrame;
        m->SlowestFrame = m->FrameIndex;
      }
      m->SlowestTime = d;
    } else if (d > m->SecondSlowestTime && m->SlowestFrame != m->FrameIndex) {
      m->SecondSlowestTime = d;
      m->SecondSlowestFrame = m->FrameIndex;
    }
  }
  if (m->BlitStart) {
    m->BlitTime += now - m->BlitStart;
    m->BlitStart = 0;
  }
  if (m->DecompressStart) {
    m->DecompressTime += now - m->DecompressStart;
    m->DecompressStart = 0;
  }
}

// The work of the exported functions (engine/exports.cpp), whose wrappers
// run them through Guard.

int32_t VexlaFrameRateImpl(int32_t rate) {
  g_frameRate = rate > 0 ? -(100000 / rate) : rate;
  return g_frameRate;
}

uint32_t VexlaDoFrameImpl(VexlaMovie* m) {
  if (!m || m->ReadFailed) return 0;
  const uint32_t t = NowMs();
  m->FrameStart = m->DecompressStart = t;
  if (m->FirstFrameTime == 0) m->FirstFrameTime = t;
  if (m->PaletteChanged) m->PaletteFrame = static_cast<int32_t>(m->FrameIndex);
  m->FramesDone += 1;
  SoundFeed(m);
  uint32_t late = m->Period ? (SkipTest(m) ? 1 : 0) : 0;
  uint32_t skip = (m->EffectiveFlags & OpenNeverSkip) ? 0 : late;
  if (m->DecodeTarget) {
    if (skip) {
      m->FramesSkipped += 1;
    } else {
      m->RectState = 1;
      DecodeVideoFrame(m->VideoData, m->VideoSize, m->TreeSet, static_cast<DecodeTarget*>(m->DecodeTarget));
    }
  }
  ServiceSound();
  return late;
}

void VexlaNextFrameImpl(VexlaMovie* m) {
  if (!m) return;
  if (m->ReadFailed) {
    m->FrameIndex += 1;
    return;
  }
  ServiceSound();
  FrameCloseOut(m);
  m->CurrentRecord += m->SizeTable[m->FrameIndex];
  m->FrameIndex += 1;
  if (m->FrameIndex < m->FrameCount && m->RingSize) ReadCurrentRecord(m);
  FrameSetup(m);
  ServiceSound();
}

uint32_t VexlaWaitImpl(VexlaMovie* m) {
  if (!m || m->ReadFailed) return 0;
  ServiceSound();
  const uint32_t now = NowMs() * 100u;  // 10-microsecond units, wrapping
  if (m->SyncTrack != -1) {
    if (!m->SoundWait || m->SoundOff) return 0;
    if (!FrameEndReached(m)) {
      IdleRead(m);
      return 1;
    }
    // The frame's sound has played.  A frame whose sound fell short of its
    // period (the sound has ended) is due one period after the frame
    // before it, as without sound; NextDue keeps that schedule, and after
    // a frame the sound timed it starts one period from now.
    if (SoundShort(m)) {
      if (m->NextDue == 0xFFFFFFFFu || !DueReached(now, m->NextDue)) {
        if (m->NextDue == 0xFFFFFFFFu) m->NextDue = KeepUnsetMarkFree(now + m->Period);
        IdleRead(m);
        return 1;
      }
      m->NextDue += m->Period;
      if (static_cast<int32_t>(now - m->NextDue) > static_cast<int32_t>(m->Period)) m->NextDue = now + m->Period;
    } else {
      m->NextDue = now + m->Period;
    }
    m->NextDue = KeepUnsetMarkFree(m->NextDue);
    m->SoundWait = 0;
    return 0;
  }
  if (m->FrameDue) return 0;
  if (m->NextDue == 0xFFFFFFFFu) {
    m->NextDue = KeepUnsetMarkFree(now + m->Period);
    IdleRead(m);
    return 1;
  }
  if (DueReached(now, m->NextDue)) {
    m->NextDue += m->Period;
    if (static_cast<int32_t>(now - m->NextDue) > static_cast<int32_t>(m->Period)) m->NextDue = now + m->Period;
    m->NextDue = KeepUnsetMarkFree(m->NextDue);
    if (m->Period) m->FrameDue = 1;
    return 0;
  }
  IdleRead(m);
  return 1;
}

void VexlaGotoImpl(VexlaMovie* m, uint32_t frame) {
  if (!m || m->ReadFailed) return;
  uint32_t target = frame > 0 ? frame - 1 : 0;
  // Beyond the last record the movie wraps as stepping would.
  if (target >= m->FrameCount) {
    if (!(m->HeaderFlags & HeaderRingRecord)) target = 0;
    else if (target > m->FrameCount) target = 1;
  }
  if (target == m->FrameIndex) return;
  m->FrameIndex = target;
  PositionAtFrame(m);
  FrameSetup(m, true);
}

}  // namespace vexla
