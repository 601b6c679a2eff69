// DirectSound streams over the headless sound buffer with the hand-driven
// clock: end times, the 31 ms writer and its chunk rule, silence fill, done
// markers (at once and by one-shot timer), reset and close, the object made
// here, the driver's volume and pan, VEXLA_SOUND_DIR's files, and open,
// write, reset and close racing a thread that moves the clock (the timer
// thread of this backend).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "audio/dsound.h"
#include "audio/track.h"
#include "platform/dsound.h"
#include "platform/inspect.h"
#include "platform/timer.h"
#include "platform/wave.h"
#include "sound_movies.h"

using namespace vexla;

namespace {

// 8-bit mono at 16000 Hz: 16 bytes a millisecond, chunks of 1000 bytes.
const plat::WaveFormat kFormat = plat::PcmFormat(16000, false, false);

struct Buffer {
  explicit Buffer(size_t n, uint32_t seed = 1) : data(soundtest::Noise(n, seed)) {
    header.data = data.data();
    header.bufferLength = static_cast<uint32_t>(n);
  }
  bool Done() { return plat::WaveHeaderIsDone(&header); }
  std::vector<uint8_t> data;
  plat::WaveHeader header{};
};

class Streams : public soundtest::HeadlessSound {
 protected:
  void SetUp() override {
    HeadlessSound::SetUp();
    ASSERT_TRUE(DsLoadLibrary());
    plat::HeadlessSoundBuffersForget();
  }
  void TearDown() override {
    EXPECT_EQ(DsOpenStreams(), 0u) << "a test left a stream open";
    EXPECT_EQ(plat::TimerEventCount(), 0u);
    EXPECT_TRUE(plat::TimerPeriodsBegun().empty());
    HeadlessSound::TearDown();
  }
  static DsStream* Open(const plat::WaveFormat& f = kFormat, uint32_t movieFlags = 0) {
    DsStream* s = nullptr;
    EXPECT_EQ(DsOpenStream(&s, plat::WaveMapper, &f, 0, movieFlags, 0), 0u);
    return s;
  }
  // The record of the stream opened last.
  static plat::HeadlessSoundBufferInfo Last() {
    return plat::HeadlessSoundBufferInfoOf(plat::HeadlessSoundBufferCount() - 1);
  }
  static void Close(DsStream* s) {
    DsReset(s);
    EXPECT_EQ(DsCloseStream(s), 0u);
  }
  // A playing stream whose queue ran empty by 1400 ms, then `d` written to
  // it; the clock moved on until d was copied whole.
  static DsStream* CopiedWhole(Buffer* probe, Buffer* d) {
    DsStream* s = Open();
    DsWrite(s, &probe->header);
    plat::ClockSet(1400);
    EXPECT_TRUE(probe->Done());
    DsWrite(s, &d->header);
    for (uint32_t now = 1400; DsStreamStateOf(s).queued != 0 && now < 2000;) plat::ClockSet(++now);
    return s;
  }
};

}  // namespace

TEST_F(Streams, ChunksAreASixteenthOfASecondAndTheBufferFourOfThem) {
  struct {
    plat::WaveFormat format;
    uint32_t chunk;
    uint8_t silence;
  } cases[] = {{kFormat, 1000, 0x80},
               {plat::PcmFormat(44100, true, true), 11024, 0},
               {plat::PcmFormat(22050, false, false), 1376, 0x80},
               {plat::PcmFormat(11025, false, true), 1376, 0}};
  for (auto& c : cases) {
    DsStream* s = Open(c.format);
    ASSERT_NE(s, nullptr);
    DsStreamState st = DsStreamStateOf(s);
    EXPECT_EQ(st.chunkBytes, c.chunk);
    EXPECT_EQ(st.bufferBytes, 4 * c.chunk);
    EXPECT_EQ(st.silenceByte, c.silence);
    EXPECT_EQ(st.bytesPerSecond, c.format.avgBytesPerSec);
    EXPECT_FALSE(st.playing);
    plat::HeadlessSoundBufferInfo info = Last();
    EXPECT_EQ(info.bytes, 4 * c.chunk);
    EXPECT_EQ(info.format.samplesPerSec, c.format.samplesPerSec);
    Close(s);
  }
}

