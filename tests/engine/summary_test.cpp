// Playback statistics against a hand-driven clock: the sampling points of
// VexlaDoFrame, VexlaToBufferRect and the close-out, and the 21 figures of
// VexlaSummary.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/track.h"
#include "vexla.h"
#include "platform/platform.h"
#include "platform/inspect.h"
#include "support/fixtures.h"

using fixtures::MoviePtr;
using fixtures::PlainMovie;
using fixtures::TempFile;
using namespace vexla::writer;

namespace {

class Summary : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ClockSetStep(0);
    plat::ClockSet(1000);
  }
  void TearDown() override { plat::ClockSetStep(0); }

  /// Opens `file` with a buffer target.
  MoviePtr Open(const TempFile& file, uint32_t flags = 0, uint32_t extra = 0) {
    MoviePtr m(VexlaOpen(file.path(), flags, extra));
    EXPECT_NE(m, nullptr);
    if (m) VexlaToBuffer(m.get(), 0, 0, 16, 8, buffer_, 0);
    return m;
  }
  static void At(uint32_t ms) { plat::ClockSet(ms); }

  uint8_t buffer_[16 * 8] = {};
};

VexlaSummaryData Take(VexlaMovie* m) {
  VexlaSummaryData s;
  std::memset(&s, 0xEE, sizeof s);
  VexlaSummary(m, &s);
  return s;
}

}  // namespace

// Two frames played twice and a third start, timed by hand: decoding runs to
// the first VexlaToBufferRect, blitting from there to VexlaNextFrame, and the
// slowest pair follows the rules for a frame that is slowest again.
TEST_F(Summary, FiguresOfAHandTimedPlayback) {
  TempFile f(AssembleMovie(PlainMovie({100, 300})));
  MoviePtr m = Open(f);
  ASSERT_NE(m, nullptr);
  VexlaMovie* mv = m.get();

  At(1000), VexlaDoFrame(mv);  // frame 0
  At(1004), VexlaToBufferRect(mv, 0);
  At(1010), VexlaNextFrame(mv);  // 10 ms: the slowest so far
  At(1010), VexlaDoFrame(mv);    // frame 1, no rectangles asked for
  At(1030), VexlaNextFrame(mv);  // 20 ms: frame 0 moves to second place
  At(1030), VexlaDoFrame(mv);    // frame 0
  At(1031), VexlaToBufferRect(mv, 0);
  At(1033), VexlaToBufferRect(mv, 0);  // nothing pending: no sample
  At(1045), VexlaNextFrame(mv);        // 15 ms: second slowest
  At(1045), VexlaDoFrame(mv);          // frame 1
  At(1070), VexlaNextFrame(mv);        // 25 ms: frame 1 is slowest again, no move
  At(1070), VexlaDoFrame(mv);          // frame 0, closed out by the summary
  At(1100);
  VexlaSummaryData s = Take(mv);

  EXPECT_EQ(s.TotalTime, 100u);
  EXPECT_EQ(s.Period, 6667u);
  EXPECT_EQ(s.OpenTime, mv->OpenTime);
  EXPECT_EQ(s.FramesDone, 5u);
  EXPECT_EQ(s.FramesSkipped, 0u);
  EXPECT_EQ(s.SoundSkips, 0u);
  EXPECT_EQ(s.DecompressTime, 4u + 20 + 1 + 25 + 30);
  EXPECT_EQ(s.BlitTime, 6u + 14);
  EXPECT_EQ(s.SlowestTime, 30u);  // the unfinished frame 0, closed out now
  EXPECT_EQ(s.SlowestFrame, 1u);
  EXPECT_EQ(s.SecondSlowestTime, 25u);
  EXPECT_EQ(s.SecondSlowestFrame, 2u);
  EXPECT_EQ(s.AverageRecordSize, 200u);
  EXPECT_EQ(s.HighestRate, 400u);  // two records within one second
  EXPECT_EQ(s.HighestRateFrame, 1u);
  EXPECT_EQ(s.MemoryHighest, mv->MemoryHighest);
  EXPECT_EQ(s.RingSize, 0u);  // so small a movie is read whole
  EXPECT_EQ(s.RingHighest, 0u);
  EXPECT_EQ(s.ReadTime, 0u);
  EXPECT_EQ(s.IdleReadTime, 0u);

  // The close-out has been made: a second summary later only adds total time.
  At(1200);
  VexlaSummaryData again = Take(mv);
  EXPECT_EQ(again.TotalTime, 200u);
  EXPECT_EQ(again.DecompressTime, s.DecompressTime);
  EXPECT_EQ(again.SlowestTime, 30u);
}

