// Sound buffers on Windows' own: every voice is a secondary buffer of the
// system's DirectSound (dsound.dll, loaded when first asked for, so that a
// machine without it still runs the rest), in the voice's own format, that
// plays once or in a loop.  Writes go through the buffer's Lock and Unlock;
// the play cursor is the buffer's own (GetCurrentPosition), and whether it
// still plays its status.  The gains become the buffer's volume and pan in
// hundredths of a decibel.
//
// One sound object serves every voice, made on the first question and kept
// to the end.  Its cooperative level needs a window: the desktop's, since
// the voices belong to no window of ours; the buffers play with global
// focus, whichever window is active.  At the priority level the primary
// buffer takes the format of the first voice opened, so that a mixer that
// honours it (Wine's does) plays that voice's samples unchanged.
//
// A machine without a sound device (or without dsound.dll) fails to make
// the sound object: `available` answers false, and a movie plays without
// its DirectSound sound as the core's default would have it.
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/backend.h"
#include "platform/core/backends.h"
#include "platform/win32/win32.h"

#include <dsound.h>

namespace plat {
namespace {

using CreateFn = HRESULT(WINAPI*)(LPCGUID, LPDIRECTSOUND*, LPUNKNOWN);

std::mutex g_lock;          // guards the three below
bool g_tried = false;       // the sound object has been asked for
IDirectSound* g_sound = nullptr;
IDirectSoundBuffer* g_primary = nullptr;  // at the priority level only
bool g_primarySet = false;  // the primary buffer has a voice's format

struct Win32Voice : SoundVoice {
  IDirectSoundBuffer* buffer = nullptr;
  uint32_t bytes = 0;
  uint16_t align = 1;
};

Win32Voice* Of(SoundVoice* voice) { return static_cast<Win32Voice*>(voice); }

WAVEFORMATEX SystemFormat(const WaveFormat& f) {
  WAVEFORMATEX w{};
  w.wFormatTag = WAVE_FORMAT_PCM;
  w.nChannels = f.channels;
  w.nSamplesPerSec = f.samplesPerSec;
  w.nAvgBytesPerSec = f.avgBytesPerSec;
  w.nBlockAlign = f.blockAlign;
  w.wBitsPerSample = f.bitsPerSample;
  return w;
}

// Under the lock: makes the sound object once.
IDirectSound* SoundLocked() {
  if (g_tried) return g_sound;
  g_tried = true;
  HMODULE dll = ::LoadLibraryA("dsound.dll");  // kept loaded with the object
  if (!dll) return nullptr;
  auto create = reinterpret_cast<CreateFn>(reinterpret_cast<void*>(::GetProcAddress(dll, "DirectSoundCreate")));
  IDirectSound* sound = nullptr;
  if (!create || FAILED(create(nullptr, &sound, nullptr)) || !sound) return nullptr;
  HWND window = ::GetDesktopWindow();
  if (SUCCEEDED(sound->SetCooperativeLevel(window, DSSCL_PRIORITY))) {
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    if (FAILED(sound->CreateSoundBuffer(&desc, &g_primary, nullptr))) g_primary = nullptr;
  } else if (FAILED(sound->SetCooperativeLevel(window, DSSCL_NORMAL))) {
    sound->Release();
    return nullptr;
  }
  g_sound = sound;
  return g_sound;
}

bool Available() {
  std::lock_guard guard(g_lock);
  return SoundLocked() != nullptr;
}

// Copies `count` bytes of `data` (or `count` bytes of `fill` when null) to
// the buffer at `offset`; a lost buffer is restored once.
bool Put(IDirectSoundBuffer* buffer, uint32_t offset, const uint8_t* data, uint32_t count, uint8_t fill) {
  void *p1 = nullptr, *p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  HRESULT hr = buffer->Lock(offset, count, &p1, &n1, &p2, &n2, 0);
  if (hr == DSERR_BUFFERLOST && SUCCEEDED(buffer->Restore())) hr = buffer->Lock(offset, count, &p1, &n1, &p2, &n2, 0);
  if (FAILED(hr)) return false;
  if (data) {
    std::memcpy(p1, data, n1);
    if (p2) std::memcpy(p2, data + n1, n2);
  } else {
    std::memset(p1, fill, n1);
    if (p2) std::memset(p2, fill, n2);
  }
  buffer->Unlock(p1, n1, p2, n2);
  return true;
}

SoundVoice* Open(const WaveFormat& format, uint32_t bytes, uint8_t silence) {
  std::lock_guard guard(g_lock);
  IDirectSound* sound = SoundLocked();
  if (!sound) return nullptr;
  WAVEFORMATEX wf = SystemFormat(format);
  if (g_primary && !g_primarySet) g_primarySet = SUCCEEDED(g_primary->SetFormat(&wf));
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
  desc.dwBufferBytes = bytes;
  desc.lpwfxFormat = &wf;
  auto v = std::make_unique<Win32Voice>();
  if (FAILED(sound->CreateSoundBuffer(&desc, &v->buffer, nullptr)) || !v->buffer) return nullptr;
  v->bytes = bytes;
  v->align = format.blockAlign;
  if (!Put(v->buffer, 0, nullptr, bytes, silence)) {
    v->buffer->Release();
    return nullptr;
  }
  return v.release();
}

void Write(SoundVoice* voice, uint32_t offset, const uint8_t* data, uint32_t count, uint32_t) {
  if (count) Put(Of(voice)->buffer, offset, data, count, 0);
}

void Play(SoundVoice* voice, bool looping, uint32_t) {
  IDirectSoundBuffer* b = Of(voice)->buffer;
  if (b->Play(0, 0, looping ? DSBPLAY_LOOPING : 0) == DSERR_BUFFERLOST && SUCCEEDED(b->Restore()))
    b->Play(0, 0, looping ? DSBPLAY_LOOPING : 0);
}

void Stop(SoundVoice* voice, uint32_t) { Of(voice)->buffer->Stop(); }

uint32_t Position(SoundVoice* voice, uint32_t, bool* playing) {
  Win32Voice& v = *Of(voice);
  DWORD play = 0, status = 0;
  if (FAILED(v.buffer->GetCurrentPosition(&play, nullptr))) play = 0;
  if (playing) *playing = SUCCEEDED(v.buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
  if (play >= v.bytes) play = 0;
  return static_cast<uint32_t>(play - play % v.align);
}

void SetPosition(SoundVoice* voice, uint32_t position, uint32_t) { Of(voice)->buffer->SetCurrentPosition(position); }

// A linear gain (65536 = 1.0) in hundredths of a decibel, from silence
// (-10000) to full (0).
LONG Hundredths(int32_t gain) {
  if (gain <= 0) return DSBVOLUME_MIN;
  if (gain >= 65536) return DSBVOLUME_MAX;
  const double db100 = 2000.0 * std::log10(gain / 65536.0);
  return db100 <= DSBVOLUME_MIN ? DSBVOLUME_MIN : static_cast<LONG>(std::lround(db100));
}

// The louder channel gives the volume, the other's attenuation the pan
// (a positive pan attenuates the left channel).
void SetGain(SoundVoice* voice, int32_t left, int32_t right) {
  const LONG l = Hundredths(left), r = Hundredths(right);
  IDirectSoundBuffer* b = Of(voice)->buffer;
  b->SetVolume(l > r ? l : r);
  b->SetPan(r - l);
}

void Close(SoundVoice* voice, uint32_t) {
  Win32Voice* v = Of(voice);
  v->buffer->Stop();
  v->buffer->Release();
  delete v;
}

}  // namespace

extern const DSoundOps Win32DSound;
const DSoundOps Win32DSound = {.available = Available,
                               .open = Open,
                               .write = Write,
                               .play = Play,
                               .stop = Stop,
                               .position = Position,
                               .set_position = SetPosition,
                               .set_gain = SetGain,
                               .close = Close};

}  // namespace plat
