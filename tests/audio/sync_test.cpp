// The engine's sound over the headless device with a hand-driven clock:
// frames paced by the sound, the half-second skip rule, silence after a
// starve, overflow, the restart at frame 0, and what the device played.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "platform/wave.h"
#include "platform/inspect.h"
#include "sound_movies.h"

using namespace soundtest;
using fixtures::TempFile;

namespace {

constexpr uint32_t kRate = 22050;  // 8-bit mono: bytes per second too
constexpr uint32_t kFrame1024 = 1505355;  // 22050 × 1024 × 6667 / 100000

AudioFormat Mono8(bool compressed = false) {
  AudioFormat f;
  f.rate = kRate;
  f.compressed = compressed;
  return f;
}

class Sound : public SoundMovieTest {
 protected:
  // The device the most recent track opened.
  static size_t LastDevice() { return plat::HeadlessWaveDeviceCount() - 1; }
  static std::vector<uint8_t> Played(size_t device) { return plat::HeadlessWaveDeviceInfo(device).played; }
  // Advances the clock 1 ms at a time until VexlaWait lets the next frame go;
  // returns the milliseconds waited.
  static uint32_t WaitForFrame(VexlaMovie* m) {
    uint32_t waited = 0;
    while (VexlaWait(m)) {
      plat::ClockAdvance(1);
      if (++waited > 10000) {
        ADD_FAILURE() << "the frame never became due";
        break;
      }
    }
    return waited;
  }
  // Lets the device play out everything queued.
  static void Drain() {
    for (int i = 0; i < 200; ++i) {
      plat::ClockAdvance(50);
      VexlaSoundCheck();
    }
  }
};

}  // namespace

TEST_F(Sound, FramesBecomeDueWhenTheDeviceHasPlayedTheirSound) {
  TrackSpec t{Mono8(), Chunks(20, 1470)};
  MoviePtr m = Open(SoundMovie({{0, t}}, 20));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->SyncTrack, 0);
  const size_t dev = LastDevice();
  for (int k = 0; k < 19; ++k) {
    EXPECT_EQ(VexlaDoFrame(m.get()), 0u);
    VexlaNextFrame(m.get());
    const uint32_t end = FrameEnd(m.get());
    uint32_t waited = 0;
    while (VexlaWait(m.get())) {
      // Not due yet: the device has not played the frame's sound.
      ASSERT_LT(Played(dev).size() - 4, end) << "frame " << k;
      plat::ClockAdvance(1);
      ASSERT_LT(++waited, 1000u);
    }
    EXPECT_GE(Played(dev).size() - 4, end) << "frame " << k;
    // 1470 bytes play in 66.7 ms: 66 or 67 whole milliseconds.
    EXPECT_TRUE(waited == 66 || waited == 67) << "frame " << k << " waited " << waited;
  }
  // The device never ran dry, so the frames kept its pace: 19 × 66.67 ms.
  EXPECT_NEAR(plat::ClockMs() - 1000.0, 19 * 1470 * 1000.0 / kRate, 1.0);
  EXPECT_EQ(Track(m.get(), 0)->overflowCount, 0u);
}

// A slow machine: every frame costs 100 ms of a 66.7 ms period.  A frame is
// late exactly when the device has played half a second (11025 bytes) past
// the frame's end; the sound, preloaded by one second, never runs dry.
TEST_F(Sound, SlowMachineSkipsFramesByTheHalfSecondRule) {
  TrackSpec t{Mono8(true), Chunks(90, 1470, kRate)};
  MoviePtr m = Open(SoundMovie({{0, t}}, 90));
  ASSERT_NE(m, nullptr);
  uint32_t firstWrite = 0;
  int late = 0, checked = 0;
  for (uint32_t k = 0; k < 89; ++k) {
    const uint32_t now = plat::ClockMs();
    if (k == 0) firstWrite = now;
    const uint32_t result = VexlaDoFrame(m.get());
    const uint64_t played = uint64_t{now - firstWrite} * kRate / 1000;
    const uint64_t lateMark = (uint64_t{k + 1} * kFrame1024) / 1024 + kRate / 2;
    if (played + 40 < lateMark || played > lateMark + 40) {  // clear of the estimate's rounding
      EXPECT_EQ(result, played >= lateMark ? 1u : 0u) << "frame " << k << " played " << played;
      ++checked;
    }
    late += result;
    VexlaNextFrame(m.get());
    if (!result) WaitForFrame(m.get());
    plat::ClockAdvance(result ? 5 : 100);  // a skipped frame is not decoded
  }
  EXPECT_GT(late, 5);
  EXPECT_LT(late, 60);
  EXPECT_GT(checked, 80);
  EXPECT_EQ(Track(m.get(), 0)->silenceCount, 0u);
}

