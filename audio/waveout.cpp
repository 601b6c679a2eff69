// The waveOut driver: every open track plays through a wave device of its
// own, fed from the track's circular buffer through two device buffers.
// There are no callbacks: the device sets a buffer's done bit when it has
// played it, and DriverService, which the engine calls from its own
// functions, refills whichever buffer is done.  How far the device has got is
// estimated from the clock and the amounts written.
#include <cstring>

#include "audio/decode.h"
#include "audio/track.h"
#include "common/alloc.h"
#include "platform/wave.h"

namespace vexla {
namespace {

constexpr uint32_t kHeaderBytes = 32;
constexpr uint32_t kProbeMs = 1000;
// A reset hands the buffers back before it returns; this only bounds the
// wait should a device not keep to that.
constexpr uint32_t kCloseWaitPolls = 1u << 20;

SoundTrack* g_tracks = nullptr;  // this driver's tracks, newest first

plat::WaveHeader* Header1(SoundTrack* t) { return reinterpret_cast<plat::WaveHeader*>(t->deviceBuffer1); }
plat::WaveHeader* Header2(SoundTrack* t) { return reinterpret_cast<plat::WaveHeader*>(t->deviceBuffer2); }
plat::WaveHandle Device(SoundTrack* t) { return static_cast<plat::WaveHandle>(t->device); }

void CloseDevice(SoundTrack* t) {
  if (!t->device) return;
  plat::WaveHandle dev = Device(t);
  plat::WaveOutReset(dev);
  for (uint32_t i = 0; i < kCloseWaitPolls; ++i)
    if (plat::WaveHeaderIsDone(Header1(t)) && plat::WaveHeaderIsDone(Header2(t))) break;
  plat::WaveOutUnprepareHeader(dev, Header1(t));
  plat::WaveOutUnprepareHeader(dev, Header2(t));
  plat::WaveOutClose(dev);
  t->device = nullptr;
}

bool TryOpenDevice(SoundTrack* t) {
  const plat::WaveFormat format = plat::PcmFormat(t->sampleRate, t->isStereo != 0, t->is16Bit != 0);
  plat::WaveHandle dev = nullptr;
  if (plat::WaveOutOpen(&dev, plat::WaveMapper, &format) != plat::WaveOk) return false;
  t->device = dev;
  plat::WaveHeader* h[2] = {Header1(t), Header2(t)};
  for (plat::WaveHeader* hd : h) {
    std::memset(static_cast<void*>(hd), 0, kHeaderBytes);
    hd->data = reinterpret_cast<uint8_t*>(hd) + kHeaderBytes;
    hd->bufferLength = t->deviceBufferSize;
    plat::WaveOutPrepareHeader(dev, hd);
  }
  plat::WaveHeaderSetDone(h[1], true);

  // Probe: a device that does not play 4 bytes of silence within a second
  // is not used.
  h[0]->bufferLength = 4;
  std::memset(h[0]->data, TrackSilence(t), 4);
  plat::WaveOutWrite(dev, h[0]);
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
bool OpenDevice(SoundTrack* t) {
  try {
    return TryOpenDevice(t);
  } catch (...) {
    CloseDevice(t);
    return false;
  }
}

bool OpenTrack(uint32_t movieFlags, SoundTrack* t) {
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
  t->nextInDriver = g_tracks;
  g_tracks = t;
  return true;
}

void CloseTrack(SoundTrack* t) {
  if (!g_tracks) return;
  CloseDevice(t);
  FreeBlock(t->deviceBuffer1);
  t->deviceBuffer1 = t->deviceBuffer2 = nullptr;
  for (SoundTrack** link = &g_tracks; *link; link = &(*link)->nextInDriver) {
    if (*link == t) {
      *link = t->nextInDriver;
      break;
    }
  }
  t->nextInDriver = nullptr;
}

// Moves up to one device buffer of sound from the track buffer into `h`.
void Refill(SoundTrack* t, plat::WaveHeader* h) {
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
  plat::WaveOutWrite(Device(t), h);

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

void Service() {
  for (SoundTrack* t = g_tracks; t; t = t->nextInDriver) {
    if (!t->device) continue;  // suspended
    plat::WaveHeader* h1 = Header1(t);
    plat::WaveHeader* h2 = Header2(t);
    const bool done1 = plat::WaveHeaderIsDone(h1);
    const bool done2 = plat::WaveHeaderIsDone(h2);
    if (done1 && done2) t->starved = 1;
    if (t->queuedBytes > 3) {
      if (done1) Refill(t, h1);
      else if (done2) Refill(t, h2);
    }
  }
}

uint32_t PlayedBytes(SoundTrack* t) {
  Service();
  if (t->periodStart == 0) return 0;
  const uint32_t elapsed = plat::ClockMs() - t->periodStart;
  if (elapsed >= t->periodMs) return t->playedBase + t->periodBytes;
  return t->playedBase + static_cast<uint32_t>(uint64_t{t->periodBytes} * elapsed / t->periodMs);
}

void ResetTrack(SoundTrack* t) {
  if (t->device) plat::WaveOutReset(Device(t));
  t->playedBase = 0;
  t->periodStart = 0;
  t->periodMs = 0;
  t->periodBytes = 0;
}

void Suspend(SoundTrack* t) { CloseDevice(t); }

bool Resume(SoundTrack* t) { return t->device || OpenDevice(t); }

uint32_t SetVolumePan(uint32_t pan, uint32_t volume, SoundTrack* t) {
  if (volume > 65535) volume = 65535;
  const uint32_t right = pan < 32768 ? static_cast<uint32_t>(uint64_t{volume} * pan / 32768) : volume;
  const uint32_t left =
      pan > 32768 ? static_cast<uint32_t>(uint64_t{volume} * (65536 - (pan > 65536 ? 65536 : pan)) / 32768)
                  : volume;
  uint32_t id = 0;
  if (!t->device) return plat::WaveInvalidHandle;
  plat::WaveOutGetId(Device(t), &id);
  return plat::WaveOutSetVolume(id, (right << 16) | left);
}

const SoundDriver kWaveOut = {OpenTrack, CloseTrack, Service,     PlayedBytes,
                              ResetTrack, Suspend,   Resume,      SetVolumePan};

}  // namespace

const SoundDriver& WaveOutDriver() { return kWaveOut; }

}  // namespace vexla

extern "C" VEXLA_API uint8_t VexlaSoundUseWin(void) noexcept {
  return vexla::InstallDriver(vexla::WaveOutDriver()) ? 1 : 0;
}
