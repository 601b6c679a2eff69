// Wave output on Windows' own: every open device is a waveOut device of the
// system (the wave mapper, which converts the format where the sound card
// needs it).  Each buffer the core writes goes to the system with a header
// of its own (WAVEHDR: the core's header has another layout), prepared and
// queued in the order written.  The system reports a played buffer through
// the device's callback, on a thread of its own; the callback marks done,
// in the order written, every buffer at the front of the queue that the
// system has marked done, so the core sees them finish in order even when
// two reports come late or together.  The callback may call no waveOut
// function: the system's headers of played buffers are unprepared and freed
// on the caller's thread, at the next write, reset or close.  No waveOut
// call is made with the device's lock held, since the system may report
// buffers from inside a call (waveOutReset) on another thread.
//
// A machine with no sound device answers waveOutOpen with an error (no
// driver, bad device): the core's "no device", so a movie plays without
// its sound; WaveOutLastError gives the system's words for it.
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/core/backends.h"
#include "platform/win32/win32.h"

namespace plat {
namespace {

struct Queued {
  WaveHeader* ours;
  WAVEHDR* system;
};

struct Win32WaveDevice : WaveDevice {
  HWAVEOUT out = nullptr;
  uint32_t id = 0;
  std::mutex lock;              // guards the two lists below
  std::deque<Queued> queue;     // written, not yet reported done
  std::vector<WAVEHDR*> spent;  // reported done, still prepared
};

Win32WaveDevice* Of(WaveDevice* device) { return static_cast<Win32WaveDevice*>(device); }

bool SystemDone(const WAVEHDR* h) {
  return (__atomic_load_n(&h->dwFlags, __ATOMIC_ACQUIRE) & WHDR_DONE) != 0;
}

// Under the device's lock: hands the core every buffer at the front of the
// queue that the system has played (all of them when `all`).
void FinishPlayedLocked(Win32WaveDevice& d, bool all) {
  while (!d.queue.empty() && (all || SystemDone(d.queue.front().system))) {
    d.spent.push_back(d.queue.front().system);
    WaveFinish(d.queue.front().ours);
    d.queue.pop_front();
  }
}

void CALLBACK OnWave(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
  if (message != WOM_DONE) return;
  auto* d = reinterpret_cast<Win32WaveDevice*>(instance);
  std::lock_guard guard(d->lock);
  FinishPlayedLocked(*d, false);
}

// Unprepares and frees the system's headers of the buffers played.
void FreeSpent(Win32WaveDevice& d) {
  std::vector<WAVEHDR*> spent;
  {
    std::lock_guard guard(d.lock);
    spent.swap(d.spent);
  }
  for (WAVEHDR* h : spent) {
    ::waveOutUnprepareHeader(d.out, h, sizeof *h);
    delete h;
  }
}

// Devices by the identifier the core's volume calls name them with: each
// open device has one of its own, so every track keeps its own volume.
std::mutex g_devicesLock;
std::vector<Win32WaveDevice*> g_devices;
uint32_t g_nextId = 0;

std::mutex g_errorLock;
std::string g_lastError;

void KeepError(const char* call, MMRESULT r) {
  char text[MAXERRORLENGTH] = {};
  if (::waveOutGetErrorTextA(r, text, sizeof text) != MMSYSERR_NOERROR || !text[0])
    std::snprintf(text, sizeof text, "error %u", static_cast<unsigned>(r));
  std::lock_guard guard(g_errorLock);
  g_lastError = std::string("winmm: ") + call + ": " + text;
}

WaveResult ResultOf(MMRESULT r) {
  switch (r) {
    case MMSYSERR_NOERROR: return WaveOk;
    case MMSYSERR_BADDEVICEID:
    case MMSYSERR_NODRIVER:
    case MMSYSERR_ALLOCATED: return WaveBadDevice;
    case MMSYSERR_NOMEM: return WaveNoMemory;
    case WAVERR_BADFORMAT: return WaveBadFormat;
    case WAVERR_STILLPLAYING: return WaveStillPlaying;
    case WAVERR_UNPREPARED: return WaveUnprepared;
    case MMSYSERR_INVALHANDLE: return WaveInvalidHandle;
    default: return WaveError;
  }
}

WaveResult Open(WaveDevice** device, const WaveFormat& format) {
  WAVEFORMATEX wf{};
  wf.wFormatTag = WAVE_FORMAT_PCM;
  wf.nChannels = format.channels;
  wf.nSamplesPerSec = format.samplesPerSec;
  wf.nAvgBytesPerSec = format.avgBytesPerSec;
  wf.nBlockAlign = format.blockAlign;
  wf.wBitsPerSample = format.bitsPerSample;
  auto d = std::make_unique<Win32WaveDevice>();
  const MMRESULT r = ::waveOutOpen(&d->out, WAVE_MAPPER, &wf, reinterpret_cast<DWORD_PTR>(OnWave),
                                   reinterpret_cast<DWORD_PTR>(d.get()), CALLBACK_FUNCTION);
  if (r != MMSYSERR_NOERROR) {
    KeepError("waveOutOpen", r);
    // A format the system refuses is, for the movie, a device it cannot use.
    return r == WAVERR_BADFORMAT ? WaveBadFormat : WaveBadDevice;
  }
  std::lock_guard guard(g_devicesLock);
  d->id = g_nextId++;
  g_devices.push_back(d.get());
  *device = d.release();
  return WaveOk;
}

WaveResult Write(WaveDevice* device, WaveHeader* header) {
  Win32WaveDevice& d = *Of(device);
  FreeSpent(d);
  auto* h = new WAVEHDR{};
  h->lpData = reinterpret_cast<LPSTR>(header->data);
  h->dwBufferLength = header->bufferLength;
  MMRESULT r = ::waveOutPrepareHeader(d.out, h, sizeof *h);
  if (r != MMSYSERR_NOERROR) {
    delete h;
    return ResultOf(r);
  }
  {
    // In the queue before the system has it: its report may come at once.
    std::lock_guard guard(d.lock);
    d.queue.push_back({header, h});
  }
  r = ::waveOutWrite(d.out, h, sizeof *h);
  if (r == MMSYSERR_NOERROR) return WaveOk;
  {
    std::lock_guard guard(d.lock);
    for (auto it = d.queue.begin(); it != d.queue.end(); ++it)
      if (it->system == h) {
        d.queue.erase(it);
        break;
      }
  }
  ::waveOutUnprepareHeader(d.out, h, sizeof *h);
  delete h;
  return ResultOf(r);
}

WaveResult Reset(WaveDevice* device) {
  Win32WaveDevice& d = *Of(device);
  const MMRESULT r = ::waveOutReset(d.out);
  {
    // The system has marked every buffer done by now; any whose report is
    // still on its way is handed back here all the same.
    std::lock_guard guard(d.lock);
    FinishPlayedLocked(d, true);
  }
  FreeSpent(d);
  return ResultOf(r);
}

bool Busy(WaveDevice* device) {
  Win32WaveDevice& d = *Of(device);
  std::lock_guard guard(d.lock);
  return !d.queue.empty();
}

WaveResult Close(WaveDevice* device) {
  Win32WaveDevice* d = Of(device);
  {
    std::lock_guard guard(g_devicesLock);
    std::erase(g_devices, d);
  }
  FreeSpent(*d);
  MMRESULT r = ::waveOutClose(d->out);
  if (r != MMSYSERR_NOERROR) {
    // The core closes only idle devices; should the system still hold a
    // buffer, it is taken back and the close tried once more.
    ::waveOutReset(d->out);
    r = ::waveOutClose(d->out);
  }
  // The system makes no report after a close that succeeds: the record can
  // go.  A device the system would not close keeps its record (its
  // callback may still come) and is lost.
  if (r == MMSYSERR_NOERROR) delete d;
  return ResultOf(r);
}

WaveResult GetId(WaveDevice* device, uint32_t* id) {
  *id = Of(device)->id;
  return WaveOk;
}

WaveResult SetVolume(uint32_t id, uint32_t volume) {
  std::lock_guard guard(g_devicesLock);
  for (Win32WaveDevice* d : g_devices)
    if (d->id == id) return ResultOf(::waveOutSetVolume(d->out, volume));
  return WaveBadDevice;
}

std::string LastError() {
  std::lock_guard guard(g_errorLock);
  return g_lastError;
}

}  // namespace

// The system finishes buffers on a thread of its own: no polling.
extern const WaveOps Win32Wave;
const WaveOps Win32Wave = {.caps = WaveCapOwnThread,
                           .open = Open,
                           .write = Write,
                           .reset = Reset,
                           .close = Close,
                           .busy = Busy,
                           .get_id = GetId,
                           .set_volume = SetVolume,
                           .last_error = LastError};

}  // namespace plat