TEST_F(Sound, NoSkipWithoutAChunkForTheSyncTrackAndNoTrackIsFedThen) {
  TrackSpec t0{Mono8(), Chunks(4, 1470)}, t1{Mono8(), Chunks(4, 1470, 0, 50)};
  t0.frames[2].reset();
  MoviePtr m = Open(SoundMovie({{0, t0}, {1, t1}}, 4), OpenTrack0 | OpenTrack1);
  ASSERT_NE(m, nullptr);
  VexlaDoFrame(m.get());
  VexlaNextFrame(m.get());
  VexlaDoFrame(m.get());
  VexlaNextFrame(m.get());
  plat::ClockAdvance(10000);  // far behind
  const uint32_t delivered1 = Track(m.get(), 1)->deliveredBytes;
  EXPECT_EQ(VexlaDoFrame(m.get()), 0u);
  EXPECT_EQ(Track(m.get(), 0)->noData, 1u);
  EXPECT_EQ(Track(m.get(), 1)->deliveredBytes, delivered1);  // its chunk is not played
  // The device played all it had long ago, yet it cannot be half a second
  // past a frame whose sound it never got: a starved movie is not late.
  VexlaNextFrame(m.get());
  EXPECT_EQ(VexlaDoFrame(m.get()), 0u);
  EXPECT_EQ(Track(m.get(), 0)->noData, 0u);
}

// After the device ran dry, the next chunk is preceded by chunkSize − L
// bytes of silence, counted, and the clock moves past it.
TEST_F(Sound, StarvedDeviceGetsSilenceOfTheRightLength) {
  TrackSpec t{Mono8(), Chunks(6, 1400), 1474};  // chunkSize 1472
  MoviePtr m = Open(SoundMovie({{0, t}}, 6));
  ASSERT_NE(m, nullptr);
  vexla::SoundTrack* tr = Track(m.get(), 0);
  EXPECT_EQ(tr->chunkSize, 1472u);
  VexlaDoFrame(m.get());  // the starve found at open is answered: nothing delivered yet
  EXPECT_EQ(tr->silenceCount, 0u);
  EXPECT_EQ(tr->starvedHandled, 1u);
  VexlaNextFrame(m.get());
  WaitForFrame(m.get());
  VexlaDoFrame(m.get());  // clears the answered starve
  EXPECT_EQ(tr->silenceCount, 0u);
  VexlaNextFrame(m.get());
  plat::ClockAdvance(1000);  // the device runs dry
  VexlaSoundCheck();
  EXPECT_EQ(tr->starved, 1u);
  const uint32_t base = tr->clockBase, delivered = tr->deliveredBytes;
  VexlaDoFrame(m.get());
  EXPECT_EQ(tr->silenceCount, 1u);
  EXPECT_EQ(tr->deliveredBytes, delivered + 72 + 1400);
  EXPECT_GE(tr->clockBase, base + 72);
  Drain();
  const std::vector<uint8_t> played = Played(LastDevice());
  std::vector<uint8_t> expect(4, 0x80);  // the probe
  for (int k = 0; k < 3; ++k) {
    if (k == 2) expect.insert(expect.end(), 72, 0x80);
    expect.insert(expect.end(), t.frames[k]->begin(), t.frames[k]->end());
  }
  EXPECT_EQ(played, expect);
}

