// The encoder's rooms, as the encoder (encoder.cpp) uses them: block
// analysis (blocks.cpp), tree planning (tree_plan.cpp) and rate fitting
// (rate_fit.cpp).  Internal to the writer.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// Counts by value | mask << 16: a movie's values are too many for anything
// slower than an index, and a tree holds few of the 65536 values, so each
// value seen gets a row of its eight masks' counts (a table of all 2^19
// keys would be cleared and scanned whole for every encoding).
struct TreeStats {
  std::vector<int32_t> row = std::vector<int32_t>(65536, -1);  // by value: its row, -1 when unseen
  std::vector<std::array<uint64_t, 8>> counts;                  // by row, by mask
  void Add(uint32_t key) {
    int32_t& at = row[key & 0xFFFF];
    if (at < 0) {
      at = static_cast<int32_t>(counts.size());
      counts.emplace_back();
    }
    ++counts[size_t(at)][key >> 16];
  }
};

/// The occurrences of a tree's statistics, in order of value and mask.
std::vector<Occurrence> Occurrences(const TreeStats& stats);

// The value sequences of one record, before coding.
struct RecordValues {
  std::vector<std::pair<uint8_t, uint16_t>> values;  // tree, value, in stream order
};

/// Adds a record's values to the statistics of their trees, and sets
/// `masks[i]` (one for each value) to the mask of recent values value i
/// equalled (bit k: Rk of its tree, the record's recent values starting at 0).
void CountValues(const RecordValues& rv, std::array<TreeStats, 4>* stats, uint8_t* masks);

// The colour distance of two palette entries: the largest difference of
// their red, green or blue.
class Distances {
 public:
  void From(const Palette& p) {
    palette_ = p;
    for (unsigned a = 0; a < 256; ++a) {
      packed_[a] = uint32_t{p[3 * a]} | uint32_t{p[3 * a + 1]} << 8 | uint32_t{p[3 * a + 2]} << 16;
      for (int c = 0; c < 3; ++c) std::memset(spread_[a][c], p[3 * a + size_t(c)], 16);
    }
    d_.resize(65536);
#if defined(__SSE2__)
    // Each entry against 16 others at a time, from the entries' channels.
    alignas(16) uint8_t channel[3][256];
    for (unsigned b = 0; b < 256; ++b)
      for (int c = 0; c < 3; ++c) channel[c][b] = p[3 * b + size_t(c)];
    for (unsigned a = 0; a < 256; ++a)
      for (unsigned b = 0; b < 256; b += 16) {
        __m128i m = _mm_setzero_si128();
        for (int c = 0; c < 3; ++c) {
          const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(&channel[c][b]));
          const __m128i y = _mm_load_si128(reinterpret_cast<const __m128i*>(spread_[a][c]));
          m = _mm_max_epu8(m, _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&d_[a << 8 | b]), m);
      }
#else
    for (unsigned a = 0; a < 256; ++a) {
      for (unsigned b = 0; b < 256; ++b) {
        int m = 0;
        for (int c = 0; c < 3; ++c) m = std::max(m, std::abs(int{p[3 * a + c]} - int{p[3 * b + c]}));
        d_[a << 8 | b] = static_cast<uint8_t>(m);
      }
    }
#endif
  }
  uint32_t operator()(uint8_t a, uint8_t b) const { return d_[unsigned{a} << 8 | b]; }
  const Palette& Colours() const { return palette_; }
  /// Entry a as red | green << 8 | blue << 16.
  uint32_t Packed(uint8_t a) const { return packed_[a]; }
  /// Every entry as Packed gives it, in entry order.
  const uint32_t* PackedAll() const { return packed_.data(); }
  /// Entry a's red, green or blue, 16 times (for comparing 16 pixels at once).
  const uint8_t* Spread(uint8_t a, int channel) const { return spread_[a][channel]; }

 private:
  std::vector<uint8_t> d_;
  Palette palette_{};
  std::array<uint32_t, 256> packed_{};
  alignas(16) uint8_t spread_[256][3][16] = {};
};

/// What a block of a picture can be shown as within an error bound,
/// whatever the frame before it: its exact kind (kSolid, kMono or kFull,
/// without a frame before), the one colour of its own that fills it with
/// the smallest largest error (an exact Solid's colour), and for a Full
/// block the two colours of its own that draw it with the smallest largest
/// error (monoA the one pixel 0 is drawn with).  Ties go to the first of
/// the block's colours (in pixel order) for the fill, and for the pair to
/// the best fill with the colour of the pixel farthest from it, then to
/// the first pair in the colours' order.  The pair draws each pixel with
/// the nearer of its two colours, monoA on a tie: `monoMap` has bit k set
/// where pixel k is drawn with monoB.
struct BlockProfile {
  uint8_t kind = kFull;
  uint8_t solidColour = 0, solidError = 0;
  uint8_t monoA = 0, monoB = 0, monoError = 0;
  uint16_t monoMap = 0;
};