TEST_F(Streams, EndTimesFollowTheQueue) {
  DsStream* s = Open();
  Buffer a(1600), b(800), c(160);
  DsWrite(s, &a.header);  // queue empty: now + 100 ms
  EXPECT_EQ(a.header.bytesRecorded, 1100u);
  DsWrite(s, &b.header);  // behind a: a's end + 50 ms
  EXPECT_EQ(b.header.bytesRecorded, 1150u);
  plat::ClockSet(1050);
  DsWrite(s, &c.header);  // behind b, whose end is later than now
  EXPECT_EQ(c.header.bytesRecorded, 1160u);
  EXPECT_TRUE(DsStreamStateOf(s).playing);
  EXPECT_EQ(DsPlayingStreams(), 1u);
  EXPECT_EQ(plat::TimerPeriodsBegun(), std::vector<uint32_t>{31});
  Close(s);
}

// Sound written to a stopped stream goes into the chunk at writeOffset at
// once, where the play cursor starts, so it is heard from its write; then
// the writer copies a chunk at each 31 ms tick unless the play cursor is
// inside the chunk at writeOffset, and fills with silence when the queue
// is empty.
TEST_F(Streams, TheWriterFollowsThePlayCursorAndFillsWithSilence) {
  DsStream* s = Open();
  Buffer a(1600, 1), b(800, 2), c(160, 3);
  DsWrite(s, &a.header);
  DsWrite(s, &b.header);
  DsWrite(s, &c.header);
  const std::pair<uint32_t, uint32_t> ticks[] = {  // clock, chunks copied by then
      {1000, 1}, {1031, 2}, {1062, 3}, {1093, 4}, {1124, 5}, {1155, 6}, {1186, 6}, {1217, 7}, {1248, 7}, {1279, 8}};
  for (auto [at, chunks] : ticks) {
    plat::ClockSet(at);
    EXPECT_EQ(DsStreamStateOf(s).bytesCopied, chunks * 1000) << at;
  }
  // a is used up at 1031, b and c at 1062, each before its end time: done
  // by their one-shot markers (at 1100, 1150 and 1160).
  EXPECT_TRUE(a.Done());
  EXPECT_TRUE(b.Done() && c.Done());
  DsStreamState st = DsStreamStateOf(s);
  EXPECT_EQ(st.queued, 0u);
  EXPECT_EQ(st.pending, 0u);
  EXPECT_EQ(st.silenceBytes, 8000u - 2560u);
  EXPECT_EQ(st.writeOffset, 0u);

  plat::ClockSet(1700);  // the stream goes on with silence
  st = DsStreamStateOf(s);
  EXPECT_EQ(st.silenceBytes, st.bytesCopied - 2560u);
  std::vector<uint8_t> played = Last().played;
  ASSERT_EQ(played.size(), 700u * 16);
  std::vector<uint8_t> expect;
  for (Buffer* x : {&a, &b, &c}) expect.insert(expect.end(), x->data.begin(), x->data.end());
  expect.resize(played.size(), 0x80);
  EXPECT_EQ(played, expect);
  Close(s);
}

// Sound written after the queue ran empty follows what the stream still
// plays, over the silence the writer put after it, or, once everything has
// been played, begins at once: a (100 ms) written at 1000, b at `at`.
TEST_F(Streams, SoundWrittenAfterTheQueueRanEmptyFollowsWhatStillPlaysOrBeginsAtOnce) {
  const struct {
    uint32_t at;     // b's write, a being copied whole by 1031
    uint32_t heard;  // when b is heard
    uint32_t bEnd;   // b's end time
  } cases[] = {{1050, 1100, 1200}, {1099, 1100, 1200}, {1100, 1100, 1200}, {1130, 1130, 1230}, {1300, 1300, 1400}};
  for (const auto& c : cases) {
    const uint32_t t0 = plat::ClockMs();
    DsStream* s = Open();
    Buffer a(1600, 5), b(1600, 6);
    DsWrite(s, &a.header);
    plat::ClockSet(t0 + c.at - 1000);
    EXPECT_EQ(DsStreamStateOf(s).queued, 0u);
    DsWrite(s, &b.header);
    EXPECT_EQ(b.header.bytesRecorded, t0 + c.bEnd - 1000) << c.at;
    plat::ClockSet(t0 + 600);
    std::vector<uint8_t> expect = a.data;
    expect.resize((c.heard - 1000) * 16, 0x80);
    expect.insert(expect.end(), b.data.begin(), b.data.end());
    expect.resize(600 * 16, 0x80);
    EXPECT_EQ(Last().played, expect) << c.at;
    EXPECT_TRUE(a.Done() && b.Done());
    Close(s);
    plat::ClockSet(t0 + 1000);
  }
}