// A whole movie with chunks of every length and a caller that is sometimes
// late: the device plays the movie's PCM in order, with nothing added but
// the silences it counted.
TEST_F(Sound, DevicePlaysTheMoviesPcmWithOnlyTheCountedSilences) {
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "raw");
    std::mt19937 rng(3);
    TrackSpec t{Mono8(compressed), {}, 2000};
    for (int k = 0; k < 60; ++k) t.frames.push_back(Noise(400 + rng() % 1600, 100 + k));
    MoviePtr m = Open(SoundMovie({{0, t}}, 60));
    ASSERT_NE(m, nullptr);
    const size_t dev = LastDevice();
    vexla::SoundTrack* tr = Track(m.get(), 0);
    std::vector<uint8_t> expect(4, 0x80);
    for (int k = 0; k < 60; ++k) {
      const uint32_t silences = tr->silenceCount;
      VexlaDoFrame(m.get());
      if (tr->silenceCount != silences) {
        ASSERT_EQ(tr->silenceCount, silences + 1);
        // Up to one period of sound (1472 bytes), not to the largest chunk.
        expect.insert(expect.end(), tr->chunkSize - t.frames[k]->size(), 0x80);
      }
      expect.insert(expect.end(), t.frames[k]->begin(), t.frames[k]->end());
      if (k == 59) break;
      VexlaNextFrame(m.get());
      WaitForFrame(m.get());
      plat::ClockAdvance(rng() % 4 == 0 ? 300 + rng() % 400 : rng() % 20);
    }
    EXPECT_GT(tr->silenceCount, 3u);
    Drain();
    EXPECT_EQ(Played(dev), expect);
    EXPECT_EQ(tr->deliveredBytes + 4, expect.size());
  }
}

TEST_F(Sound, OverflowOfAFullBufferCutsTheChunkAndCounts) {
  TrackSpec t{Mono8(), Chunks(6, 10000)};
  MoviePtr m = Open(SoundMovie({{0, t}}, 6));
  ASSERT_NE(m, nullptr);
  vexla::SoundTrack* tr = Track(m.get(), 0);
  ASSERT_EQ(tr->bufferSize, 28672u);
  plat::HeadlessWaveHold(true);  // the device stops handing buffers back
  for (int k = 0; k < 5; ++k) {
    VexlaDoFrame(m.get());
    VexlaNextFrame(m.get());
  }
  // 8192 + 1808 went to the device; 10000 + 10000 + 8672 fill the buffer.
  EXPECT_EQ(tr->overflowCount, 2u);  // frame 3 cut to 8672, frame 4 to nothing
  EXPECT_EQ(tr->queuedBytes, tr->bufferSize);
  EXPECT_EQ(tr->deliveredBytes, 10000u * 3 + 8672u);
  plat::HeadlessWaveHold(false);
  Drain();
  std::vector<uint8_t> expect(4, 0x80);
  for (int k = 0; k < 3; ++k) expect.insert(expect.end(), t.frames[k]->begin(), t.frames[k]->end());
  expect.insert(expect.end(), t.frames[3]->begin(), t.frames[3]->begin() + 8672);
  EXPECT_EQ(Played(LastDevice()), expect);
}

TEST_F(Sound, WrapToFrameZeroRestartsOnlyWhenTheMovieOwnsEveryOpenTrack) {
  TrackSpec t{Mono8(), Chunks(3, 1470)};
  RawMovie raw = SoundMovie({{0, t}}, 3);
  MoviePtr m = Open(raw);
  ASSERT_NE(m, nullptr);
  const size_t dev = LastDevice();
  auto playThrough = [&](VexlaMovie* mv) {
    for (int k = 0; k < 3; ++k) {
      VexlaDoFrame(mv);
      VexlaNextFrame(mv);
      WaitForFrame(mv);
    }
  };
  playThrough(m.get());
  vexla::SoundTrack* tr = Track(m.get(), 0);
  EXPECT_EQ(m->FrameIndex, 0u);
  EXPECT_EQ(tr->deliveredBytes, 0u);
  EXPECT_EQ(tr->queuedBytes, 0u);
  EXPECT_EQ(tr->clock1024, 0u);
  EXPECT_EQ(tr->clockBase, 0u);
  EXPECT_EQ(tr->readPos, tr->bufferStart);
  EXPECT_EQ(plat::HeadlessWaveDeviceInfo(dev).resets, 1u);

  MoviePtr other = Open(raw);
  ASSERT_NE(other, nullptr);
  playThrough(m.get());
  EXPECT_EQ(m->FrameIndex, 0u);
  EXPECT_EQ(tr->deliveredBytes, 3u * 1470);  // ran on
  EXPECT_EQ(plat::HeadlessWaveDeviceInfo(dev).resets, 1u);
}

