// Frame stepping, looping, palettes and the frame clock.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/frames.h"
#include "vexla.h"
#include "platform/platform.h"
#include "platform/inspect.h"
#include "support/fixtures.h"

using namespace vexla::writer;
using fixtures::PlainMovie;
using fixtures::TempFile;

namespace {

using fixtures::MoviePtr;

// A movie whose records carry the given palette chunks (empty: none).
RawMovie PaletteMovie(const std::vector<std::vector<uint8_t>>& chunks, bool ring = false) {
  // Starts from a movie without records, so the chunks alone decide how many there are. With
  // `ring` set the last record is not counted as a frame: four chunks give a FrameCount of 3.
  RawMovie m = PlainMovie({}, ring);
  for (const auto& c : chunks) {
    RecordParts parts;
    if (!c.empty()) parts.palette = c;
    parts.video = {0, 0, 0, 0};
    m.AddRecord(parts);
  }
  m.FillCounts();
  return m;
}

// A chunk that sets entry 0 and keeps the other 255 (128 + 127), so that all 256 entries are
// accounted for. Components are 6-bit: 63 comes out as 255.
std::vector<uint8_t> Literal(uint8_t r, uint8_t g, uint8_t b) {
  return PaletteChunkBuilder().Literal(r, g, b).Keep(128).Keep(127).Finish();
}

}  // namespace

TEST(Frames, LoopsToFrameZeroAndClearsThePalette) {
  // The third chunk keeps entry 0, makes entry 1 green and keeps the remaining 254, so after frame
  // 2 the palette holds colours from two different records. Entry 1's green is byte 3 * 1 + 1 = 4,
  // which tells a cleared palette from a kept one after the loop.
  TempFile f(AssembleMovie(PaletteMovie({Literal(63, 0, 0), {}, PaletteChunkBuilder().Keep(1).Literal(0, 63, 0).Keep(127).Keep(127).Finish()})));
  for (uint32_t flags : {0u, uint32_t{OpenWholeFile}}) {
    MoviePtr m(VexlaOpen(f.path(), flags, 0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->PaletteChanged, 1u);
    EXPECT_EQ(m->Palette[0], 255);
    VexlaDoFrame(m.get());
    VexlaNextFrame(m.get());
    // Frame 1 has no chunk, so stepping to it must drop the flag that frame 0 raised.
    EXPECT_EQ(m->PaletteChanged, 0u);
    VexlaNextFrame(m.get());
    EXPECT_EQ(m->FrameIndex, 2u);
    EXPECT_EQ(m->PaletteChanged, 1u);
    EXPECT_EQ(m->Palette[0], 255);  // kept
    EXPECT_EQ(m->Palette[4], 255);
    VexlaDoFrame(m.get());
    VexlaNextFrame(m.get());
    EXPECT_EQ(m->FrameIndex, 0u);
    EXPECT_EQ(m->PaletteChanged, 1u);
    EXPECT_EQ(m->Palette[0], 255);
    EXPECT_EQ(m->Palette[4], 0);  // cleared to black before frame 0's chunk
  }
}

TEST(Frames, RingRecordSequenceNeverRereadsFrameZero) {
  // Record 3 is the ring record, shown in place of frame 0 after the first pass. The index
  // therefore runs up to FrameCount itself and goes on with 1, and a player must not assume
  // FrameIndex < FrameCount.
  TempFile f(AssembleMovie(PaletteMovie({Literal(63, 0, 0), {}, {}, Literal(0, 0, 63)}, true)));
  MoviePtr m(VexlaOpen(f.path(), 0, 0));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->FrameCount, 3u);
  std::vector<uint32_t> seen;
  for (int i = 0; i < 8; ++i) {
    seen.push_back(m->FrameIndex);
    VexlaNextFrame(m.get());
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1, 2, 3, 1, 2, 3, 1}));
  EXPECT_EQ(m->Palette[2], 255);  // the ring record's colour, never cleared
}

