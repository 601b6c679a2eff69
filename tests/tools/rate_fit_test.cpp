// A movie fitted to a rate with EncoderOptions::maxRate plays, read at that
// rate, without a skipped frame or a sound skip, on a machine that spends up
// to a tenth of every frame period decoding and showing it, at rates of at
// least 4096 bytes (one read block) a frame period.  Played through
// the engine as a player does, on the headless backend: its clock moves by
// hand (the decoding time) and by the read throttle, so every run is the
// same run.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/inspect.h"
#include "support/fixtures.h"
#include "tools/writer/writer.h"
#include "vexla.h"

using namespace vexla::writer;
using fixtures::MoviePtr;
using fixtures::TempFile;

namespace {

constexpr uint32_t kW = 256, kH = 192, kFrames = 40;
constexpr int32_t kRate = -6667;

Palette Ramp() {
  Palette p{};
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) p[size_t(3 * i + c)] = Expand6(static_cast<uint8_t>((i + 50 * c) % 256 / 4));
  return p;
}

// A zoom into rings, and a pan across a textured field: every block
// changes in every frame, as in filmed material.
std::vector<Picture> Zoom() {
  std::vector<Picture> out;
  std::mt19937 rng(3);
  for (uint32_t f = 0; f < kFrames; ++f) {
    Picture p{std::vector<uint8_t>(size_t{kW} * kH), Ramp()};
    const double scale = 0.08 * std::pow(1.03, f);
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        const double r = std::hypot(double(x) - kW / 2.0, double(y) - kH / 2.0);
        p.pixels[size_t{y} * kW + x] = static_cast<uint8_t>(128 + 110 * std::sin(r * scale) + rng() % 12);
      }
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<Picture> Pan() {
  const uint32_t fieldW = kW + 4 * kFrames;
  std::vector<uint8_t> field(size_t{fieldW} * kH);
  std::mt19937 rng(5);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < fieldW; ++x)
      field[size_t{y} * fieldW + x] =
          static_cast<uint8_t>(128 + 60 * std::sin(x * 0.11) + 50 * std::cos(y * 0.07 + x * 0.02) + rng() % 10);
  std::vector<Picture> out;
  for (uint32_t f = 0; f < kFrames; ++f) {
    Picture p{std::vector<uint8_t>(size_t{kW} * kH), Ramp()};
    for (uint32_t y = 0; y < kH; ++y)
      std::copy_n(&field[size_t{y} * fieldW + 4 * f], kW, &p.pixels[size_t{y} * kW]);
    out.push_back(std::move(p));
  }
  return out;
}

EncoderOptions Options() {
  EncoderOptions o;
  o.width = kW;
  o.height = kH;
  o.frameRate = kRate;
  o.soundLeadMs = 300;
  SoundInput s;
  s.format = AudioFormat{22050, false, true, true};
  const size_t samples = size_t{kFrames} * 6667 * 22050 / 100000;
  std::mt19937 rng(7);
  for (size_t i = 0; i < samples; ++i) {
    const int16_t v = static_cast<int16_t>(6000 * std::sin(i * 0.031) + int(rng() % 400) - 200);
    s.pcm.push_back(static_cast<uint8_t>(v & 0xFF));
    s.pcm.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  o.tracks[0] = std::move(s);
  return o;
}

struct Played {
  uint32_t framesSkipped, soundSkips;
};

// Plays the movie once as `vexla info --play --simulate` does, the reads
// throttled to `speed`, each frame's decoding taking `cpuMs`.
Played Play(const std::vector<uint8_t>& bytes, uint32_t speed, uint32_t cpuMs) {
  TempFile file(bytes);
  VexlaSimulate(speed);
  MoviePtr m(VexlaOpen(file.path(), OpenTrack0 | OpenSimulate, 0));
  VexlaSimulate(0);
  EXPECT_NE(m, nullptr);
  if (!m) return {~0u, ~0u};
  EXPECT_EQ(m->SyncTrack, 0);
  std::vector<uint8_t> picture(size_t{m->Width} * m->Height);
  VexlaToBuffer(m.get(), 0, 0, static_cast<int32_t>(m->Width), m->Height, picture.data(), 0);
  for (uint32_t i = 0; i < m->FrameCount; ++i) {
    VexlaDoFrame(m.get());
    while (VexlaToBufferRect(m.get(), 0)) {
    }
    plat::ClockAdvance(cpuMs);
    if (i + 1 < m->FrameCount) VexlaNextFrame(m.get());
    plat::ClockAdvance(0);  // the throttle's reads may have left the clock stepping by itself
    while (VexlaWait(m.get())) plat::ClockAdvance(1);
  }
  VexlaSummaryData summary{};
  VexlaSummary(m.get(), &summary);
  return {summary.FramesSkipped, summary.SoundSkips};
}

}  // namespace

