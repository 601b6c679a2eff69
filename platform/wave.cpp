// Wave output core: argument and format checks, the prepared/queued/done
// flags, and dispatch to the backend of the platform in use.
#include <atomic>
#include <cstring>

#include "platform/wave.h"
#include "platform/wave_backend.h"

namespace plat {
namespace {

// The choice is made once, on the first call, and kept for the life of the process. It matches on
// the platform backend's name and falls back to SDL when neither name fits.
const detail::WaveBackend& Wave() {
  static const detail::WaveBackend* chosen = [] {
    const char* name = CurrentBackend().name;
    for (const detail::WaveBackend* b : {&detail::HeadlessWave, &detail::SdlWave})
      if (std::strcmp(b->name, name) == 0) return b;
    return &detail::SdlWave;
  }();
  return *chosen;
}

// The acquire load pairs with the release in WaveFinish: a caller that sees the done bit also sees
// what the device's thread wrote before setting it.
uint32_t LoadFlags(WaveHeader* h) {
  return std::atomic_ref<uint32_t>(h->flags).load(std::memory_order_acquire);
}

void StoreFlags(WaveHeader* h, uint32_t v) {
  std::atomic_ref<uint32_t>(h->flags).store(v, std::memory_order_release);
}

// The derived fields must agree with the basic ones: 44100 Hz, stereo, 16 bits needs blockAlign 4
// and avgBytesPerSec 176400. The rate cap keeps that last product within 32 bits.
bool FormatOk(const WaveFormat& f) {
  if (f.formatTag != WaveFormatPcm) return false;
  if (f.channels != 1 && f.channels != 2) return false;
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
  if (f.samplesPerSec == 0 || f.samplesPerSec > 0xFFFFFF) return false;
  if (f.blockAlign != f.channels * (f.bitsPerSample / 8)) return false;
  return f.avgBytesPerSec == f.samplesPerSec * f.blockAlign;
}

}  // namespace

namespace detail {
// Both bits change in one atomic step, so no reader sees a buffer that is neither queued nor done.
// A failed exchange reloads v and tries again, which keeps the other bits: 0x12 (prepared, queued)
// becomes 0x3 (prepared, done).
void WaveFinish(WaveHeader* header) {
  std::atomic_ref<uint32_t> flags(header->flags);
  uint32_t v = flags.load(std::memory_order_relaxed);
  while (!flags.compare_exchange_weak(v, (v & ~WaveHeaderInQueue) | WaveHeaderDone,
                                      std::memory_order_release, std::memory_order_relaxed)) {
  }
}
}  // namespace detail

WaveFormat PcmFormat(uint32_t rate, bool stereo, bool sixteen) {
  WaveFormat f{};
  f.formatTag = WaveFormatPcm;
  f.channels = stereo ? 2 : 1;
  f.samplesPerSec = rate;
  f.bitsPerSample = sixteen ? 16 : 8;
  f.blockAlign = static_cast<uint16_t>(f.channels * (f.bitsPerSample / 8));
  f.avgBytesPerSec = rate * f.blockAlign;
  return f;
}

WaveResult WaveOutOpen(WaveHandle* handle, uint32_t device, const WaveFormat* format) {
  if (!handle || !format) return WaveError;
  *handle = nullptr;
  if (device != WaveMapper && device != 0) return WaveBadDevice;
  if (!FormatOk(*format)) return WaveBadFormat;
  return Wave().open(handle, *format);
}

WaveResult WaveOutPrepareHeader(WaveHandle handle, WaveHeader* header) {
  if (!handle) return WaveInvalidHandle;
  if (!header || !header->data) return WaveError;
  StoreFlags(header, LoadFlags(header) | WaveHeaderPrepared);
  return WaveOk;
}

WaveResult WaveOutUnprepareHeader(WaveHandle handle, WaveHeader* header) {
  if (!handle) return WaveInvalidHandle;
  if (!header) return WaveError;
  uint32_t f = LoadFlags(header);
  if (f & WaveHeaderInQueue) return WaveStillPlaying;
  StoreFlags(header, f & ~WaveHeaderPrepared);
  return WaveOk;
}

WaveResult WaveOutWrite(WaveHandle handle, WaveHeader* header) {
  if (!handle) return WaveInvalidHandle;
  if (!header || !header->data) return WaveError;
  uint32_t f = LoadFlags(header);
  if (!(f & WaveHeaderPrepared)) return WaveUnprepared;
  if (f & WaveHeaderInQueue) return WaveStillPlaying;
  // The flags must change before the backend gets the header: its thread may finish the buffer
  // before write returns, and a later store would wipe out the done bit.
  StoreFlags(header, (f & ~WaveHeaderDone) | WaveHeaderInQueue);
  WaveResult r = Wave().write(handle, header);
  // A refused buffer gets its old flags back; otherwise it would stay marked as queued and could
  // be neither unprepared nor written again.
  if (r != WaveOk) StoreFlags(header, f);
  return r;
}

WaveResult WaveOutReset(WaveHandle handle) {
  if (!handle) return WaveInvalidHandle;
  return Wave().reset(handle);
}

WaveResult WaveOutClose(WaveHandle handle) {
  if (!handle) return WaveInvalidHandle;
  if (Wave().busy(handle)) return WaveStillPlaying;
  return Wave().close(handle);
}

WaveResult WaveOutGetId(WaveHandle handle, uint32_t* id) {
  if (!handle) return WaveInvalidHandle;
  if (!id) return WaveError;
  return Wave().get_id(handle, id);
}

WaveResult WaveOutSetVolume(uint32_t id, uint32_t volume) { return Wave().set_volume(id, volume); }

// A backend with a poll function is brought up to date before the flag is read; SDL has none,
// since its audio callback sets the bit.
bool WaveHeaderIsDone(WaveHeader* header) {
  if (const auto poll = Wave().poll) poll();
  return (LoadFlags(header) & WaveHeaderDone) != 0;
}

// Only the done bit changes. A header still in the queue stays marked so, and WaveOutWrite and
// WaveOutUnprepareHeader go on refusing it.
void WaveHeaderSetDone(WaveHeader* header, bool done) {
  uint32_t f = LoadFlags(header);
  StoreFlags(header, done ? (f | WaveHeaderDone) : (f & ~WaveHeaderDone));
}

}  // namespace plat
