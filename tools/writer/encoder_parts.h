// The encoder's rooms, as the encoder (encoder.cpp) uses them: block
// analysis (blocks.cpp), tree planning (tree_plan.cpp) and rate fitting
// (rate_fit.cpp).  Internal to the writer.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/writer/workers.h"
#include "tools/writer/writer.h"

namespace vexla::writer::parts {

// The statistics of one value tree: how often each value occurred, split by
// which of the recent values (R0, R1, R2 just before it was decoded) it
// equalled.  That is all the tree builder needs to weigh recent-value leaves
// against ordinary ones, and it stays small however long the movie is.
struct Occurrence {
  uint16_t value;
  uint8_t recentMask;  // bit k: the value equalled Rk
  uint64_t count;
};
using TreeStats = std::unordered_map<uint32_t, uint64_t>;  // value | mask << 16 -> count

/// The occurrences of a tree's statistics, in order of value and mask.
std::vector<Occurrence> Occurrences(const TreeStats& stats);

// The value sequences of one record, before coding.
struct RecordValues {
  std::vector<std::pair<uint8_t, uint16_t>> values;  // tree, value, in stream order
};

// The colour distance of two palette entries: the largest difference of
// their red, green or blue.
class Distances {
 public:
  void From(const Palette& p) {
    d_.resize(65536);
    for (unsigned a = 0; a < 256; ++a) {
      for (unsigned b = 0; b < 256; ++b) {
        int m = 0;
        for (int c = 0; c < 3; ++c) m = std::max(m, std::abs(int{p[3 * a + c]} - int{p[3 * b + c]}));
        d_[a << 8 | b] = static_cast<uint8_t>(m);
      }
    }
  }
  uint32_t operator()(uint8_t a, uint8_t b) const { return d_[unsigned{a} << 8 | b]; }

 private:
  std::vector<uint8_t> d_;
};

/// Type words and values of one record's video data.  With `bound` 0 the
/// blocks are exact; otherwise `dist` measures the errors, `shown`
/// receives what the decoder shows of the record's blocks, and the blocks
/// are judged on `workers` when given (the result is the same).
void AnalyseRecord(const EncoderOptions& o, const std::vector<uint8_t>& cur, const std::vector<uint8_t>* prev,
                   uint32_t bound, const Distances* dist, std::vector<uint8_t>* shown, RecordValues* rv,
                   EncodeStats* st, Workers* workers = nullptr);

/// A value tree and the bits it takes (description and data).
struct TreePlan {
  ValueTree tree;
  uint64_t bits = 0;
};

/// The cheapest value tree for the occurrences, with the byte trees in
/// effect before it; absent when there are none.  Throws with `error` set
/// when a tree would need every 16-bit value.
TreePlan PlanTree(const std::vector<Occurrence>& occ, const ByteTreeState& state, bool useEscapes,
                  uint32_t maxLength, std::string* error);

/// True when every window of records a fit weighs holds no more than it may.
bool Fits(const EncoderOptions& o, const std::vector<uint32_t>& sizes);

/// Raises the error bounds of records in windows that are too heavy; false
/// when no record of a heavy window can go up.
bool RaiseBounds(const EncoderOptions& o, const std::vector<uint32_t>& sizes, uint32_t pass,
                 std::vector<uint8_t>* level, std::vector<uint8_t>* bounds);

/// After a fit: lowers the bounds of up to `most` records where their
/// windows have room; returns how many.
size_t LowerBounds(const EncoderOptions& o, const std::vector<uint32_t>& sizes, const std::vector<uint8_t>& baseLevel,
                   const std::vector<uint8_t>& baseBounds, size_t most, std::vector<uint8_t>* level,
                   std::vector<uint8_t>* bounds);

}  // namespace vexla::writer::parts
