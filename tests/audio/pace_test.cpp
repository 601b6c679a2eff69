// How long a movie with sound takes on the hand-driven clock, played as the
// player plays it: the pictures keep their own length whether the sound is
// shorter, as long or longer than they are, a pause holds the pictures for
// as long as it lasts, and a step while paused shows one frame at about its
// period.
#include <gtest/gtest.h>

#include <functional>

#include "engine/wait.h"
#include "sound_movies.h"

using namespace soundtest;

namespace {

constexpr uint32_t kRate = 22050;    // 8-bit mono: bytes per second too
constexpr uint32_t kFrames = 45;     // 3 s at 15 frames per second
constexpr double kPeriodMs = 66.67;  // Period 6667

AudioFormat Mono8() {
  AudioFormat f;
  f.rate = kRate;
  return f;
}

class Pace : public SoundMovieTest {
 protected:
  // Lets the movie's frames come as a player does, the caller's wait moving
  // the clock a millisecond at a time.  `hold(k)` runs after frame k was
  // shown and before the wait for it (a pause, a slow frame).  Answers the
  // times at which each frame was shown, relative to the first, and the
  // time the last frame's wait ended as the last entry.
  // With `sleepAsTold` the wait sleeps as long as the engine says it may
  // (vexla::WaitSleepMs), as the player does, instead of polling.
  std::vector<uint32_t> PlayThrough(VexlaMovie* m, const std::function<void(uint32_t)>& hold = {},
                                    bool sleepAsTold = false) {
    std::vector<uint32_t> shown;
    // The devices' probes at the open polled the clock until it moved by
    // itself: from here on only the waits below move it.
    plat::ClockAdvance(0);
    const uint32_t start = plat::ClockMs();
    for (uint32_t k = 0; k < m->FrameCount; ++k) {
      shown.push_back(plat::ClockMs() - start);
      VexlaDoFrame(m);
      if (hold) hold(k);
      if (k + 1 < m->FrameCount) VexlaNextFrame(m);
      uint32_t waited = 0;
      while (VexlaWait(m)) {
        const uint32_t sleep = sleepAsTold ? vexla::WaitSleepMs(m, plat::ClockMs()) : 1;
        EXPECT_LE(sleep, vexla::kSoundServiceMs);
        plat::ClockAdvance(sleep ? sleep : 1);
        if (++waited > 20000) {
          ADD_FAILURE() << "frame " << k << " never became due";
          return shown;
        }
      }
    }
    shown.push_back(plat::ClockMs() - start);
    return shown;
  }
};

std::vector<std::optional<Pcm>> SoundFrames(uint32_t withSound, uint32_t lead, uint32_t lastExtra) {
  std::vector<std::optional<Pcm>> frames = Chunks(withSound, 1470, lead);
  if (lastExtra) frames.back() = Noise(1470 + lastExtra, 99);
  frames.resize(kFrames);
  return frames;
}

// The sound decides when each frame comes, but never how long the movie is:
// sound that ends early leaves the rest of the frames to the frame period,
// and a last record that holds seconds of sound (the track's largest chunk)
// changes nothing for the frames before it.
TEST_F(Pace, TheMovieTakesItsOwnLengthWhateverItsSoundHolds) {
  struct Case {
    const char* what;
    uint32_t withSound;  // frames that carry sound
    uint32_t lead;       // bytes of sound ahead in the first record
    uint32_t lastExtra;  // bytes beyond its period in the last record with sound
  };
  const Case cases[] = {
      {"as long", kFrames, 0, 0},
      {"as long, half a second ahead", kFrames, kRate / 2, 0},
      {"shorter: 1.8 s", 27, 0, 0},
      {"shorter, half a second ahead", 27, kRate / 2, 0},
      {"no sound after the first frame", 1, 0, 0},
      {"longer: 5 s more in the last record", kFrames, 0, 5 * kRate},
      {"longer, and ahead", kFrames, kRate / 2, 5 * kRate},
      {"longer, but stopping early", 30, 0, 2 * kRate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TrackSpec t{Mono8(), SoundFrames(c.withSound, c.lead, c.lastExtra)};
    MoviePtr m = Open(SoundMovie({{0, t}}, kFrames));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->SyncTrack, 0);
    const std::vector<uint32_t> shown = PlayThrough(m.get());
    ASSERT_EQ(shown.size(), kFrames + 1);
    // Every frame comes at its due time, within one frame period.
    for (uint32_t k = 1; k <= kFrames; ++k)
      EXPECT_NEAR(shown[k], k * kPeriodMs, kPeriodMs) << "frame " << k;
    EXPECT_NEAR(shown.back(), kFrames * kPeriodMs, kPeriodMs);
    EXPECT_EQ(m->FramesSkipped, 0u);
  }
}

// A pause lasts as long as it is held, and the frames after it come at
// their period again; steps while paused each show one frame about one
// period after the step, however large the track's largest chunk is.
TEST_F(Pace, PauseAndStepsDoWhatTheySay) {
  for (uint32_t lastExtra : {0u, 5 * kRate}) {
    SCOPED_TRACE(lastExtra ? "the last record holds 5 s more" : "sound as long as the pictures");
    TrackSpec t{Mono8(), SoundFrames(kFrames, kRate / 2, lastExtra)};
    MoviePtr m = Open(SoundMovie({{0, t}}, kFrames));
    ASSERT_NE(m, nullptr);
    // Paused after frame 10 for 2 s; then three steps 1 s apart (each
    // frame's own wait, then the pause until the next step); then on.
    const std::vector<uint32_t> shown = PlayThrough(m.get(), [](uint32_t k) {
      if (k == 10 || k == 11 || k == 12 || k == 13) plat::ClockAdvance(k == 10 ? 2000 : 1000);
    });
    ASSERT_EQ(shown.size(), kFrames + 1);
    for (uint32_t k = 11; k <= 14; ++k) {
      // The frame after a pause comes no later than two periods after it.
      const uint32_t held = k == 11 ? 2000 : 1000;
      EXPECT_LE(shown[k] - shown[k - 1], held + 2 * kPeriodMs) << "frame " << k;
      EXPECT_GE(shown[k] - shown[k - 1], held) << "frame " << k;
    }
    // The sound played on through the pause, its half second of lead with
    // it: the frames after the steps catch up with it (never slower than
    // their period), then keep their period to the end.
    for (uint32_t k = 15; k <= kFrames; ++k) {
      EXPECT_LE(shown[k] - shown[k - 1], kPeriodMs + 1) << "frame " << k;
      if (k > kFrames - 20) {
        EXPECT_NEAR(shown[k] - shown[k - 1], kPeriodMs, 1.0) << "frame " << k;
      }
    }
  }
}

// Seven short tracks of every format, 12 frames at 15 frames per second:
// sound of a few sample frames a record (of which up to three bytes stay
// queued, fewer than a device is given), and sound that stops after three
// records.  Every movie ends in its own length, whatever track is its sync.
TEST_F(Pace, SevenShortTracksOfEveryFormatEnd) {
  const uint32_t rates[] = {4000, 5512, 8000, 11025, 12345, 22050, 32000, 44100, 48000};
  std::mt19937 rng(5);
  for (int trial = 0; trial < 60; ++trial) {
    std::vector<std::pair<int, TrackSpec>> tracks;
    std::string what;
    for (int n = 0; n < 7; ++n) {
      AudioFormat f;
      f.rate = rates[(trial + 3 * n) % std::size(rates)];
      f.stereo = (trial + n) & 1;
      f.sixteen = (trial + n) & 2;
      f.compressed = (trial + n) & 4;
      const uint32_t frameBytes = f.FrameBytes();
      const bool stops = (trial / 2 + n) % 3 == 0;
      std::vector<std::optional<Pcm>> frames;
      for (int k = 0; k < 12; ++k) {
        const size_t bytes = stops ? (k < 3 ? (f.rate / 15 + 1) * frameBytes : 0) : (rng() % 8) * frameBytes;
        frames.push_back(Noise(bytes, rng()));
      }
      what += std::to_string(f.rate) + (f.stereo ? "s" : "m") + (f.sixteen ? "16" : "8") + (f.compressed ? "c" : "") +
              (stops ? "/stops " : "/few ");
      tracks.push_back({n, TrackSpec{f, frames}});
    }
    SCOPED_TRACE(what);
    MoviePtr m = Open(SoundMovie(tracks, 12), OpenAllTracks);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->SyncTrack, -1);
    const std::vector<uint32_t> shown = PlayThrough(m.get());
    ASSERT_EQ(shown.size(), 13u);
    EXPECT_NEAR(shown.back(), 12 * kPeriodMs, kPeriodMs);
  }
}