TEST_F(Sound, TrackOpenSizesBuffersAndCountsMemory) {
  AudioFormat stereo16 = Mono8();
  stereo16.rate = 44100;
  stereo16.stereo = stereo16.sixteen = true;
  TrackSpec a{Mono8(), Chunks(2, 1470)}, b{stereo16, Chunks(2, 11760)};
  RawMovie raw = SoundMovie({{0, a}, {2, b}}, 2);
  raw.header.trackFormat[3] = 0x40000000u;  // present, rate 0
  MoviePtr none = Open(raw, 0);
  ASSERT_NE(none, nullptr);
  const uint32_t base = none->MemoryTotal;
  none.reset();

  MoviePtr m = Open(raw, OpenTrack0 | OpenTrack2 | OpenTrack3 | OpenTrack4);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->EffectiveFlags & OpenAllTracks, OpenTrack0 | OpenTrack2);
  EXPECT_EQ(m->SyncTrack, 0);
  EXPECT_EQ(Track(m.get(), 0)->bufferSize, 28672u);   // 22050 + 2940 + 4095, down to 4096s
  EXPECT_EQ(Track(m.get(), 2)->bufferSize, 200704u);  // 176400 + 23520 + 4095
  EXPECT_EQ(Track(m.get(), 0)->lateMark1024, 22050u * 512);
  EXPECT_EQ(Track(m.get(), 2)->frameBytes1024, uint32_t(uint64_t{176400} * 1024 * 6667 / 100000));
  EXPECT_EQ(Track(m.get(), 2)->chunkSize, 11760u);
  EXPECT_EQ(m->MemoryTotal, base + 8192 + 2 * 132 + 28672 + 200704);
  m.reset();

  // A device that cannot be opened: the movie opens without the track and
  // gives back what the track took (the shared work area stays).
  plat::HeadlessWaveFailOpens(1);
  MoviePtr failed = Open(raw, OpenTrack0);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->SyncTrack, -1);
  EXPECT_EQ(failed->EffectiveFlags & OpenAllTracks, 0u);
  EXPECT_EQ(failed->MemoryTotal, base + 8192);
}

