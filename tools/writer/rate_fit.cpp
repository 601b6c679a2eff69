// Rate fitting: the windows of records a player reads in a second (and,
// with sound, in less), what each may hold under EncoderOptions::maxRate,
// and the steps that raise and lower records' error bounds to meet it.
#include <algorithm>

#include "tools/writer/encoder_parts.h"

namespace vexla::writer {

uint64_t OneSecondRate(const std::vector<uint32_t>& sizes, int32_t frameRate, uint32_t* startRecord) {
  const uint64_t period = frameRate > 0 ? uint64_t(frameRate) * 100 : frameRate < 0 ? uint64_t(-int64_t{frameRate}) : 0;
  const uint64_t perSecond = period ? std::max<uint64_t>(1, 100000 / period) : 100000;
  const uint64_t n = sizes.size();
  if (startRecord) *startRecord = 0;
  if (n <= perSecond) {
    uint64_t total = 0;
    for (uint32_t v : sizes) total += v;
    return total;
  }
  uint64_t window = 0, best = 0;
  for (uint64_t i = 0; i < perSecond; ++i) window += sizes[i];
  for (uint64_t s = 1; s + perSecond < n; ++s) {
    window += uint64_t{sizes[s + perSecond - 1]} - sizes[s - 1];
    if (window > best) {
      best = window;
      if (startRecord) *startRecord = static_cast<uint32_t>(s);
    }
  }
  return best;
}

namespace parts {

namespace {

// The windows of records a fit keeps within the rate, each with what its
// records may hold.  A player reads the frames of a second in a second;
// a fitted movie leaves 15% of the rate free (kReadShare) for what the
// player does besides reading (decoding, showing, the sound), and a read
// block of 4096 bytes for the reads' granularity.  The windows:
//  - every second of frames (one frame more than the library's whole
//    frames per second when the rate is not a whole number: 15 for a
//    period of 6667), the last second too, which the library leaves out of
//    its figure, so that its figure fits as well;
//  - with sound, every shorter run of frames, which must be read in its own
//    time plus half the sound lead: the frame after a run of heavy records
//    has to be read before the sound that came ahead of the pictures runs
//    out.  (Without sound nothing is ever late: the sound clock alone makes
//    a player skip.)
// Record 0 is read while the movie opens.  Windows come in order of their
// first record.
struct Window {
  uint64_t from, count, budget;
};
constexpr uint64_t kReadShareNum = 85, kReadShareDen = 100;

uint64_t Period(int32_t frameRate) {
  return frameRate > 0 ? uint64_t(frameRate) * 100 : frameRate < 0 ? uint64_t(-int64_t{frameRate}) : 0;
}

std::vector<Window> Windows(uint64_t n, const EncoderOptions& o) {
  const uint64_t period = Period(o.frameRate);
  const uint64_t perSecond = period ? std::max<uint64_t>(1, (100000 + period - 1) / period) : 100000;
  const uint64_t read = o.maxRate * kReadShareNum / kReadShareDen;
  const uint64_t block = std::min<uint64_t>(4096, read / 16);
  const uint64_t second = read - block;
  std::vector<Window> out;
  if (n <= perSecond) {
    out.push_back({0, n, second});
    return out;
  }
  bool sound = false;
  for (const auto& t : o.tracks) sound |= t.has_value();
  const uint64_t slack = uint64_t{o.soundLeadMs} * 100 / 2;  // 10 us units
  for (uint64_t s = 1; s < n; ++s) {
    for (uint64_t c = 1; sound && c < perSecond && s + c <= n; ++c) {
      const uint64_t time = c * period + slack;
      if (time >= 100000) break;
      const uint64_t budget = read * time / 100000;
      out.push_back({s, c, budget > block ? budget - block : 0});
    }
    if (s + perSecond <= n) out.push_back({s, perSecond, second});
  }
  return out;
}

uint64_t WindowSum(const std::vector<uint32_t>& sizes, const Window& w) {
  uint64_t sum = 0;
  for (uint64_t r = w.from; r < w.from + w.count; ++r) sum += sizes[r];
  return sum;
}


}  // namespace

bool Fits(const EncoderOptions& o, const std::vector<uint32_t>& sizes, double* worst) {
  bool fits = true;
  if (worst) *worst = 0;
  for (const Window& w : Windows(sizes.size(), o)) {
    const uint64_t sum = WindowSum(sizes, w);
    fits &= sum <= w.budget;
    if (worst) *worst = std::max(*worst, w.budget ? double(sum) / double(w.budget) : sum ? 1e9 : 0.0);
    if (!fits && !worst) return false;
  }
  return fits;
}

Allowances::Allowances(const EncoderOptions& o, size_t records) : firstAt_(records + 1) {
  for (const Window& w : Windows(records, o)) windows_.push_back({w.from, w.count, w.budget});
  std::fill(firstAt_.begin(), firstAt_.end(), windows_.size());
  for (size_t w = windows_.size(); w-- > 0;) {
    firstAt_[windows_[w].from] = w;
    longest_ = std::max(longest_, windows_[w].count);
  }
  for (size_t r = records; r-- > 0;) firstAt_[r] = std::min(firstAt_[r], firstAt_[r + 1]);
}

uint64_t Allowances::Of(size_t r, const std::vector<uint32_t>& sizes, double share) const {
  uint64_t most = UINT64_MAX;
  std::vector<uint64_t> rest;
  for (size_t w = firstAt_[r + 1 > longest_ ? r + 1 - longest_ : 0]; w < firstAt_[r + 1]; ++w) {
    const Span& s = windows_[w];
    if (r >= s.from + s.count) continue;
    int64_t left = static_cast<int64_t>(double(s.budget) * share);
    for (uint64_t i = s.from; i < r; ++i) left -= sizes[i];
    if (left <= 0) return 0;
    rest.assign(sizes.begin() + static_cast<ptrdiff_t>(r), sizes.begin() + static_cast<ptrdiff_t>(s.from + s.count));
    uint64_t sum = 0;
    for (uint64_t v : rest) sum += v;
    uint64_t allowed;
    if (sum <= uint64_t(left)) {
      allowed = uint64_t(left) - (sum - rest[0]);  // room to spare goes to r
    } else {
      // The level that cuts the largest expected sizes down to fit.
      const uint64_t own = rest[0];
      std::sort(rest.begin(), rest.end());
      uint64_t below = 0, level = 0;
      for (size_t k = 0; k < rest.size(); ++k) {
        const uint64_t above = rest.size() - k;
        if (below + rest[k] * above >= uint64_t(left)) {
          level = (uint64_t(left) - below) / above;
          break;
        }
        below += rest[k];
      }
      allowed = std::min(own, level);
    }
    most = std::min(most, allowed);
  }
  return most;
}

// Raises the error bounds of records in the windows that hold more than
// maxRate bytes: in each, the largest records above their share of the
// second, one step of the ladder each, until their expected saving covers
// the excess (all of them after a few passes).  False when no record of a
// heavy window can go up.
bool RaiseBounds(const EncoderOptions& o, const std::vector<uint32_t>& sizes, uint32_t pass,
                 std::vector<uint8_t>* level, std::vector<uint8_t>* bounds) {
  const uint8_t top = static_cast<uint8_t>(kErrorLadder.size() - 1);
  std::vector<bool> raised(sizes.size(), false);
  bool any = false, stuck = false;
  for (const Window& w : Windows(sizes.size(), o)) {
    const uint64_t from = w.from, count = w.count, sum = WindowSum(sizes, w);
    if (sum <= w.budget) continue;
    uint64_t excess = sum - w.budget, share = w.budget / count;
    std::vector<uint64_t> candidates;
    for (uint64_t r = from; r < from + count; ++r)
      if ((*level)[r] < top) candidates.push_back(r);
    if (candidates.empty()) {
      stuck = true;
      continue;
    }
    std::stable_sort(candidates.begin(), candidates.end(), [&](uint64_t a, uint64_t b) { return sizes[a] > sizes[b]; });
    uint64_t expected = 0;
    for (uint64_t r : candidates) {
      if (expected >= excess && pass > 1 && pass < 8) break;
      if (sizes[r] <= share && expected > 0) break;
      expected += raised[r] ? 0 : sizes[r] / 4;
      if (!raised[r]) {
        raised[r] = true;
        ++(*level)[r];
        (*bounds)[r] = std::max<uint8_t>((*bounds)[r], kErrorLadder[(*level)[r]]);
        any = true;
      }
    }
  }
  return any || !stuck;
}

// After a fit: gives up to `most` records back a step of quality where the
// windows they are in have room for them to grow to twice their size, the
// most degraded first.  Returns how many.
size_t LowerBounds(const EncoderOptions& o, const std::vector<uint32_t>& sizes, const std::vector<uint8_t>& baseLevel,
                   const std::vector<uint8_t>& baseBounds, size_t most, std::vector<uint8_t>* level, std::vector<uint8_t>* bounds) {
  const auto windows = Windows(sizes.size(), o);
  std::vector<int64_t> room(windows.size());
  std::vector<size_t> firstAt(sizes.size() + 1, windows.size());  // the first window starting at or after r
  uint64_t longest = 0;
  for (size_t w = windows.size(); w-- > 0;) {
    room[w] = static_cast<int64_t>(windows[w].budget) - static_cast<int64_t>(WindowSum(sizes, windows[w]));
    firstAt[windows[w].from] = w;
    longest = std::max(longest, windows[w].count);
  }
  for (size_t r = sizes.size(); r-- > 0;) firstAt[r] = std::min(firstAt[r], firstAt[r + 1]);
  std::vector<uint64_t> candidates;
  for (uint64_t r = 0; r < sizes.size(); ++r)
    if ((*level)[r] > baseLevel[r]) candidates.push_back(r);
  std::stable_sort(candidates.begin(), candidates.end(), [&](uint64_t a, uint64_t b) {
    return (*level)[a] != (*level)[b] ? (*level)[a] > (*level)[b] : sizes[a] < sizes[b];
  });
  size_t lowered = 0;
  for (uint64_t r : candidates) {
    if (lowered == most) break;
    // Windows are in order of their first record: those holding r are a run.
    std::vector<size_t> holding;
    for (size_t w = firstAt[r + 1 > longest ? r + 1 - longest : 0]; w < firstAt[r + 1]; ++w)
      if (r < windows[w].from + windows[w].count) holding.push_back(w);
    bool fits = true;
    for (size_t w : holding) fits &= room[w] >= int64_t{sizes[r]};
    if (!fits) continue;
    for (size_t w : holding) room[w] -= sizes[r];
    --(*level)[r];
    (*bounds)[r] = (*level)[r] == baseLevel[r] ? baseBounds[r] : std::max(baseBounds[r], kErrorLadder[(*level)[r]]);
    ++lowered;
  }
  return lowered;
}

}  // namespace parts
}  // namespace vexla::writer
