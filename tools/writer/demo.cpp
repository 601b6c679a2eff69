// The demo movie: a procedural animation with a synthesised melody, made
// entirely here.
//
// Picture (320 x 200), top to bottom:
//  - rows 0-63: a sky of 4-pixel colour bands whose pixels never change; its
//    colours cycle through the palette every frame (Solid blocks in the first
//    frame, Skip blocks and a palette chunk of copy commands afterwards);
//  - rows 64-199, left half: a ball bouncing over a plain floor (Mono blocks
//    on its edge, Solid blocks inside, Skip blocks around it) under a
//    scrolling two-colour title;
//  - rows 64-135, right half: a moving plasma of 64 colours (Full blocks);
//  - rows 136-199, right half: a two-colour sine wave scrolling by (Mono).
// Half way through, the plasma's colours fade to another set (literal
// palette commands).  The movie has a ring record, so it loops seamlessly,
// and its sound is a short tune of our own, 22050 Hz 8-bit mono, compressed.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/writer/writer.h"

namespace vexla::writer {

namespace {

constexpr uint32_t kWidth = 320, kHeight = 200;
constexpr int32_t kFrameRate = -6666;  // 66.66 ms: 15 frames per second
constexpr uint32_t kSampleRate = 22050;

// Palette layout (indices).
constexpr uint8_t kSky = 16;       // 16 cycling sky colours
constexpr uint8_t kPlasma = 64;    // 64 plasma colours
constexpr uint8_t kFloor = 200;
constexpr uint8_t kBall = 201;
constexpr uint8_t kBallShade = 202;
constexpr uint8_t kWaveBack = 203;
constexpr uint8_t kWave = 204;
constexpr uint8_t kFrame = 205;
constexpr uint8_t kTitle = 206;

// A 5 x 7 font for the title, one byte per row, bit 4 the leftmost pixel.
struct Glyph {
  char c;
  uint8_t rows[7];
};
constexpr Glyph kFont[] = {
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
};
constexpr char kTitleText[] = "VEXLA DEMO  ";
constexpr uint32_t kTitleScale = 2, kTitleTop = 68;
constexpr uint32_t kTitlePeriod = (sizeof kTitleText - 1) * 6 * kTitleScale;  // pixels

bool TitlePixel(uint32_t x, uint32_t y) {  // x along the endless title, y from its top
  uint32_t gx = x / kTitleScale, gy = y / kTitleScale;
  if (gy >= 7) return false;
  char c = kTitleText[(gx / 6) % (sizeof kTitleText - 1)];
  uint32_t col = gx % 6;
  if (col == 5) return false;
  for (const Glyph& g : kFont)
    if (g.c == c) return (g.rows[gy] >> (4 - col)) & 1;
  return false;
}

void Set6(Palette& p, unsigned index, unsigned r, unsigned g, unsigned b) {
  p[3 * index] = Expand6(static_cast<uint8_t>(r));
  p[3 * index + 1] = Expand6(static_cast<uint8_t>(g));
  p[3 * index + 2] = Expand6(static_cast<uint8_t>(b));
}

Palette DemoPalette(uint32_t frame, uint32_t frames) {
  Palette p{};
  // Sky: a band of blues and oranges, rotated by one entry per frame.
  for (unsigned i = 0; i < 16; ++i) {
    unsigned k = (i + frame) % 16;
    unsigned t = k < 8 ? k : 15 - k;  // 0..7..0
    Set6(p, kSky + i, 8 + 6 * t, 12 + 4 * t, 40 - 3 * t);
  }
  // Plasma: a warm ramp that blends into a cool one over the second half.
  double mix = frame < frames / 2 ? 0.0 : std::min(1.0, (frame - frames / 2) / (frames / 4.0 + 1));
  for (unsigned i = 0; i < 64; ++i) {
    double s = std::sin(i * std::numbers::pi / 32);
    unsigned wr = 32 + static_cast<unsigned>(31 * s * s), wg = i / 2, wb = 8;
    unsigned cr = 4, cg = i / 2 + 8, cb = 32 + static_cast<unsigned>(31 * s * s);
    Set6(p, kPlasma + i, static_cast<unsigned>(wr + (double(cr) - wr) * mix + 0.5),
         static_cast<unsigned>(wg + (double(cg) - wg) * mix + 0.5),
         static_cast<unsigned>(wb + (double(cb) - wb) * mix + 0.5));
  }
  Set6(p, kFloor, 10, 30, 12);
  Set6(p, kBall, 63, 60, 20);
  Set6(p, kBallShade, 50, 30, 5);
  Set6(p, kWaveBack, 4, 4, 16);
  Set6(p, kWave, 60, 63, 63);
  Set6(p, kFrame, 20, 20, 20);
  Set6(p, kTitle, 63, 63, 48);
  return p;
}

std::vector<uint8_t> DemoPicture(uint32_t frame, uint32_t frames) {
  std::vector<uint8_t> px(size_t{kWidth} * kHeight, kFrame);
  auto at = [&](uint32_t x, uint32_t y) -> uint8_t& { return px[size_t{y} * kWidth + x]; };
  // Sky bands: constant pixels, moving colours.
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) at(x, y) = static_cast<uint8_t>(kSky + (y / 4) % 16);
  // The ball: one bounce per loop, so that the last frame leads into the first.
  const double phase = double(frame) / frames;
  const double bx = 24 + 112 * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * phase));
  const double by = 176 - 96 * std::fabs(std::sin(2 * std::numbers::pi * phase));
  const double radius = 14;
  for (uint32_t y = 64; y < kHeight; ++y) {
    for (uint32_t x = 0; x < 160; ++x) {
      double dx = x + 0.5 - bx, dy = y + 0.5 - by;
      double d2 = dx * dx + dy * dy;
      uint8_t c = kFloor;
      // The title scrolls left by one whole period over the movie, so that
      // the last frame leads into the first.
      uint32_t shift = static_cast<uint32_t>(uint64_t{kTitlePeriod} * frame / frames);
      if (y >= kTitleTop && TitlePixel(x + shift, y - kTitleTop)) c = kTitle;
      if (d2 < radius * radius) c = dx + dy > 10 ? kBallShade : kBall;
      at(x, y) = c;
    }
  }
  // Plasma: every pixel moves every frame.
  const double t = 2 * std::numbers::pi * phase;
  for (uint32_t y = 64; y < 136; ++y) {
    for (uint32_t x = 160; x < kWidth; ++x) {
      double v = std::sin(x * 0.061 + 2 * t) + std::sin(y * 0.083 - 3 * t) +
                 std::sin((x + y) * 0.045 + t) + std::sin(std::hypot(x - 240.0, y - 100.0) * 0.09 - 2 * t);
      int i = static_cast<int>((v + 4) * 8) & 63;
      at(x, y) = static_cast<uint8_t>(kPlasma + i);
    }
  }
  // Scrolling sine wave, two colours.
  for (uint32_t y = 136; y < kHeight; ++y) {
    for (uint32_t x = 160; x < kWidth; ++x) {
      double w = 168 + 24 * std::sin((x - 160) * 2 * std::numbers::pi / 80 - t * 2);
      at(x, y) = std::fabs(y + 0.5 - w) < 3 ? kWave : kWaveBack;
    }
  }
  return px;
}