// The sound buffer's bytes from the play cursor on, a whole buffer of them.
std::vector<uint8_t> AheadOfTheCursor(DsStream* s) {
  uint32_t play = 0;
  plat::SoundBufferGetCurrentPosition(s->soundBuffer, &play, nullptr);
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  const uint32_t size = DsStreamStateOf(s).bufferBytes;
  EXPECT_EQ(plat::SoundBufferLock(s->soundBuffer, play, size, &p1, &n1, &p2, &n2, 0), plat::SoundOk);
  std::vector<uint8_t> bytes(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + n1);
  if (p2) bytes.insert(bytes.end(), static_cast<uint8_t*>(p2), static_cast<uint8_t*>(p2) + n2);
  plat::SoundBufferUnlock(s->soundBuffer, p1, 0, p2, 0);
  return bytes;
}

// Sound written to an empty queue goes into the buffer ahead of the play
// cursor in the write, as much of it as is queued but its last chunk's
// worth (left to the ticks), up to the whole buffer:
// on a stream that starts or one that played only silence (from the
// cursor, put at it), and behind sound still to be played (here the
// probe's 4 bytes, just written).  A mixer that takes far ahead of its
// cursor at once finds the sound there, not the bytes of a loop before.
// It is still heard from its write, whole.
TEST_F(Streams, SoundWrittenToAnEmptyQueueFillsTheBufferAheadOfTheCursorInItsWrite) {
  const struct {
    int idle;         // ms the stream played after the probe (-1: no probe, stopped)
    size_t bytes;     // the sound written
    uint32_t copied;  // chunk bytes copied in the write
    uint32_t filled;  // bytes ahead of the cursor written: probe and sound, then silence
    size_t lead;      // of the probe's bytes among them
  } cases[] = {{-1, 16000, 4000, 4000, 0},
               {400, 16000, 4000, 4000, 0},
               {400, 2600, 2000, 2000, 0},
               {0, 16000, 3000, 4000, 4}};
  for (const auto& c : cases) {
    const uint32_t t0 = plat::ClockMs();
    DsStream* s = Open();
    Buffer probe(4, 3), a(c.bytes, 7);
    if (c.idle >= 0) {
      DsWrite(s, &probe.header);
      plat::ClockSet(t0 + static_cast<uint32_t>(c.idle));
    }
    const size_t before = Last().played.size();
    const uint32_t copied = DsStreamStateOf(s).bytesCopied;
    DsWrite(s, &a.header);
    EXPECT_EQ(DsStreamStateOf(s).bytesCopied - copied, c.copied) << c.idle << " " << c.bytes;
    std::vector<uint8_t> expect(probe.data.begin(), probe.data.begin() + static_cast<std::ptrdiff_t>(c.lead));
    expect.insert(expect.end(), a.data.begin(), a.data.end());
    std::vector<uint8_t> heard = expect;
    expect.resize(std::min<size_t>(c.lead + c.bytes, c.filled));
    expect.resize(c.filled, 0x80);
    std::vector<uint8_t> ahead = AheadOfTheCursor(s);
    ahead.resize(c.filled);
    EXPECT_EQ(ahead, expect) << c.idle << " " << c.bytes;
    plat::ClockSet(plat::ClockMs() + 1100);
    std::vector<uint8_t> played = Last().played;
    played.erase(played.begin(), played.begin() + static_cast<std::ptrdiff_t>(before));
    heard.resize(1100 * 16, 0x80);
    EXPECT_EQ(played, heard) << c.idle << " " << c.bytes;
    EXPECT_TRUE(a.Done());
    Close(s);
    plat::ClockSet(t0 + 3000);
  }
}

