// SDL wave output: SDL's audio device plays a software mix of every open
// wave device ("voice").  The output runs as 16-bit stereo at the rate of the
// voice that opened it (at least 22050 Hz); each voice is converted and, at
// another rate, resampled linearly, then scaled by its left and right volume.
// A buffer is done once the mixer has taken its last sample frame.  Sound
// buffers (platform/dsound.h) are voices of the same mixer that take their
// frames from a block of their own, once or in a loop.  The mixer
// runs on SDL's audio thread (what it may touch there: platform/timer.h);
// every other call locks the audio device before it changes the mixer.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sdl/sdl.h"

namespace plat {
namespace {

struct Voice : WaveDevice {
  uint32_t id = 0;
  WaveFormat format{};
  std::deque<WaveHeader*> queue;  // written, not yet started
  WaveHeader* current = nullptr;  // being taken frame by frame
  uint32_t offset = 0;            // bytes of `current` taken
  int32_t a[2] = {0, 0};          // the frame being played
  int32_t b[2] = {0, 0};          // the frame after it
  bool haveA = false, haveB = false;
  uint32_t frac = 0;              // position between a and b, 16.16
  uint32_t step = 0x10000;        // input frames per output frame, 16.16
  int32_t gainLeft = 0x10000, gainRight = 0x10000;
  // A sound buffer's voice: its block, and where and whether it plays.
  bool isBlock = false;
  std::vector<uint8_t> block;
  uint32_t blockPos = 0;
  bool blockPlaying = false, blockLooping = false;
};

struct BlockVoice : SoundVoice {
  Voice* voice = nullptr;  // owned by the mixer's list
};

struct Mixer {
  SDL_AudioDeviceID device = 0;
  SDL_AudioSpec spec{};
  std::vector<std::unique_ptr<Voice>> voices;
  std::vector<int32_t> mix;
  uint32_t nextId = 0;
};

Mixer g_mixer;  // changed only with the audio device locked (or closed)

// The next sample frame of a wave device's queued buffers.
const uint8_t* FetchQueued(Voice& v, uint32_t align) {
  while (!v.current || v.offset + align > v.current->bufferLength) {
    if (v.current) WaveFinish(v.current);
    v.current = nullptr;
    if (v.queue.empty()) return nullptr;
    v.current = v.queue.front();
    v.queue.pop_front();
    v.offset = 0;
  }
  const uint8_t* p = v.current->data + v.offset;
  v.offset += align;
  if (v.offset + align > v.current->bufferLength) {
    WaveFinish(v.current);
    v.current = nullptr;
  }
  return p;
}

// The next sample frame of a sound buffer's block.
const uint8_t* FetchBlock(Voice& v) {
  if (!v.blockPlaying) return nullptr;
  const uint8_t* p = v.block.data() + v.blockPos;
  v.blockPos += v.format.blockAlign;
  if (v.blockPos + v.format.blockAlign > v.block.size()) {
    v.blockPos = 0;
    v.blockPlaying = v.blockLooping;
  }
  return p;
}

// The next sample frame of the voice as 16-bit stereo, finishing buffers as
// their last frame is taken.
bool Fetch(Voice& v, int32_t out[2]) {
  const uint32_t align = v.format.blockAlign;
  const uint8_t* p = v.isBlock ? FetchBlock(v) : FetchQueued(v, align);
  if (!p) return false;
  if (v.format.bitsPerSample == 8) {
    out[0] = (static_cast<int32_t>(p[0]) - 128) * 256;
    out[1] = v.format.channels == 2 ? (static_cast<int32_t>(p[1]) - 128) * 256 : out[0];
  } else {
    out[0] = static_cast<int16_t>(p[0] | (p[1] << 8));
    out[1] = v.format.channels == 2 ? static_cast<int16_t>(p[2] | (p[3] << 8)) : out[0];
  }
  return true;
}

void MixVoice(Voice& v, int32_t* mix, size_t frames) {
  for (size_t i = 0; i < frames; ++i) {
    if (!v.haveA) {
      if (!Fetch(v, v.a)) return;
      v.haveA = true;
    }
    if (!v.haveB) v.haveB = Fetch(v, v.b);
    int32_t l = v.a[0], r = v.a[1];
    if (v.haveB && v.frac) {
      const int32_t f = static_cast<int32_t>(v.frac >> 1);  // 15 bits: no overflow
      l += ((v.b[0] - v.a[0]) * f) >> 15;
      r += ((v.b[1] - v.a[1]) * f) >> 15;
    }
    mix[2 * i] += (l * v.gainLeft) >> 16;
    mix[2 * i + 1] += (r * v.gainRight) >> 16;
    v.frac += v.step;
    while (v.frac >= 0x10000) {
      v.frac -= 0x10000;
      if (!v.haveB) {  // ran dry: the held frame has been played
        v.haveA = false;
        v.frac = 0;
        break;
      }
      v.a[0] = v.b[0];
      v.a[1] = v.b[1];
      v.haveB = Fetch(v, v.b);
    }
  }
}

void SDLCALL Callback(void*, Uint8* stream, int len) {
  const size_t frames = static_cast<size_t>(len) / 4;
  g_mixer.mix.assign(frames * 2, 0);
  for (auto& v : g_mixer.voices) MixVoice(*v, g_mixer.mix.data(), frames);
  auto* out = reinterpret_cast<int16_t*>(stream);
  for (size_t i = 0; i < frames * 2; ++i)
    out[i] = static_cast<int16_t>(std::clamp(g_mixer.mix[i], -32768, 32767));
  std::fill(stream + frames * 4, stream + len, 0);
}

class Lock {
 public:
  Lock() {
    if (g_mixer.device) SDL_LockAudioDevice(g_mixer.device);
  }
  ~Lock() {
    if (g_mixer.device) SDL_UnlockAudioDevice(g_mixer.device);
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
};

// The core hands over only voices that are open (checked handles).
Voice* Of(WaveDevice* device) { return static_cast<Voice*>(device); }

// The sound library under SDL's ALSA driver prints its errors itself ("ALSA
// lib ...") on standard error when there is no sound card.  Its error
// handler is the one way to quiet it: the library is loaded here (SDL, which
// loads it on demand, then shares it) and its handler set to keep the last
// message, which WaveOutLastError then reports.
std::mutex g_alsaLock;
std::string g_alsaLast;

void KeepAlsaMessage(const char*, int, const char*, int, const char* format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  std::lock_guard guard(g_alsaLock);
  g_alsaLast = text;
}

void QuietSoundLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa) return;  // SDL will not use it either
    auto set = reinterpret_cast<int (*)(Handler)>(::dlsym(alsa, "snd_lib_error_set_handler"));
    if (set) set(KeepAlsaMessage);
  });
}