// The tune: two bars of our own melody over a soft bass, as note numbers
// (semitones from A4; 99 is a rest), eighth notes.
std::vector<uint8_t> DemoMelody(size_t samples) {
  static const int kTune[] = {3, 7, 10, 15, 14, 10, 7, 10, 12, 8, 5, 8, 7, 3, 99, 3};
  static const int kBass[] = {-21, -21, -14, -14, -16, -16, -9, -9};
  const size_t notes = std::size(kTune);
  const double noteLength = double(samples) / notes;
  std::vector<uint8_t> out(samples);
  for (size_t i = 0; i < samples; ++i) {
    size_t n = std::min(notes - 1, static_cast<size_t>(i / noteLength));
    double t = (i - n * noteLength) / kSampleRate;          // time in the note
    double ts = double(i) / kSampleRate;
    double v = 0;
    if (kTune[n] != 99) {
      double f = 440.0 * std::pow(2.0, kTune[n] / 12.0);
      double env = std::exp(-6.0 * t) * std::min(1.0, t * 400);
      v += env * (std::sin(2 * std::numbers::pi * f * ts) + 0.3 * std::sin(4 * std::numbers::pi * f * ts));
    }
    size_t b = n / 2;
    double tb = (i - b * 2 * noteLength) / kSampleRate;
    double fb = 440.0 * std::pow(2.0, kBass[b % std::size(kBass)] / 12.0);
    v += 0.5 * std::exp(-3.0 * tb) * std::min(1.0, tb * 400) * std::sin(2 * std::numbers::pi * fb * ts);
    // Fade the last few milliseconds so that the loop point does not click.
    double edge = std::min(1.0, (samples - i) / 200.0);
    int s = 128 + static_cast<int>(std::lround(70 * v * edge));
    out[i] = static_cast<uint8_t>(std::clamp(s, 1, 255));
  }
  return out;
}

}  // namespace

DemoMovie MakeDemo(uint32_t frames) {
  if (frames == 0) frames = 1;
  DemoMovie demo;
  EncoderOptions& o = demo.options;
  o.width = kWidth;
  o.height = kHeight;
  o.frameRate = kFrameRate;
  o.ring = true;
  o.soundLeadMs = 300;  // keeps a real sound device playing between frames
  const uint64_t period = static_cast<uint64_t>(-kFrameRate);
  const size_t samples = static_cast<size_t>(uint64_t{frames} * period * kSampleRate / 100000);
  SoundInput sound;
  sound.format = AudioFormat{kSampleRate, false, false, true};
  sound.pcm = DemoMelody(samples);
  o.tracks[0] = std::move(sound);
  demo.pictures.reserve(frames);
  for (uint32_t f = 0; f < frames; ++f)
    demo.pictures.push_back(Picture{DemoPicture(f, frames), DemoPalette(f, frames)});
  return demo;
}

bool WriteDemoMovie(const std::string& path, std::string* error, EncodeStats* stats) {
  DemoMovie demo = MakeDemo();
  std::vector<uint8_t> bytes;
  if (!EncodeMovie(demo.options, demo.pictures, &bytes, error, stats)) return false;
  return WriteFile(path, bytes, error);
}

}  // namespace vexla::writer