// With the whole buffer written since the play cursor last moved, the
// writer stands where the cursor is, and everything it wrote is still to
// be played: sound written then follows it and goes over no part of it.
// a exactly fills the buffer (three chunks in its write, one tick by hand
// at the same time); or a fills part of the first chunk and three ticks
// put silence after it.
TEST_F(Streams, SoundWrittenWhenTheWholeBufferIsAheadOfAStillCursorFollowsIt) {
  const struct {
    size_t bytes;
    int ticks;
  } cases[] = {{4000, 1}, {500, 3}};
  for (const auto& c : cases) {
    const uint32_t t0 = plat::ClockMs();
    DsStream* s = Open();
    Buffer a(c.bytes, 8), b(1600, 9);
    DsWrite(s, &a.header);
    for (int i = 0; i < c.ticks; ++i) TimerFunc(0, 0, 0, 0, 0);
    EXPECT_EQ(DsStreamStateOf(s).bytesCopied, 4000u);
    EXPECT_EQ(DsStreamStateOf(s).writeOffset, 0u);
    DsWrite(s, &b.header);
    EXPECT_EQ(b.header.bytesRecorded, a.header.bytesRecorded + 100) << c.bytes;
    plat::ClockSet(t0 + 600);
    std::vector<uint8_t> expect = a.data;
    expect.insert(expect.end(), b.data.begin(), b.data.end());
    expect.resize(600 * 16, 0x80);
    EXPECT_EQ(Last().played, expect) << c.bytes;
    Close(s);
    plat::ClockSet(t0 + 1000);
  }
}

// The first write fills the buffer up to writeOffset 0 again, where the
// play cursor started.
// A cursor strictly inside the chunk at writeOffset holds the writer back.
// One exactly at writeOffset is not inside it, but when it has stood there
// while the whole buffer was written (a system that moves its cursor in
// steps, or has not started to play where it was put), copying would lap
// it and write over the sound ahead of it: the writer waits.
TEST_F(Streams, ACursorExactlyAtTheWriteOffsetThatHasNotMovedIsNotLapped) {
  struct Case {
    uint32_t after;   // ms after the four chunks were written
    uint32_t copied;  // bytes copied after one more tick
  };
  for (const Case c : {Case{10, 4000},     // cursor 160, inside the chunk at 0
                       Case{0, 4000}}) {   // cursor 0 == writeOffset 0, not moved
    const uint32_t t0 = plat::ClockMs();
    DsStream* s = Open();
    Buffer a(16000);
    DsWrite(s, &a.header);
    EXPECT_EQ(DsStreamStateOf(s).bytesCopied, 4000u);
    EXPECT_EQ(DsStreamStateOf(s).writeOffset, 0u);
    plat::ClockSet(t0 + c.after);
    TimerFunc(0, 0, 0, 0, 0);
    EXPECT_EQ(DsStreamStateOf(s).bytesCopied, c.copied) << c.after << " ms on";
    Close(s);
    plat::ClockSet(t0 + 1000);
  }
}

TEST_F(Streams, AHeaderUsedUpBeforeItsEndTimeIsDoneByAOneShotTimerAtThatTime) {
  Buffer probe(4), d(2000);  // d: 125 ms, written at 1400 with the queue empty
  DsStream* s = CopiedWhole(&probe, &d);
  const uint32_t end = d.header.bytesRecorded;
  EXPECT_EQ(end, 1525u);
  ASSERT_LT(plat::ClockMs(), end);
  EXPECT_EQ(DsStreamStateOf(s).pending, 1u);
  EXPECT_FALSE(d.Done());
  plat::ClockSet(end - 1);
  EXPECT_FALSE(d.Done());
  plat::ClockSet(end);
  EXPECT_TRUE(d.Done());
  EXPECT_EQ(DsStreamStateOf(s).pending, 0u);
  Close(s);
}