int InitAudio() {
  QuietSoundLibrary();
  return SDL_InitSubSystem(SDL_INIT_AUDIO);
}

std::string LastError() {
  std::string why;
  if (const char* sdl = SDL_GetError(); sdl && *sdl) why = std::string("SDL: ") + sdl;
  std::lock_guard guard(g_alsaLock);
  if (why.empty() && !g_alsaLast.empty()) why = "ALSA: " + g_alsaLast;
  return why;
}

bool StartDevice(uint32_t rate) {
  if (InitAudio() != 0) return false;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(std::clamp<uint32_t>(rate, 22050, 48000));
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  // About 12 ms per callback: the mixer takes a buffer at most that long
  // before it is heard, and a device fed just in time stays close to it.
  want.samples = want.freq > 32000 ? 512 : 256;
  want.callback = Callback;
  g_mixer.device = SDL_OpenAudioDevice(nullptr, 0, &want, &g_mixer.spec,
                                       SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (!g_mixer.device) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  g_mixer.mix.reserve(size_t{g_mixer.spec.samples} * 2 * 2);  // no allocation in the callback
  SDL_PauseAudioDevice(g_mixer.device, 0);
  return true;
}

// Starting and closing the device: voices are opened and closed on any
// thread (sound buffers on the caller's, their writes on a timer's).
std::mutex g_deviceLock;

// A new voice of `format` in the mixer (which starts the device first if
// needed); null when there is no device.
Voice* AddVoice(const WaveFormat& format, std::unique_ptr<Voice> v) {
  std::lock_guard guard(g_deviceLock);
  if (!g_mixer.device && !StartDevice(format.samplesPerSec)) return nullptr;
  v->format = format;
  v->step = static_cast<uint32_t>((uint64_t{format.samplesPerSec} << 16) /
                                  static_cast<uint64_t>(g_mixer.spec.freq));
  if (v->step == 0) v->step = 1;
  Lock lock;
  v->id = g_mixer.nextId++;
  Voice* added = v.get();
  g_mixer.voices.push_back(std::move(v));
  return added;
}

// Takes a voice out of the mixer (the last one closes the device).
bool RemoveVoice(const Voice* voice) {
  std::lock_guard guard(g_deviceLock);
  bool last = false;
  {
    Lock lock;
    auto it = std::find_if(g_mixer.voices.begin(), g_mixer.voices.end(),
                           [&](const auto& v) { return v.get() == voice; });
    if (it == g_mixer.voices.end()) return false;
    g_mixer.voices.erase(it);
    last = g_mixer.voices.empty();
  }
  if (last) {
    SDL_CloseAudioDevice(g_mixer.device);
    g_mixer.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  return true;
}

WaveResult Open(WaveDevice** handle, const WaveFormat& format) {
  Voice* v = AddVoice(format, std::make_unique<Voice>());
  if (!v) return WaveBadDevice;
  *handle = v;
  return WaveOk;
}

WaveResult Write(WaveDevice* device, WaveHeader* header) {
  Lock lock;
  Voice* v = Of(device);
  v->queue.push_back(header);
  return WaveOk;
}

WaveResult Reset(WaveDevice* device) {
  Lock lock;
  Voice* v = Of(device);
  if (v->current) WaveFinish(v->current);
  v->current = nullptr;
  for (WaveHeader* h : v->queue) WaveFinish(h);
  v->queue.clear();
  v->haveA = v->haveB = false;
  v->frac = 0;
  return WaveOk;
}

bool Busy(WaveDevice* device) {
  Lock lock;
  Voice* v = Of(device);
  return v->current || !v->queue.empty();
}

WaveResult Close(WaveDevice* device) { return RemoveVoice(Of(device)) ? WaveOk : WaveInvalidHandle; }

WaveResult GetId(WaveDevice* device, uint32_t* id) {
  Lock lock;
  Voice* v = Of(device);
  *id = v->id;
  return WaveOk;
}

// 0xFFFF is full volume (gain 1.0).
int32_t Gain(uint32_t v16) { return static_cast<int32_t>(v16 + (v16 >> 15)); }

WaveResult SetVolume(uint32_t id, uint32_t volume) {
  Lock lock;
  for (auto& v : g_mixer.voices) {
    if (v->id != id) continue;
    v->gainLeft = Gain(volume & 0xFFFF);
    v->gainRight = Gain(volume >> 16);
    return WaveOk;
  }
  return WaveBadDevice;
}

// ------------------------------------------------------ sound buffers

Voice* BlockOf(SoundVoice* voice) { return static_cast<BlockVoice*>(voice)->voice; }

bool BlockAvailable() {
  std::lock_guard guard(g_deviceLock);
  if (g_mixer.device) return true;
  if (InitAudio() != 0) return false;
  const bool some = SDL_GetNumAudioDrivers() > 0 && SDL_GetCurrentAudioDriver() != nullptr;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return some;
}

SoundVoice* BlockOpen(const WaveFormat& format, uint32_t bytes, uint8_t silence) {
  auto v = std::make_unique<Voice>();
  v->isBlock = true;
  v->block.assign(bytes, silence);
  auto handle = std::make_unique<BlockVoice>();
  handle->voice = AddVoice(format, std::move(v));
  if (!handle->voice) return nullptr;
  return handle.release();
}

void BlockWrite(SoundVoice* voice, uint32_t offset, const uint8_t* data, uint32_t count, uint32_t) {
  Lock lock;
  Voice* v = BlockOf(voice);
  std::copy(data, data + count, v->block.begin() + offset);
}

void BlockPlay(SoundVoice* voice, bool looping, uint32_t) {
  Lock lock;
  Voice* v = BlockOf(voice);
  v->blockLooping = looping;
  v->blockPlaying = true;
}

void BlockStop(SoundVoice* voice, uint32_t) {
  Lock lock;
  Voice* v = BlockOf(voice);
  v->blockPlaying = false;
  v->haveA = v->haveB = false;  // the frames held for resampling are dropped
  v->frac = 0;
}

uint32_t BlockPosition(SoundVoice* voice, uint32_t, bool* playing) {
  Lock lock;
  Voice* v = BlockOf(voice);
  if (playing) *playing = v->blockPlaying;
  return v->blockPos;
}

void BlockSetPosition(SoundVoice* voice, uint32_t position, uint32_t) {
  Lock lock;
  BlockOf(voice)->blockPos = position;
}

void BlockSetGain(SoundVoice* voice, int32_t left, int32_t right) {
  Lock lock;
  Voice* v = BlockOf(voice);
  v->gainLeft = left;
  v->gainRight = right;
}

void BlockClose(SoundVoice* voice, uint32_t) {
  auto* handle = static_cast<BlockVoice*>(voice);
  RemoveVoice(handle->voice);
  delete handle;
}

}  // namespace

// Sound buffers are voices of the same mixer.
const DSoundOps SdlDSound = {.available = BlockAvailable,
                             .open = BlockOpen,
                             .write = BlockWrite,
                             .play = BlockPlay,
                             .stop = BlockStop,
                             .position = BlockPosition,
                             .set_position = BlockSetPosition,
                             .set_gain = BlockSetGain,
                             .close = BlockClose};

// The mixer finishes buffers on SDL's audio thread: no polling.
const WaveOps SdlWave = {.caps = WaveCapOwnThread,
                         .open = Open,
                         .write = Write,
                         .reset = Reset,
                         .close = Close,
                         .busy = Busy,
                         .get_id = GetId,
                         .set_volume = SetVolume,
                         .last_error = LastError};

}  // namespace plat
