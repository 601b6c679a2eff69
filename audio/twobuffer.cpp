// The two-buffer scheme of the sound drivers (audio/twobuffer.h).  There are
// no callbacks: the device sets a buffer's done bit when it has played it,
// and DriverService, which the engine calls from its own functions, refills
// whichever buffer is done.  How far the device has got is estimated from
// the clock and the amounts written.
#include "audio/twobuffer.h"

#include <cstring>

#include "common/alloc.h"

namespace vexla {
namespace {

constexpr uint32_t kHeaderBytes = 32;
constexpr uint32_t kProbeMs = 1000;

}  // namespace

plat::WaveFormat TrackWaveFormat(const SoundTrack* t) {
  return plat::PcmFormat(t->sampleRate, t->isStereo != 0, t->is16Bit != 0);
}

void TwoBufferDriver::CloseDevice(SoundTrack* t) {
  if (!t->device) return;
  ops.reset(t);
  ops.finish(t);
  t->device = nullptr;
}

bool TwoBufferDriver::TryOpenDevice(SoundTrack* t) {
  if (!ops.open(t)) return false;
  plat::WaveHeader* h[2] = {Header1(t), Header2(t)};
  for (plat::WaveHeader* hd : h) {
    std::memset(static_cast<void*>(hd), 0, kHeaderBytes);
    hd->data = reinterpret_cast<uint8_t*>(hd) + kHeaderBytes;
    hd->bufferLength = t->deviceBufferSize;
    if (ops.prepare) ops.prepare(t, hd);
    plat::WaveHeaderSetDone(hd, true);
  }

  // Probe: a device that does not play 4 bytes of silence within a second
  // is not used.
  h[0]->bufferLength = 4;
  std::memset(h[0]->data, TrackSilence(t), 4);
  plat::WaveHeaderSetDone(h[0], false);
  ops.write(t, h[0]);
  const uint32_t start = plat::ClockMs();
  while (plat::ClockMs() - start < kProbeMs)
    if (plat::WaveHeaderIsDone(h[0])) return true;
  if (plat::WaveHeaderIsDone(h[0])) return true;
  plat::WaveHeaderSetDone(h[0], true);
  CloseDevice(t);
  return false;
}

// A device that cannot be opened, also when the platform layer below fails
// to allocate for it (it reports that by throwing), is no device.
bool TwoBufferDriver::OpenDevice(SoundTrack* t) {
  try {
    return TryOpenDevice(t);
  } catch (...) {
    try {
      CloseDevice(t);
    } catch (...) {
      t->device = nullptr;
    }
    return false;
  }
}

bool TwoBufferDriver::OpenTrack(uint32_t movieFlags, SoundTrack* t) {
  uint32_t size = t->bytesPerSecond / 4;
  size = (size + 4095) & ~4095u;
  if (size == 0) size = 4096;
  t->deviceBufferSize = size;
  auto* block = static_cast<uint8_t*>(AllocBlock(2 * size_t{size} + 64));
  if (!block) return false;
  t->deviceBuffer1 = block;
  t->deviceBuffer2 = block + kHeaderBytes + size;
  t->movieFlags = movieFlags;
  if (!OpenDevice(t)) {
    FreeBlock(block);
    t->deviceBuffer1 = t->deviceBuffer2 = nullptr;
    return false;
  }
  t->nextInDriver = tracks;
  tracks = t;
  return true;
}

void TwoBufferDriver::CloseTrack(SoundTrack* t) {
  if (!tracks) return;
  CloseDevice(t);
  FreeBlock(t->deviceBuffer1);
  t->deviceBuffer1 = t->deviceBuffer2 = nullptr;
  for (SoundTrack** link = &tracks; *link; link = &(*link)->nextInDriver) {
    if (*link == t) {
      *link = t->nextInDriver;
      break;
    }
  }
  t->nextInDriver = nullptr;
}

namespace {

// Moves up to one device buffer of sound from the track buffer into `h`.
void Refill(const DeviceOps& ops, SoundTrack* t, plat::WaveHeader* h) {
  const uint32_t n = t->queuedBytes < t->deviceBufferSize ? t->queuedBytes : t->deviceBufferSize;
  uint8_t* data = h->data;
  const uint32_t first = static_cast<uint32_t>(t->bufferEnd - t->readPos);
  if (n < first) {
    std::memcpy(data, t->readPos, n);
    t->readPos += n;
  } else {
    std::memcpy(data, t->readPos, first);
    std::memcpy(data + first, t->bufferStart, n - first);
    t->readPos = t->bufferStart + (n - first);
  }
  t->queuedBytes -= n;
  h->bufferLength = n;
  plat::WaveHeaderSetDone(h, false);
  std::memset(data + n, TrackSilence(t), t->deviceBufferSize - n);
  ops.write(t, h);

  const uint32_t now = plat::ClockMs();
  // periodStart 0 means "nothing written yet": a period that starts when the
  // clock reads 0 is taken to start a millisecond earlier.
  const uint32_t start = now != 0 ? now : 0xFFFFFFFFu;
  if (t->periodStart == 0) {
    t->periodStart = start;
    t->periodBytes = n;
  } else if (static_cast<int32_t>(now - (t->periodStart + t->periodMs)) > 0) {
    // The device had finished everything written in the period.
    t->playedBase += t->periodBytes;
    t->periodStart = start;
    t->periodBytes = n;
  } else {
    t->periodBytes += n;
  }
  t->periodMs = static_cast<uint32_t>(uint64_t{t->periodBytes} * 1000 / t->bytesPerSecond);
}

}  // namespace

void TwoBufferDriver::Service() {
  for (SoundTrack* t = tracks; t; t = t->nextInDriver) {
    if (!t->device) continue;  // suspended
    plat::WaveHeader* h1 = Header1(t);
    plat::WaveHeader* h2 = Header2(t);
    const bool done1 = plat::WaveHeaderIsDone(h1);
    const bool done2 = plat::WaveHeaderIsDone(h2);
    if (done1 && done2) t->starved = 1;
    if (t->queuedBytes >= kDeviceLeastBytes) {
      if (done1) Refill(ops, t, h1);
      else if (done2) Refill(ops, t, h2);
    }
  }
}

uint32_t TwoBufferDriver::PlayedBytes(SoundTrack* t) {
  Service();
  if (t->periodStart == 0) return 0;
  const uint32_t elapsed = plat::ClockMs() - t->periodStart;
  if (elapsed >= t->periodMs) return t->playedBase + t->periodBytes;
  return t->playedBase + static_cast<uint32_t>(uint64_t{t->periodBytes} * elapsed / t->periodMs);
}

void TwoBufferDriver::ResetTrack(SoundTrack* t) {
  if (t->device) ops.reset(t);
  t->playedBase = 0;
  t->periodStart = 0;
  t->periodMs = 0;
  t->periodBytes = 0;
}

}  // namespace vexla
