// The encoder: pictures, palettes and sound into a movie.
//
// Per record the pictures are cut into 4x4 blocks and each block gets the
// cheapest lossless kind against the previous picture: Skip when it is
// unchanged, Solid for one colour, Mono for two, Full otherwise.  Runs of
// equal kinds become type words.  A first pass gathers the statistics of
// every value tree over the whole movie, so that the trees (shared by every
// frame) are Huffman trees of the whole movie; the recent values follow from
// the value sequence alone, which lets the tree builder weigh the three
// recent-value leaves against ordinary leaves before any bit is written.  A
// second pass analyses the pictures again and codes them.
//
// This file holds the passes, the sound cuts and the fitting loop; block
// analysis is in blocks.cpp, tree planning in tree_plan.cpp and the rate
// fit's windows and steps in rate_fit.cpp (encoder_parts.h joins them).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "tools/writer/encoder_parts.h"

namespace vexla::writer {

namespace {

using namespace parts;

// --- Sound ---------------------------------------------------------------------

// First sample frame of each of `records` frames of a track, plus the end.
std::vector<uint64_t> SoundCuts(const EncoderOptions& o, uint32_t frames, uint64_t totalFrames,
                                uint32_t rate) {
  uint64_t period = o.frameRate > 0   ? uint64_t(o.frameRate) * 100
                    : o.frameRate < 0 ? uint64_t(-int64_t{o.frameRate})
                                      : 0;
  std::vector<uint64_t> cuts(frames + 1);
  for (uint32_t i = 0; i <= frames; ++i) {
    uint64_t at = totalFrames, product = 0;
    if (!period) {
      if (!__builtin_mul_overflow(uint64_t{i}, totalFrames, &product)) at = product / frames;
    } else if (uint64_t ip = 0; !__builtin_mul_overflow(uint64_t{i}, period, &ip) &&
                                !__builtin_mul_overflow(ip, uint64_t{rate}, &product)) {
      at = product / 100000;
    }
    // The sound lead moves every cut but the first later.
    const uint64_t lead = uint64_t{o.soundLeadMs} * rate / 1000;
    if (i > 0) at = at > totalFrames - std::min(lead, totalFrames) ? totalFrames : at + lead;
    cuts[i] = std::min(at, totalFrames);
  }
  cuts[frames] = totalFrames;  // the last frame takes what is left
  return cuts;
}

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// A held frame shows the last picture again: one Skip run over the whole
// frame, and what is shown stays as it is.
void HeldFrame(const EncoderOptions& o, RecordValues* rv, EncodeStats* st) {
  const uint64_t blocks = uint64_t{o.width / 4} * (o.height / 4);
  st->blocks[kSkip] += blocks;
  for (uint64_t left = blocks; left > 0;) {
    unsigned idx = 0;
    while (idx < 63 && kRunLengthTable[idx] < left) ++idx;
    ++st->runs[idx];
    rv->values.emplace_back(static_cast<uint8_t>(kTypeTree), TypeWord(kSkip, idx));
    left -= std::min<uint64_t>(left, kRunLengthTable[idx]);
  }
}

// Walks the records in order, keeping what the decoder shows of the one
// before, so that every block is chosen against it.
class RecordWalker {
 public:
  RecordWalker(const EncoderOptions& o, const std::vector<Picture>& pictures, const std::vector<uint8_t>& bounds,
               Workers* workers, const std::vector<std::vector<BlockProfile>>* profiles = nullptr)
      : o_(o), pictures_(pictures), bounds_(bounds), workers_(workers), profiles_(profiles) {}

  /// Analyses record r; records come in order from 0.
  void Analyse(uint32_t r, RecordValues* rv, EncodeStats* st) {
    const size_t frames = pictures_.size() + o_.holdFrames;
    if (r >= pictures_.size() && r < frames) {
      HeldFrame(o_, rv, st);
      return;
    }
    const uint32_t bound = bounds_[r];
    // The ring record brings back what frame 0 shows.
    const std::vector<uint8_t>& target = r >= frames ? *shown0_ : pictures_[r].pixels;
    const std::vector<uint8_t>* prev = r > 0 ? shownPrev_ : nullptr;
    const std::vector<uint8_t>* shown = &target;
    if (bound) {
      const Palette& palette = pictures_[r >= frames ? 0 : r].palette;
      if (!distValid_ || palette != distPalette_) {
        dist_.From(palette);
        distPalette_ = palette;
        distValid_ = true;
      }
      std::vector<uint8_t>& buffer = buffers_[next_];
      next_ ^= 1;
      buffer = target;  // pixels outside whole blocks, never shown
      const std::vector<BlockProfile>* profiles =
          profiles_ && r < frames && r < profiles_->size() && !(*profiles_)[r].empty() ? &(*profiles_)[r] : nullptr;
      AnalyseRecord(o_, target, prev, bound, &dist_, &buffer, rv, st, workers_, profiles);
      shown = &buffer;
    } else {
      AnalyseRecord(o_, target, prev, 0, nullptr, nullptr, rv, st);
    }
    if (r == 0) {
      first_ = bound ? *shown : std::vector<uint8_t>{};
      shown0_ = bound ? &first_ : &pictures_[0].pixels;
    }
    shownPrev_ = shown;
  }