// A caller that sleeps as long as the engine says between its calls of
// VexlaWait shows every frame within a millisecond of one that looks every
// millisecond, with sound and without, streamed or read whole.
TEST_F(Pace, SleepingAsTheEngineSaysKeepsEveryFrameOnTime) {
  TrackSpec ended{Mono8(), SoundFrames(27, kRate / 4, 0)};
  const RawMovie withSound = SoundMovie({{0, ended}}, kFrames);
  for (uint32_t flags : {OpenTrack0 | OpenWholeFile, OpenTrack0, OpenWholeFile, 0u}) {
    SCOPED_TRACE(flags);
    std::vector<uint32_t> times[2];
    for (bool sleep : {false, true}) {
      files_.push_back(std::make_unique<fixtures::TempFile>(vexla::writer::AssembleMovie(withSound)));
      MoviePtr m(VexlaOpen(files_.back()->path(), flags, 0));
      ASSERT_NE(m, nullptr);
      times[sleep] = PlayThrough(m.get(), {}, sleep);
    }
    ASSERT_EQ(times[0].size(), times[1].size());
    for (size_t k = 0; k < times[0].size(); ++k) EXPECT_NEAR(times[1][k], times[0][k], 1.0) << "frame " << k;
  }
  EXPECT_EQ(vexla::WaitSleepMs(nullptr, 0), vexla::kSoundServiceMs);
}

}  // namespace
