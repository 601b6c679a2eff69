// The headless wave device: every open is a virtual device that plays its
// buffers back to back at the byte rate of its format on the platform clock,
// so that a test driving the clock by hand knows exactly when a buffer is
// done.  A buffer whose play ends within millisecond t is done from t on.
// Each device records every byte it played.  The clock is read before the
// device lock is taken: on this backend a read may run timer events
// (platform/timer.h), whose callbacks may use the devices.
#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_state.h"
#include "platform/headless/headless_recorder.h"

namespace plat {

namespace headless::wave {
std::mutex g_lock;
std::vector<std::unique_ptr<Device>> g_devices;
std::vector<Device*> g_open;
std::atomic<size_t> g_openCount{0};
std::vector<size_t> g_closed;
int g_failOpens = 0;
bool g_hold = false;
bool g_record = true;
}  // namespace headless::wave

namespace {

using namespace headless::wave;

uint64_t Bps(const Device& d) { return d.info.format.avgBytesPerSec; }

}  // namespace

void headless::wave::Advance(Device& d, uint32_t now) {
  int64_t ms = static_cast<int32_t>(now - d.origin);
  if (ms < d.lastMs) ms = d.lastMs;
  d.lastMs = ms;
  if (g_hold) return;
  const uint64_t bps = Bps(d);
  while (!d.queue.empty() && d.queue.front().finish / bps <= static_cast<uint64_t>(ms)) {
    WaveHeader* h = d.queue.front().header;
    headless::RecordingAppend(d.recording, h->data, h->bufferLength);
    if (g_record) {
      d.info.played.insert(d.info.played.end(), h->data, h->data + h->bufferLength);
      d.info.playedAt.push_back(now);
    }
    d.queue.pop_front();
    WaveFinish(h);
  }
}

namespace {

// The core hands over only devices that are open (checked handles).
Device* Of(WaveDevice* device) { return static_cast<Device*>(device); }

WaveResult Open(WaveDevice** handle, const WaveFormat& format) {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_failOpens > 0) {
      --g_failOpens;
      return WaveBadDevice;
    }
  }
  const uint32_t origin = ClockMs();
  const int recording = headless::RecordingOpen(format);
  std::lock_guard<std::mutex> lock(g_lock);
  auto d = std::make_unique<Device>();
  d->recording = recording;
  d->id = g_devices.size();
  d->origin = origin;
  d->info.format = format;
  d->info.open = true;
  *handle = d.get();
  Device* const opened = d.get();
  g_devices.push_back(std::move(d));  // owned first, so that a failed push leaves no dangling entry
  g_open.push_back(opened);
  g_openCount = g_open.size();
  return WaveOk;
}

WaveResult Write(WaveDevice* device, WaveHeader* header) {
  const uint32_t clock = ClockMs();
  std::lock_guard<std::mutex> lock(g_lock);
  Device* d = Of(device);
  Advance(*d, clock);
  const uint64_t now = static_cast<uint64_t>(d->lastMs) * Bps(*d);
  const uint64_t start = std::max(now, d->busyUntil);
  // Playing starts (again) with this buffer when nothing was playing: the
  // device was idle, or ran dry before now.
  if (d->queue.empty() && (d->idle || now > d->busyUntil))
    headless::RecordingStarted(d->recording, d->origin + static_cast<uint32_t>(d->lastMs));
  d->idle = false;
  const uint64_t finish = start + uint64_t{header->bufferLength} * 1000;
  d->busyUntil = finish;
  d->queue.push_back({header, start, finish});
  ++d->info.buffersWritten;
  return WaveOk;
}

WaveResult Reset(WaveDevice* device) {
  const uint32_t now = ClockMs();
  std::lock_guard<std::mutex> lock(g_lock);
  Device* d = Of(device);
  Advance(*d, now);
  const uint64_t units = static_cast<uint64_t>(d->lastMs) * Bps(*d);
  for (const Queued& q : d->queue) {
    if (!g_hold && q.start < units) {
      // The part of the buffer in play when the device stopped.
      uint64_t bytes = std::min<uint64_t>((units - q.start) / 1000, q.header->bufferLength);
      bytes -= bytes % d->info.format.blockAlign;
      headless::RecordingAppend(d->recording, q.header->data, bytes);
      if (g_record) d->info.played.insert(d->info.played.end(), q.header->data, q.header->data + bytes);
    }
    WaveFinish(q.header);
  }
  d->queue.clear();
  d->busyUntil = units;
  d->idle = true;
  ++d->info.resets;
  return WaveOk;
}

bool Busy(WaveDevice* device) {
  const uint32_t now = ClockMs();
  std::lock_guard<std::mutex> lock(g_lock);
  Device* d = Of(device);
  Advance(*d, now);
  return !d->queue.empty();
}

WaveResult Close(WaveDevice* device) {
  std::lock_guard<std::mutex> lock(g_lock);
  Device* d = Of(device);
  d->info.open = false;
  headless::RecordingClose(d->recording);
  g_open.erase(std::find(g_open.begin(), g_open.end(), d));
  g_openCount = g_open.size();
  g_closed.push_back(d->id);
  return WaveOk;
}

WaveResult GetId(WaveDevice* device, uint32_t* id) {
  std::lock_guard<std::mutex> lock(g_lock);
  Device* d = Of(device);
  *id = static_cast<uint32_t>(d->id);
  return WaveOk;
}

WaveResult SetVolume(uint32_t id, uint32_t volume) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (id >= g_devices.size() || !g_devices[id] || !g_devices[id]->info.open) return WaveBadDevice;
  g_devices[id]->info.volume = volume;
  return WaveOk;
}

void Poll() {
  if (g_openCount.load(std::memory_order_relaxed) == 0) return;
  const uint32_t now = ClockMs();
  std::lock_guard<std::mutex> lock(g_lock);
  for (Device* d : g_open)
    if (!d->queue.empty()) Advance(*d, now);
}

}  // namespace

const WaveOps HeadlessWave = {.open = Open,
                              .write = Write,
                              .reset = Reset,
                              .close = Close,
                              .busy = Busy,
                              .get_id = GetId,
                              .set_volume = SetVolume,
                              .poll = Poll};

}  // namespace plat
