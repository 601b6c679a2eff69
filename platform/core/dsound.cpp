// Sound buffers, core: objects and their cooperative level, buffers with
// their description checks, the lock with its one or two pieces, volume and
// pan, references, and dispatch to the backend's voice.
//
// A locked range is handed out in a copy of the buffer that the core keeps
// (which always holds what the caller has written); the unlock passes the
// written bytes on to the voice.  So the voice's block is only ever touched
// by the voice's operations, one at a time, and a backend that plays it on a
// thread of its own (SDL's mixer) never sees a half-written range.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/backend.h"
#include "platform/core/dsound_objects.h"
#include "platform/core/pcm_format.h"
#include "platform/core/handle_registry.h"
#include "platform/dsound.h"
#include "platform/window.h"

namespace plat {

// Lock order: this mutex first, then an object's mu. Taking them the other way round could
// deadlock with the functions here.
std::mutex detail::g_soundObjects;

// Starts with one reference, which belongs to the caller of SoundObjectCreateBuffer. It keeps no
// link to the sound object that made it, so releasing that object leaves the buffer alive.
struct SoundBuffer : HandleObject {
  static constexpr HandleKind kKind = HandleKind::SoundBuffer;
  std::mutex mu;
  uint32_t refs = 1;
  uint32_t flags = 0;
  WaveFormat format{};
  // Sized once at creation and not resized after that; a resize could move the bytes and leave
  // locked pieces dangling.
  std::vector<uint8_t> copy;  // what the caller has written; the locked pieces point into it
  // Owned by the buffer: opened before the buffer is built and closed when its last reference
  // goes.
  SoundVoice* voice = nullptr;
  bool looping = false;
  int32_t volume = 0, pan = 0;
  uint32_t locks = 0;  // pieces handed out and not yet handed back
};

namespace {

const DSoundOps& Ops() { return *CurrentBackend().dsound; }

// Gain of the two channels from volume and pan: pan attenuates the other
// channel only.
void ApplyGain(SoundBuffer& b, uint32_t now) {
  (void)now;
  // Gains are 16.16 fixed point, 65536 being full level. Volume -600 gives 32846 and pan -1000
  // gives 20724 for the right channel, so right gets 32846 * 20724 >> 16 = 10386 and left stays at
  // 32846. The product needs 64 bits, since 65536 * 65536 does not fit in 32.
  const int32_t gain = SoundGainOf(b.volume);
  const int32_t left = b.pan > 0 ? SoundGainOf(-b.pan) : 65536;
  const int32_t right = b.pan < 0 ? SoundGainOf(b.pan) : 65536;
  Ops().set_gain(b.voice, static_cast<int32_t>(int64_t{gain} * left >> 16),
                 static_cast<int32_t>(int64_t{gain} * right >> 16));
}

// ------------------------------------------------------------ defaults

bool NotAvailable() { return false; }
// A null voice makes SoundObjectCreateBuffer fail with SoundNoMemory, so no buffer is built on
// this default.
SoundVoice* NoVoice(const WaveFormat&, uint32_t, uint8_t) { return nullptr; }
void NoWrite(SoundVoice*, uint32_t, const uint8_t*, uint32_t, uint32_t) {}
void NoPlay(SoundVoice*, bool, uint32_t) {}
void NoStop(SoundVoice*, uint32_t) {}
uint32_t NoPosition(SoundVoice*, uint32_t, bool* playing) {
  if (playing) *playing = false;
  return 0;
}
void NoSetPosition(SoundVoice*, uint32_t, uint32_t) {}
void NoGain(SoundVoice*, int32_t, int32_t) {}
void NoClose(SoundVoice*, uint32_t) {}

// A checked buffer with its lock held, or nothing.
class Held {
 public:
  // The registry stays locked until the object's own mutex is held, so a release cannot free the
  // buffer between check and lock. It is let go when the constructor ends, so a slow voice call
  // holds up its own buffer and not the whole registry.
  explicit Held(SoundBufferHandle handle) {
    std::lock_guard guard(detail::g_soundObjects);
    b_ = CheckHandle<SoundBuffer>(handle);
    if (b_) lock_ = std::unique_lock(b_->mu);
  }
  SoundBuffer* operator->() const { return b_; }
  SoundBuffer& operator*() const { return *b_; }
  explicit operator bool() const { return b_ != nullptr; }

