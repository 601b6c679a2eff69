// The headless sound buffer: a voice that plays at the byte rate of its
// format on the platform clock.  Its play cursor stands at the whole sample
// frames that the milliseconds since it started playing hold (rate × ms ÷
// 1000, rounded down to a frame), wrapping at the end in a loop or stopping
// there.  Every byte the cursor passes is recorded in playing order, as the
// buffer held it then: the voice catches up before each change of its block,
// so a block written while the cursor is elsewhere is recorded right (and a
// cursor that went round several times unobserved plays the same block each
// time).  Tests read the records; VEXLA_SOUND_DIR writes them to files.
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_state.h"
#include "platform/headless/headless_recorder.h"

namespace plat {

namespace headless::dsound {
std::mutex g_lock;
std::vector<HeadlessSoundBufferInfo> g_info;
std::vector<ClockVoice*> g_live;
}  // namespace headless::dsound

namespace {

using namespace headless::dsound;

HeadlessSoundBufferInfo& Info(const ClockVoice& v) { return g_info[v.index]; }

}  // namespace

// Plays up to `now`: records the bytes the cursor passes.
void headless::dsound::Advance(ClockVoice& v, uint32_t now) {
  HeadlessSoundBufferInfo& info = Info(v);
  if (!info.playing) return;
  const int32_t ms = static_cast<int32_t>(now - v.started);
  if (ms <= 0) return;
  const uint32_t align = info.format.blockAlign;
  uint64_t total = uint64_t(ms) * info.format.avgBytesPerSec / 1000;
  total -= total % align;
  uint64_t n = total - v.passed;
  v.passed = total;
  const uint32_t size = static_cast<uint32_t>(v.block.size());
  while (n > 0) {
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(n, size - v.cursor));
    const uint8_t* p = v.block.data() + v.cursor;
    info.played.insert(info.played.end(), p, p + piece);
    headless::RecordingAppend(v.recording, p, piece);
    n -= piece;
    v.cursor += piece;
    if (v.cursor == size) {
      v.cursor = 0;
      if (!info.looping) {
        info.playing = false;  // a single play ends at the buffer's end
        break;
      }
    }
  }
}

namespace {

ClockVoice* Of(SoundVoice* voice) { return static_cast<ClockVoice*>(voice); }

bool Available() { return true; }

SoundVoice* Open(const WaveFormat& format, uint32_t bytes, uint8_t silence) {
  auto v = std::make_unique<ClockVoice>();
  v->block.assign(bytes, silence);
  v->recording = headless::RecordingOpen(format);
  std::lock_guard lock(g_lock);
  v->index = g_info.size();
  HeadlessSoundBufferInfo info;
  info.format = format;
  info.bytes = bytes;
  info.open = true;
  g_info.push_back(std::move(info));
  g_live.push_back(v.get());
  return v.release();
}

void Write(SoundVoice* voice, uint32_t offset, const uint8_t* data, uint32_t count, uint32_t now) {
  ClockVoice& v = *Of(voice);
  std::lock_guard lock(g_lock);
  Advance(v, now);
  std::copy(data, data + count, v.block.begin() + offset);
}

void Play(SoundVoice* voice, bool looping, uint32_t now) {
  ClockVoice& v = *Of(voice);
  std::lock_guard lock(g_lock);
  Advance(v, now);
  Info(v).looping = looping;
  if (Info(v).playing) return;
  headless::RecordingStarted(v.recording, now);
  v.started = now;
  v.passed = 0;
  Info(v).playing = true;
  ++Info(v).plays;
}

void Stop(SoundVoice* voice, uint32_t now) {
  ClockVoice& v = *Of(voice);
  std::lock_guard lock(g_lock);
  Advance(v, now);
  if (Info(v).playing) ++Info(v).stops;
  Info(v).playing = false;
}

uint32_t Position(SoundVoice* voice, uint32_t now, bool* playing) {
  ClockVoice& v = *Of(voice);
  std::lock_guard lock(g_lock);
  Advance(v, now);
  if (playing) *playing = Info(v).playing;
  return v.cursor;
}

void SetPosition(SoundVoice* voice, uint32_t position, uint32_t now) {
  ClockVoice& v = *Of(voice);
  std::lock_guard lock(g_lock);
  Advance(v, now);
  v.cursor = position;
  v.started = now;
  v.passed = 0;
}

void SetGain(SoundVoice* voice, int32_t left, int32_t right) {
  ClockVoice& v = *Of(voice);
  std::lock_guard lock(g_lock);
  Info(v).gainLeft = left;
  Info(v).gainRight = right;
}

void Close(SoundVoice* voice, uint32_t now) {
  ClockVoice* v = Of(voice);
  {
    std::lock_guard lock(g_lock);
    Advance(*v, now);
    Info(*v).open = false;
    Info(*v).playing = false;
    g_live[v->index] = nullptr;
  }
  headless::RecordingClose(v->recording);
  delete v;
}

}  // namespace

const DSoundOps HeadlessDSound = {.available = Available,
                                  .open = Open,
                                  .write = Write,
                                  .play = Play,
                                  .stop = Stop,
                                  .position = Position,
                                  .set_position = SetPosition,
                                  .set_gain = SetGain,
                                  .close = Close};

}  // namespace plat
