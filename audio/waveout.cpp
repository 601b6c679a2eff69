// The waveOut driver: every open track plays through a wave device of its
// own on the wave mapper, fed through the two-buffer scheme
// (audio/twobuffer.h); volume and pan set the device's left and right
// volume.
#include "audio/track.h"
#include "audio/twobuffer.h"
#include "audio/exports.h"
#include "platform/wave.h"

namespace vexla {
namespace {

// A reset hands the buffers back before it returns; this only bounds the
// wait should a device not keep to that.
constexpr uint32_t kCloseWaitPolls = 1u << 20;

plat::WaveHandle Device(SoundTrack* t) { return static_cast<plat::WaveHandle>(t->device); }

uint32_t SetVolumePan(uint32_t pan, uint32_t volume, SoundTrack* t);

// A device of its own per open: one opened again (the sound switched back
// on) gets the volume and pan asked for before.
bool Open(SoundTrack* t) {
  const plat::WaveFormat format = TrackWaveFormat(t);
  plat::WaveHandle dev = nullptr;
  if (plat::WaveOutOpen(&dev, plat::WaveMapper, &format) != plat::WaveOk) return false;
  t->device = dev;
  if (t->volumePanAsked) SetVolumePan(t->pan, t->volume, t);
  return true;
}

void Prepare(SoundTrack* t, plat::WaveHeader* h) { plat::WaveOutPrepareHeader(Device(t), h); }
void Write(SoundTrack* t, plat::WaveHeader* h) { plat::WaveOutWrite(Device(t), h); }
void Reset(SoundTrack* t) { plat::WaveOutReset(Device(t)); }

void Finish(SoundTrack* t) {
  plat::WaveHandle dev = Device(t);
  for (uint32_t i = 0; i < kCloseWaitPolls; ++i)
    if (plat::WaveHeaderIsDone(Header1(t)) && plat::WaveHeaderIsDone(Header2(t))) break;
  plat::WaveOutUnprepareHeader(dev, Header1(t));
  plat::WaveOutUnprepareHeader(dev, Header2(t));
  plat::WaveOutClose(dev);
}

const DeviceOps kDevice = {Open, Prepare, Write, Reset, Finish};
TwoBufferDriver g_driver{kDevice};

uint32_t SetVolumePan(uint32_t pan, uint32_t volume, SoundTrack* t) {
  t->volumePanAsked = 1;
  t->volume = volume;
  t->pan = pan;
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

const SoundDriver kWaveOut = TwoBufferTable<g_driver>(SetVolumePan);

}  // namespace

const SoundDriver& WaveOutDriver() { return kWaveOut; }

uint8_t VexlaSoundUseWinImpl() { return InstallDriver(WaveOutDriver()) ? 1 : 0; }

}  // namespace vexla