TEST_F(Streams, ResetHandsTheQueueBackDoneAndStopsTheTimer) {
  DsStream* s = Open();
  Buffer a(4000), b(4000);
  DsWrite(s, &a.header);
  DsWrite(s, &b.header);
  plat::ClockSet(1040);  // a copied whole by the tick at 1031, none of b yet
  const uint32_t offset = DsStreamStateOf(s).writeOffset;
  EXPECT_FALSE(a.Done() || b.Done());
  DsReset(s);
  EXPECT_TRUE(b.Done());
  DsStreamState st = DsStreamStateOf(s);
  EXPECT_FALSE(st.playing);
  EXPECT_EQ(st.queued, 0u);
  EXPECT_EQ(st.writeOffset, offset);
  EXPECT_FALSE(Last().playing);
  EXPECT_EQ(DsPlayingStreams(), 0u);
  EXPECT_TRUE(plat::TimerPeriodsBegun().empty());
  // a was no longer queued: done by its marker at its end time.
  EXPECT_FALSE(a.Done());
  EXPECT_EQ(plat::TimerEventCount(), 1u);
  plat::ClockSet(1250);
  EXPECT_TRUE(a.Done());
  EXPECT_EQ(plat::TimerEventCount(), 0u);
  // Playing again starts the timer again.
  Buffer c(4000);
  DsWrite(s, &c.header);
  EXPECT_TRUE(DsStreamStateOf(s).playing);
  EXPECT_EQ(plat::TimerEventCount(), 1u);
  Close(s);
}

TEST_F(Streams, ClosingWithADoneMarkerPendingHandsItsHeaderBackAndNoMarkerRunsLater) {
  Buffer probe(4), d(2000);
  DsStream* s = CopiedWhole(&probe, &d);
  ASSERT_EQ(DsStreamStateOf(s).pending, 1u);
  DsReset(s);
  EXPECT_FALSE(d.Done());  // not queued any more: its marker still stands
  EXPECT_EQ(DsCloseStream(s), 0u);
  EXPECT_TRUE(d.Done());
  EXPECT_EQ(plat::TimerEventCount(), 0u);
  plat::WaveHeaderSetDone(&d.header, false);
  plat::ClockSet(2000);  // past the end time: nothing touches the header
  EXPECT_FALSE(d.Done());
  EXPECT_EQ(DsCloseStream(s), 1u) << "a closed stream is not in the list";
}

TEST_F(Streams, TheObjectMadeHereLivesWhileAStreamIsOpen) {
  EXPECT_EQ(DsObject(), nullptr);
  EXPECT_NE(SetDirectSoundHWND(nullptr), 0u) << "without an object it does nothing";
  EXPECT_EQ(DsObject(), nullptr);
  DsStream* s1 = Open();
  plat::SoundObjectHandle object = DsObject();
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(DsObjectCreatedHere());
  DsStream* s2 = Open();
  EXPECT_EQ(DsObject(), object);
  EXPECT_EQ(SetDirectSoundHWND(nullptr), 0u);
  Close(s1);
  EXPECT_EQ(DsObject(), object);
  Close(s2);
  EXPECT_EQ(DsObject(), nullptr);
  EXPECT_EQ(plat::SoundObjectAddRef(object), 0u) << "released";
}

TEST_F(Streams, AFormatTheBufferCannotTakeOpensNoStream) {
  plat::WaveFormat bad = kFormat;
  bad.avgBytesPerSec = 32;  // chunks of 0 bytes
  bad.samplesPerSec = 32;
  DsStream* s = nullptr;
  EXPECT_EQ(DsOpenStream(&s, plat::WaveMapper, &bad, 0, 0, 0), 1u);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(DsObject(), nullptr) << "the object made for it goes with it";
}

// ------------------------------------------------------------- the driver

namespace {

struct Track {
  Track(uint32_t rate, bool sixteen, bool stereo) : buffer(65536, 0) {
    std::memset(static_cast<void*>(&t), 0, sizeof t);
    t.bufferStart = t.readPos = t.writePos = buffer.data();
    t.bufferEnd = buffer.data() + buffer.size();
    t.bufferSize = static_cast<uint32_t>(buffer.size());
    t.sampleRate = rate;
    t.is16Bit = sixteen;
    t.isStereo = stereo;
    t.bytesPerSecond = rate * (sixteen ? 2 : 1) * (stereo ? 2 : 1);
  }
  plat::SoundBufferHandle Sound() const { return static_cast<DsStream*>(t.device)->soundBuffer; }
  std::vector<uint8_t> buffer;
  SoundTrack t;
};

}  // namespace