// Stepping a one-frame movie stays on frame 0, whose palette is already in place, so the caller is
// not told to install it again.
TEST(Frames, OneFrameMovieRaisesItsPaletteOnce) {
  TempFile f(AssembleMovie(PaletteMovie({Literal(1, 2, 3)})));
  MoviePtr m(VexlaOpen(f.path(), 0, 0));
  EXPECT_EQ(m->PaletteChanged, 1u);
  VexlaDoFrame(m.get());
  for (int i = 0; i < 3; ++i) {
    VexlaNextFrame(m.get());
    EXPECT_EQ(m->FrameIndex, 0u);
    EXPECT_EQ(m->PaletteChanged, 0u);
    VexlaDoFrame(m.get());
  }
}

TEST(Frames, GotoCountsFromOne) {
  std::vector<std::vector<uint8_t>> chunks(8);
  chunks[4] = Literal(10, 20, 30);
  TempFile f(AssembleMovie(PaletteMovie(chunks)));
  MoviePtr m(VexlaOpen(f.path(), 0, 0));
  VexlaGoto(m.get(), 5);
  EXPECT_EQ(m->FrameIndex, 4u);
  EXPECT_EQ(m->PaletteChanged, 1u);
  VexlaDoFrame(m.get());
  // Lowered by hand, so that a chunk decoded again by the next call would show.
  m->PaletteChanged = 0;
  VexlaGoto(m.get(), 5);  // already current: nothing happens
  EXPECT_EQ(m->PaletteChanged, 0u);
  VexlaGoto(m.get(), 1);
  EXPECT_EQ(m->FrameIndex, 0u);
  VexlaGoto(m.get(), 3);
  VexlaGoto(m.get(), 0);
  EXPECT_EQ(m->FrameIndex, 0u);
  // With 8 frames this ends on index 0 and not on 99 mod 8 = 3, so the number is not simply
  // reduced by the frame count.
  VexlaGoto(m.get(), 100);  // beyond the end wraps as stepping would
  EXPECT_EQ(m->FrameIndex, 0u);
}

TEST(Palette, CommandsBuildOnThePreviousPalette) {
  VexlaMovie m{};
  // No frame's palette has been decoded yet; -1 differs from FrameIndex 0, so the first decode
  // counts as new.
  m.PaletteFrame = -1;
  // Each entry's red is its own index, so a copied or kept entry shows where it came from.
  for (int i = 0; i < 256; ++i) m.Palette[3 * i] = static_cast<uint8_t>(i);

  // Keep 128, keep 128: unchanged, yet raised for a new frame.
  uint8_t keep[] = {0xFF, 0xFF};
  vexla::DecodePalette(&m, keep, sizeof keep);
  EXPECT_EQ(m.PaletteChanged, 1u);
  EXPECT_EQ(m.Palette[3 * 200], 200);

  // Entries 0-1 rewritten, then a copy of the old 0-15 into 100-115.
  std::vector<uint8_t> chunk = PaletteChunkBuilder()
                                   .Literal(0x3F, 0x20, 0x01)
                                   .Literal(1, 16, 32)
                                   .Keep(98)
                                   .Copy(16, 0)
                                   .Keep(128)
                                   .Keep(12)
                                   .Finish();
  // Finish puts one byte ahead of the commands, which DecodePalette does not take; the bare `keep`
  // array above has none.
  vexla::DecodePalette(&m, chunk.data() + 1, static_cast<uint32_t>(chunk.size() - 1));
  EXPECT_EQ(m.Palette[0], 255);
  // Six bits widen to eight by repeating the top bits: 0x20 gives 32 * 4 + 32 / 16 = 130, and 16
  // gives 65.
  EXPECT_EQ(m.Palette[1], 130);
  EXPECT_EQ(m.Palette[2], 4);
  EXPECT_EQ(m.Palette[3], 4);
  EXPECT_EQ(m.Palette[4], 65);
  EXPECT_EQ(m.Palette[3 * 100], 0);  // the old entry 0, not the new one
  EXPECT_EQ(m.Palette[3 * 101], 1);
  EXPECT_EQ(m.Palette[3 * 115], 15);
  EXPECT_EQ(m.Palette[3 * 116], 116);

  // Marks the palette as already decoded for the current frame: the same chunk that raised the
  // flag above must now leave it down.
  m.PaletteFrame = static_cast<int32_t>(m.FrameIndex);
  vexla::DecodePalette(&m, keep, sizeof keep);
  EXPECT_EQ(m.PaletteChanged, 0u);
}