TEST(RateFit, FittedMoviesPlayAtTheirRateWithoutSkips) {
  struct Case {
    const char* name;
    std::vector<Picture> (*make)();
    bool demo;
    double fraction;  // of the busiest second
  } cases[] = {{"zoom", Zoom, false, 0.5}, {"pan", Pan, false, 0.5}, {"demo", nullptr, true, 0.85}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The demo: small records, read slowly: at 85% of its busiest second,
    // just above 4096 bytes a frame period, one read block takes nearly a
    // frame's time.
    const DemoMovie demo = MakeDemo();
    const std::vector<Picture> pictures = c.demo ? demo.pictures : c.make();
    EncoderOptions o = c.demo ? demo.options : Options();
    std::vector<uint8_t> exact, fitted;
    std::string error;
    EncodeStats st;
    ASSERT_TRUE(EncodeMovie(o, pictures, &exact, &error, &st)) << error;
    const uint32_t limit = static_cast<uint32_t>(st.highestRate * c.fraction);
    ASSERT_GE(limit, 4096u * 15) << "below the rates the promise holds for";
    // Unfitted, the movie cannot be read at that rate in time.
    Played before = Play(exact, limit, 0);
    EXPECT_GT(before.framesSkipped + before.soundSkips, 0u);
    o.maxRate = limit;
    ASSERT_TRUE(EncodeMovie(o, pictures, &fitted, &error, &st)) << error;
    EXPECT_LE(st.highestRate, limit);
    const uint32_t period = 6667 / 100;  // ms, rounded down
    Played after = Play(fitted, limit, period / 10);
    EXPECT_EQ(after.framesSkipped, 0u);
    EXPECT_EQ(after.soundSkips, 0u);
  }
}

// On a movie whose frames all weigh the same, the fit gives up the same
// quality in every frame (no frame pays for the others: the bounds of
// frames 1 on are at most one step of the ladder apart) and does not give
// up more than it must: the busiest second keeps more than half the rate.
TEST(RateFit, EvenFramesGetEvenBounds) {
  const std::vector<Picture> pictures = Pan();
  EncoderOptions o = Options();
  std::vector<uint8_t> bytes;
  std::string error;
  EncodeStats st;
  ASSERT_TRUE(EncodeMovie(o, pictures, &bytes, &error, &st)) << error;
  o.maxRate = static_cast<uint32_t>(st.highestRate / 2);
  ASSERT_TRUE(EncodeMovie(o, pictures, &bytes, &error, &st)) << error;
  EXPECT_LE(st.highestRate, o.maxRate);
  EXPECT_GT(st.highestRate, o.maxRate / 2);
  auto step = [](uint8_t bound) {
    return std::find(kErrorLadder.begin(), kErrorLadder.end(), bound) - kErrorLadder.begin();
  };
  ASSERT_EQ(st.recordBound.size(), pictures.size());
  const auto [lo, hi] = std::minmax_element(st.recordBound.begin() + 1, st.recordBound.end());
  EXPECT_GT(*lo, 0);
  EXPECT_LE(step(*hi) - step(*lo), 1) << int{*lo} << " to " << int{*hi};
}