/// The kind of a block whose profile is not worked out yet.
inline constexpr uint8_t kUnprofiled = 255;

/// The forms the search for a block's profile takes: plain, with 16-byte
/// vectors, and with 32- and 64-byte ones on machines that have them.  All
/// give the same profiles; blocks are profiled with the fastest that runs.
enum class ProfileForm : uint8_t { kPlain, kSse2, kAvx2, kAvx512 };
/// Whether this build runs `form` on this machine.
bool Runs(ProfileForm form);
/// The fastest form that runs.
ProfileForm FastestProfileForm();

/// The profiles of a picture's whole blocks, in block order; rows of blocks
/// are worked out on `workers` when given (the result is the same), with
/// `form` (which must run).  Blocks are profiled from their pixels alone in
/// even rows of blocks and with their colour planes handed over (as a fit
/// does) in odd ones.
std::vector<BlockProfile> ProfileBlocks(const EncoderOptions& o, const std::vector<uint8_t>& picture,
                                        const Distances& dist, Workers* workers,
                                        ProfileForm form = FastestProfileForm());

class RecordEstimate;

/// Type words and values of one record's video data.  With `bound` 0 the
/// blocks are exact; otherwise `dist` measures the errors, `shown` (which
/// may be `prev` itself, and must hold the blocks that `known` finds
/// unchanged on the way in) receives what the decoder shows of the record's
/// blocks, and the blocks
/// are judged on `workers` when given (the result is the same), from
/// `profiles` of `cur` when given (else, and for blocks kUnprofiled, they
/// are worked out here).  Given `known` (an estimate of this record against
/// `prev`, made with `profiles`), the blocks are those it chooses, and only
/// those that do not stay exactly as before are drawn into `shown`.
void AnalyseRecord(const EncoderOptions& o, const std::vector<uint8_t>& cur, const std::vector<uint8_t>* prev,
                   uint32_t bound, const Distances* dist, std::vector<uint8_t>* shown, RecordValues* rv,
                   EncodeStats* st, Workers* workers = nullptr, const std::vector<BlockProfile>* profiles = nullptr,
                   const RecordEstimate* known = nullptr);

/// The code length of every value of each tree, for estimates; a value a
/// tree lacks counts as a few bits more than its longest code (16 at least).
struct CodeLengths {
  std::array<std::vector<uint8_t>, 4> len;
  void From(const std::array<ValueTree, 4>& trees);
  uint32_t Of(int tree, uint16_t v) const { return len[size_t(tree)][v]; }
};

/// The video bits of one record against a given frame before, at any error
/// bound, as AnalyseRecord would choose its blocks, costed with fixed code
/// lengths (recent-value leaves left out): for a fit to try bounds cheaply.
class RecordEstimate {
 public:
  /// Works out the `profiles` of `cur` (one per block, made with every kind
  /// kUnprofiled when empty) that the blocks which do not stay exactly as
  /// `prev` shows them need and lack, on `workers` when given.
  RecordEstimate(const EncoderOptions& o, const std::vector<uint8_t>& cur, const std::vector<uint8_t>* prev,
                 std::vector<BlockProfile>* profiles, const Distances& dist, const CodeLengths& lengths,
                 Workers* workers = nullptr);
  /// The bits, those of each tree times its weight (a Mono block's values
  /// both by the weight of the colour tree).
  double Bits(uint32_t bound, const std::array<double, 4>& weight = {1, 1, 1, 1}) const;
  /// What AnalyseRecord makes of a block at a bound above 0.
  struct Choice {
    uint8_t kind, colour;  // colour: a Solid's
    uint8_t error;         // the largest error it shows the block with
    bool two;              // a Mono of the block's pair (else of its own two colours)
  };
  /// The choices of every block at `bound` (above 0), in block order: as
  /// the bits at that bound were worked out, when they were lately.
  const Choice* Choose(uint32_t bound) const;
  /// The blocks that do not stay exactly as the frame before shows them, in order.
  const std::vector<uint32_t>& Changed() const { return changed_; }