TEST(Palette, DamagedChunksStayInsideThePalette) {
  VexlaMovie m{};
  m.PaletteFrame = -1;
  uint8_t guard[8];
  std::memset(guard, 0x5A, sizeof guard);
  // Copies from beyond entry 255, counts past 256, components above 63, a
  // command cut by the end of the chunk.
  uint8_t chunk[] = {0x7F, 0xF0, 0x7F, 0xFF, 0xC0, 0x7F, 0xFF, 0xFF, 0x00};
  vexla::DecodePalette(&m, chunk, sizeof chunk);
  uint8_t copy[] = {0x7F, 0xF0, 0x41};
  vexla::DecodePalette(&m, copy, sizeof copy);
  // Each chunk describes one entry and then ends. 300 calls are more than the 256 entries, so a
  // write position carried over from call to call would run past the end.
  for (int i = 0; i < 300; ++i) {
    uint8_t lit[] = {0x00, 0xFF, 0xFF};
    vexla::DecodePalette(&m, lit, sizeof lit);
  }
  EXPECT_EQ(m.Palette[0], 0);
  EXPECT_EQ(m.Palette[1], 255);  // 0xFF read as its six bits
  EXPECT_EQ(std::memcmp(guard, "\x5A\x5A\x5A\x5A\x5A\x5A\x5A\x5A", 8), 0);
}

TEST(FrameClock, KeepsCadenceCatchesUpAndRestarts) {
  // Period 6667 (15 per second), no sound.  Started just before the 32-bit
  // 10-microsecond clock wraps (ms x 100 passes 2^32 at 42949673 ms).
  for (uint32_t start : {1000u, 42949000u}) {
    TempFile f(AssembleMovie(PlainMovie(std::vector<uint32_t>(20, 100))));
    plat::ClockSet(start);
    MoviePtr m(VexlaOpen(f.path(), 0, 0));
    ASSERT_EQ(m->Period, 6667u);
    // The all-ones value stands for a schedule not yet set; the first wait sets it one period
    // ahead and answers 1.
    EXPECT_EQ(m->NextDue, 0xFFFFFFFFu);
    EXPECT_EQ(VexlaWait(m.get()), 1u);  // sets the schedule
    // Unsigned 32-bit arithmetic, so the sum wraps just as the clock does. From 42949000 ms the
    // wrap comes about 673 ms into the loop below.
    uint32_t due = start * 100u + 6667;
    EXPECT_EQ(m->NextDue, due);
    int frames = 0;
    // Frames become due in steps of 66.67 ms, also across the wrap.
    for (uint32_t t = start; t < start + 2000; ++t) {
      plat::ClockSet(t);
      // An answer of 0 also moves NextDue on by a period, so the loop ends once the schedule is
      // ahead of the clock.
      while (VexlaWait(m.get()) == 0) {
        ++frames;
        VexlaNextFrame(m.get());
      }
    }
    // The last reading is 199900 units after the start; frame 29 was due at 193343 and frame 30 is
    // due at 200010.
    EXPECT_EQ(frames, 29) << start;  // 2000 ms / 66.67 ms, the first due after one period

    // Noticed 100 ms late: the next is due at once (cadence kept).
    uint32_t next = m->NextDue;
    // From start 1000, next is 300010 and the clock becomes 3100 ms, or 310000 units. The
    // following due time, 306677, has passed as well, so the second wait also answers 0.
    plat::ClockSet(next / 100 + 100);
    EXPECT_EQ(VexlaWait(m.get()), 0u);
    EXPECT_EQ(m->NextDue, next + 6667);
    VexlaNextFrame(m.get());
    EXPECT_EQ(VexlaWait(m.get()), 0u);
    VexlaNextFrame(m.get());
    // Noticed 150 ms late: the schedule restarts from now.
    next = m->NextDue;
    // Here next is 313344 and the clock 3283 ms, 14956 units late. Keeping the cadence would give
    // 320011; the restart gives 328300 + 6667 = 334967.
    uint32_t now = next / 100 + 150;
    plat::ClockSet(now);
    EXPECT_EQ(VexlaWait(m.get()), 0u);
    EXPECT_EQ(m->NextDue, now * 100u + 6667);
  }
  plat::ClockSet(1000);
}

