/*
 * Turns the figures of a playback into the text of the summary box. SummaryText builds one string
 * from top to bottom, using NumberToText for whole numbers, AppendRatio for values with one
 * decimal and FormatDuration for times. The arithmetic is done in 32-bit integers, and divisions
 * cut off rather than round.
 */
#include "player/summary.h"

#include <utility>

namespace player {

// A base outside 2 to 36 falls back to 10. Base 10 reads the value as signed, so 0xFFFFFFFF gives
// "-1", while base 16 gives "FFFFFFFF".
std::string NumberToText(uint32_t value, uint32_t base) {
  if (base < 2 || base > 36) base = 10;
  std::string sign;
  if (base == 10 && (value & 0x80000000u)) {
    sign = "-";
    value = 0u - value;
  }
  std::string digits;
  // The body runs at least once, so that zero yields "0" and not an empty string.
  do {
    const uint32_t d = value % base;
    digits.insert(digits.begin(), static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10));
    value /= base;
  } while (value != 0);
  return sign + digits;
}

void AppendRatio(std::string& text, const char* label, uint32_t numerator, uint32_t denominator) {
  // Keeps a time of zero from causing a division by zero.
  if (denominator == 0) denominator = 1;
  text += label;
  text += NumberToText(numerator / denominator);
  text += '.';
  // The last digit of ten times the quotient is the decimal: 2 / 3 gives 20 / 3 = 6, shown as
  // "0.6".
  text += static_cast<char>('0' + (numerator * 10u / denominator) % 10u);
}

namespace {

std::string Count(uint32_t n, const char* unit) { return NumberToText(n) + " " + unit + (n == 1 ? "" : "s"); }

}  // namespace

// Takes milliseconds and shows at most two units, dropping the rest: 3725000 gives "1 hour 2
// minutes".
std::string FormatDuration(uint32_t t) {
  if (t < 1000) return Count(t, "millisecond");
  if (t < 60000) return Count(t / 1000, "second");
  if (t < 3600000) return Count(t / 60000, "minute") + " " + Count(t % 60000 / 1000, "second");
  return Count(t / 3600000, "hour") + " " + Count(t % 3600000 / 60000, "minute");
}

std::string SummaryText(const VexlaSummaryData& s, uint32_t screenColors, const std::string& blitter) {
  std::string t = "  Frame rate: ";
  if (s.Period != 0)
    AppendRatio(t, "", 100000, s.Period);
  else
    t += "As fast as possible.";
  // TotalTime is in milliseconds, hence the factor: 300 frames in 12000 give 300000 / 12000, shown
  // as 25.0.
  AppendRatio(t, "\r\n  Frame rate obtained: ", s.FramesDone * 1000u, s.TotalTime);
  t += "\r\n  Total frames played: " + NumberToText(s.FramesDone);
  t += "\r\n  Skipped frames: " + NumberToText(s.FramesSkipped);
  t += "\r\n  Sound skips: " + NumberToText(s.SoundSkips);
  t += "\r\n  Total playback time: " + FormatDuration(s.TotalTime);
  t += "\r\n  Total open time: " + FormatDuration(s.OpenTime);
  const std::pair<const char*, uint32_t> plain[] = {
      {"\r\n  Average frame size: ", s.AverageRecordSize},
      {"\r\n  Highest one second data rate: ", s.HighestRate},
      {"\r\n  Highest one second data rate start frame: ", s.HighestRateFrame},
      {"\r\n  Speed of playback device: ", s.DeviceSpeed},
      {"\r\n  Memory used for playback: ", s.MemoryHighest},
      {"\r\n  Total extra buffering memory: ", s.RingSize},
      {"\r\n  Highest extra buffering memory used: ", s.RingHighest},
  };
  for (const auto& [label, value] : plain) t += label + NumberToText(value);
  AppendRatio(t, "\r\n\n  Percentage spent decompressing: ", s.DecompressTime * 100u, s.TotalTime);
  AppendRatio(t, "\r\n  Percentage spent blitting: ", s.BlitTime * 100u, s.TotalTime);
  AppendRatio(t, "\r\n  Percentage spent reading: ", s.ReadTime * 100u, s.TotalTime);
  AppendRatio(t, "\r\n  Percentage spent background reading: ", s.IdleReadTime * 100u, s.TotalTime);
  t += " (when idle)\r\n\n  Slowest frame: " + NumberToText(s.SlowestFrame);
  AppendRatio(t, "  Frame rate: ", 1000, s.SlowestTime);
  // With a single frame there is no second slowest one to report.
  if (s.FramesDone > 1) {
    t += "\r\n  Second slowest frame: " + NumberToText(s.SecondSlowestFrame);
    AppendRatio(t, "  Frame rate: ", 1000, s.SecondSlowestTime);
  }
  t += "\r\n\r\n  Screen colors: " + NumberToText(screenColors);
  t += "\r\n  Display blitter: " + blitter;
  // A text that is too long loses its end, so the blitter's name goes first.
  if (t.size() > 1023) t.resize(1023);
  return t;
}

}  // namespace player