 private:
  SoundBuffer* b_ = nullptr;
  std::unique_lock<std::mutex> lock_;
};

// One reference less on the object `handle` names; the object itself once
// that was the last (it is then no live handle any more), else null.
// `left`: the references left (0 for an unknown handle too).
template <class T>
T* DropReference(const void* handle, uint32_t* left) {
  *left = 0;
  std::lock_guard guard(detail::g_soundObjects);
  T* o = CheckHandle<T>(handle);
  if (!o) return nullptr;
  {
    // Waits for a call still at work on the object; with the registry locked, no new one can
    // begin. The inner block ends before the object is returned, because the caller deletes it and
    // a mutex must not be destroyed while locked.
    std::lock_guard lock(o->mu);
    *left = --o->refs;
  }
  if (*left != 0) return nullptr;
  // Removed while the registry is still locked, so no later check can find an object about to be
  // deleted.
  HandleRemove(o);
  return o;
}

}  // namespace

// Fills only the entries a backend left null, so the calls through Ops() in this core need no null
// test.
void FillDefaults(DSoundOps& ops) {
  if (!ops.available) ops.available = NotAvailable;
  if (!ops.open) ops.open = NoVoice;
  if (!ops.write) ops.write = NoWrite;
  if (!ops.play) ops.play = NoPlay;
  if (!ops.stop) ops.stop = NoStop;
  if (!ops.position) ops.position = NoPosition;
  if (!ops.set_position) ops.set_position = NoSetPosition;
  if (!ops.set_gain) ops.set_gain = NoGain;
  if (!ops.close) ops.close = NoClose;
}

// The argument is in hundredths of a decibel, the result 65536 * 10^(h / 2000): -600 gives 32846,
// about half. Positive values do not amplify, and the minimum is treated as full silence rather
// than a very small gain.
int32_t SoundGainOf(int32_t hundredthsDb) {
  if (hundredthsDb >= 0) return 65536;
  if (hundredthsDb <= SoundVolumeMin) return 0;
  return static_cast<int32_t>(std::lround(65536.0 * std::pow(10.0, hundredthsDb / 2000.0)));
}

// --------------------------------------------------------------- objects

int32_t DirectSoundCreate(const void* device, SoundObjectHandle* object, void* outer) {
  if (!object) return SoundInvalidParam;
  *object = nullptr;
  if (device || outer) return SoundInvalidParam;
  if (!Ops().available()) return SoundNoDriver;
  auto* o = new SoundObject;
  {
    // The object is complete before it is registered, since other threads may find it from then
    // on.
    std::lock_guard guard(detail::g_soundObjects);
    AddHandle(o);
  }
  *object = o;
  return SoundOk;
}

int32_t SoundObjectSetCooperativeLevel(SoundObjectHandle handle, WindowHandle window, uint32_t level) {
  if (level != SoundLevelNormal && level != SoundLevelPriority) return SoundInvalidParam;
  if (window && !IsWindow(window)) return SoundInvalidParam;  // none: bound to no window
  std::lock_guard guard(detail::g_soundObjects);
  SoundObject* o = CheckHandle<SoundObject>(handle);
  if (!o) return SoundInvalidParam;
  std::lock_guard lock(o->mu);
  o->window = window;
  o->level = level;
  return SoundOk;
}

uint32_t SoundObjectAddRef(SoundObjectHandle handle) {
  std::lock_guard guard(detail::g_soundObjects);
  SoundObject* o = CheckHandle<SoundObject>(handle);
  if (!o) return 0;
  std::lock_guard lock(o->mu);
  return ++o->refs;
}

// DropReference gives null while references remain or the handle is unknown, and deleting null
// does nothing.
uint32_t SoundObjectRelease(SoundObjectHandle handle) {
  uint32_t left = 0;
  delete DropReference<SoundObject>(handle, &left);
  return left;
}

int32_t SoundObjectCreateBuffer(SoundObjectHandle handle, const SoundBufferDesc* desc, SoundBufferHandle* buffer,
                                void* outer) {
  if (!buffer) return SoundInvalidParam;
  *buffer = nullptr;
  if (!desc || desc->size != sizeof(SoundBufferDesc) || outer || !desc->format) return SoundInvalidParam;
  {
    // A cooperative level must be set before buffers can be made. Both locks are dropped after
    // this check, so opening the voice does not hold up other calls.
    std::lock_guard guard(detail::g_soundObjects);
    SoundObject* o = CheckHandle<SoundObject>(handle);
    if (!o) return SoundInvalidParam;
    std::lock_guard lock(o->mu);
    if (o->level == 0) return SoundUninitialized;
  }
  const uint32_t known = SoundBufferCtrlPan | SoundBufferCtrlVolume | SoundBufferGlobalFocus;
  if (desc->flags & ~known) return SoundInvalidParam;
  const WaveFormat format = *desc->format;
  // Checked before blockAlign serves as a divisor below.
  if (!detail::PcmFormatOk(format, detail::kSoundBufferMinRate, detail::kSoundBufferMaxRate)) return SoundBadFormat;
  // The size must be whole sample frames: with 4-byte frames 4410 is refused, as 2 bytes are left
  // over.
  if (desc->bufferBytes < 4 || desc->bufferBytes > 0x0FFFFFFF || desc->bufferBytes % format.blockAlign != 0)
    return SoundInvalidParam;
  // 8-bit PCM is unsigned and rests at 0x80; wider integer samples are signed and rest at 0.
  const uint8_t silence = format.bitsPerSample == 8 ? 0x80 : 0;
  // Opened before the buffer is allocated, so a failure here leaves nothing to undo.
  SoundVoice* voice = Ops().open(format, desc->bufferBytes, silence);
  if (!voice) return SoundNoMemory;
  auto* b = new SoundBuffer;
  b->flags = desc->flags;
  b->format = format;
  b->copy.assign(desc->bufferBytes, silence);
  b->voice = voice;
  {
    std::lock_guard guard(detail::g_soundObjects);
    AddHandle(b);
  }
  *buffer = b;
  return SoundOk;
}

// --------------------------------------------------------------- buffers

int32_t SoundBufferPlay(SoundBufferHandle handle, uint32_t reserved, uint32_t priority, uint32_t flags) {
  if (reserved || priority || (flags & ~SoundPlayLooping)) return SoundInvalidParam;
  const uint32_t now = ClockMs();
  Held b(handle);
  if (!b) return SoundInvalidParam;
  // Kept for SoundBufferGetStatus, which asks the voice only whether it is playing.
  b->looping = (flags & SoundPlayLooping) != 0;
  Ops().play(b->voice, b->looping, now);
  return SoundOk;
}

int32_t SoundBufferStop(SoundBufferHandle handle) {
  const uint32_t now = ClockMs();
  Held b(handle);
  if (!b) return SoundInvalidParam;
  Ops().stop(b->voice, now);
  return SoundOk;
}

namespace {

// The write cursor: 15 ms of sound ahead of a playing cursor, in whole
// sample frames (the device's own latency, nothing the caller relies on).
uint32_t WriteCursor(const SoundBuffer& b, uint32_t play, bool playing) {
  if (!playing) return play;
  // At 22050 Hz, 16-bit stereo, this is 88200 * 15 / 1000 = 1323 bytes, cut to 1320 to stay on a
  // 4-byte frame. From play position 8000 in a buffer of 8192 the cursor wraps to 1128.
  uint32_t ahead = b.format.avgBytesPerSec * 15 / 1000;
  ahead -= ahead % b.format.blockAlign;
  return static_cast<uint32_t>((uint64_t{play} + ahead) % b.copy.size());
}

}  // namespace

int32_t SoundBufferGetCurrentPosition(SoundBufferHandle handle, uint32_t* play, uint32_t* write) {
  const uint32_t now = ClockMs();
  Held b(handle);
  if (!b) return SoundInvalidParam;
  bool playing = false;
  const uint32_t p = Ops().position(b->voice, now, &playing);
  if (play) *play = p;
  if (write) *write = WriteCursor(*b, p, playing);
  return SoundOk;
}

int32_t SoundBufferSetCurrentPosition(SoundBufferHandle handle, uint32_t position) {
  const uint32_t now = ClockMs();
  Held b(handle);
  if (!b) return SoundInvalidParam;
  // The position must lie inside the buffer and at the start of a frame; otherwise the samples
  // would be read out of step.
  if (position >= b->copy.size() || position % b->format.blockAlign) return SoundInvalidParam;
  Ops().set_position(b->voice, position, now);
  return SoundOk;
}

int32_t SoundBufferLock(SoundBufferHandle handle, uint32_t offset, uint32_t bytes, void** first,
                        uint32_t* firstBytes, void** second, uint32_t* secondBytes, uint32_t flags) {
  if (!first || !firstBytes) return SoundInvalidParam;
  *first = nullptr;
  *firstBytes = 0;
  if (second) *second = nullptr;
  if (secondBytes) *secondBytes = 0;
  if (flags & ~(SoundLockFromWriteCursor | SoundLockEntireBuffer)) return SoundInvalidParam;
  const uint32_t now = ClockMs();
  Held b(handle);
  if (!b) return SoundInvalidParam;
  const uint32_t size = static_cast<uint32_t>(b->copy.size());
  // Locking the entire buffer wins if both flags are set, and ignores the caller's offset and
  // bytes. The write-cursor flag replaces only the offset.
  if (flags & SoundLockEntireBuffer) {
    offset = 0;
    bytes = size;
  } else if (flags & SoundLockFromWriteCursor) {
    bool playing = false;
    offset = WriteCursor(*b, Ops().position(b->voice, now, &playing), playing);
  }
  if (offset >= size || bytes == 0 || bytes > size) return SoundInvalidParam;
  // A range that runs past the end continues at the start: with size 1000, offset 900 and 300
  // bytes, the first piece has 100 bytes and the second 200.
  const uint32_t one = std::min(bytes, size - offset);
  const uint32_t two = bytes - one;
  // A range that wraps is refused if the caller cannot receive the second piece; nothing has been
  // counted as locked yet.
  if (two && (!second || !secondBytes)) return SoundInvalidParam;
  *first = b->copy.data() + offset;
  *firstBytes = one;
  if (two) {
    *second = b->copy.data();
    *secondBytes = two;
  }
  // Pieces are counted, not calls, so the two halves of a wrapped lock may be handed back together
  // or one by one.
  b->locks += two ? 2 : 1;
  return SoundOk;
}

int32_t SoundBufferUnlock(SoundBufferHandle handle, void* first, uint32_t firstBytes, void* second,
                          uint32_t secondBytes) {
  const uint32_t now = ClockMs();
  Held b(handle);
  if (!b) return SoundInvalidParam;
  uint8_t* base = b->copy.data();
  const uintptr_t size = b->copy.size();
  // A piece must lie inside the buffer's copy (where Lock put it).
  auto inside = [&](void* p, uint32_t n) {
    // Comparing n with size - at, rather than at + n with size, avoids overflow for a huge n. A
    // pointer below the base is caught by its own test.
    const auto at = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(base);
    return p && reinterpret_cast<uintptr_t>(p) >= reinterpret_cast<uintptr_t>(base) && at < size && n <= size - at;
  };
  const uint32_t pieces = (first ? 1u : 0u) + (second ? 1u : 0u);
  if (pieces == 0 || b->locks < pieces) return SoundInvalidCall;
  // Both pieces are checked before either is written, so a refused unlock changes neither the
  // voice nor the count.
  if ((first && !inside(first, firstBytes)) || (second && !inside(second, secondBytes))) return SoundInvalidParam;
  b->locks -= pieces;
  // A piece handed back with 0 bytes still counts as returned, but nothing goes to the voice.
  if (first && firstBytes)
    Ops().write(b->voice, static_cast<uint32_t>(static_cast<uint8_t*>(first) - base), static_cast<uint8_t*>(first),
                firstBytes, now);
  if (second && secondBytes)
    Ops().write(b->voice, static_cast<uint32_t>(static_cast<uint8_t*>(second) - base),
                static_cast<uint8_t*>(second), secondBytes, now);
  return SoundOk;
}

int32_t SoundBufferSetVolume(SoundBufferHandle handle, int32_t volume) {
  const uint32_t now = ClockMs();
  Held b(handle);
  if (!b) return SoundInvalidParam;
  if (!(b->flags & SoundBufferCtrlVolume)) return SoundControlUnavailable;
  if (volume > SoundVolumeMax || volume < SoundVolumeMin) return SoundInvalidParam;
  b->volume = volume;
  // Recomputes both channels from the new volume and the stored pan, so the order in which the two
  // are set does not matter.
  ApplyGain(*b, now);
  return SoundOk;
}

int32_t SoundBufferSetPan(SoundBufferHandle handle, int32_t pan) {
  const uint32_t now = ClockMs();
  Held b(handle);
  if (!b) return SoundInvalidParam;
  if (!(b->flags & SoundBufferCtrlPan)) return SoundControlUnavailable;
  if (pan < SoundPanLeft || pan > SoundPanRight) return SoundInvalidParam;
  b->pan = pan;
  ApplyGain(*b, now);
  return SoundOk;
}

int32_t SoundBufferGetVolume(SoundBufferHandle handle, int32_t* volume) {
  Held b(handle);
  if (!b || !volume) return SoundInvalidParam;
  if (!(b->flags & SoundBufferCtrlVolume)) return SoundControlUnavailable;
  *volume = b->volume;
  return SoundOk;
}

int32_t SoundBufferGetPan(SoundBufferHandle handle, int32_t* pan) {
  Held b(handle);
  if (!b || !pan) return SoundInvalidParam;
  if (!(b->flags & SoundBufferCtrlPan)) return SoundControlUnavailable;
  *pan = b->pan;
  return SoundOk;
}

int32_t SoundBufferGetStatus(SoundBufferHandle handle, uint32_t* status) {
  const uint32_t now = ClockMs();
  Held b(handle);
  if (!b || !status) return SoundInvalidParam;
  bool playing = false;
  // Called for its playing flag alone; the position is dropped. The voice is asked because a
  // buffer that does not loop can end without a call to SoundBufferStop.
  Ops().position(b->voice, now, &playing);
  *status = playing ? (SoundStatusPlaying | (b->looping ? SoundStatusLooping : 0)) : 0;
  return SoundOk;
}

uint32_t SoundBufferRelease(SoundBufferHandle handle) {
  const uint32_t now = ClockMs();
  uint32_t left = 0;
  // The buffer has left the registry by now, so no other call can reach its voice and no lock is
  // needed. The voice is closed while the buffer that holds its pointer still exists; pieces still
  // locked become invalid with the delete.
  if (SoundBuffer* gone = DropReference<SoundBuffer>(handle, &left)) {
    Ops().close(gone->voice, now);
    delete gone;
  }
  return left;
}

}  // namespace plat