TEST_F(Sound, SoundOffThrowsTheQueueAwayAndOnResumesInStep) {
  TrackSpec t{Mono8(), Chunks(40, 1470, 11025)};  // half a second ahead
  MoviePtr m = Open(SoundMovie({{0, t}}, 40));
  ASSERT_NE(m, nullptr);
  vexla::SoundTrack* tr = Track(m.get(), 0);
  for (int k = 0; k < 10; ++k) {
    VexlaDoFrame(m.get());
    VexlaNextFrame(m.get());
    WaitForFrame(m.get());
  }
  const size_t devices = plat::HeadlessWaveDeviceCount();
  const uint32_t lead = tr->deliveredBytes - FrameEnd(m.get());
  EXPECT_EQ(lead, 11025u);  // the movie's sound runs half a second ahead
  const uint32_t delivered = tr->deliveredBytes, queued = tr->queuedBytes;
  ASSERT_GT(queued, 0u);
  EXPECT_EQ(VexlaSoundOnOff(m.get(), 0), 1u);
  EXPECT_EQ(tr->deliveredBytes, delivered - queued);
  EXPECT_EQ(tr->queuedBytes, 0u);
  EXPECT_EQ(tr->device, nullptr);
  EXPECT_FALSE(plat::HeadlessWaveDeviceInfo(devices - 1).open);
  EXPECT_EQ(VexlaSoundOnOff(m.get(), 0), 1u);  // already off: nothing more
  EXPECT_EQ(plat::HeadlessWaveDeviceCount(), devices);

  // While off, frames are neither fed nor held back.
  VexlaDoFrame(m.get());
  VexlaNextFrame(m.get());
  EXPECT_EQ(VexlaWait(m.get()), 0u);
  EXPECT_EQ(tr->deliveredBytes, delivered - queued);
  plat::ClockAdvance(2000);

  EXPECT_EQ(VexlaSoundOnOff(m.get(), 1), 1u);
  EXPECT_EQ(plat::HeadlessWaveDeviceCount(), devices + 1);
  // The clock restarts at what was played; the silence in front of the next
  // chunk keeps the sound as far ahead of the picture as it was.
  EXPECT_EQ(tr->clockBase, delivered - queued);
  EXPECT_EQ(tr->clock1024, 0u);
  EXPECT_EQ(tr->deliveredBytes, delivered - queued + lead);
  // The reopened device came back dry, so the next frame also answers that
  // starve: chunkSize − L more silence, which the clock counts.
  // The first record's half second of lead makes the largest chunk 12495
  // bytes; the silence tops a chunk up to one period of sound, no more.
  EXPECT_EQ(tr->chunkSize, 1472u);
  const uint32_t starve = tr->chunkSize - 1470;
  VexlaDoFrame(m.get());
  EXPECT_EQ(tr->silenceCount, 1u);
  EXPECT_EQ(FrameEnd(m.get()), delivered - queued + starve + 1470);
  VexlaNextFrame(m.get());
  const uint32_t waited = WaitForFrame(m.get());  // (2 + 1470) bytes: 66.8 ms
  EXPECT_TRUE(waited == 66 || waited == 67) << waited;
  Drain();
  const std::vector<uint8_t> played = plat::HeadlessWaveDeviceInfo(devices).played;
  std::vector<uint8_t> expect(4 + lead + starve, 0x80);
  expect.insert(expect.end(), t.frames[11]->begin(), t.frames[11]->end());
  EXPECT_EQ(played, expect);
}

// After 256000 bytes of clock (11.6 s at 22050 bytes per second) the 1/1024
// fields are brought down and clockBase takes the whole bytes: the frame
// ends stay where they were.
TEST_F(Sound, ClockRenormalisationKeepsTheFrameEnds) {
  TrackSpec t{Mono8(true), Chunks(200, 1470, 4410)};
  MoviePtr m = Open(SoundMovie({{0, t}}, 200));
  ASSERT_NE(m, nullptr);
  vexla::SoundTrack* tr = Track(m.get(), 0);
  bool renormalised = false;
  for (uint32_t k = 0; k < 199; ++k) {
    VexlaDoFrame(m.get());
    ASSERT_EQ(FrameEnd(m.get()), uint64_t{k + 1} * kFrame1024 / 1024) << "frame " << k;
    ASSERT_EQ(tr->lateMark1024 - tr->clock1024, kRate * 512u);
    if (tr->clockBase == 256000u) renormalised = true;
    VexlaNextFrame(m.get());
    WaitForFrame(m.get());
  }
  EXPECT_TRUE(renormalised);
  EXPECT_LT(tr->clock1024, 0x0FA00000u);
  EXPECT_EQ(tr->silenceCount, 0u);
}

// Seven tracks of every format at once, each on its own device: every device
// plays its track's PCM in order.
TEST_F(Sound, SevenTracksEachPlayTheirOwnSound) {
  std::vector<std::pair<int, TrackSpec>> tracks;
  for (int n = 0; n < 7; ++n) {
    AudioFormat f;
    f.rate = n == 3 ? 11025 : n == 5 ? 44100 : 22050;
    f.stereo = n & 1;
    f.sixteen = n & 2;
    f.compressed = n & 4 ? false : true;
    tracks.push_back({n, TrackSpec{f, Chunks(12, f.rate / 15 * f.FrameBytes(), 0, 40u * n)}});
  }
  MoviePtr m = Open(SoundMovie(tracks, 12), OpenAllTracks);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->EffectiveFlags & OpenAllTracks, OpenAllTracks);
  const size_t first = plat::HeadlessWaveDeviceCount() - 7;
  for (int k = 0; k < 12; ++k) {
    VexlaDoFrame(m.get());
    if (k == 11) break;
    VexlaNextFrame(m.get());
    WaitForFrame(m.get());
  }
  Drain();
  for (int n = 0; n < 7; ++n) {
    const TrackSpec& t = tracks[n].second;
    std::vector<uint8_t> expect(4, t.format.sixteen ? 0 : 0x80);
    for (const auto& c : t.frames) expect.insert(expect.end(), c->begin(), c->end());
    EXPECT_EQ(Played(first + n), expect) << "track " << n;
    EXPECT_EQ(Track(m.get(), n)->silenceCount, 0u);
  }
}

