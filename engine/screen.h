// The screen form of the output target: the entry list for video memory
// seen through the 64 KB video window.
#pragma once

#include <cstddef>
#include <cstdint>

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

/// The sizes of an entry list.
struct ScreenPlanSize {
  uint32_t entries = 0;  ///< the end code included
  uint32_t stagingBytes = 0;
};

/// Called for each staged row as an entry list is written, in order.
using StagedRowVisitor = void (*)(void* context, const StagedRow& row);

/// The entry list of a movie in banked video memory: bank code b of
/// `banks[b]` maps the 64 KB from b x 65536 into `window`.  The layout must
/// keep each block row within 64 KB ((lines - 1) x lineStep + rowBytes <=
/// 65536) and lines apart (lineStep >= rowBytes), so that a row crosses at
/// most one boundary.
///
/// Without `entries` the list is only measured.  With `entries` (room for
/// the entries a measuring call gave) it is written: the segment and the
/// copy of each staged row point at its place in `staging` (null without
/// it), and `visit` (when set) is called for the row.
ScreenPlanSize PlanBankedScreen(const ScreenLayout& layout, const uint16_t* banks, uint8_t* window,
                                ScreenEntry* entries = nullptr, uint8_t* staging = nullptr,
                                StagedRowVisitor visit = nullptr, void* context = nullptr);

}  // namespace vexla
