// Movies with sound for the sound tests, written by our writer: records of
// four bytes of video data (which no test decodes) and one audio chunk per
// track and frame as given; and the fixtures of the tests over the headless
// sound device.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "audio/track.h"
#include "vexla.h"
#include "platform/platform.h"
#include "platform/wave.h"
#include "platform/inspect.h"
#include "support/fixtures.h"
#include "tools/writer/writer.h"

namespace soundtest {

using vexla::writer::AudioFormat;
using vexla::writer::RawMovie;
using Pcm = std::vector<uint8_t>;

struct TrackSpec {
  AudioFormat format;
  std::vector<std::optional<Pcm>> frames;  ///< per record; nullopt = no chunk
  uint32_t chunkMax = 0;                   ///< 0: the largest chunk's sound
};

inline RawMovie SoundMovie(const std::vector<std::pair<int, TrackSpec>>& tracks, size_t records,
                           int32_t frameRate = -6667, bool ring = false) {
  using namespace vexla::writer;
  RawMovie m = fixtures::PlainMovie({}, ring, frameRate);
  for (const auto& [n, spec] : tracks) {
    m.header.trackFormat[n] = spec.format.Word();
    uint32_t largest = 0;
    for (const auto& f : spec.frames)
      if (f && f->size() > largest) largest = static_cast<uint32_t>(f->size());
    m.header.trackChunkMax[n] = spec.chunkMax ? spec.chunkMax : largest;
  }
  for (size_t r = 0; r < records; ++r) {
    RecordParts parts;
    for (const auto& [n, spec] : tracks) {
      if (r >= spec.frames.size() || !spec.frames[r]) continue;
      const Pcm& pcm = *spec.frames[r];
      if (!spec.format.compressed) {
        parts.audio[n] = RawAudioChunk(pcm);
      } else if (pcm.empty()) {
        parts.audio[n] = CompressedAudioChunk(0, std::vector<uint8_t>{0});
      } else {
        parts.audio[n] = CompressedAudioChunk(pcm, spec.format.stereo, spec.format.sixteen);
      }
    }
    parts.video = {0, 0, 0, 0};
    m.AddRecord(parts);
  }
  m.FillCounts();
  return m;
}

/// Sound that never holds long runs of one byte (so silence shows).
inline Pcm Noise(size_t bytes, uint32_t seed) {
  std::mt19937 rng(seed);
  Pcm p(bytes);
  for (auto& b : p) b = static_cast<uint8_t>(1 + rng() % 254);
  return p;
}

/// `frames` records of `bytes` each, the first `preload` bytes longer.
inline std::vector<std::optional<Pcm>> Chunks(size_t frames, size_t bytes, size_t preload = 0,
                                              uint32_t seed = 1) {
  std::vector<std::optional<Pcm>> v;
  for (size_t i = 0; i < frames; ++i) v.push_back(Noise(bytes + (i == 0 ? preload : 0), seed + static_cast<uint32_t>(i)));
  return v;
}

inline vexla::SoundTrack* Track(VexlaMovie* m, int n) { return vexla::MovieTrack(m, n); }

/// The sound clock's current frame end in bytes of the sync track.
inline uint32_t FrameEnd(VexlaMovie* m) {
  vexla::SoundTrack* t = Track(m, m->SyncTrack);
  return t->clockBase + t->clock1024 / 1024;
}

using fixtures::MoviePtr;

/// A test over the headless sound device with the hand-driven clock: before
/// each test and again after it the clock stands still (at 1000 ms to begin
/// with) and the device's records and settings are cleared.
class HeadlessSound : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ClockSetStep(0);
    plat::ClockSet(1000);
    plat::HeadlessWaveForget();
  }
  void TearDown() override {
    plat::HeadlessWaveForget();
    plat::ClockSetStep(0);
  }
};

/// A HeadlessSound test that opens movies whole from temporary files, which
/// last as long as the test.
class SoundMovieTest : public HeadlessSound {
 protected:
  MoviePtr Open(const RawMovie& raw, uint32_t flags = OpenTrack0) {
    files_.push_back(std::make_unique<fixtures::TempFile>(vexla::writer::AssembleMovie(raw)));
    return MoviePtr(VexlaOpen(files_.back()->path(), flags | OpenWholeFile, 0));
  }
  std::vector<std::unique_ptr<fixtures::TempFile>> files_;
};

}  // namespace soundtest