// The writer's demo movie, made by its encoder: played once through on the
// headless device, the device plays the demo's melody as it was encoded,
// with nothing added but the silences the engine counted.
TEST_F(Sound, TheDemoMoviePlaysItsMelody) {
  vexla::writer::DemoMovie demo = vexla::writer::MakeDemo(30);
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(vexla::writer::EncodeMovie(demo.options, demo.pictures, &bytes, &error)) << error;
  TempFile f(bytes);
  MoviePtr m(VexlaOpen(f.path(), OpenTrack0, 0xFFFFFFFFu));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->SyncTrack, 0);
  const size_t dev = LastDevice();
  vexla::SoundTrack* tr = Track(m.get(), 0);
  std::vector<uint8_t> melody, expect(4, 0x80), chunk(m->TrackChunkMax[0]);
  for (uint32_t k = 0; k < m->FrameCount; ++k) {
    const uint32_t length = VexlaGetTrackData(m.get(), chunk.data(), OpenTrack0);
    melody.insert(melody.end(), chunk.begin(), chunk.begin() + length);
    const uint32_t silences = tr->silenceCount;
    VexlaDoFrame(m.get());
    if (tr->silenceCount != silences) expect.insert(expect.end(), tr->chunkSize - length, 0x80);
    expect.insert(expect.end(), chunk.begin(), chunk.begin() + length);
    if (k + 1 == m->FrameCount) break;
    VexlaNextFrame(m.get());
    WaitForFrame(m.get());
  }
  EXPECT_EQ(melody, demo.options.tracks[0]->pcm);
  Drain();
  EXPECT_EQ(Played(dev), expect);
}

// Frames of 1 MiB of sound each (47.55 s at 22050 bytes per second) are
// longer than one renormalisation step of 256000 bytes: the clock must be
// brought down as often as needed, or the 1/1024 fields overflow within a
// few frames and the frame ends jump back by 4 MiB.
TEST_F(Sound, ClockRenormalisationKeepsUpWithFramesLongerThanItsStep) {
  constexpr int32_t kPeriod = 4755000;
  const uint64_t frame1024 = uint64_t{kRate} * 1024 * kPeriod / 100000;
  TrackSpec t{Mono8(), Chunks(7, frame1024 / 1024 + 1)};
  MoviePtr m = Open(SoundMovie({{0, t}}, 7, -kPeriod));
  ASSERT_NE(m, nullptr);
  vexla::SoundTrack* tr = Track(m.get(), 0);
  ASSERT_EQ(tr->frameBytes1024, frame1024);
  for (uint32_t k = 0; k < 6; ++k) {
    EXPECT_EQ(VexlaDoFrame(m.get()), 0u) << "frame " << k;
    ASSERT_EQ(FrameEnd(m.get()), (k + 1) * frame1024 / 1024) << "frame " << k;
    ASSERT_EQ(tr->lateMark1024 - tr->clock1024, kRate * 512u);
    VexlaNextFrame(m.get());
    uint32_t steps = 0;
    while (VexlaWait(m.get())) {
      plat::ClockAdvance(100);
      ASSERT_LT(++steps, 1000u);
    }
    EXPECT_GE(steps, 470u) << "frame " << k;  // 47.55 s of sound
  }
  EXPECT_EQ(tr->silenceCount, 0u);
}

