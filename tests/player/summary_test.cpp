// The summary text and its number forms.
#include <gtest/gtest.h>

#include "player/summary.h"

namespace {

// These tests pin the exact text the player builds from numbers: durations, signed and hexadecimal
// numbers, one-decimal ratios, and then the whole summary. Known() supplies one filled record. One
// test compares its complete text, and the last changes three fields of a copy to reach the
// special wordings. Expected strings are written out, so any change of wording, rounding or line
// ending fails here.
TEST(Summary, Durations) {
  // Leftover smaller units are dropped, not rounded: 59999 ms stays "59 seconds". Hours keep their
  // minutes even at zero, and a count of 1 takes the singular.
  const std::vector<std::pair<uint32_t, std::string>> cases = {
      {0, "0 milliseconds"},          {1, "1 millisecond"},         {999, "999 milliseconds"},
      {1000, "1 second"},             {59999, "59 seconds"},        {61000, "1 minute 1 second"},
      {125000, "2 minutes 5 seconds"}, {3600000, "1 hour 0 minutes"}, {7380000, "2 hours 3 minutes"},
      {3660000, "1 hour 1 minute"},
  };
  for (const auto& [t, want] : cases) EXPECT_EQ(player::FormatDuration(t), want) << t;
}

TEST(Summary, NumbersAndRatios) {
  EXPECT_EQ(player::NumberToText(0), "0");
  // Base 10 reads the 32 bits as signed, while base 16 below shows them unsigned.
  EXPECT_EQ(player::NumberToText(0x80000000u), "-2147483648");
  EXPECT_EQ(player::NumberToText(0xFFFFFFFFu), "-1");
  EXPECT_EQ(player::NumberToText(255, 16), "FF");
  EXPECT_EQ(player::NumberToText(0xFFFFFFFFu, 16), "FFFFFFFF");
  std::string t;
  // 100000 x 10 / 6667 is 149.99, cut to 149, hence 14.9 and not 15.0.
  player::AppendRatio(t, "r: ", 100000, 6667);
  EXPECT_EQ(t, "r: 14.9");
  t.clear();
  player::AppendRatio(t, "", 5, 0);  // a denominator of 0 counts as 1
  EXPECT_EQ(t, "5.0");
  t.clear();
  player::AppendRatio(t, "", 500000000, 1);  // numerator x 10 wraps in 32 bits
  // 5000000000 wraps to 705032704, so the digit is 4, while the whole part, divided without the x
  // 10, stays right.
  EXPECT_EQ(t, "500000000." + std::to_string((500000000u * 10u) % 10u));
}

VexlaSummaryData Known() {
  VexlaSummaryData s{};
  s.TotalTime = 4000;
  s.Period = 6667;
  s.OpenTime = 12;
  s.FramesDone = 60;
  s.FramesSkipped = 2;
  s.SoundSkips = 1;
  s.BlitTime = 200;
  s.ReadTime = 40;
  s.DecompressTime = 400;
  s.IdleReadTime = 60;
  s.DeviceSpeed = 3000000;
  s.SlowestTime = 64;
  // A time of 0 divides as 1, which gives the 1000.0 expected for the second slowest frame.
  s.SecondSlowestTime = 0;
  s.SlowestFrame = 60;
  s.SecondSlowestFrame = 2;
  s.AverageRecordSize = 5376;
  s.HighestRate = 82744;
  s.HighestRateFrame = 7;
  s.MemoryHighest = 178443;
  s.RingSize = 86016;
  s.RingHighest = 85931;
  return s;
}

TEST(Summary, TheWholeTextOfAKnownRecord) {
  // Percentages are shares of TotalTime: 400 of 4000 ms gives 10.0, and 60 gives 1.5.
  EXPECT_EQ(player::SummaryText(Known(), 256, "CreateDIBSection"),
            "  Frame rate: 14.9\r\n  Frame rate obtained: 15.0\r\n  Total frames played: 60\r\n  Skipped frames: 2"
            "\r\n  Sound skips: 1\r\n  Total playback time: 4 seconds\r\n  Total open time: 12 milliseconds"
            "\r\n  Average frame size: 5376\r\n  Highest one second data rate: 82744"
            "\r\n  Highest one second data rate start frame: 7\r\n  Speed of playback device: 3000000"
            "\r\n  Memory used for playback: 178443\r\n  Total extra buffering memory: 86016"
            "\r\n  Highest extra buffering memory used: 85931\r\n\n  Percentage spent decompressing: 10.0"
            "\r\n  Percentage spent blitting: 5.0\r\n  Percentage spent reading: 1.0"
            "\r\n  Percentage spent background reading: 1.5 (when idle)\r\n\n  Slowest frame: 60  Frame rate: 15.6"
            "\r\n  Second slowest frame: 2  Frame rate: 1000.0\r\n\r\n  Screen colors: 256"
            "\r\n  Display blitter: CreateDIBSection");
}

TEST(Summary, FastOneFrameAndZeroTime) {
  VexlaSummaryData s = Known();
  s.Period = 0;
  s.FramesDone = 1;
  s.TotalTime = 0;
  const std::string t = player::SummaryText(s, 16777216, "Standard Windows DIBs");
  EXPECT_EQ(t.rfind("  Frame rate: As fast as possible.\r\n  Frame rate obtained: 1000.0\r\n", 0), 0u);
  EXPECT_EQ(t.find("Second slowest"), std::string::npos);
  // With TotalTime 0 the divisor becomes 1: 400 x 100 / 1.
  EXPECT_NE(t.find("Percentage spent decompressing: 40000.0"), std::string::npos);
  EXPECT_TRUE(t.ends_with("\r\n  Display blitter: Standard Windows DIBs"));
}

}  // namespace