 private:
  const EncoderOptions& o_;
  const std::vector<Picture>& pictures_;
  const std::vector<uint8_t>& bounds_;
  Workers* workers_;
  const std::vector<std::vector<BlockProfile>>* profiles_;
  const std::vector<uint8_t>* shownPrev_ = nullptr;
  const std::vector<uint8_t>* shown0_ = nullptr;
  std::vector<uint8_t> buffers_[2], first_;
  unsigned next_ = 0;
  Distances dist_;
  Palette distPalette_{};
  bool distValid_ = false;
};

// One encoding of the whole movie with the given error bound per record.
// The first pass's values are kept for the second while they would take at
// most this much memory (counted at 4 bytes for every value a record could
// hold); beyond it the second pass analyses the pictures again.
constexpr uint64_t kKeptValueBytes = uint64_t{512} << 20;

// What an encoding leaves for a fit to estimate the next from: each
// record's video bytes, and how they compare with the ordinary code
// lengths of their values (recent-value leaves make them shorter), and
// the trees.
struct Coded {
  std::vector<uint32_t> videoSizes;
  std::vector<double> scale;
  CodeLengths lengths;  // of the trees
};

bool EncodeOnce(const EncoderOptions& o, const std::vector<Picture>& pictures, const std::vector<uint8_t>& bounds,
                uint32_t pass, Workers* workers, std::vector<uint8_t>* out, std::string* error, EncodeStats& st,
                Coded* coded = nullptr, const std::vector<std::vector<BlockProfile>>* profiles = nullptr,
                std::vector<RecordValues>* given = nullptr, const EncodeStats* givenStats = nullptr,
                bool* written = nullptr) {
  st = EncodeStats{};
  const uint32_t frames = static_cast<uint32_t>(pictures.size()) + o.holdFrames;
  const uint32_t records = frames + (o.ring ? 1 : 0);
  auto pictureOf = [&](uint32_t r) -> const Picture& {
    return pictures[r == frames ? 0 : std::min<size_t>(r, pictures.size() - 1)];
  };
  auto progress = [&](uint32_t done) {
    if (o.progress) o.progress(pass, done, 2 * records);
  };

  try {
    // First pass: the statistics of every value tree over the whole movie.
    std::array<TreeStats, 4> stats;
    RecordWalker first(o, pictures, bounds, workers, profiles);
    const uint64_t mostValues = uint64_t{o.width / 4} * (o.height / 4) * 9;  // a type word and 8 values a block
    const bool keep = given || mostValues * 4 * records <= kKeptValueBytes;
    std::vector<RecordValues> kept;
    if (given) {
      kept = std::move(*given);
      st.blocks = givenStats->blocks;
      st.runs = givenStats->runs;
      st.inexactBlocks = givenStats->inexactBlocks;
      st.largestError = givenStats->largestError;
    } else {
      kept.resize(keep ? records : 0);
    }
    // Which recent values each value equalled, kept for counting the
    // records' sizes when they are counted.
    const bool counting = written && keep;
    std::vector<std::vector<uint8_t>> masks(counting ? records : 1);
    for (uint32_t r = 0; r < records; ++r) {
      RecordValues scratch;
      RecordValues& rv = keep ? kept[r] : scratch;
      if (!given) first.Analyse(r, &rv, &st);
      progress(r + 1);
      std::vector<uint8_t>& mask = masks[counting ? r : 0];
      mask.resize(rv.values.size());
      CountValues(rv, &stats, mask.data());
    }
    std::array<ValueTree, 4> trees;
    ByteTreeState state;
    for (int t = 0; t < 4; ++t) {
      TreePlan plan = PlanTree(Occurrences(stats[t]), state, o.useEscapes, o.maxCodeLength, error);
      trees[t] = std::move(plan.tree);
      BitWriter scratch;
      trees[t].Write(scratch, state);  // advance the byte trees in effect
      std::vector<int32_t>().swap(stats[t].row);
      std::vector<std::array<uint64_t, 8>>().swap(stats[t].counts);
    }
    // The decoder tells nodes from leaves by a value that no leaf holds.
    // Value 0 is never free: the library keeps it for recent-value leaves,
    // absent trees and unused node words.
    {
      std::vector<bool> taken(65536, false);
      size_t count = 0;
      auto take = [&](uint32_t v) {
        if (!taken[v]) {
          taken[v] = true;
          ++count;
        }
      };
      take(0);
      for (const ValueTree& t : trees) {
        if (!t.Present()) continue;
        for (uint32_t v : t.Body().Leaves()) {
          bool escape = v == t.Escapes()[0] || v == t.Escapes()[1] || v == t.Escapes()[2];
          take(escape ? 0 : v);
        }
      }
      if (count == 65536)
        return Fail(error, "the trees would hold every 16-bit value but 0; the format cannot code such pictures");
    }

    RawMovie movie;
    movie.trees = WriteTreesSection(trees, &movie.header.treeSize);
    for (int t = 0; t < 4; ++t) {
      st.leaves[t] = trees[t].Present() ? static_cast<uint32_t>(trees[t].LeafCount()) : 0;
      st.treeSize[t] = movie.header.treeSize[t];
    }

    // Sound cuts per track.
    std::array<std::vector<uint64_t>, 7> cuts;
    for (int n = 0; n < 7; ++n) {
      if (!o.tracks[n]) continue;
      const SoundInput& s = *o.tracks[n];
      cuts[n] = SoundCuts(o, frames, s.pcm.size() / s.format.FrameBytes(), s.format.rate);
      movie.header.trackFormat[n] = s.format.Word();
    }

    CodeLengths scratchLengths;
    CodeLengths& lengths = coded ? coded->lengths : scratchLengths;
    if (coded) {
      coded->videoSizes.assign(records, 0);
      coded->scale.assign(records, 1.0);
      lengths.From(trees);
    }
    // With `written`, the records' sizes are counted from the kept values
    // first, and the movie is written only when they are within the rate.
    if (counting) {
      *written = false;
      const CodedBits counter(trees, coded ? &lengths : nullptr);
      Palette before{};
      std::vector<uint32_t> sizes(records);
      std::array<uint64_t, 4> escapes{};
      uint64_t videoBytes = 0;
      for (uint32_t r = 0; r < records; ++r) {
        uint64_t size = 0;
        const Palette& pal = pictureOf(r).palette;
        if (r == 0 || pal != before) size += EncodePaletteChange(before, pal).size();
        before = pal;
        const uint32_t slice = r == frames ? 0 : r;
        for (int n = 0; n < 7; ++n) {
          if (!o.tracks[n]) continue;
          const SoundInput& s = *o.tracks[n];
          const size_t fb = s.format.FrameBytes();
          const size_t from = cuts[n][slice] * fb, to = cuts[n][slice + 1] * fb;
          if (to == from) continue;
          std::span<const uint8_t> pcm(s.pcm.data() + from, to - from);
          if (pcm.size() > 0xFFFFFFF0u) return Fail(error, "a frame's sound is too long");
          size += s.format.compressed ? CompressedAudioChunk(pcm, s.format.stereo, s.format.sixteen).size()
                                      : RawAudioChunk(pcm).size();
        }
        uint64_t plain = 0;
        const uint64_t bits = counter.Of(kept[r], masks[r].data(), &escapes, &plain);
        std::vector<uint8_t>().swap(masks[r]);
        const uint64_t video = (bits + 31) / 32 * 4;  // padded to 4 bytes
        videoBytes += video;
        size += video;
        if (size > 0xFFFFFFFFu) return Fail(error, "a frame record is too long");
        sizes[r] = static_cast<uint32_t>(size);
        if (coded) {
          coded->videoSizes[r] = static_cast<uint32_t>(video);
          if (plain) coded->scale[r] = std::min(1.0, double(video) * 8 / double(plain));
        }
      }
      if (!Fits(o, sizes)) {
        st.escapes = escapes;
        st.videoBytes = videoBytes;
        st.recordSizes = std::move(sizes);
        st.recordBound = bounds;
        st.highestRate = OneSecondRate(st.recordSizes, o.frameRate, &st.highestRateRecord);
        out->clear();
        return true;
      }
      *written = true;
    }

    Palette previous{};
    RecordWalker second(o, pictures, bounds, workers, profiles);
    for (uint32_t r = 0; r < records; ++r) {
      RecordParts parts;
      const Palette& pal = pictureOf(r).palette;
      if (r == 0 || pal != previous) {
        parts.palette = EncodePaletteChange(previous, pal);
        ++st.paletteChunks;
        st.paletteBytes += parts.palette->size();
      }
      previous = pal;
      uint32_t slice = r == frames ? 0 : r;
      for (int n = 0; n < 7; ++n) {
        if (!o.tracks[n]) continue;
        const SoundInput& s = *o.tracks[n];
        size_t fb = s.format.FrameBytes();
        size_t from = cuts[n][slice] * fb, to = cuts[n][slice + 1] * fb;
        if (to == from) continue;
        std::span<const uint8_t> pcm(s.pcm.data() + from, to - from);
        if (pcm.size() > 0xFFFFFFF0u) return Fail(error, "a frame's sound is too long");
        parts.audio[n] = s.format.compressed
                             ? CompressedAudioChunk(pcm, s.format.stereo, s.format.sixteen)
                             : RawAudioChunk(pcm);
        st.audioBytes += parts.audio[n]->size();
        movie.header.trackChunkMax[n] =
            std::max(movie.header.trackChunkMax[n], static_cast<uint32_t>(pcm.size()));
      }
      // Second pass: the same analysis again, now coded.
      RecordValues again;
      if (!keep) {
        EncodeStats ignored;
        second.Analyse(r, &again, &ignored);
      }
      const RecordValues& rv = keep ? kept[r] : again;
      FrameStream fs(trees);
      for (const auto& [tree, v] : rv.values) fs.PutValue(tree, v);
      for (int t = 0; t < 4; ++t) st.escapes[t] += fs.RecentUses(t);
      uint64_t plain = 0;
      if (coded)
        for (const auto& [tree, v] : rv.values) plain += lengths.Of(tree, v);
      if (keep) RecordValues().values.swap(kept[r].values);
      parts.video = fs.Finish();
      st.videoBytes += parts.video.size();
      if (coded) {
        coded->videoSizes[r] = static_cast<uint32_t>(parts.video.size());
        if (plain) coded->scale[r] = std::min(1.0, double(parts.video.size()) * 8 / double(plain));
      }
      std::vector<uint8_t> bytes = parts.Bytes();
      if (bytes.size() > 0xFFFFFFFFu) return Fail(error, "a frame record is too long");
      movie.AddRecord(parts.Type(), bytes);
      st.recordSizes.push_back(static_cast<uint32_t>(bytes.size()));
      progress(records + r + 1);
    }
    movie.header.width = o.width;
    movie.header.height = o.height;
    movie.header.frameRate = o.frameRate;
    movie.header.headerFlags = (o.ring ? kRingRecord : 0) | o.heightMode;
    movie.FillCounts();
    st.treeDataSize = movie.header.treeDataSize;
    *out = AssembleMovie(movie);
    st.movieBytes = out->size();
    st.recordBound = bounds;
    st.highestRate = OneSecondRate(st.recordSizes, o.frameRate, &st.highestRateRecord);
  } catch (const std::bad_alloc&) {
    return Fail(error, "out of memory");
  } catch (const std::exception& e) {
    return Fail(error, e.what());
  }
  return true;
}

// The profiles of every picture's blocks are kept through a fit while they
// take at most this much memory; beyond it they are worked out again where
// they are needed.
constexpr uint64_t kKeptProfileBytes = uint64_t{256} << 20;

// The bits a sequence of values takes with the ordinary leaves of a code
// made for it, about.  Where a value repeats one of the last three of its
// tree, a recent-value leaf codes it when that is shorter (the saving is in
// each record's scale, from the encoding before), which leaves the value's
// ordinary code as long as its other occurrences make it: each occurrence
// of v costs log2(n / f(v)), n the tree's occurrences and f(v) those of v
// that repeat no recent value, or all of v's when they outnumber the
// repeats of the whole tree (then its own leaf is the shorter); with at
// least a bit for each occurrence of a value more frequent than all others
// together (a code is never shorter).  Worked out as values are added, each
// value's share as of its last occurrence.
class SelfCost {
 public:
  explicit SelfCost(bool) {}
  SelfCost(const SelfCost&) = delete;
  SelfCost& operator=(const SelfCost&) = delete;
  void Add(uint8_t tree, uint16_t v, bool recent) {
    Count*& page = pages_[tree & 3][v >> 8];
    if (!page) page = made_.emplace_back(std::make_unique<Page>())->data();
    Count& c = page[v & 0xFF];
    // The sums grow by the same steps in the same order whatever the way
    // (adding 0 leaves a sum as it is): a repeat adds 0 to the fresh sum.
    sumAll_[tree] += StepXLogX(c.all);
    const double freshStep = StepXLogX(c.fresh);
    sumFresh_[tree] += recent ? 0.0 : freshStep;
    ++c.all;
    c.fresh += !recent;
    repeats_[tree] += recent;
    ++total_[tree];
    const uint32_t f = std::max<uint32_t>(1, c.all > repeats_[tree] ? c.all : c.fresh);
    const double share = double(c.all) * Log2(f);
    sum_[tree] += share - c.share;
    c.share = share;
    most_[tree] = std::max(most_[tree], f);
  }
  double TreeBits(int t) const {  // the bits of tree t's values
    if (total_[t] == 0) return 0;
    const double n = double(total_[t]), m = double(most_[t]), e = double(repeats_[t]);
    // A tree without recent-value leaves is taken where it is the cheaper
    // (few values, or few repeats): then each value's code is as long as
    // all its occurrences make it.
    const double plain = n * std::log2(n) - sumAll_[t];
    const double withRepeats = n * std::log2(n) - sumFresh_[t] - (e > 0 ? e * std::log2(e) : 0);
    double bits = plain <= withRepeats ? plain : n * std::log2(n) - sum_[t];
    if (2 * m > n) bits += m * (1 - std::log2(n / m));
    return bits;
  }