TEST_F(Summary, SlowestFrameTwiceStaysOutOfSecondPlace) {
  TempFile f(AssembleMovie(PlainMovie({64})));  // one frame, looping on itself
  MoviePtr m = Open(f);
  ASSERT_NE(m, nullptr);
  At(2000), VexlaDoFrame(m.get());
  At(2008), VexlaNextFrame(m.get());
  At(2008), VexlaDoFrame(m.get());
  At(2020), VexlaNextFrame(m.get());
  VexlaSummaryData s = Take(m.get());
  EXPECT_EQ(s.SlowestTime, 12u);
  EXPECT_EQ(s.SlowestFrame, 1u);
  EXPECT_EQ(s.SecondSlowestTime, 0u);
  EXPECT_EQ(s.DecompressTime, 20u);  // no rectangle was asked for: all of it
  EXPECT_EQ(s.BlitTime, 0u);
}

TEST_F(Summary, BeforeAnyFrame) {
  TempFile f(AssembleMovie(PlainMovie({64, 64})));
  At(5000);
  MoviePtr m = Open(f);
  ASSERT_NE(m, nullptr);
  At(5150);
  VexlaSummaryData s = Take(m.get());
  EXPECT_EQ(s.TotalTime, 5150u);  // from a first frame time still 0
  EXPECT_EQ(s.FramesDone, 0u);
  EXPECT_EQ(s.SlowestFrame, 1u);  // stored indexes plus 1
  EXPECT_EQ(s.SecondSlowestFrame, 1u);
  EXPECT_EQ(s.DecompressTime, 0u);

  VexlaSummary(nullptr, &s);     // nothing
  VexlaSummary(m.get(), nullptr);  // closes out, writes nothing
}

// Device speed counts all reading with a 64-bit product; read time leaves
// out the open's reading.
TEST_F(Summary, ReadFigures) {
  TempFile f(AssembleMovie(PlainMovie({64, 64})));
  MoviePtr m = Open(f);
  ASSERT_NE(m, nullptr);
  struct Case {
    uint32_t readBytes, readTime, idleBytes, idleTime, openReadTime, speed, fieldReadTime;
  };
  const Case cases[] = {
      {4000000000u, 3000, 200000000u, 1000, 500, 1050000000u, 2500},  // product beyond 32 bits
      {150000, 1000, 0, 0, 1000, 150000, 0},
      {0, 0, 0, 0, 0, 0, 0},                                            // no time: 0
      {4000000000u, 1, 0, 0, 0, 0xFFFFFFFFu, 1},                        // too fast to tell
      {30000, 150, 10000, 50, 100, 200000, 50},
  };
  for (const Case& c : cases) {
    m->ReadBytes = c.readBytes;
    m->ReadTime = c.readTime;
    m->IdleReadBytes = c.idleBytes;
    m->IdleReadTime = c.idleTime;
    m->OpenReadTime = c.openReadTime;
    VexlaSummaryData s = Take(m.get());
    EXPECT_EQ(s.DeviceSpeed, c.speed) << c.readBytes << " in " << c.readTime;
    EXPECT_EQ(s.ReadTime, c.fieldReadTime);
    EXPECT_EQ(s.IdleReadTime, c.idleTime);
  }
}

