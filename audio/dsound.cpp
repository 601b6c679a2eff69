// The DirectSound driver: the two-buffer scheme of the waveOut driver
// (audio/twobuffer.h) over DirectSound streams (audio/dsound.h) in place of
// wave devices, with the buffer's own volume and pan.  The library is loaded
// by name when the driver is chosen; the sound object is the program's or,
// made here on the first stream, bound to the process's first top-level
// window and released with the last stream.
#include "audio/dsound.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "audio/twobuffer.h"
#include "audio/exports.h"
#include "vexla.h"
#include "platform/module.h"
#include "platform/timer.h"
#include "platform/window.h"

namespace vexla {
namespace {

constexpr uint32_t kTickMs = 31;
constexpr uint32_t kBufferFlagsGlobalFocus = plat::SoundBufferGlobalFocus;
// A stream's reset hands its queue back at once; a header already copied
// is done at its end time, at most a buffer's length (a quarter second)
// after the copy.  This bounds the close's wait should that never come.
constexpr uint32_t kCloseWaitMs = 2000;

struct Program {
  // The library and its function (VexlaSoundUseDirectSound).
  plat::ModuleHandle library = nullptr;
  plat::DirectSoundCreateProc create = nullptr;
  // The object: the program's, or made here.  Only the caller's thread
  // touches these.
  plat::SoundObjectHandle object = nullptr;
  bool createdHere = false;
  // The program's window that SetDirectSoundHWND bound last, held by the
  // layer while it is bound.
  void* boundWindow = nullptr;