 private:
  struct Count {
    uint32_t all = 0, fresh = 0;
    double share = 0;  // all * log2 f, as last worked out
  };
  // log2 c and (c + 1) log2 (c + 1) - c log2 c (0 log2 0 is 0) of the counts
  // below 2^16, looked up.
  struct Logs {
    std::vector<double> log2 = std::vector<double>(size_t{1} << 16), step = std::vector<double>(size_t{1} << 16);
    Logs() {
      std::vector<double> xlog2(log2.size());
      for (size_t k = 1; k < log2.size(); ++k) {
        log2[k] = std::log2(double(k));
        xlog2[k] = double(k) * log2[k];
      }
      for (size_t k = 0; k + 1 < step.size(); ++k) step[k] = xlog2[k + 1] - xlog2[k];
    }
  };
  static const Logs& Tables() {
    static const Logs logs;
    return logs;
  }
  double Log2(uint32_t c) const { return c < kLogged ? log2_[c] : std::log2(double(c)); }
  double XLogX(uint32_t c) const { return c < kLogged ? double(c) * log2_[c] : double(c) * std::log2(double(c)); }
  double StepXLogX(uint32_t c) const { return c + 1 < kLogged ? step_[c] : XLogX(c + 1) - XLogX(c); }
  static constexpr uint32_t kLogged = uint32_t{1} << 16;
  const double* log2_ = Tables().log2.data();
  const double* step_ = Tables().step.data();
  // By tree, by value: pages of 256 values, made as values are seen (most
  // trees hold few of the 65536, and a page not made is no memory touched).
  using Page = std::array<Count, 256>;
  std::array<std::array<Count*, 256>, 4> pages_{};
  std::vector<std::unique_ptr<Page>> made_;
  std::array<double, 4> sum_{}, sumAll_{}, sumFresh_{};  // sums over values of all log2 f, all log2 all, fresh log2 fresh
  std::array<uint64_t, 4> total_{}, repeats_{};
  std::array<uint32_t, 4> most_{};
};

// The smallest level from `low` to `high` at which `fits` holds, `high`
// when none does, for a `fits` that holds from some level on; looked for
// from `start`: it and the level next to it first, then by halving.
template <typename Fits>
uint8_t SmallestFitting(uint8_t low, uint8_t high, uint8_t start, const Fits& fits) {
  // Below lo nothing fits (lo itself unknown when lo == low); at hi it fits
  // or hi is high.
  int lo = int{low} - 1, hi = high;
  start = std::clamp(start, low, high);
  if (fits(start)) {
    if (start == low) return start;
    if (!fits(static_cast<uint8_t>(start - 1))) return start;
    hi = start - 1;
  } else {
    if (start == high) return high;
    if (fits(static_cast<uint8_t>(start + 1))) return static_cast<uint8_t>(start + 1);
    lo = start + 1;
    if (lo == high || !fits(high)) return high;
  }
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (fits(static_cast<uint8_t>(mid))) hi = mid;
    else lo = mid;
  }
  return static_cast<uint8_t>(hi);
}

// A fit's bounds in one walk through the records, in order: each record
// gets the smallest step of the ladder at which its estimated size
// (RecordEstimate, with the code lengths of the last encoding) is within
// what the windows it is in leave it (Allowances, with the sizes of the
// first encoding as what the records after it are expected to hold), each
// judged against what the record before shows with its bound.  Held
// frames keep their bounds.  `correct`: the lengths are not those of a
// fitted encoding, and the estimates are corrected as the walk goes.
void WalkBounds(const EncoderOptions& o, const std::vector<Picture>& pictures, const std::vector<uint32_t>& first,
                const std::vector<uint32_t>& lastSizes, const Coded& last, double share,
                const std::vector<uint8_t>& baseLevel, const std::vector<uint8_t>& baseBounds, Workers* workers,
                std::vector<std::vector<BlockProfile>>* profiles, bool keepProfiles, std::vector<uint8_t>* level,
                std::vector<uint8_t>* bounds, std::vector<RecordValues>* values, EncodeStats* walked, bool correct) {
  const size_t records = first.size();
  const uint32_t frames = static_cast<uint32_t>(pictures.size()) + o.holdFrames;
  const uint8_t top = static_cast<uint8_t>(kErrorLadder.size() - 1);
  const CodeLengths& lengths = last.lengths;
  Allowances allowances(o, records);
  std::vector<uint32_t> sizes = first;
  Distances dist;
  Palette distPalette{};
  bool distValid = false;
  std::vector<uint8_t> buffer, shown0;
  const std::vector<uint8_t>* shownPrev = nullptr;
  std::vector<BlockProfile> scratch;
  // With `correct`, the code lengths (those of the last encoding) may be far
  // from what the trees of the walk's values will give: the estimates are
  // scaled by the bits the values walked so far would take with codes made
  // for them (SelfCost) over the bits they take with those lengths.
  SelfCost self(correct);
  uint8_t guess = 0;  // where the next record's search starts
  std::array<double, 4> correction{1, 1, 1, 1}, withLengths{};
  for (size_t r = 0; r < records; ++r) {
    (*level)[r] = baseLevel[r];
    (*bounds)[r] = baseBounds[r];
    if (r >= pictures.size() && r < frames) {  // held: one Skip run, nothing changes
      RecordValues scratch;
      HeldFrame(o, values ? &(*values)[r] : &scratch, walked);
      continue;
    }
    const std::vector<uint8_t>& target = r >= frames ? shown0 : pictures[r].pixels;
    const Palette& palette = pictures[r >= frames ? 0 : r].palette;
    if (!distValid || palette != distPalette) {
      dist.From(palette);
      distPalette = palette;
      distValid = true;
    }
    const std::vector<uint8_t>* prev = r > 0 ? shownPrev : nullptr;
    auto boundAt = [&](uint8_t l) {
      return l == baseLevel[r] ? baseBounds[r] : std::max(baseBounds[r], kErrorLadder[l]);
    };
    // The profiles of the picture's blocks, worked out as they are needed.
    scratch.clear();
    std::vector<BlockProfile>& prof = r < frames && keepProfiles ? (*profiles)[r] : scratch;
    const uint64_t allowed = allowances.Of(r, sizes, share);
    std::optional<RecordEstimate> estimate;
    if (allowed != UINT64_MAX) {
      const uint64_t other = lastSizes[r] - last.videoSizes[r];
      estimate.emplace(o, target, prev, &prof, dist, lengths, workers);
      auto bytesAt = [&](uint8_t l) {
        return other +
               (static_cast<uint64_t>(estimate->Bits(boundAt(l), correction) * last.scale[r]) + 31) / 32 * 4;
      };
      // The smallest step that fits (the largest when none does), sizes
      // shrinking as bounds grow.  Pictures in a row are much alike: the
      // search starts at the step the record before took and looks at its
      // neighbours first, then halves what is left.
      std::array<uint64_t, kErrorLadder.size()> at;
      at.fill(UINT64_MAX);
      auto sizeAt = [&](uint8_t l) {
        if (at[l] == UINT64_MAX) at[l] = bytesAt(l);
        return at[l];
      };
      const uint8_t chosen = SmallestFitting(baseLevel[r], top, std::max(baseLevel[r], guess),
                                             [&](uint8_t l) { return sizeAt(l) <= allowed; });
      guess = chosen;
      const uint64_t size = sizeAt(chosen);
      (*level)[r] = chosen;
      (*bounds)[r] = boundAt(chosen);
      sizes[r] = static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
    }
    // What the record shows, and its values as the encoding will take them.
    RecordValues scratchValues;
    RecordValues* rv = values ? &(*values)[r] : &scratchValues;
    const std::vector<uint8_t>* shown = &target;
    if ((*bounds)[r]) {
      // What the record shows is made over what the one before shows: the
      // blocks kept as before are there already (the analysis has read the
      // frame before when it writes a block), and what lies outside whole
      // blocks is never shown.
      if (shownPrev != &buffer) buffer = prev ? *prev : target;
      AnalyseRecord(o, target, prev, (*bounds)[r], &dist, &buffer, rv, walked, workers, &prof,
                    estimate ? &*estimate : nullptr);
      shown = &buffer;
    } else {
      if (values) AnalyseRecord(o, target, prev, 0, nullptr, nullptr, rv, walked);
    }
    if (r == 0) shown0 = *shown;
    shownPrev = r == 0 ? &shown0 : shown;
    if (correct) {
      std::array<RecentValues, 4> recent{};
      for (const auto& [tree, v] : rv->values) {
        const auto& R = recent[tree].r;
        self.Add(tree, v, v == R[0] || v == R[1] || v == R[2]);
        recent[tree].Update(v);
        withLengths[tree] += lengths.Of(tree, v);
      }
      // Each tree's values by their own ratio (their mix changes as bounds
      // grow, the ratios much less); a Mono block's two trees together.
      auto ratio = [&](double bits, double with) { return with > 0 ? std::clamp(bits / with, 0.25, 4.0) : 1.0; };
      correction[kTypeTree] = ratio(self.TreeBits(kTypeTree), withLengths[kTypeTree]);
      correction[kFullTree] = ratio(self.TreeBits(kFullTree), withLengths[kFullTree]);
      correction[kMonoColourTree] = correction[kMonoMapTree] =
          ratio(self.TreeBits(kMonoColourTree) + self.TreeBits(kMonoMapTree),
                withLengths[kMonoColourTree] + withLengths[kMonoMapTree]);
    }
  }
}

}  // namespace

