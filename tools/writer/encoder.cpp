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
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "tools/writer/writer.h"

namespace vexla::writer {

namespace {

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

std::vector<Occurrence> Occurrences(const TreeStats& stats) {
  std::vector<Occurrence> out;
  out.reserve(stats.size());
  for (const auto& [key, count] : stats)
    out.push_back(Occurrence{static_cast<uint16_t>(key & 0xFFFF), static_cast<uint8_t>(key >> 16), count});
  std::sort(out.begin(), out.end(), [](const Occurrence& a, const Occurrence& b) {
    return a.value != b.value ? a.value < b.value : a.recentMask < b.recentMask;
  });
  return out;
}

// The value sequences of one record, before coding.
struct RecordValues {
  std::vector<std::pair<uint8_t, uint16_t>> values;  // tree, value, in stream order
};

// --- Block analysis ---------------------------------------------------------

void BlockPixels(const std::vector<uint8_t>& picture, uint32_t width, uint32_t bx, uint32_t by,
                 uint8_t out[16]) {
  for (uint32_t y = 0; y < 4; ++y)
    std::memcpy(out + 4 * y, &picture[(4 * by + y) * size_t{width} + 4 * bx], 4);
}

struct BlockChoice {
  BlockKind kind;
  uint8_t colour;  // Solid
  uint8_t pixels[16];
};

BlockChoice ChooseBlock(const uint8_t px[16], const uint8_t* previous) {
  BlockChoice b{};
  std::memcpy(b.pixels, px, 16);
  if (previous && std::memcmp(px, previous, 16) == 0) {
    b.kind = kSkip;
    return b;
  }
  uint8_t c0 = px[0];
  int c1 = -1;
  bool more = false;
  for (int i = 1; i < 16; ++i) {
    if (px[i] == c0) continue;
    if (c1 < 0) {
      c1 = px[i];
    } else if (px[i] != c1) {
      more = true;
      break;
    }
  }
  if (c1 < 0) {
    b.kind = kSolid;
    b.colour = c0;
  } else if (!more) {
    b.kind = kMono;
  } else {
    b.kind = kFull;
  }
  return b;
}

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

// The cheapest block within `bound` of the picture's pixels: Skip, Solid,
// Mono, each exact before within the bound, then an exact Full block.
// `pixels` of the choice are what the decoder will show; `*error` is their
// largest distance from `px`.
BlockChoice ChooseNear(const uint8_t px[16], const uint8_t* previous, uint32_t bound, const Distances& d,
                       int lastSolid, uint32_t* error) {
  *error = 0;
  BlockChoice b = ChooseBlock(px, previous);
  if (b.kind == kSkip) return b;
  auto accept = [&](BlockKind kind, const uint8_t shown[16], uint8_t colour, uint32_t err) {
    BlockChoice c{};
    c.kind = kind;
    c.colour = colour;
    std::memcpy(c.pixels, shown, 16);
    *error = err;
    return c;
  };
  if (previous) {
    uint32_t worst = 0;
    for (int k = 0; k < 16 && worst <= bound; ++k) worst = std::max(worst, d(px[k], previous[k]));
    if (worst <= bound) return accept(kSkip, previous, 0, worst);
  }
  if (b.kind == kSolid) return b;
  uint8_t colours[16];
  int n = 0;
  for (int k = 0; k < 16; ++k)
    if (std::find(colours, colours + n, px[k]) == colours + n) colours[n++] = px[k];
  auto solidError = [&](uint8_t c) {
    uint32_t worst = 0;
    for (int k = 0; k < 16 && worst <= bound; ++k) worst = std::max(worst, d(px[k], c));
    return worst;
  };
  uint8_t fill[16];
  // The colour of the Solid run before continues it at no cost.
  if (lastSolid >= 0) {
    if (uint32_t e = solidError(static_cast<uint8_t>(lastSolid)); e <= bound) {
      std::memset(fill, lastSolid, 16);
      return accept(kSolid, fill, static_cast<uint8_t>(lastSolid), e);
    }
  }
  uint32_t bestError = UINT32_MAX;
  int best = -1;
  for (int i = 0; i < n; ++i) {
    uint32_t e = solidError(colours[i]);
    if (e < bestError) {
      bestError = e;
      best = colours[i];
    }
  }
  if (bestError <= bound) {
    std::memset(fill, best, 16);
    return accept(kSolid, fill, static_cast<uint8_t>(best), bestError);
  }
  if (b.kind == kMono) return b;
  // Mono: the pair of the block's colours that draws it with the smallest
  // largest error.  One of the pair must be near the first pixel, and the
  // other near every pixel the first leaves too far.
  bestError = bound + 1;
  int pa = -1, pb = -1;
  for (int i = 0; i < n; ++i) {
    const uint8_t a = colours[i];
    if (d(px[0], a) > bound) continue;
    int far[16], nf = 0;
    for (int k = 0; k < 16; ++k)
      if (d(px[k], a) > bound) far[nf++] = k;
    if (nf == 0) continue;  // Solid a would have done
    for (int j = 0; j < n; ++j) {
      const uint8_t c = colours[j];
      if (j == i || d(px[far[0]], c) > bound) continue;
      bool covers = true;
      for (int f = 1; f < nf && covers; ++f) covers = d(px[far[f]], c) <= bound;
      if (!covers) continue;
      uint32_t worst = 0;
      for (int k = 0; k < 16 && worst < bestError; ++k) worst = std::max(worst, std::min(d(px[k], a), d(px[k], c)));
      if (worst < bestError) {
        bestError = worst;
        pa = a;
        pb = c;
      }
    }
  }
  if (pa < 0) return b;
  uint8_t two[16];
  for (int k = 0; k < 16; ++k)
    two[k] = static_cast<uint8_t>(d(px[k], static_cast<uint8_t>(pa)) <= d(px[k], static_cast<uint8_t>(pb)) ? pa : pb);
  return accept(kMono, two, 0, bestError);
}

// Type words and values of one record's video data.  With `bound` 0 the
// blocks are exact; otherwise `dist` measures the errors and `shown`
// receives what the decoder shows of the record's blocks.
void AnalyseRecord(const EncoderOptions& o, const std::vector<uint8_t>& cur,
                   const std::vector<uint8_t>* prev, uint32_t bound, const Distances* dist,
                   std::vector<uint8_t>* shown, RecordValues* rv, EncodeStats* st) {
  const uint32_t bw = o.width / 4, bh = o.height / 4;
  const uint64_t total = uint64_t{bw} * bh;
  std::vector<BlockChoice> blocks;
  blocks.reserve(total);
  uint8_t px[16], pp[16];
  int lastSolid = -1;
  for (uint32_t by = 0; by < bh; ++by) {
    for (uint32_t bx = 0; bx < bw; ++bx) {
      BlockPixels(cur, o.width, bx, by, px);
      if (prev) BlockPixels(*prev, o.width, bx, by, pp);
      if (bound == 0) {
        blocks.push_back(ChooseBlock(px, prev ? pp : nullptr));
        continue;
      }
      uint32_t error = 0;
      blocks.push_back(ChooseNear(px, prev ? pp : nullptr, bound, *dist, lastSolid, &error));
      const BlockChoice& b = blocks.back();
      lastSolid = b.kind == kSolid ? b.colour : -1;
      if (error) {
        ++st->inexactBlocks;
        st->largestError = std::max(st->largestError, error);
      }
      for (uint32_t y = 0; y < 4; ++y)
        std::memcpy(&(*shown)[(4 * by + y) * size_t{o.width} + 4 * bx], b.pixels + 4 * y, 4);
    }
  }
  auto put = [&](int tree, uint16_t v) { rv->values.emplace_back(static_cast<uint8_t>(tree), v); };
  size_t i = 0;
  while (i < blocks.size()) {
    const BlockChoice& first = blocks[i];
    size_t end = i + 1;
    while (end < blocks.size() && blocks[end].kind == first.kind &&
           (first.kind != kSolid || blocks[end].colour == first.colour))
      ++end;
    uint32_t n = static_cast<uint32_t>(end - i);
    st->blocks[first.kind] += n;
    std::vector<unsigned> pieces;
    if (end == blocks.size() && (first.kind == kSkip || first.kind == kSolid)) {
      // The last run of the frame may reach past its end: the decoder cuts
      // it there, so one type word covers up to 2048 blocks.
      uint32_t left = n;
      while (left > 2048) {
        pieces.push_back(63);
        left -= 2048;
      }
      unsigned idx = 0;
      while (kRunLengthTable[idx] < left) ++idx;
      pieces.push_back(idx);
    } else {
      pieces = SplitRun(n);
    }
    size_t at = i;
    for (unsigned idx : pieces) {
      ++st->runs[idx];
      put(kTypeTree, TypeWord(first.kind, idx, first.kind == kSolid ? first.colour : 0));
      size_t stop = std::min(blocks.size(), at + kRunLengthTable[idx]);
      for (; at < stop; ++at) {
        const BlockChoice& b = blocks[at];
        if (b.kind == kMono) {
          uint8_t q0 = b.pixels[0], q1 = b.pixels[0];
          for (uint8_t p : b.pixels) {
            q0 = std::min(q0, p);
            q1 = std::max(q1, p);
          }
          uint16_t map = 0;
          for (int k = 0; k < 16; ++k)
            if (b.pixels[k] == q1) map = static_cast<uint16_t>(map | (1u << k));
          put(kMonoColourTree, static_cast<uint16_t>(q0 | (q1 << 8)));
          put(kMonoMapTree, map);
        } else if (b.kind == kFull) {
          for (int y = 0; y < 4; ++y) {
            const uint8_t* p = b.pixels + 4 * y;
            put(kFullTree, static_cast<uint16_t>(p[2] | (p[3] << 8)));
            put(kFullTree, static_cast<uint16_t>(p[0] | (p[1] << 8)));
          }
        }
      }
    }
    i = end;
  }
}

// --- Tree building --------------------------------------------------------------

constexpr uint32_t kEscapeSymbol = 0x10000;  // 0x10000 + k stands for escape k

struct TreePlan {
  ValueTree tree;
  uint64_t bits = 0;  // description + data
};

// Byte trees for the leaves of `shape`: own Huffman trees, or the ones in
// effect when reusing them is cheaper.
void ChooseByteTrees(const TreeShape& shape, const ByteTreeState& state,
                     std::optional<ByteTree>* low, std::optional<ByteTree>* high,
                     uint32_t maxLength) {
  std::array<uint64_t, 256> fl{}, fh{};
  for (uint32_t v : shape.Leaves()) {
    ++fl[v & 0xFF];
    ++fh[v >> 8];
  }
  auto pick = [&](const std::array<uint64_t, 256>& f, const std::optional<ByteTree>& current,
                  std::optional<ByteTree>* out) {
    ByteTree own = ByteTree::FromFrequencies(f, maxLength);
    uint64_t ownBits = own.BodyBits();
    uint64_t reuseBits = 0;
    bool canReuse = current.has_value();
    for (uint32_t b = 0; b < 256; ++b) {
      if (f[b] == 0) continue;
      ownBits += f[b] * own.CodeOf(static_cast<uint8_t>(b)).length;
      if (canReuse && current->Has(static_cast<uint8_t>(b)))
        reuseBits += f[b] * current->CodeOf(static_cast<uint8_t>(b)).length;
      else
        canReuse = false;
    }
    if (canReuse && reuseBits <= ownBits)
      out->reset();
    else
      *out = std::move(own);
  };
  pick(fl, state.low, low);
  pick(fh, state.high, high);
}

uint64_t DescriptionBits(const ValueTree& t, const ByteTreeState& state) {
  BitWriter w;
  ByteTreeState s = state;
  t.Write(w, s);
  return w.BitCount();
}

// Code lengths by symbol (values, and kEscapeSymbol + k for escape k).
struct Lengths {
  std::unordered_map<uint32_t, uint32_t> len;
  uint32_t Of(uint32_t sym) const {
    auto it = len.find(sym);
    return it == len.end() ? 0 : it->second;
  }
  bool Has(uint32_t sym) const { return len.count(sym) != 0; }
};

// For one occurrence: the cheapest symbol available in `L`, or UINT32_MAX.
uint32_t Cheapest(const Occurrence& s, const Lengths& L) {
  uint32_t best = UINT32_MAX, bestLen = UINT32_MAX;
  if (L.Has(s.value)) {
    best = s.value;
    bestLen = L.Of(s.value);
  }
  for (uint32_t k = 0; k < 3; ++k) {
    if ((s.recentMask >> k & 1) && L.Has(kEscapeSymbol + k) && L.Of(kEscapeSymbol + k) < bestLen) {
      best = kEscapeSymbol + k;
      bestLen = L.Of(kEscapeSymbol + k);
    }
  }
  return best;
}

Lengths LengthsFor(const std::map<uint32_t, uint64_t>& weights, uint32_t maxLength) {
  std::vector<uint64_t> w;
  std::vector<uint32_t> syms;
  for (const auto& [sym, weight] : weights) {
    if (weight == 0) continue;
    syms.push_back(sym);
    w.push_back(weight);
  }
  std::vector<uint32_t> len = HuffmanLengths(w, maxLength);
  Lengths L;
  for (size_t i = 0; i < syms.size(); ++i) L.len[syms[i]] = len[i];
  return L;
}

// Builds the value tree for `weights` (symbols as above), with escape codes
// chosen among `unused` values (sorted; at least one).
ValueTree MakeTree(const std::map<uint32_t, uint64_t>& weights, const std::vector<uint16_t>& unused,
                   const ByteTreeState& state, uint32_t maxLength) {
  std::array<uint16_t, 3> esc{};
  bool anyEscape = false;
  for (uint32_t k = 0; k < 3; ++k) anyEscape |= weights.count(kEscapeSymbol + k) != 0;
  if (anyEscape) {
    if (unused.size() < 3) throw std::logic_error("escape codes need three unused values");
    esc = {unused[0], unused[1], unused[2]};
  } else {
    esc = {unused[0], unused[0], unused[0]};  // no leaf equals them: nothing escapes
  }
  Lengths L = LengthsFor(weights, maxLength);
  std::vector<std::pair<uint32_t, uint32_t>> vl;
  for (const auto& [sym, len] : L.len) {
    uint32_t value = sym >= kEscapeSymbol ? esc[sym - kEscapeSymbol] : sym;
    vl.emplace_back(value, len);
  }
  TreeShape shape = ShapeFromLengths(std::move(vl));
  std::optional<ByteTree> low, high;
  ChooseByteTrees(shape, state, &low, &high, maxLength);
  return ValueTree(std::move(shape), esc, std::move(low), std::move(high));
}

uint64_t DataBits(const std::vector<Occurrence>& occ, const ValueTree& t) {
  uint64_t bits = 0;
  for (const Occurrence& s : occ) {
    uint32_t best = UINT32_MAX;
    if (t.HasOrdinary(s.value)) best = t.OrdinaryCode(s.value).length;
    for (int k = 0; k < 3; ++k)
      if ((s.recentMask >> k & 1) && t.HasRecent(k)) best = std::min(best, t.RecentCode(k).length);
    if (best == UINT32_MAX) throw std::logic_error("a value the tree cannot code");
    bits += best * s.count;
  }
  return bits;
}

TreePlan PlanTree(const std::vector<Occurrence>& occ, const ByteTreeState& state, bool useEscapes,
                  uint32_t maxLength, std::string* error) {
  TreePlan plan;
  if (occ.empty()) return plan;  // absent
  std::vector<bool> used(65536, false);
  std::map<uint32_t, uint64_t> plain;
  for (const Occurrence& s : occ) {
    used[s.value] = true;
    plain[s.value] += s.count;
  }
  std::vector<uint16_t> unused;
  for (uint32_t v = 0; v < 65536 && unused.size() < 3; ++v)
    if (!used[v]) unused.push_back(static_cast<uint16_t>(v));
  if (unused.empty()) {
    *error = "a value tree would need all 65536 values; the format cannot code such pictures";
    throw std::runtime_error(*error);
  }
  plan.tree = MakeTree(plain, unused, state, maxLength);
  plan.bits = DescriptionBits(plan.tree, state) + DataBits(occ, plan.tree);
  if (!useEscapes || unused.size() < 3) return plan;

  // With recent-value leaves: start by coding every repeat as an escape,
  // then let each value take its cheapest code in the tree built last, a
  // few times over, and keep the cheapest tree seen.
  std::map<uint32_t, uint64_t> w;
  for (const Occurrence& s : occ) {
    uint32_t sym = s.value;
    for (uint32_t k = 0; k < 3; ++k) {
      if (s.recentMask >> k & 1) {
        sym = kEscapeSymbol + k;
        break;
      }
    }
    w[sym] += s.count;
  }
  for (int round = 0; round < 4; ++round) {
    ValueTree t = MakeTree(w, unused, state, maxLength);
    uint64_t bits = DescriptionBits(t, state) + DataBits(occ, t);
    if (bits < plan.bits) {
      plan.tree = t;
      plan.bits = bits;
    }
    Lengths L = LengthsFor(w, maxLength);
    std::map<uint32_t, uint64_t> next;
    for (const Occurrence& s : occ) next[Cheapest(s, L)] += s.count;
    if (next == w) break;
    w = std::move(next);
  }
  return plan;
}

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

// Walks the records in order, keeping what the decoder shows of the one
// before, so that every block is chosen against it.
class RecordWalker {
 public:
  RecordWalker(const EncoderOptions& o, const std::vector<Picture>& pictures, const std::vector<uint8_t>& bounds)
      : o_(o), pictures_(pictures), bounds_(bounds) {}

