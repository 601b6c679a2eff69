// The screen form of the output target: the entry list for video memory
// seen through the 64 KB video window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "video/target.h"

namespace vexla {

/// Where and how a movie lies in the video memory.
struct ScreenLayout {
  uint64_t offset;     ///< video memory offset of the movie's first pixel
  uint32_t lineStep;   ///< bytes from one destination line to the next
  uint32_t lines;      ///< lines per block row: 4, or 8 when doubled
  uint32_t factor;     ///< lines - 1
  uint32_t rowBytes;   ///< bytes of one line of a block row: 4 x blocks per row
  uint32_t blockRows;
};

/// A block row that crosses a bank boundary and goes through the staging area.
struct StagedRow {
  size_t segment;   ///< entry of the one-row segment that decodes it
  size_t copy;      ///< entry of the SplitRowCopy that shows it
  uint32_t offset;  ///< in the staging area
  uint64_t screen;  ///< video memory offset of its first pixel
  uint32_t row;     ///< block row of the movie
};

struct ScreenPlan {
  std::vector<ScreenEntry> entries;  ///< ends with the end code
  std::vector<StagedRow> staged;
  uint32_t stagingBytes = 0;
};

/// The entry list of a movie in banked video memory: bank code b of
/// `banks[b]` maps the 64 KB from b x 65536 into `window`.  Staging pointers
/// are left null; `staged` says where they go.  The layout must keep each
/// block row within 64 KB ((lines - 1) x lineStep + rowBytes <= 65536) and
/// lines apart (lineStep >= rowBytes), so that a row crosses at most one
/// boundary.
ScreenPlan PlanBankedScreen(const ScreenLayout& layout, const uint16_t* banks, uint8_t* window);

}  // namespace vexla