// A movie that loops through its ring record for days: after 4 GiB of sound
// (54 hours at 22050 bytes per second) the 32-bit byte counts wrap.  The
// frames keep the sound's pace across the wrap, none is taken for late, and
// switching sound off and on still keeps the sound's lead.
TEST_F(Sound, FramesKeepTheSoundsPaceAcrossTheWrapOfTheByteCounts) {
  TrackSpec t{Mono8(), Chunks(60, 1470, 11025)};  // half a second ahead
  MoviePtr m = Open(SoundMovie({{0, t}}, 60));
  ASSERT_NE(m, nullptr);
  vexla::SoundTrack* tr = Track(m.get(), 0);
  // As after a long run: everything delivered has been played, and the
  // counts stand just short of the wrap.
  const uint32_t start = 0u - 31 * 1470 - 100;
  tr->clockBase = tr->deliveredBytes = tr->playedBase = start;
  auto frame = [&](uint32_t k, uint32_t least) {
    EXPECT_EQ(VexlaDoFrame(m.get()), 0u) << "frame " << k;
    VexlaNextFrame(m.get());
    const uint32_t waited = WaitForFrame(m.get());
    EXPECT_GE(waited, least) << "frame " << k;
  };
  for (uint32_t k = 0; k < 30; ++k) frame(k, k == 0 ? 0 : 66);
  // The delivered count has wrapped, the frame end not yet.
  ASSERT_LT(tr->deliveredBytes, 100000u);
  ASSERT_GT(FrameEnd(m.get()), 0xFFFF0000u);
  const uint32_t lead = tr->deliveredBytes - FrameEnd(m.get());
  EXPECT_EQ(VexlaSoundOnOff(m.get(), 0), 1u);
  EXPECT_EQ(tr->resumeSilence, lead);
  EXPECT_EQ(VexlaSoundOnOff(m.get(), 1), 1u);
  // Past the switch the frame end wraps too.
  for (uint32_t k = 30; k < 45; ++k) frame(k, 66);
  EXPECT_LT(FrameEnd(m.get()), 100000u);
}

// With the read speed simulated, one read-ahead block (4096 bytes) in a
// wait takes 900 ms, longer than the two device buffers hold (2 x 8192
// bytes, 743 ms), while the movie gave the track about a second of sound at
// frame 0: the sound is serviced during the read, so the device plays on
// from the track's buffer, never running dry (the recording starts once
// after the probe).
TEST_F(Sound, ASlowReadAheadKeepsTheDeviceFed) {
  struct Recordings {  // VEXLA_SOUND_DIR's files, in a folder of their own for the test
    Recordings() {
      char name[] = "/tmp/vexla-slow-read-XXXXXX";
      dir = ::mkdtemp(name);
      plat::SoundDirSet(dir.string().c_str());
    }
    ~Recordings() {
      plat::SoundDirSet(nullptr);
      std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
  } recordings;
  const std::filesystem::path& dir = recordings.dir;
  TrackSpec t{Mono8(), Chunks(60, 1470, 20000)};
  files_.push_back(std::make_unique<TempFile>(vexla::writer::AssembleMovie(SoundMovie({{0, t}}, 60))));
  VexlaSimulate(4096 * 1000 / 900);
  plat::ClockSetStep(1);  // the throttle's waits move the clock
  MoviePtr m(VexlaOpen(files_.back()->path(), OpenTrack0 | OpenSimulate, 0));
  VexlaSimulate(0);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->RingSize, 0u) << "the movie streams through the read-ahead ring";
  VexlaDoFrame(m.get());
  VexlaNextFrame(m.get());
  const uint32_t idleBefore = m->IdleReadTime;
  ASSERT_EQ(VexlaWait(m.get()), 1u);  // frame 0's sound is playing: a block is read ahead meanwhile
  EXPECT_GE(m->IdleReadTime - idleBefore, 900u);
  plat::ClockSetStep(0);

  std::ifstream in(dir / "device-0.json");
  std::stringstream json;
  json << in.rdbuf();
  // The starts after the probe's (its 4 bytes of silence at byte 0).
  std::vector<unsigned long> bytes;
  const std::string text = json.str();
  for (size_t at = text.find("{\"ms\":"); at != std::string::npos; at = text.find("{\"ms\":", at + 1)) {
    unsigned long ms = 0, byte = 0;
    if (std::sscanf(text.c_str() + at, "{\"ms\":%lu,\"byte\":%lu}", &ms, &byte) == 2 && byte >= 4)
      bytes.push_back(byte);
  }
  EXPECT_EQ(bytes, std::vector<unsigned long>{4}) << text;
}
