// The web backend's wave output.  Each open device is a device of the page
// (Module.vexlaHost.wave*): a buffer written to it is handed over at once
// (the page converts and queues its samples), and the page says how many
// bytes of the device have played.  Until the page may start sound (a
// browser starts sound only after the user's first gesture) it plays its
// devices on its clock, at their rate and silently; from then on its audio
// worklet plays them and its count is what the worklet took.  Either way a
// buffer is done once every byte of it has played, so the library's sound
// clock runs as the device does.
#include <emscripten.h>

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

#include "platform/web/web.h"

// clang-format off
EM_JS(int, vexla_host_wave_open, (int rate, int channels, int bits), {
  return Module.vexlaHost.waveOpen(rate, channels, bits);
});
EM_JS(void, vexla_host_wave_write, (int id, const void* data, int bytes), {
  Module.vexlaHost.waveWrite(id, HEAPU8, data, bytes);
});
EM_JS(double, vexla_host_wave_played, (int id), {
  return Module.vexlaHost.wavePlayed(id);
});
EM_JS(void, vexla_host_wave_reset, (int id), {
  Module.vexlaHost.waveReset(id);
});
EM_JS(void, vexla_host_wave_close, (int id), {
  Module.vexlaHost.waveClose(id);
});
EM_JS(void, vexla_host_wave_volume, (int id, int left, int right), {
  Module.vexlaHost.waveVolume(id, left, right);
});
// clang-format on

namespace plat::web {
namespace {

struct PageDevice : WaveDevice {
  int page = 0;             // the page's number for it
  double written = 0;       // bytes handed to the page since the last reset
  // The buffers not yet played, with the byte count at which each ends.
  std::deque<std::pair<WaveHeader*, double>> queued;
};

std::vector<PageDevice*>& Devices() {
  static std::vector<PageDevice*> devices;
  return devices;
}

PageDevice* Of(WaveDevice* d) { return static_cast<PageDevice*>(d); }

WaveResult Open(WaveDevice** device, const WaveFormat& format) {
  const int page = vexla_host_wave_open(static_cast<int>(format.samplesPerSec), format.channels,
                                        format.bitsPerSample);
  if (page < 0) return WaveBadDevice;
  auto* d = new PageDevice;
  d->page = page;
  Devices().push_back(d);
  *device = d;
  return WaveOk;
}

WaveResult Write(WaveDevice* device, WaveHeader* header) {
  PageDevice* d = Of(device);
  vexla_host_wave_write(d->page, header->data, static_cast<int>(header->bufferLength));
  d->written += header->bufferLength;
  d->queued.emplace_back(header, d->written);
  return WaveOk;
}

// Hands back, done, the buffers the page has played.
void Catch(PageDevice* d) {
  if (d->queued.empty()) return;
  const double played = vexla_host_wave_played(d->page);
  while (!d->queued.empty() && d->queued.front().second <= played) {
    WaveFinish(d->queued.front().first);
    d->queued.pop_front();
  }
}

void Poll() {
  for (PageDevice* d : Devices()) Catch(d);
}

WaveResult Reset(WaveDevice* device) {
  PageDevice* d = Of(device);
  vexla_host_wave_reset(d->page);
  for (auto& q : d->queued) WaveFinish(q.first);
  d->queued.clear();
  d->written = 0;
  return WaveOk;
}

WaveResult Close(WaveDevice* device) {
  PageDevice* d = Of(device);
  vexla_host_wave_close(d->page);
  auto& all = Devices();
  all.erase(std::remove(all.begin(), all.end(), d), all.end());
  delete d;
  return WaveOk;
}

bool Busy(WaveDevice* device) {
  PageDevice* d = Of(device);
  Catch(d);
  return !d->queued.empty();
}

WaveResult GetId(WaveDevice* device, uint32_t* id) {
  *id = static_cast<uint32_t>(Of(device)->page);
  return WaveOk;
}

WaveResult SetVolume(uint32_t id, uint32_t volume) {
  for (PageDevice* d : Devices()) {
    if (static_cast<uint32_t>(d->page) != id) continue;
    vexla_host_wave_volume(d->page, static_cast<int>(volume & 0xFFFF), static_cast<int>(volume >> 16));
    return WaveOk;
  }
  return WaveBadDevice;
}

}  // namespace

const WaveOps kPageWave = {
    .caps = 0,
    .open = Open,
    .write = Write,
    .reset = Reset,
    .close = Close,
    .busy = Busy,
    .get_id = GetId,
    .set_volume = SetVolume,
    .poll = Poll,
};

}  // namespace plat::web