  // Shared with the timer thread.  Recursive: on the headless backend a
  // clock read inside TimerFunc may run a done marker on the same thread.
  std::recursive_mutex lock;
  DsStream* streams = nullptr;  // newest first
  uint32_t playingCount = 0;
  uint32_t timerId = 0;
  std::atomic<int> entries{0};  // TimerFunc's entry counter
};

Program& P() {
  static Program* p = new Program;  // timer callbacks may outlive static destruction
  return *p;
}

using Lock = std::lock_guard<std::recursive_mutex>;

bool Before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

// The first top-level window of this process from the top of the z-order,
// else the active window.
plat::WindowHandle BindingWindow() {
  const uint32_t self = plat::GetCurrentProcessId();
  for (plat::WindowHandle w = plat::GetTopWindow(nullptr); w; w = plat::GetWindow(w, plat::GW_HWNDNEXT)) {
    uint32_t process = 0;
    plat::GetWindowThreadProcessId(w, &process);
    if (process == self) return w;
  }
  return plat::GetActiveWindow();
}

// Forgets an object made here once no stream uses it (caller's thread).
void ReleaseObjectIfUnused() {
  Program& p = P();
  bool none = false;
  {
    Lock g(p.lock);
    none = p.streams == nullptr;
  }
  if (none && p.createdHere && p.object) {
    plat::SoundObjectRelease(p.object);
    p.object = nullptr;
    p.createdHere = false;
  }
}

// One fewer playing stream (lock held); the periodic timer to kill when it
// was the last, else 0.
uint32_t StopCountingLocked(Program& p) {
  if (--p.playingCount != 0) return 0;
  const uint32_t id = p.timerId;
  p.timerId = 0;
  return id ? id : 0xFFFFFFFFu;
}

// Kills the periodic timer and ends its resolution (no lock held: the kill
// waits for a TimerFunc that runs).
void StopTimer(uint32_t id) {
  if (id == 0) return;
  if (id != 0xFFFFFFFFu) plat::TimerKillEvent(id);
  plat::TimerEndPeriod(kTickMs);
}

// Fills one locked piece, which lies at `offset` of the buffer, from the
// queue, then with silence (lock held).
void FillPiece(DsStream* s, uint32_t offset, uint8_t* out, uint32_t n, uint32_t now) {
  while (n > 0 && !s->queue.empty()) {
    plat::WaveHeader* h = s->queue.front();
    const uint32_t left = h->bufferLength - std::min(h->reserved, h->bufferLength);
    const uint32_t k = std::min(n, left);
    std::memcpy(out, h->data + h->reserved, k);
    h->reserved += k;
    out += k;
    n -= k;
    offset += k;
    s->soundEnd = offset == s->bufferBytes ? 0 : offset;
    if (h->reserved < h->bufferLength) continue;
    s->queue.pop_front();
    const uint32_t end = h->bytesRecorded;
    uint32_t timer = 0;
    if (Before(now, end))
      timer = plat::TimerSetEvent(end - now, 0, donemarker, reinterpret_cast<uintptr_t>(h), plat::TimerOneShot);
    if (timer)
      s->pending.push_back(PendingDone{timer, h});
    else
      plat::WaveHeaderSetDone(h, true);  // played by now (or no timer to wait with)
  }
  if (n > 0) {
    std::memset(out, s->silenceByte, n);
    s->silenceBytes += n;
  }
}

// Copies the chunk at writeOffset from the queue and moves writeOffset on
// (lock held); false when the buffer could not be locked.
bool CopyChunk(DsStream* s, uint32_t now) {
  void* first = nullptr;
  void* second = nullptr;
  uint32_t firstBytes = 0, secondBytes = 0;
  if (plat::SoundBufferLock(s->soundBuffer, s->writeOffset, s->chunkBytes, &first, &firstBytes, &second,
                            &secondBytes, 0) != plat::SoundOk)
    return false;
  s->bytesCopied += s->chunkBytes;
  FillPiece(s, s->writeOffset, static_cast<uint8_t*>(first), firstBytes, now);
  if (second) FillPiece(s, 0, static_cast<uint8_t*>(second), secondBytes, now);
  s->writeOffset += s->chunkBytes;
  if (s->writeOffset >= s->bufferBytes) s->writeOffset = 0;
  plat::SoundBufferUnlock(s->soundBuffer, first, firstBytes, second, secondBytes);
  return true;
}

// How long the stream's buffer plays, in milliseconds.
uint32_t BufferMs(const DsStream* s) {
  return static_cast<uint32_t>(uint64_t{s->bufferBytes} * 1000 / s->bytesPerSecond);
}

// Whether the writer may copy the chunk at writeOffset now (lock held).
bool MayCopy(DsStream* s, uint32_t now) {
  uint32_t play = 0;
  plat::SoundBufferGetCurrentPosition(s->soundBuffer, &play, nullptr);
  // A cursor read at the same place a whole buffer's time later has
  // gone round: it moved.
  if (play != s->seenPlay || now - s->seenAt >= BufferMs(s)) {
    s->seenPlay = play;
    s->seenAt = now;
    s->copiedSinceMove = 0;
  }
  // The chunk at writeOffset is being played: leave it to the next tick.
  if (s->writeOffset < play && play < s->writeOffset + s->chunkBytes) return false;
  // A cursor exactly at a chunk's start is not inside it, and a cursor
  // that stands there (a system that moves it in steps, or has not yet
  // started to play where it was put) would be lapped, the sound ahead
  // of it written over: once the whole buffer has been written since the
  // cursor last moved, the writer waits for it.
  return s->copiedSinceMove < s->bufferBytes / s->chunkBytes;
}

// One tick of the writer over every playing stream.
void Tick() {
  Program& p = P();
  const uint32_t now = plat::ClockMs();
  Lock g(p.lock);
  for (DsStream* s = p.streams; s; s = s->nextStream) {
    if (s->playing && MayCopy(s, now) && CopyChunk(s, now)) ++s->copiedSinceMove;
  }
}

// Copies the chunks after the sound just written, while the queue holds
// sound and the writer may (lock held): sound written to an empty queue
// is in the buffer as far ahead of the cursor as it can be at once.  A
// system's mixer may take much more than a chunk ahead of its cursor at
// once (Wine's takes some 200 ms when a buffer starts, or after a stall),
// sooner than the ticks would copy it: it finds the sound, not the stale
// bytes of a loop before.
//
// The last chunk's worth of the queue is left to the ticks, so that the
// write uses up no header it did not already before: a reset still hands
// back, at once, the header just written (a copied one is done only at its
// end time, and a driver's close waits for that).
void FillAhead(DsStream* s, uint32_t now) {
  for (;;) {
    uint64_t left = 0;
    for (const plat::WaveHeader* h : s->queue) left += h->bufferLength - std::min(h->reserved, h->bufferLength);
    if (left <= s->chunkBytes || !MayCopy(s, now) || !CopyChunk(s, now)) return;
    ++s->copiedSinceMove;
  }
}

// Sound written to a stream whose queue had run empty is heard as on a wave
// device: right after what the stream still plays, or at once.
//
// Left to the writer it would come later.  Once the queue is empty the
// writer goes on putting silence into the chunks ahead of the play cursor,
// so new sound would go in behind that silence, and on a stream that plays
// nothing but silence (just started, or everything played) behind the
// cursor, a whole loop of the buffer later; while the end times and the
// driver's played-bytes estimate count it as playing from its write.  So:
// - while the sound copied last is still ahead of the cursor (FollowsTail),
//   the silence the writer put after it is written over, from the byte
//   after that sound on, up to where the writer stood (JoinTail);
// - otherwise the chunk at writeOffset is copied now and the play cursor
//   put at its start (StartNow);
// and in both, the chunks after it are copied as far as the writer may
// (FillAhead).
// All three run with the lock held, in the same hold as the header was
// queued, so that no tick copies it first; TimerFunc's entry counter keeps
// out one that a clock read on the headless backend may run on this thread.

// The place where the sound copied last ends, and the chunks the writer
// has filled with silence after it.
struct Tail {
  uint32_t at;      // the chunk the sound ends in
  uint32_t keep;    // the bytes of sound at its start
  uint32_t chunks;  // chunks from there up to writeOffset
};

Tail TailOf(const DsStream* s) {
  const uint32_t at = s->soundEnd - s->soundEnd % s->chunkBytes;
  uint32_t chunks = ((s->writeOffset + s->bufferBytes - at) % s->bufferBytes) / s->chunkBytes;
  // The writer stands at the chunk the sound ends inside: it has written
  // that chunk and gone round the buffer since.
  if (chunks == 0 && s->soundEnd != at) chunks = s->bufferBytes / s->chunkBytes;
  return Tail{at, s->soundEnd - at, chunks};
}

// True when the sound copied last has not all been played: it lies between
// the play cursor and writeOffset, and the writer either put silence after
// it or stands ahead of the cursor.  Only asked within a chunk's time of
// the end time of the header written last, so that where the cursor is
// cannot be a loop of the buffer off.
bool FollowsTail(DsStream* s) {
  const uint32_t size = s->bufferBytes;
  uint32_t play = 0;
  plat::SoundBufferGetCurrentPosition(s->soundBuffer, &play, nullptr);
  uint32_t written = (s->writeOffset + size - play) % size;  // ahead of the cursor
  // writeOffset at the cursor: nothing written ahead of it, or the whole
  // buffer, written since the cursor was last seen to move.
  if (written == 0 && play == s->seenPlay && s->copiedSinceMove >= size / s->chunkBytes &&
      plat::ClockMs() - s->seenAt < BufferMs(s))
    written = size;
  uint32_t tail = (s->soundEnd + size - play) % size;
  if (tail == 0 && written == size) tail = size;  // the sound ends a whole buffer ahead
  return tail <= written && (TailOf(s).chunks > 0 || written > 0);
}

void JoinTail(DsStream* s, uint32_t now) {
  Tail t = TailOf(s);
  for (uint32_t c = 0; c < t.chunks; ++c) {
    void* piece = nullptr;
    uint32_t bytes = 0;
    if (plat::SoundBufferLock(s->soundBuffer, t.at, s->chunkBytes, &piece, &bytes, nullptr, nullptr, 0) !=
        plat::SoundOk)
      break;
    s->silenceBytes -= bytes - t.keep;  // the silence written over (FillPiece counts what stays)
    FillPiece(s, t.at + t.keep, static_cast<uint8_t*>(piece) + t.keep, bytes - t.keep, now);
    plat::SoundBufferUnlock(s->soundBuffer, piece, bytes, nullptr, 0);
    t.at = t.at + s->chunkBytes == s->bufferBytes ? 0 : t.at + s->chunkBytes;
    t.keep = 0;
  }
}

// The chunks after the first are copied once the cursor was moved, so
// that none of the sound goes where the cursor still played.
void StartNow(DsStream* s, uint32_t now) {
  const uint32_t at = s->writeOffset;
  if (!CopyChunk(s, now)) return;
  plat::SoundBufferSetCurrentPosition(s->soundBuffer, at);
  s->seenPlay = at;
  s->seenAt = now;
  s->copiedSinceMove = 1;
  FillAhead(s, now);
}

}  // namespace

// ---------------------------------------------------------------- streams

uint32_t DsOpenStream(DsStream** out, uint32_t device, const plat::WaveFormat* format, uintptr_t callback,
                      uint32_t movieFlags, uint32_t openFlags) {
  (void)device;
  (void)callback;
  (void)openFlags;
  Program& p = P();
  if (!out || !format) return 1;
  *out = nullptr;
  if (!p.library || !p.create) return 1;
  if (!p.object) {
    plat::SoundObjectHandle object = nullptr;
    if (p.create(nullptr, &object, nullptr) != plat::SoundOk || !object) return 1;
    p.object = object;
    p.createdHere = true;
    plat::SoundObjectSetCooperativeLevel(object, BindingWindow(), plat::SoundLevelNormal);
  }
  auto* s = new (std::nothrow) DsStream;
  int32_t r = plat::SoundNoMemory;
  if (s) {
    s->chunkBytes = (format->avgBytesPerSec / 16) & ~3u;
    s->bufferBytes = 4 * s->chunkBytes;
    plat::SoundBufferDesc desc{};
    desc.size = sizeof desc;
    desc.flags = kBufferFlagsGlobalFocus;
    if (movieFlags & 0x40) desc.flags |= plat::SoundBufferCtrlVolume;
    if (movieFlags & 0x20) desc.flags |= plat::SoundBufferCtrlPan;
    desc.bufferBytes = s->bufferBytes;
    desc.format = format;
    r = plat::SoundObjectCreateBuffer(p.object, &desc, &s->soundBuffer, nullptr);
    if (r != plat::SoundOk && (desc.flags & kBufferFlagsGlobalFocus)) {
      desc.flags &= ~kBufferFlagsGlobalFocus;
      r = plat::SoundObjectCreateBuffer(p.object, &desc, &s->soundBuffer, nullptr);
    }
  }
  if (r != plat::SoundOk) {
    delete s;
    ReleaseObjectIfUnused();
    return 1;
  }
  s->silenceByte = format->bitsPerSample == 8 ? 0x80 : 0;
  s->bytesPerSecond = format->avgBytesPerSec;
  {
    Lock g(p.lock);
    s->nextStream = p.streams;
    p.streams = s;
  }
  *out = s;
  return 0;
}

uint32_t DsWrite(DsStream* s, plat::WaveHeader* h) {
  Program& p = P();
  const uint32_t now = plat::ClockMs();
  bool start = false;
  {
    Lock g(p.lock);
    h->reserved = 0;
    plat::WaveHeaderSetDone(h, false);
    const uint32_t duration = static_cast<uint32_t>(uint64_t{h->bufferLength} * 1000 / s->bytesPerSecond);
    // The sound follows the header written last while that one is queued,
    // or copied and not yet all played.  The end times are whole
    // milliseconds and run a little early: within a chunk's time of the
    // last one, where the cursor is says.
    const bool resume = s->queue.empty();
    bool follows = !resume;
    if (resume && s->playing) {
      const uint32_t chunkMs = static_cast<uint32_t>(uint64_t{s->chunkBytes} * 1000 / s->bytesPerSecond);
      p.entries.fetch_add(1);
      follows = Before(now, s->lastEnd + chunkMs) && FollowsTail(s);
      p.entries.fetch_sub(1);
    }
    h->bytesRecorded = (follows && Before(now, s->lastEnd) ? s->lastEnd : now) + duration;
    s->lastEnd = h->bytesRecorded;
    s->queue.push_back(h);
    start = !s->playing;
    if (resume) {
      p.entries.fetch_add(1);
      if (follows) {
        JoinTail(s, now);
        FillAhead(s, now);
      } else {
        StartNow(s, now);
      }
      p.entries.fetch_sub(1);
    }
  }
  if (!start) return 0;
  plat::SoundBufferPlay(s->soundBuffer, 0, 0, plat::SoundPlayLooping);
  bool first = false;
  {
    Lock g(p.lock);
    if (!s->playing) {
      s->playing = 1;
      first = ++p.playingCount == 1;
    }
  }
  if (first) {
    plat::TimerBeginPeriod(kTickMs);
    const uint32_t id = plat::TimerSetEvent(kTickMs, 0, TimerFunc, 0, plat::TimerPeriodic);
    Lock g(p.lock);
    p.timerId = id;
  }
  return 0;
}

uint32_t DsReset(DsStream* s) {
  Program& p = P();
  bool was = false;
  uint32_t kill = 0;
  {
    Lock g(p.lock);
    if (s->playing) {
      was = true;
      s->playing = 0;
      for (plat::WaveHeader* h : s->queue) plat::WaveHeaderSetDone(h, true);
      s->queue.clear();
      kill = StopCountingLocked(p);
    }
  }
  if (was) plat::SoundBufferStop(s->soundBuffer);
  StopTimer(kill);
  return 0;
}

uint32_t DsCloseStream(DsStream* s) {
  Program& p = P();
  uint32_t kill = 0;
  std::vector<PendingDone> pending;
  {
    Lock g(p.lock);
    DsStream** link = &p.streams;
    while (*link && *link != s) link = &(*link)->nextStream;
    if (!*link) return 1;
    *link = s->nextStream;
    if (s->playing) {
      s->playing = 0;
      kill = StopCountingLocked(p);
    }
    pending.swap(s->pending);
  }
  StopTimer(kill);
  // Done markers not yet run: after their kill none runs for this stream,
  // and their headers are handed back done here instead.
  for (const PendingDone& d : pending) {
    plat::TimerKillEvent(d.timer);
    plat::WaveHeaderSetDone(d.header, true);
  }
  plat::SoundBufferStop(s->soundBuffer);
  plat::SoundBufferRelease(s->soundBuffer);
  ReleaseObjectIfUnused();
  delete s;
  return 0;
}

DsStreamState DsStreamStateOf(DsStream* s) {
  Lock g(P().lock);
  return DsStreamState{s->chunkBytes,     s->bufferBytes, s->writeOffset,  s->bytesCopied,
                       s->silenceBytes,   s->bytesPerSecond, s->playing != 0, s->silenceByte,
                       s->queue.size(),   s->pending.size()};
}

plat::SoundObjectHandle DsObject() { return P().object; }
bool DsObjectCreatedHere() { return P().createdHere; }
uint32_t DsPlayingStreams() {
  Lock g(P().lock);
  return P().playingCount;
}
size_t DsOpenStreams() {
  Lock g(P().lock);
  size_t n = 0;
  for (DsStream* s = P().streams; s; s = s->nextStream) ++n;
  return n;
}

bool DsLoadLibrary() {
  Program& p = P();
  if (p.library && p.create) return true;
  const uint32_t mode = plat::SetErrorMode(plat::ErrorModeNoOpenFileErrorBox);
  p.library = plat::ModuleLoad("DSOUND.DLL");
  plat::SetErrorMode(mode);
  if (!p.library) return false;
  p.create = reinterpret_cast<plat::DirectSoundCreateProc>(plat::ModuleSymbol(p.library, "DirectSoundCreate"));
  return p.create != nullptr;
}

// ----------------------------------------------------------------- driver

namespace {

DsStream* Stream(SoundTrack* t) { return static_cast<DsStream*>(t->device); }

uint32_t SetVolumePan(uint32_t pan, uint32_t volume, SoundTrack* t);

// A stream opened again (the sound switched back on) has a new buffer: it
// gets the volume and pan asked for before.
bool Open(SoundTrack* t) {
  const plat::WaveFormat format = TrackWaveFormat(t);
  DsStream* s = nullptr;
  if (DsOpenStream(&s, plat::WaveMapper, &format, 0, t->movieFlags, 0) != 0) return false;
  t->device = s;
  if (t->volumePanAsked) SetVolumePan(t->pan, t->volume, t);
  return true;
}

void Write(SoundTrack* t, plat::WaveHeader* h) { DsWrite(Stream(t), h); }
void Reset(SoundTrack* t) { DsReset(Stream(t)); }

void Finish(SoundTrack* t) {
  plat::WaveHeader* h1 = Header1(t);
  plat::WaveHeader* h2 = Header2(t);
  // Polled on the clock: the done markers are timer events, which on the
  // headless backend run as the clock moves.
  const uint32_t start = plat::ClockMs();
  while (!(plat::WaveHeaderIsDone(h1) && plat::WaveHeaderIsDone(h2)) && plat::ClockMs() - start < kCloseWaitMs)
    std::this_thread::yield();
  plat::WaveHeaderSetDone(h1, true);
  plat::WaveHeaderSetDone(h2, true);
  DsCloseStream(Stream(t));
}

const DeviceOps kDevice = {Open, nullptr, Write, Reset, Finish};
TwoBufferDriver g_driver{kDevice};

uint32_t SetVolumePan(uint32_t pan, uint32_t volume, SoundTrack* t) {
  t->volumePanAsked = 1;
  t->volume = volume;
  t->pan = pan;
  if (!t->device) return static_cast<uint32_t>(plat::SoundInvalidParam);
  if (volume > 32768) volume = 32768;
  if (pan > 65536) pan = 65536;
  plat::SoundBufferHandle b = Stream(t)->soundBuffer;
  plat::SoundBufferSetPan(b, static_cast<int32_t>(uint64_t{pan} * 20000 / 65536) - 10000);
  const int32_t db = static_cast<int32_t>((uint64_t{volume} * 100000 / 32768 + 5) / 10) - 10000;
  return static_cast<uint32_t>(plat::SoundBufferSetVolume(b, db));
}

const SoundDriver kDirectSound = TwoBufferTable<g_driver>(SetVolumePan);

}  // namespace

const SoundDriver& DirectSoundDriver() { return kDirectSound; }

uint8_t VexlaSoundUseDirectSoundImpl(void* directSound) {
  Program& p = P();
  p.object = static_cast<plat::SoundObjectHandle>(directSound);
  p.createdHere = false;
  if (DriverInstalled()) return 0;
  if (!DsLoadLibrary()) return 0;
  return InstallDriver(DirectSoundDriver()) ? 1 : 0;
}

uint32_t SetDirectSoundHWNDImpl(void* window) {
  Program& p = P();
  if (!p.object) return static_cast<uint32_t>(plat::SoundUninitialized);
  // A real window of the program is taken into the layer while it is the
  // one bound (the window bound before is given back).
  plat::WindowHandle w = plat::TakeCallerWindow(window);
  const int32_t r = plat::SoundObjectSetCooperativeLevel(p.object, w ? w : static_cast<plat::WindowHandle>(window),
                                                          plat::SoundLevelNormal);
  if (r == plat::SoundOk) std::swap(p.boundWindow, window);
  plat::LetGoCallerWindow(window);  // the one refused, or the one bound before
  return static_cast<uint32_t>(r);
}

void TimerFuncImpl(uint32_t timer, uint32_t message, uintptr_t user, uintptr_t reserved1, uintptr_t reserved2) {
  (void)timer;
  (void)message;
  (void)user;
  (void)reserved1;
  (void)reserved2;
  Program& p = P();
  if (p.entries.fetch_add(1) == 0) Tick();
  p.entries.fetch_sub(1);
}

void donemarkerImpl(uint32_t timer, uint32_t message, uintptr_t user, uintptr_t reserved1, uintptr_t reserved2) {
  (void)message;
  (void)reserved1;
  (void)reserved2;
  Program& p = P();
  auto* header = reinterpret_cast<plat::WaveHeader*>(user);
  {
    // Only a marker that a stream still waits for touches its header: one
    // of a stream that was closed since finds nothing.
    Lock g(p.lock);
    bool found = false;
    for (DsStream* s = p.streams; s && !found; s = s->nextStream) {
      auto it = std::find_if(s->pending.begin(), s->pending.end(),
                             [&](const PendingDone& d) { return d.timer == timer && d.header == header; });
      if (it == s->pending.end()) continue;
      s->pending.erase(it);
      plat::WaveHeaderSetDone(header, true);
      found = true;
    }
  }
  plat::TimerKillEvent(timer);
}

}  // namespace vexla