  /// Analyses record r; records come in order from 0.
  void Analyse(uint32_t r, RecordValues* rv, EncodeStats* st) {
    const size_t frames = pictures_.size() + o_.holdFrames;
    if (r >= pictures_.size() && r < frames) {
      // A held frame shows the last picture again: one Skip run over the
      // whole frame, and what is shown stays as it is.
      const uint64_t blocks = uint64_t{o_.width / 4} * (o_.height / 4);
      st->blocks[kSkip] += blocks;
      for (uint64_t left = blocks; left > 0;) {
        unsigned idx = 0;
        while (idx < 63 && kRunLengthTable[idx] < left) ++idx;
        ++st->runs[idx];
        rv->values.emplace_back(static_cast<uint8_t>(kTypeTree), TypeWord(kSkip, idx));
        left -= std::min<uint64_t>(left, kRunLengthTable[idx]);
      }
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
      AnalyseRecord(o_, target, prev, bound, &dist_, &buffer, rv, st);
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
  const std::vector<uint8_t>* shownPrev_ = nullptr;
  const std::vector<uint8_t>* shown0_ = nullptr;
  std::vector<uint8_t> buffers_[2], first_;
  unsigned next_ = 0;
  Distances dist_;
  Palette distPalette_{};
  bool distValid_ = false;
};

// One encoding of the whole movie with the given error bound per record.
bool EncodeOnce(const EncoderOptions& o, const std::vector<Picture>& pictures, const std::vector<uint8_t>& bounds,
                uint32_t pass, std::vector<uint8_t>* out, std::string* error, EncodeStats& st) {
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
    RecordWalker first(o, pictures, bounds);
    for (uint32_t r = 0; r < records; ++r) {
      RecordValues rv;
      first.Analyse(r, &rv, &st);
      progress(r + 1);
      std::array<RecentValues, 4> recent{};
      for (const auto& [tree, v] : rv.values) {
        const auto& R = recent[tree].r;
        uint32_t mask = (v == R[0] ? 1u : 0u) | (v == R[1] ? 2u : 0u) | (v == R[2] ? 4u : 0u);
        ++stats[tree][v | mask << 16];
        recent[tree].Update(v);
      }
    }
    std::array<ValueTree, 4> trees;
    ByteTreeState state;
    for (int t = 0; t < 4; ++t) {
      TreePlan plan = PlanTree(Occurrences(stats[t]), state, o.useEscapes, o.maxCodeLength, error);
      trees[t] = std::move(plan.tree);
      BitWriter scratch;
      trees[t].Write(scratch, state);  // advance the byte trees in effect
      TreeStats().swap(stats[t]);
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

    Palette previous{};
    RecordWalker second(o, pictures, bounds);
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
      RecordValues rv;
      EncodeStats again;
      second.Analyse(r, &rv, &again);
      FrameStream fs(trees);
      for (const auto& [tree, v] : rv.values) fs.PutValue(tree, v);
      for (int t = 0; t < 4; ++t) st.escapes[t] += fs.RecentUses(t);
      parts.video = fs.Finish();
      st.videoBytes += parts.video.size();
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

}  // namespace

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

bool Fits(const EncoderOptions& o, const std::vector<uint32_t>& sizes) {
  for (const Window& w : Windows(sizes.size(), o))
    if (WindowSum(sizes, w) > w.budget) return false;
  return true;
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
  uint64_t firstRate = 0;
  for (uint32_t pass = 1;; ++pass) {
    if (!EncodeOnce(o, pictures, bounds, pass, out, error, st)) return false;
    st.passes = pass;
    if (pass == 1) firstRate = st.highestRate;
    st.firstRate = firstRate;
    if (!o.maxRate || Fits(o, st.recordSizes)) {
      // Fitted: give back what the fit took beyond need, a step at a time,
      // as long as the movie still fits; after a try that does not fit,
      // with half as many records.
      size_t most = records;
      for (int round = 0; o.maxRate && pass > 1 && round < 5 && most > 0; ++round) {
        std::vector<uint8_t> tryLevel = level, tryBounds = bounds, bytes;
        const size_t lowered = LowerBounds(o, st.recordSizes, baseLevel, baseBounds, most, &tryLevel, &tryBounds);
        if (!lowered) break;
        EncodeStats tried;
        if (!EncodeOnce(o, pictures, tryBounds, ++pass, &bytes, error, tried)) return false;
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