TEST_F(Streams, DriverOpensWithTheProbeAndClosesWithBothBuffersDone) {
  const SoundDriver& d = DirectSoundDriver();
  Track tr(22050, false, false);
  plat::ClockSetStep(1);
  ASSERT_TRUE(d.DriverOpenTrack(0x2000, &tr.t));
  EXPECT_EQ(tr.t.deviceBufferSize, 8192u);
  EXPECT_TRUE(plat::WaveHeaderIsDone(reinterpret_cast<plat::WaveHeader*>(tr.t.deviceBuffer1)));
  EXPECT_TRUE(plat::WaveHeaderIsDone(reinterpret_cast<plat::WaveHeader*>(tr.t.deviceBuffer2)));
  EXPECT_EQ(DsOpenStreams(), 1u);
  d.DriverService();
  EXPECT_EQ(tr.t.starved, 1u) << "both buffers done after the probe";
  d.DriverCloseTrack(&tr.t);
  EXPECT_EQ(DsOpenStreams(), 0u);
  EXPECT_EQ(tr.t.device, nullptr);
}

TEST_F(Streams, DriverVolumeAndPanInHundredthsOfADecibel) {
  const SoundDriver& d = DirectSoundDriver();
  Track tr(22050, true, true);
  plat::ClockSetStep(1);
  ASSERT_TRUE(d.DriverOpenTrack(0x2000 | 0x40 | 0x20, &tr.t));
  struct {
    uint32_t pan, volume;
    int32_t dsPan, dsVolume;
  } cases[] = {{32768, 65536, 0, 0},         {0, 0, -10000, -10000},     {65536, 32768, 10000, 0},
               {16384, 16384, -5000, -5000}, {49152, 8192, 5000, -7500}, {70000, 70000, 10000, 0},
               {1, 328, -10000, -9900}};
  for (auto& c : cases) {
    EXPECT_EQ(d.DriverSetVolumePan(c.pan, c.volume, &tr.t), 0u);
    int32_t pan = 1, volume = 1;
    plat::SoundBufferGetPan(tr.Sound(), &pan);
    plat::SoundBufferGetVolume(tr.Sound(), &volume);
    EXPECT_EQ(pan, c.dsPan) << c.pan;
    EXPECT_EQ(volume, c.dsVolume) << c.volume;
  }
  // Full left: the right channel silent; -50 dB and the middle: both at 1/316.
  d.DriverSetVolumePan(0, 32768, &tr.t);
  EXPECT_EQ(Last().gainLeft, 65536);
  EXPECT_EQ(Last().gainRight, 0);
  d.DriverSetVolumePan(32768, 16384, &tr.t);
  EXPECT_EQ(Last().gainLeft, plat::SoundGainOf(-5000));
  EXPECT_EQ(Last().gainRight, plat::SoundGainOf(-5000));
  EXPECT_NEAR(plat::SoundGainOf(-5000), 65536 / 316.23, 1);
  d.DriverCloseTrack(&tr.t);

  // Without the flags the buffer has no controls: the calls are refused.
  Track plain(22050, false, false);
  ASSERT_TRUE(d.DriverOpenTrack(0x2000, &plain.t));
  EXPECT_EQ(d.DriverSetVolumePan(0, 0, &plain.t), static_cast<uint32_t>(plat::SoundControlUnavailable));
  EXPECT_EQ(Last().gainLeft, 65536);
  EXPECT_EQ(Last().gainRight, 65536);
  d.DriverCloseTrack(&plain.t);
}

// ------------------------------------------------------- the sound files

namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t Word(const std::vector<uint8_t>& v, size_t at) {
  return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<uint32_t>(v[at + 3]) << 24;
}

// A directory of its own, removed with what it holds.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/vexla-sound-XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