// Real reading with a clock that moves on every reading of it, and a device
// throttled to 150000 bytes per second: the figures follow the reads.
TEST_F(Summary, StreamingAndWholeFileReads) {
  std::vector<uint32_t> sizes(40, 30000);
  TempFile f(AssembleMovie(PlainMovie(sizes)));
  plat::ClockSetStep(1);
  VexlaSimulate(150000);
  {
    MoviePtr m = Open(f, OpenSimulate, 0);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->RingSize, 8192u);
    EXPECT_EQ(Take(m.get()).ReadTime, 0u);  // the open's first record is left out
    for (int i = 0; i < 3; ++i) {
      VexlaDoFrame(m.get());
      VexlaToBufferRect(m.get(), 0);
      VexlaNextFrame(m.get());
      for (int w = 0; w < 3; ++w) VexlaWait(m.get());
    }
    VexlaSummaryData s = Take(m.get());
    EXPECT_EQ(s.ReadTime, m->ReadTime - m->OpenReadTime);
    // Three records of 30000 bytes at 150000 per second, less what the idle
    // reads had put in the 8192-byte ring.
    EXPECT_GE(s.ReadTime, 3u * (30000 - 8192) / 150);
    EXPECT_GT(s.IdleReadTime, 0u);
    EXPECT_EQ(s.RingSize, 8192u);
    EXPECT_EQ(s.RingHighest, m->RingHighest);
    EXPECT_GT(s.RingHighest, 0u);
    EXPECT_LE(s.DeviceSpeed, 150000u);
    EXPECT_GE(s.DeviceSpeed, 140000u);
  }
  {
    MoviePtr m = Open(f, OpenWholeFile);
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 5; ++i) {
      VexlaDoFrame(m.get());
      VexlaNextFrame(m.get());
      VexlaWait(m.get());
    }
    VexlaSummaryData s = Take(m.get());
    EXPECT_EQ(s.ReadTime, 0u);
    EXPECT_EQ(s.IdleReadTime, 0u);
    EXPECT_EQ(s.RingSize, 0u);
    EXPECT_EQ(s.RingHighest, 0u);
    EXPECT_GT(s.DeviceSpeed, 0u);  // the open read everything
  }
  VexlaSimulate(0);
}

TEST_F(Summary, SoundSkipsAreTheSyncTracksSilences) {
  TempFile f(AssembleMovie(PlainMovie({64, 64})));
  MoviePtr m = Open(f);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Take(m.get()).SoundSkips, 0u);  // no sync track
  vexla::SoundTrack track{};
  track.silenceCount = 7;
  m->Track[2] = &track;
  m->SyncTrack = 2;
  EXPECT_EQ(Take(m.get()).SoundSkips, 7u);
  m->Track[2] = nullptr;  // not a track the engine opened
  m->SyncTrack = -1;
}

// While the caller waits, idle reads fill the ring 4096 bytes at a time up to
// its whole size (the last read fits the room exactly), and the summary's
// highest fill is that size.  The first record ends on a 4096-byte boundary
// of the file, so that the open leaves the ring holding whole units.
TEST_F(Summary, IdleReadsFillTheRingToItsSize) {
  std::vector<uint32_t> sizes(40, 30000);
  const size_t front = AssembleMovie(PlainMovie(sizes)).size() - 40 * 30000;  // header, tables, trees
  sizes[0] = static_cast<uint32_t>(8 * 4096 - front);
  TempFile f(AssembleMovie(PlainMovie(sizes)));
  for (const uint32_t extra : {0u, 9000u}) {  // rings of 8192 and 12288 bytes
    SCOPED_TRACE(extra);
    MoviePtr m = Open(f, 0, extra);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->RingFill % 4096, 0u);
    for (int i = 0; i < 10; ++i) VexlaWait(m.get());  // more than the ring holds: the clock stands still
    EXPECT_EQ(m->RingFill, m->RingSize);
    const VexlaSummaryData s = Take(m.get());
    EXPECT_EQ(s.RingSize, m->RingSize);
    EXPECT_EQ(s.RingHighest, s.RingSize);
  }
}
