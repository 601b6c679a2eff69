// The playback summary: the text of the box the player shows with /S.
#pragma once

#include <cstdint>
#include <string>

#include "vexla.h"

namespace player {

/// The value in `base` (digits 0-9 then letters); in base 10 a value with
/// its top bit set is written as a minus sign and its magnitude.
std::string NumberToText(uint32_t value, uint32_t base = 10);
/// label, numerator / denominator, ".", one decimal digit (unsigned 32-bit,
/// truncating; a denominator of 0 counts as 1).
void AppendRatio(std::string& text, const char* label, uint32_t numerator, uint32_t denominator);
/// A time in words: "1 millisecond", "2 minutes 5 seconds", "1 hour 0 minutes".
std::string FormatDuration(uint32_t ms);
/// The summary box's text for a movie's record and the last buffer's screen
/// colours and type name.
std::string SummaryText(const VexlaSummaryData& s, uint32_t screenColors, const std::string& blitter);

}  // namespace player