TEST_F(Streams, SoundDirHoldsWhatEveryDeviceAndBufferPlayedInOpenOrder) {
  TempDir dir;
  plat::SoundDirSet(dir.path().string().c_str());
  // K = 0: a wave device, 16-bit stereo; K = 1: a stream's buffer.
  plat::WaveFormat stereo = plat::PcmFormat(8000, true, true);
  plat::WaveHandle dev = nullptr;
  ASSERT_EQ(plat::WaveOutOpen(&dev, plat::WaveMapper, &stereo), plat::WaveOk);
  Buffer w(3200, 9);
  plat::WaveOutPrepareHeader(dev, &w.header);
  plat::WaveOutWrite(dev, &w.header);
  DsStream* s = Open();
  Buffer a(1600, 4);
  DsWrite(s, &a.header);
  plat::ClockSet(1600);
  EXPECT_TRUE(w.Done());
  const std::vector<uint8_t> streamPlayed = Last().played;
  Close(s);
  plat::WaveOutUnprepareHeader(dev, &w.header);
  plat::WaveOutClose(dev);
  plat::SoundDirSet(nullptr);

  std::vector<uint8_t> f0 = ReadFile(dir.path() / "device-0.wav");
  std::vector<uint8_t> f1 = ReadFile(dir.path() / "device-1.wav");
  ASSERT_EQ(f0.size(), 44u + 3200);
  EXPECT_EQ(std::string(f0.begin(), f0.begin() + 4), "RIFF");
  EXPECT_EQ(Word(f0, 4), 36u + 3200);
  EXPECT_EQ(Word(f0, 24), 8000u);                      // rate
  EXPECT_EQ(f0[22] | f0[23] << 8, 2);                  // channels
  EXPECT_EQ(f0[34] | f0[35] << 8, 16);                 // bits
  EXPECT_EQ(Word(f0, 40), 3200u);
  EXPECT_EQ(std::vector<uint8_t>(f0.begin() + 44, f0.end()), w.data);
  ASSERT_EQ(f1.size(), 44u + streamPlayed.size());
  EXPECT_EQ(Word(f1, 24), 16000u);
  EXPECT_EQ(f1[34] | f1[35] << 8, 8);
  EXPECT_EQ(std::vector<uint8_t>(f1.begin() + 44, f1.end()), streamPlayed);
  EXPECT_EQ(std::vector<uint8_t>(f1.begin() + 44, f1.begin() + 44 + 1600), a.data);
}

// ---------------------------------------------------------------- threads

// The caller's thread opens, writes, resets and closes streams while
// another thread moves the clock, which runs TimerFunc and the done markers
// on it (the headless backend's timer thread).  Run under ThreadSanitizer
// by the tsan preset.
TEST_F(Streams, OpenWriteResetAndCloseRaceTheTimerThread) {
  std::atomic<bool> stop{false};
  std::thread timer([&] {
    while (!stop.load()) plat::ClockAdvance(1);
  });
  for (int round = 0; round < 40; ++round) {
    DsStream* s[2] = {Open(), Open(plat::PcmFormat(22050, true, true))};
    ASSERT_TRUE(s[0] && s[1]);
    std::vector<std::unique_ptr<Buffer>> buffers;
    for (int i = 0; i < 6; ++i) {
      buffers.push_back(std::make_unique<Buffer>(400 + 200 * i, round * 8 + i));
      DsWrite(s[i % 2], &buffers.back()->header);
    }
    // Wait (on the clock the other thread moves) for some to come back.
    const uint32_t start = plat::ClockMs();
    while (!buffers[0]->Done() && plat::ClockMs() - start < 2000) std::this_thread::yield();
    EXPECT_TRUE(buffers[0]->Done());
    if (round % 3 == 0) {
      DsReset(s[0]);
      DsWrite(s[0], &buffers[0]->header);  // done: free to write again
    }
    if (round % 2 == 0) DsReset(s[1]);
    EXPECT_EQ(DsCloseStream(s[round % 2]), 0u);
    DsReset(s[1 - round % 2]);
    EXPECT_EQ(DsCloseStream(s[1 - round % 2]), 0u);
    for (auto& b : buffers) plat::WaveHeaderIsDone(&b->header);  // every header back, none touched later
  }
  stop = true;
  timer.join();
  EXPECT_EQ(DsOpenStreams(), 0u);
  EXPECT_EQ(DsPlayingStreams(), 0u);
}

// ------------------------------------------------ the platform's buffers