 private:
  // A block's kind at a bound is a step function of the bound: kept as
  // before from one error on, else a Solid from another, else a Mono from a
  // third, else Full.  The steps are held one above the errors, and those
  // of the kinds that show the block exactly at 0, so that bound 0 (taken
  // as 0, any other as one above it) draws every block exactly.  Each
  // block's steps and values, in planes of 16 bits by block:
  enum PlaneOf {
    kSkipAt,     // the error of keeping the block before + 1 (257: no block before); 0: it is the block before
    kSolidAt,    // the best fill's error + 1; 0: the block is a Solid
    kMonoAt,     // the best pair's error + 1; 0: the block is a Solid or a Mono
    kColourKey,  // the best fill's colour << 8
    kKind,       // its exact kind
    kMonoBits,   // the bits of the values of an exact Mono or of the block's pair
    kFullBits,   // the bits of the values of a Full block
    kFillBefore,  // the error of filling the block with the best fill's colour of the block before it, for a
                  // Solid run to take it over (of changed blocks after changed ones, but exact Solids)
    kPlanes
  };
  const uint16_t* Plane(PlaneOf p) const { return planes_.data() + p * total_; }
  static constexpr uint32_t kNoRun = 4;  // a run key no block has
  // The walk through the blocks (see blocks.cpp): type words' bits, values'.
  struct Walked {
    uint64_t typeBits = 0, monoBits = 0, fullBits = 0;
  };
  template <bool kChoose>
  Walked Walk(uint32_t bound, Choice* out) const;
  uint64_t RunBits(unsigned kind, uint8_t colour, uint32_t n, bool last) const;
  const EncoderOptions& o_;
  const std::vector<uint8_t>& cur_;
  const Distances& dist_;
  const CodeLengths& lengths_;
  size_t total_;
  std::vector<uint16_t> planes_;
  std::vector<uint32_t> changed_;  // the blocks that are not exact skips, in order
  // The choices at the last few bounds above 0 the bits were worked out at,
  // the oldest given over to the next.
  static constexpr size_t kChosenKept = 4;
  struct Chosen {
    uint32_t bound = 0;  // 0: none
    std::unique_ptr<Choice[]> choices;  // one per block, each written by the walk that makes them
  };
  mutable std::array<Chosen, kChosenKept> chosen_{};
  mutable size_t nextChosen_ = 0;
  Choice* ChosenAt(uint32_t bound, bool* made) const;
};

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

/// The bits of a record's values as FrameStream codes them with `trees`
/// (each value by the shortest of its ordinary leaf and the recent-value
/// leaves that yield it, the ordinary one on a tie), counted without
/// writing them: for a fit to learn a movie's record sizes before it knows
/// whether the movie is kept.
class CodedBits {
 public:
  /// With `lengths`, counting also sums the values' lengths there.
  explicit CodedBits(const std::array<ValueTree, 4>& trees, const CodeLengths* lengths = nullptr);
  /// Throws, as FrameStream does, for a value a tree cannot code.
  /// `recentUses` (per tree) grows by the values a recent-value leaf codes.
  uint64_t Of(const RecordValues& rv, std::array<uint64_t, 4>* recentUses) const;
  /// The same with the recent values each value equalled given: bit k of
  /// `masks[i]` set where value i equalled Rk of its tree (the records's
  /// recent values starting at 0, as a record's do).  `plain`, when given,
  /// grows by the values' lengths in the CodeLengths given at construction.
  uint64_t Of(const RecordValues& rv, const uint8_t* masks, std::array<uint64_t, 4>* recentUses,
              uint64_t* plain = nullptr) const;

 private:
  static constexpr uint8_t kNone = 255;
  // By value: its code length (kNone without a leaf) | its length in the
  // CodeLengths given << 8.
  std::array<std::vector<uint16_t>, 4> code_;
  // By mask of recent values equalled: the shortest recent-value leaf that
  // yields the value, kNone without one.
  std::array<std::array<uint8_t, 8>, 4> recent_{};
};

/// True when every window of records a fit weighs holds no more than it may.
/// `worst`, when given, receives the largest share of its budget that any
/// window holds (above 1 when it does not fit).
bool Fits(const EncoderOptions& o, const std::vector<uint32_t>& sizes, double* worst = nullptr);

/// The most each record may hold for every window a fit weighs to fit, as
/// a fit walks the records in order: the windows' budgets times `share`,
/// less what the records before it in each window were given, shared out
/// among it and the records after it in the window by their expected sizes,
/// the largest ones cut to a common level.
class Allowances {
 public:
  Allowances(const EncoderOptions& o, size_t records);
  /// `sizes`: what records before r were given, and what r and the records
  /// after it are expected to hold.  UINT64_MAX when r is in no window.
  uint64_t Of(size_t r, const std::vector<uint32_t>& sizes, double share) const;

 private:
  struct Span {
    uint64_t from, count, budget;
  };
  std::vector<Span> windows_;
  std::vector<size_t> firstAt_;
  uint64_t longest_ = 0;
};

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
