// Whole movies through the engine: every frame decoded into a buffer equals
// the picture the writer was given, in every size, height mode and buffer
// orientation, streaming or whole.
#include <gtest/gtest.h>

#include <cstring>

#include "vexla.h"
#include "support/fixtures.h"

using namespace vexla::writer;
using fixtures::TempFile;

namespace {

using fixtures::MoviePtr;

constexpr uint8_t kSentinel = 0xA5;

// An animation: a still background with detail, a moving solid box, a
// two-colour stripe band, and a palette that changes every few frames.
std::vector<Picture> Animation(uint32_t w, uint32_t h, int frames, uint32_t seed) {
  std::vector<Picture> out;
  for (int f = 0; f < frames; ++f) {
    Picture p;
    p.pixels.resize(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        uint32_t v = ((x * 7 + y * 13 + seed) * 2654435761u) >> 26;  // background detail
        if (y % 16 < 8 && (x + 3 * f) % 24 < 12) v = (x / 2 + f) % 2 ? 40 : 41;
        uint32_t bx = (5 * f + seed) % (w + 8), by = (3 * f) % (h + 8);
        if (x >= bx && x < bx + 9 && y >= by && y < by + 7) v = 200 + f % 3;
        p.pixels[size_t{y} * w + x] = static_cast<uint8_t>(v);
      }
    }
    for (int i = 0; i < 256; ++i) {
      p.palette[3 * i] = Expand6(static_cast<uint8_t>((i + f / 3) & 63));
      p.palette[3 * i + 1] = Expand6(static_cast<uint8_t>((i * 3) & 63));
      p.palette[3 * i + 2] = Expand6(static_cast<uint8_t>(i >> 2));
    }
    out.push_back(std::move(p));
  }
  return out;
}

// What the buffer must hold after picture `pic`: whole blocks decoded, every
// other pixel the sentinel.  Shown lines per stored row: interlaced 1 of 2,
// doubled 2.
std::vector<uint8_t> Expected(const Picture& pic, uint32_t w, uint32_t h, uint32_t mode, bool bottomUp) {
  const uint32_t shownH = mode ? 2 * h : h;
  std::vector<uint8_t> out(size_t{w} * shownH, kSentinel);
  const uint32_t bw = 4 * (w / 4), bh = 4 * (h / 4);
  for (uint32_t y = 0; y < bh; ++y) {
    for (uint32_t copy = 0; copy < (mode == kHeightDoubled ? 2u : 1u); ++copy) {
      uint32_t line = mode ? 2 * y + copy : y;
      if (bottomUp) line = shownH - 1 - line;
      std::memcpy(&out[size_t{line} * w], &pic.pixels[size_t{y} * w], bw);
    }
  }
  return out;
}

}  // namespace

TEST(Playback, EveryFrameDecodesToThePictureItWasMadeFrom) {
  struct Size {
    uint32_t w, h;
  } sizes[] = {{6, 9}, {22, 14}, {37, 21}, {64, 48}, {330, 26}, {4, 4}};
  int checked = 0;
  for (const auto& s : sizes) {
    for (uint32_t mode : {0u, kHeightInterlaced, kHeightDoubled}) {
      EncoderOptions o;
      o.width = s.w;
      o.height = s.h;
      o.heightMode = mode;
      o.ring = (s.w % 2) == 0;
      auto pictures = Animation(s.w, s.h, 7, s.w + mode);
      std::vector<uint8_t> bytes;
      std::string error;
      ASSERT_TRUE(EncodeMovie(o, pictures, &bytes, &error)) << error;
      TempFile file(bytes);
      for (uint32_t flags : {0u, uint32_t{OpenWholeFile}}) {
        for (bool bottomUp : {false, true}) {
          MoviePtr m(VexlaOpen(file.path(), flags, 0));
          ASSERT_NE(m, nullptr);
          const uint32_t shownH = m->Height;
          ASSERT_EQ(shownH, mode ? 2 * s.h : s.h);
          std::vector<uint8_t> buffer(size_t{s.w} * shownH, kSentinel);
          VexlaToBuffer(m.get(), 0, 0, static_cast<int32_t>(s.w), shownH, buffer.data(), bottomUp);
          // Twice round: the loop back to the start must give the same
          // pictures again.  With a ring record the sequence is 0 .. n-1,
          // the ring record (showing picture 0 again), 1 .. n-1, ...
          std::vector<size_t> shown;
          for (int round = 0; round < 2; ++round)
            for (size_t k = 0; k < pictures.size(); ++k) shown.push_back(k);
          if (o.ring) shown.insert(shown.begin() + static_cast<long>(pictures.size()), 0);
          if (o.ring) shown.erase(shown.begin() + static_cast<long>(pictures.size()) + 1);
          for (size_t i = 0; i < shown.size(); ++i) {
            const auto& pic = pictures[shown[i]];
            VexlaDoFrame(m.get());
            ASSERT_EQ(buffer, Expected(pic, s.w, s.h, mode, bottomUp))
                << s.w << "x" << s.h << " mode " << mode << " flags " << flags << " bottomUp " << bottomUp
                << " step " << i;
            ASSERT_EQ(std::memcmp(m->Palette, pic.palette.data(), 768), 0) << "step " << i;
            VexlaNextFrame(m.get());
            ++checked;
          }
        }
      }
    }
  }
  EXPECT_GT(checked, 400);
}

TEST(Playback, PlacedInsideALargerBuffer) {
  const uint32_t w = 37, h = 18, pitch = 61, lines = 50;
  auto pictures = Animation(w, h, 4, 9);
  EncoderOptions o;
  o.width = w;
  o.height = h;
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(EncodeMovie(o, pictures, &bytes, &error)) << error;
  TempFile file(bytes);
  for (bool bottomUp : {false, true}) {
    MoviePtr m(VexlaOpen(file.path(), 0, 0));
    std::vector<uint8_t> buffer(size_t{pitch} * lines, kSentinel);
    const int32_t x = 13, y = 7;
    VexlaToBuffer(m.get(), x, y, pitch, lines, buffer.data(), bottomUp);
    for (const auto& pic : pictures) {
      VexlaDoFrame(m.get());
      VexlaNextFrame(m.get());
      for (uint32_t line = 0; line < lines; ++line) {
        for (uint32_t col = 0; col < pitch; ++col) {
          const uint32_t row = bottomUp ? lines - 1 - line : line;  // row of the picture's own order
          const bool inside = col >= x && col < x + 36 && row >= y && row < y + 16;
          uint8_t want = inside ? pic.pixels[size_t{row - y} * w + (col - x)] : kSentinel;
          ASSERT_EQ(buffer[size_t{line} * pitch + col], want) << "line " << line << " col " << col;
        }
      }
    }
  }
}
