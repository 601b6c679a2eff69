// VexlaSummary: the playback statistics of a movie in one record.
#include <algorithm>

#include "engine/exports.h"
#include "engine/frames.h"
#include "engine/internal.h"
#include "engine/sound_stats.h"

namespace vexla {
namespace {

/// (bytes x 1000) / milliseconds with a 64-bit product: bytes per second,
/// 0 when no time was spent, and the largest figure when the true rate does
/// not fit (a fast device timed at a millisecond or two).
uint32_t DeviceSpeed(uint64_t bytes, uint64_t ms) {
  if (ms == 0) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(bytes * 1000u / ms, UINT32_MAX));
}

}  // namespace
void VexlaSummaryImpl(VexlaMovie* m, VexlaSummaryData* s) {
  if (!m) return;
  FrameCloseOut(m);
  if (!s) return;
  s->TotalTime = NowMs() - m->FirstFrameTime;
  s->Period = m->Period;
  s->OpenTime = m->OpenTime;
  s->FramesDone = m->FramesDone;
  s->FramesSkipped = m->FramesSkipped;
  s->SoundSkips = SyncTrackSilences(m);
  s->BlitTime = m->BlitTime;
  s->ReadTime = m->ReadTime - m->OpenReadTime;
  s->DecompressTime = m->DecompressTime;
  s->IdleReadTime = m->IdleReadTime;
  s->DeviceSpeed = DeviceSpeed(uint64_t{m->ReadBytes} + m->IdleReadBytes, uint64_t{m->ReadTime} + m->IdleReadTime);
  s->SlowestTime = m->SlowestTime;
  s->SecondSlowestTime = m->SecondSlowestTime;
  s->SlowestFrame = m->SlowestFrame + 1;
  s->SecondSlowestFrame = m->SecondSlowestFrame + 1;
  s->AverageRecordSize = m->AverageRecordSize;
  s->HighestRate = m->HighestRate;
  s->HighestRateFrame = m->HighestRateFrame + 1;
  s->MemoryHighest = m->MemoryHighest;
  s->RingSize = m->RingSize;
  s->RingHighest = m->RingHighest;
}

}  // namespace vexla