bool EncodeMovie(const EncoderOptions& o, const std::vector<Picture>& pictures,
                 std::vector<uint8_t>* out, std::string* error, EncodeStats* stats) {
  std::string scratchError;
  if (!error) error = &scratchError;
  EncodeStats localStats;
  EncodeStats& st = stats ? *stats : localStats;
  if (pictures.empty()) return Fail(error, "a movie needs at least one picture");
  if (o.width == 0 || o.height == 0) return Fail(error, "width and height must not be 0");
  if (uint64_t{o.width} * o.height > (uint64_t{1} << 30))
    return Fail(error, "pictures larger than 2^30 pixels are not supported");
  if (o.heightMode & ~kHeightMask) return Fail(error, "height mode must be made of bits 1 and 2");
  if (pictures.size() + uint64_t{o.holdFrames} >= 0xFFFFFFFFu) return Fail(error, "too many pictures");
  const size_t pixels = size_t{o.width} * o.height;
  for (size_t i = 0; i < pictures.size(); ++i) {
    if (pictures[i].pixels.size() != pixels)
      return Fail(error, "picture " + std::to_string(i) + " has " +
                             std::to_string(pictures[i].pixels.size()) + " pixels, expected " +
                             std::to_string(pixels));
    std::string why;
    if (!Is6BitPalette(pictures[i].palette, &why))
      return Fail(error, "picture " + std::to_string(i) + ": " + why);
  }
  for (int n = 0; n < 7; ++n) {
    if (!o.tracks[n]) continue;
    const SoundInput& s = *o.tracks[n];
    if (s.format.rate == 0 || s.format.rate > kTrackRateMask)
      return Fail(error, "track " + std::to_string(n) + ": sample rate must be 1 to 16777215");
    if (s.pcm.size() % s.format.FrameBytes() != 0)
      return Fail(error, "track " + std::to_string(n) + ": sound is not made of whole sample frames");
  }

  const uint32_t records = static_cast<uint32_t>(pictures.size()) + o.holdFrames + (o.ring ? 1 : 0);
  const uint8_t base = static_cast<uint8_t>(std::min<uint32_t>(o.maxError, 255));
  std::vector<uint8_t> bounds(records, base), level(records, 0);
  for (uint8_t& l : level)
    while (l + 1u < kErrorLadder.size() && kErrorLadder[l] < base) ++l;
  // The ring record brings back exactly what frame 0 shows, since frame 1
  // was coded against that; only a fit may loosen it.
  if (o.ring) bounds.back() = level.back() = 0;
  const std::vector<uint8_t> baseLevel = level, baseBounds = bounds;
  Workers workers(std::max<uint32_t>(1, o.threads));
  Coded coded;
  // With a rate, the movie at its given bounds is written only when it is
  // within the rate; else its sizes and trees are where the fit starts.
  bool written = true;
  if (!EncodeOnce(o, pictures, bounds, 1, &workers, out, error, st, o.maxRate ? &coded : nullptr, nullptr, nullptr,
                  nullptr, o.maxRate ? &written : nullptr))
    return false;
  st.passes = 1;
  const uint64_t firstRate = st.highestRate;
  st.firstRate = firstRate;
  if (!o.maxRate || (written && Fits(o, st.recordSizes))) return true;

  // Fitting: bounds from a walk through the records with estimated sizes
  // (corrected as it goes for the code lengths of the unfitted movie), then
  // an encoding to see; where a window still holds too much, the walk again
  // with the code lengths of that encoding (and after that with smaller
  // budgets too).
  const uint64_t blocks = uint64_t{o.width / 4} * (o.height / 4);
  const bool keepProfiles = blocks * sizeof(BlockProfile) * pictures.size() <= kKeptProfileBytes;
  std::vector<std::vector<BlockProfile>> profiles(keepProfiles ? pictures.size() + o.holdFrames : 0);
  const std::vector<uint32_t> first = st.recordSizes;
  uint32_t pass = 1;
  double share = 1.0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    // The walk's values go to the encoding while they take little memory;
    // else it analyses the pictures again with the walk's bounds.
    const bool keepValues = uint64_t{o.width / 4} * (o.height / 4) * 9 * 4 * records <= kKeptValueBytes;
    std::vector<RecordValues> values(keepValues ? records : 0);
    EncodeStats walked, tried;
    WalkBounds(o, pictures, first, st.recordSizes, coded, share, baseLevel, baseBounds, &workers, &profiles,
               keepProfiles, &level, &bounds, keepValues ? &values : nullptr, &walked, attempt == 0);
    Coded codedNow;
    std::vector<uint8_t> bytes;
    if (!EncodeOnce(o, pictures, bounds, ++pass, &workers, &bytes, error, tried, &codedNow,
                    keepProfiles ? &profiles : nullptr, keepValues ? &values : nullptr, &walked))
      return false;
    double worst = 0;
    const bool fits = Fits(o, tried.recordSizes, &worst);
    *out = std::move(bytes);
    st = std::move(tried);
    st.passes = pass;
    st.firstRate = firstRate;
    if (fits) return true;
    coded = std::move(codedNow);
    // A first walk that missed missed by its estimates: the next has the
    // code lengths of this encoding and the whole budgets again.
    if (attempt > 0) share *= 0.98 / worst;
  }

  // Still too heavy: a step at a time from there, as far as the ladder goes.
  for (bool encoded = true;; encoded = false) {
    if (!encoded) {
      if (!EncodeOnce(o, pictures, bounds, ++pass, &workers, out, error, st, nullptr,
                      keepProfiles ? &profiles : nullptr))
        return false;
      st.passes = pass;
      st.firstRate = firstRate;
    }
    if (Fits(o, st.recordSizes)) {
      // Fitted: give back what the fit took beyond need, a step at a time,
      // as long as the movie still fits; after a try that does not fit,
      // with half as many records.
      size_t most = records;
      for (int round = 0; round < 5 && most > 0; ++round) {
        std::vector<uint8_t> tryLevel = level, tryBounds = bounds, bytes;
        const size_t lowered = LowerBounds(o, st.recordSizes, baseLevel, baseBounds, most, &tryLevel, &tryBounds);
        if (!lowered) break;
        EncodeStats tried;
        if (!EncodeOnce(o, pictures, tryBounds, ++pass, &workers, &bytes, error, tried, nullptr,
                        keepProfiles ? &profiles : nullptr))
          return false;
        st.passes = pass;
        if (!Fits(o, tried.recordSizes)) {
          most = lowered / 2;
          continue;
        }
        *out = std::move(bytes);
        st = std::move(tried);
        st.passes = pass;
        st.firstRate = firstRate;
        level = std::move(tryLevel);
        bounds = std::move(tryBounds);
      }
      return true;
    }
    if (!RaiseBounds(o, st.recordSizes, pass, &level, &bounds))
      return Fail(error, "cannot bring the highest one-second rate down to " + std::to_string(o.maxRate) +
                             " bytes: it is still " + std::to_string(st.highestRate) +
                             " bytes with every block of the heaviest second taken at the largest error "
                             "(its sound and palettes alone are too heavy)");
  }
}

}  // namespace vexla::writer