TEST(FrameClock, UntimedMoviesNeverWait) {
  TempFile f(AssembleMovie(PlainMovie(std::vector<uint32_t>(5, 100), false, 0)));
  MoviePtr m(VexlaOpen(f.path(), 0, 0));
  EXPECT_EQ(m->Period, 0u);
  // Even without a period the first wait answers 1; from then on every frame is due at once.
  EXPECT_EQ(VexlaWait(m.get()), 1u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(VexlaWait(m.get()), 0u);
    EXPECT_EQ(m->FrameDue, 0u);
  }
}

TEST(FrameClock, RateOverride) {
  // A positive argument is frames per second, and the answer is the period in 10-microsecond
  // units, negated: 100000 / 15 truncates to 6666. The setting lives outside any movie and is
  // picked up by a later open with OpenRateOverride.
  EXPECT_EQ(VexlaFrameRate(15), -6666);
  TempFile f(AssembleMovie(PlainMovie(std::vector<uint32_t>(5, 100))));
  MoviePtr m(VexlaOpen(f.path(), OpenRateOverride, 0));
  EXPECT_EQ(m->FrameRate, -6666);
  EXPECT_EQ(m->Period, 6666u);
  EXPECT_EQ(VexlaFrameRate(0), 0);
  MoviePtr fast(VexlaOpen(f.path(), OpenRateOverride, 0));
  EXPECT_EQ(fast->Period, 0u);
  EXPECT_EQ(VexlaFrameRate(-2000), -2000);
  EXPECT_EQ(VexlaFrameRate(40), -2500);
  // In a movie's own rate a positive number is milliseconds, not frames per second: 67 ms are 6700
  // units.
  EXPECT_EQ(vexla::PeriodOf(67), 6700u);
  // Puts the shared rate back to 0, so that it does not outlast this test.
  VexlaFrameRate(0);
}

// Without a target, decoding a frame still answers 0 and counts it as done, not skipped, and
// leaves no changed rectangles.
TEST(FrameClock, DoFrameCountsWithoutATarget) {
  TempFile f(AssembleMovie(PlainMovie(std::vector<uint32_t>(5, 100))));
  MoviePtr m(VexlaOpen(f.path(), 0, 0));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(VexlaDoFrame(m.get()), 0u);
    VexlaNextFrame(m.get());
  }
  EXPECT_EQ(m->FramesDone, 3u);
  EXPECT_EQ(m->FramesSkipped, 0u);
  EXPECT_EQ(m->RectState, 0u);
}

// The plain movie is 8 lines high, and either mode doubles that to 16. With both bits set they
// stay in HeaderFlags but have no effect, whereas OpenNormalHeight removes the file's bit.
TEST(HeightModes, OpenFlagsForceOrCancelTheFileMode) {
  struct Case {
    uint32_t file, flags, expectBits, expectEffective, height;
  } cases[] = {
      {0, 0, 0, 0, 8},
      {kHeightInterlaced, 0, 2, OpenInterlace, 16},
      {kHeightDoubled, 0, 4, OpenDouble, 16},
      {6, 0, 6, 0, 8},  // both bits: normal
      {0, OpenInterlace, 2, OpenInterlace, 16},
      {0, OpenDouble, 4, OpenDouble, 16},
      {kHeightDoubled, OpenNormalHeight, 0, 0, 8},
  };
  for (const auto& c : cases) {
    RawMovie raw = PlainMovie({100, 100});
    raw.header.headerFlags |= c.file;
    TempFile f(AssembleMovie(raw));
    MoviePtr m(VexlaOpen(f.path(), c.flags, 0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->HeaderFlags & 6, c.expectBits);
    EXPECT_EQ(m->EffectiveFlags & (OpenInterlace | OpenDouble), c.expectEffective);
    EXPECT_EQ(m->Height, c.height);
  }
}
