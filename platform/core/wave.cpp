// Wave output core: argument, format and handle checks, the
// prepared/queued/done flags, and dispatch to the backend in use.
#include <atomic>

#include "platform/backend.h"
#include "platform/core/pcm_format.h"

namespace plat {
namespace {

// Looked up at every call. Callers use the members without a null test, which relies on
// FillDefaults having filled the gaps.
const WaveOps& Wave() { return *CurrentBackend().wave; }

// The open device `handle` names, or null.
WaveDevice* Live(WaveHandle handle) { return CheckHandle<WaveDevice>(handle); }

// The compilers' atomic built-ins rather than std::atomic_ref, which not
// every standard library of ours has.
uint32_t LoadFlags(WaveHeader* h) { return __atomic_load_n(&h->flags, __ATOMIC_ACQUIRE); }

// The release here pairs with the acquire in LoadFlags: a thread that sees the new flags also sees
// what was written before them.
void StoreFlags(WaveHeader* h, uint32_t v) { __atomic_store_n(&h->flags, v, __ATOMIC_RELEASE); }

// The defaults: a backend without wave output has no device to open.
WaveResult NoOpen(WaveDevice**, const WaveFormat&) { return WaveBadDevice; }
WaveResult NoDevice(WaveDevice*) { return WaveInvalidHandle; }
WaveResult NoWrite(WaveDevice*, WaveHeader*) { return WaveInvalidHandle; }
bool NotBusy(WaveDevice*) { return false; }
WaveResult NoId(WaveDevice*, uint32_t*) { return WaveInvalidHandle; }
WaveResult NoVolume(uint32_t, uint32_t) { return WaveBadDevice; }
// Lets WaveHeaderIsDone call poll without asking whether the backend has one.
void NoPoll() {}

}  // namespace

bool detail::PcmFormatOk(const WaveFormat& f, uint32_t minRate, uint32_t maxRate) {
  if (f.formatTag != WaveFormatPcm) return false;
  if (f.channels != 1 && f.channels != 2) return false;
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
  if (f.samplesPerSec < minRate || f.samplesPerSec > maxRate) return false;
  if (f.blockAlign != f.channels * (f.bitsPerSample / 8)) return false;
  // For 22050 Hz, stereo, 16 bits, blockAlign must be 2 * 2 = 4 and the byte rate 88200. Even the
  // highest wave rate, 0xFFFFFF, times 4 stays within 32 bits.
  return f.avgBytesPerSec == f.samplesPerSec * f.blockAlign;
}

// Fills only the members left null, so a backend may supply just some of them.
void FillDefaults(WaveOps& ops) {
  if (!ops.open) ops.open = NoOpen;
  if (!ops.write) ops.write = NoWrite;
  if (!ops.reset) ops.reset = NoDevice;
  if (!ops.close) ops.close = NoDevice;
  if (!ops.busy) ops.busy = NotBusy;
  if (!ops.get_id) ops.get_id = NoId;
  if (!ops.set_volume) ops.set_volume = NoVolume;
  if (!ops.poll) ops.poll = NoPoll;
  if (!ops.last_error) ops.last_error = [] { return std::string(); };
}

// Clears in-queue and sets done in a single step, so no reader sees the header between the two
// states. If another thread changes the flags meanwhile, the exchange fails, reloads v and tries
// again, which keeps the other bits, such as prepared.
void WaveFinish(WaveHeader* header) {
  uint32_t v = __atomic_load_n(&header->flags, __ATOMIC_RELAXED);
  while (!__atomic_compare_exchange_n(&header->flags, &v, (v & ~WaveHeaderInQueue) | WaveHeaderDone, true,
                                      __ATOMIC_RELEASE, __ATOMIC_RELAXED)) {
  }
}

// Derives the dependent fields the way PcmFormatOk checks them: 44100 Hz, stereo, 16 bits gives a
// blockAlign of 4 and 176400 bytes a second. The rate itself is not checked here.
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
  // Only the mapper and device 0 are accepted.
  if (device != WaveMapper && device != 0) return WaveBadDevice;
  if (!detail::PcmFormatOk(*format, detail::kWaveMinRate, detail::kWaveMaxRate)) return WaveBadFormat;
  WaveDevice* opened = nullptr;
  const WaveResult r = Wave().open(&opened, *format);
  if (r != WaveOk) return r;
  // Live finds a device only once it is registered, so this comes before the caller gets the
  // handle.
  AddHandle(opened);
  *handle = opened;
  return WaveOk;
}