TEST_F(Streams, ABufferLocksInTwoPiecesAcrossItsEndAndPlaysWhatWasUnlocked) {
  plat::SoundObjectHandle object = nullptr;
  ASSERT_EQ(plat::DirectSoundCreate(nullptr, &object, nullptr), plat::SoundOk);
  plat::SoundBufferDesc desc{sizeof desc, plat::SoundBufferCtrlVolume, 4000, 0, &kFormat};
  plat::SoundBufferHandle b = nullptr;
  EXPECT_EQ(plat::SoundObjectCreateBuffer(object, &desc, &b, nullptr), plat::SoundUninitialized)
      << "no cooperative level yet";
  ASSERT_EQ(plat::SoundObjectSetCooperativeLevel(object, nullptr, plat::SoundLevelNormal), plat::SoundOk);
  plat::WaveFormat odd = kFormat;
  odd.blockAlign = 2;
  desc.format = &odd;
  EXPECT_EQ(plat::SoundObjectCreateBuffer(object, &desc, &b, nullptr), plat::SoundBadFormat);
  desc.format = &kFormat;
  desc.flags = 0x1;
  EXPECT_EQ(plat::SoundObjectCreateBuffer(object, &desc, &b, nullptr), plat::SoundInvalidParam);
  desc.flags = plat::SoundBufferCtrlVolume;
  ASSERT_EQ(plat::SoundObjectCreateBuffer(object, &desc, &b, nullptr), plat::SoundOk);

  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  EXPECT_EQ(plat::SoundBufferLock(b, 0, 4001, &p1, &n1, &p2, &n2, 0), plat::SoundInvalidParam);
  EXPECT_EQ(plat::SoundBufferUnlock(b, p1, 0, nullptr, 0), plat::SoundInvalidCall) << "nothing locked";
  ASSERT_EQ(plat::SoundBufferLock(b, 3000, 2000, &p1, &n1, &p2, &n2, 0), plat::SoundOk);
  ASSERT_EQ(n1, 1000u);
  ASSERT_EQ(n2, 1000u);
  EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 3000);
  EXPECT_EQ(*static_cast<uint8_t*>(p1), 0x80) << "made as silence";
  std::memset(p1, 0x11, n1);
  std::memset(p2, 0x22, n2);
  ASSERT_EQ(plat::SoundBufferUnlock(b, p1, n1, p2, 500), plat::SoundOk);  // 500 of the second written

  ASSERT_EQ(plat::SoundBufferPlay(b, 0, 0, 0), plat::SoundOk);  // once, to the end
  uint32_t status = 0;
  plat::SoundBufferGetStatus(b, &status);
  EXPECT_EQ(status, plat::SoundStatusPlaying);
  plat::ClockAdvance(100);
  uint32_t play = 0, write = 0;
  plat::SoundBufferGetCurrentPosition(b, &play, &write);
  EXPECT_EQ(play, 1600u);
  EXPECT_EQ(write, 1600u + 240) << "15 ms ahead";
  plat::ClockAdvance(400);
  plat::SoundBufferGetStatus(b, &status);
  EXPECT_EQ(status, 0u) << "a single play stops at the end";
  std::vector<uint8_t> expect(4000, 0x80);
  std::fill(expect.begin(), expect.begin() + 500, 0x22);
  std::fill(expect.begin() + 3000, expect.end(), 0x11);
  EXPECT_EQ(Last().played, expect);

  EXPECT_EQ(plat::SoundBufferSetPan(b, 0), plat::SoundControlUnavailable);
  EXPECT_EQ(plat::SoundBufferSetVolume(b, 1), plat::SoundInvalidParam);
  EXPECT_EQ(plat::SoundBufferSetVolume(b, -10001), plat::SoundInvalidParam);
  EXPECT_EQ(plat::SoundBufferSetVolume(b, -10000), plat::SoundOk);
  EXPECT_EQ(Last().gainLeft, 0);
  EXPECT_EQ(plat::SoundBufferRelease(b), 0u);
  EXPECT_EQ(plat::SoundBufferPlay(b, 0, 0, 0), plat::SoundInvalidParam) << "a released buffer is no handle";
  EXPECT_EQ(plat::SoundObjectAddRef(object), 2u);
  EXPECT_EQ(plat::SoundObjectRelease(object), 1u);
  EXPECT_EQ(plat::SoundObjectRelease(object), 0u);
  EXPECT_EQ(plat::SoundObjectRelease(object), 0u) << "a released object is no handle";
}