WaveResult WaveOutPrepareHeader(WaveHandle handle, WaveHeader* header) {
  if (!Live(handle)) return WaveInvalidHandle;
  if (!header || !header->data) return WaveError;
  // Preparing only sets a flag, so doing it twice is harmless.
  StoreFlags(header, LoadFlags(header) | WaveHeaderPrepared);
  return WaveOk;
}

WaveResult WaveOutUnprepareHeader(WaveHandle handle, WaveHeader* header) {
  if (!Live(handle)) return WaveInvalidHandle;
  if (!header) return WaveError;
  uint32_t f = LoadFlags(header);
  // A queued header is still in use by the backend and must stay prepared. One that was never
  // prepared passes and comes out unchanged.
  if (f & WaveHeaderInQueue) return WaveStillPlaying;
  StoreFlags(header, f & ~WaveHeaderPrepared);
  return WaveOk;
}

WaveResult WaveOutWrite(WaveHandle handle, WaveHeader* header) {
  WaveDevice* device = Live(handle);
  if (!device) return WaveInvalidHandle;
  if (!header || !header->data) return WaveError;
  uint32_t f = LoadFlags(header);
  if (!(f & WaveHeaderPrepared)) return WaveUnprepared;
  if (f & WaveHeaderInQueue) return WaveStillPlaying;
  // Set before the backend gets the header, because it may finish the buffer before write returns.
  // Setting in-queue afterwards could wipe out the done flag that WaveFinish had stored.
  StoreFlags(header, (f & ~WaveHeaderDone) | WaveHeaderInQueue);
  WaveResult r = Wave().write(device, header);
  // A refused write restores the earlier flags, including a done flag from the last playing.
  if (r != WaveOk) StoreFlags(header, f);
  return r;
}

WaveResult WaveOutReset(WaveHandle handle) {
  WaveDevice* device = Live(handle);
  if (!device) return WaveInvalidHandle;
  return Wave().reset(device);
}

WaveResult WaveOutClose(WaveHandle handle) {
  WaveDevice* device = Live(handle);
  if (!device) return WaveInvalidHandle;
  // A device still playing stays open with its handle valid; the caller can reset it or wait, then
  // close again.
  if (Wave().busy(device)) return WaveStillPlaying;
  // Removed first, so that the handle no longer resolves while the backend closes the device.
  HandleRemove(device);
  return Wave().close(device);
}

WaveResult WaveOutGetId(WaveHandle handle, uint32_t* id) {
  WaveDevice* device = Live(handle);
  if (!device) return WaveInvalidHandle;
  if (!id) return WaveError;
  return Wave().get_id(device, id);
}

// Takes a device number rather than a handle, so there is no handle to check and the backend
// judges the number.
WaveResult WaveOutSetVolume(uint32_t id, uint32_t volume) { return Wave().set_volume(id, volume); }

std::string WaveOutLastError() { return Wave().last_error(); }

bool WaveHeaderIsDone(WaveHeader* header) {
  // A backend without its own thread is polled here, so a caller that loops on this function gives
  // it the chance to finish buffers.
  if (!(Wave().caps & WaveCapOwnThread)) Wave().poll();
  return (LoadFlags(header) & WaveHeaderDone) != 0;
}

// Changes the done bit alone; prepared and in-queue keep the values just read.
void WaveHeaderSetDone(WaveHeader* header, bool done) {
  uint32_t f = LoadFlags(header);
  StoreFlags(header, done ? (f | WaveHeaderDone) : (f & ~WaveHeaderDone));
}

}  // namespace plat
