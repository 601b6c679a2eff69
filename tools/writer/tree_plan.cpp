// Tree planning: the value trees for the statistics of the whole movie,
// weighing the recent-value leaves against ordinary ones, and the byte
// trees each one stores or reuses.
#include <algorithm>
#include <optional>
#include <stdexcept>

#include "tools/writer/encoder_parts.h"

namespace vexla::writer::parts {

namespace {

constexpr uint32_t kEscapeSymbol = 0x10000;  // 0x10000 + k stands for escape k



// The byte trees of the leaves whose low and high bytes occur as often as
// `fl` and `fh` say: own Huffman trees, or the ones in effect when reusing
// them is cheaper.
void ChooseByteTrees(const std::array<uint64_t, 256>& fl, const std::array<uint64_t, 256>& fh,
                     const ByteTreeState& state, std::optional<ByteTree>* low, std::optional<ByteTree>* high,
                     uint32_t maxLength) {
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

// Weights by symbol (values, and kEscapeSymbol + k for escape k), in order
// of symbol, none of them 0.
using Weights = std::vector<std::pair<uint32_t, uint64_t>>;

// Code lengths of the symbols of some weights, in the same order.
struct Lengths {
  static constexpr uint32_t kNone = UINT32_MAX;
  std::vector<std::pair<uint32_t, uint32_t>> of;  // symbol, length
  std::array<uint32_t, 3> escape{kNone, kNone, kNone};
};

Lengths LengthsFor(const Weights& weights, uint32_t maxLength) {
  std::vector<uint64_t> w;
  w.reserve(weights.size());
  for (const auto& [sym, weight] : weights) w.push_back(weight);
  std::vector<uint32_t> len = HuffmanLengths(w, maxLength);
  Lengths L;
  L.of.reserve(weights.size());
  for (size_t i = 0; i < weights.size(); ++i) {
    L.of.emplace_back(weights[i].first, len[i]);
    if (weights[i].first >= kEscapeSymbol) L.escape[weights[i].first - kEscapeSymbol] = len[i];
  }
  return L;
}

// The values that stand for the escapes in a tree made from `L`, chosen
// among `unused` values (sorted; at least one).
std::array<uint16_t, 3> EscapeValues(const Lengths& L, const std::vector<uint16_t>& unused) {
  const bool anyEscape = !L.of.empty() && L.of.back().first >= kEscapeSymbol;  // escapes sort last
  if (!anyEscape) return {unused[0], unused[0], unused[0]};  // no leaf equals them: nothing escapes
  if (unused.size() < 3) throw std::logic_error("escape codes need three unused values");
  return {unused[0], unused[1], unused[2]};
}

// The leaf value of a symbol of `L`.
uint32_t LeafValue(uint32_t symbol, const std::array<uint16_t, 3>& esc) {
  return symbol >= kEscapeSymbol ? esc[symbol - kEscapeSymbol] : symbol;
}

// A value tree's parts worked out from its code lengths alone: the byte
// trees it stores (absent: the ones in effect) and the bits of its
// description as ValueTree::Write writes it after the byte trees of `state`.
// The byte trees depend only on the set of leaves, which seldom changes
// from one round of planning to the next: the last choice is kept with the
// byte counts it was made for.
class Describer {
 public:
  Describer(const ByteTreeState& state, uint32_t maxLength) : state_(state), maxLength_(maxLength) {}

  uint64_t Bits(const Lengths& L, const std::array<uint16_t, 3>& esc) {
    std::array<uint64_t, 256> fl{}, fh{};
    uint64_t leafBits = 0;
    for (const auto& [sym, len] : L.of) {
      const uint32_t v = LeafValue(sym, esc);
      ++fl[v & 0xFF];
      ++fh[v >> 8];
    }
    if (!chosen_ || fl != fl_ || fh != fh_) {
      fl_ = fl;
      fh_ = fh;
      ChooseByteTrees(fl, fh, state_, &low_, &high_, maxLength_);
      chosen_ = true;
      const ByteTree& low = low_ ? *low_ : *state_.low;
      const ByteTree& high = high_ ? *high_ : *state_.high;
      leafBits_ = 0;
      for (uint32_t b = 0; b < 256; ++b) {
        if (fl[b]) leafBits_ += fl[b] * low.CodeOf(static_cast<uint8_t>(b)).length;
        if (fh[b]) leafBits_ += fh[b] * high.CodeOf(static_cast<uint8_t>(b)).length;
      }
    }
    leafBits = leafBits_;
    // Present and the two byte-tree flags, the byte trees stored, the three
    // escape values, a bit for each node, the leaves' bytes, the end bit.
    const uint64_t leaves = L.of.size();
    return 3 + (low_ ? low_->BodyBits() : 0) + (high_ ? high_->BodyBits() : 0) + 48 + (2 * leaves - 1) + leafBits + 1;
  }
  /// The byte trees of the last call.
  const std::optional<ByteTree>& Low() const { return low_; }
  const std::optional<ByteTree>& High() const { return high_; }

 private:
  const ByteTreeState& state_;
  uint32_t maxLength_;
  bool chosen_ = false;
  std::array<uint64_t, 256> fl_{}, fh_{};
  std::optional<ByteTree> low_, high_;
  uint64_t leafBits_ = 0;
};

// The data bits of the occurrences coded with the tree of `L` (each by the
// shortest code it may take), and into `next` (when given) the weights
// when each takes that code.
uint64_t DataBits(const std::vector<Occurrence>& occ, const Lengths& L, Weights* next) {
  uint64_t bits = 0;
  std::array<uint64_t, 3> escapes{};
  if (next) next->clear();
  size_t at = 0;  // L's symbols are in order, its values before its escapes
  for (const Occurrence& s : occ) {
    while (at < L.of.size() && L.of[at].first < s.value) ++at;
    uint32_t bestLen = at < L.of.size() && L.of[at].first == s.value ? L.of[at].second : Lengths::kNone;
    int best = bestLen == Lengths::kNone ? -2 : -1;  // -1: the value itself, k: escape k
    for (int k = 0; k < 3; ++k)
      if ((s.recentMask >> k & 1) && L.escape[size_t(k)] != Lengths::kNone && L.escape[size_t(k)] < bestLen) {
        best = k;
        bestLen = L.escape[size_t(k)];
      }
    if (best == -2) throw std::logic_error("a value the tree cannot code");
    bits += uint64_t{bestLen} * s.count;
    if (!next) continue;
    if (best >= 0) {
      escapes[size_t(best)] += s.count;
    } else if (!next->empty() && next->back().first == s.value) {
      next->back().second += s.count;
    } else {
      next->emplace_back(s.value, s.count);
    }
  }
  if (next)
    for (uint32_t k = 0; k < 3; ++k)
      if (escapes[k]) next->emplace_back(kEscapeSymbol + k, escapes[k]);
  return bits;
}

// The value tree of code lengths `L`, with the byte trees `low` and `high`
// (absent: those in effect).
ValueTree MakeTree(const Lengths& L, const std::array<uint16_t, 3>& esc, std::optional<ByteTree> low,
                   std::optional<ByteTree> high) {
  std::vector<std::pair<uint32_t, uint32_t>> vl;
  vl.reserve(L.of.size());
  for (const auto& [sym, len] : L.of) vl.emplace_back(LeafValue(sym, esc), len);
  // In order of value (the escapes' values, in order, came after the others).
  auto escapes = std::find_if(L.of.begin(), L.of.end(), [](const auto& e) { return e.first >= kEscapeSymbol; });
  std::inplace_merge(vl.begin(), vl.begin() + (escapes - L.of.begin()), vl.end());
  return ValueTree(ShapeFromLengths(std::move(vl)), esc, std::move(low), std::move(high));
}

}  // namespace

void CountValues(const RecordValues& rv, std::array<TreeStats, 4>* stats, uint8_t* masks) {
  // The tables at hand, and the recent values here: `masks` may point at
  // anything, as far as the compiler knows.
  std::array<int32_t*, 4> row;
  std::array<std::array<uint64_t, 8>*, 4> counts;
  for (size_t t = 0; t < 4; ++t) {
    row[t] = (*stats)[t].row.data();
    counts[t] = (*stats)[t].counts.data();
  }
  uint16_t recent[4][3] = {};
  const std::pair<uint8_t, uint16_t>* const values = rv.values.data();
  for (size_t i = 0, n = rv.values.size(); i < n; ++i) {
    const size_t t = values[i].first & 3;
    const uint16_t v = values[i].second;
    uint16_t* const R = recent[t];
    const uint32_t mask = uint32_t{v == R[0]} | uint32_t{v == R[1]} << 1 | uint32_t{v == R[2]} << 2;
    int32_t at = row[t][v];
    if (at < 0) {
      std::vector<std::array<uint64_t, 8>>& c = (*stats)[t].counts;
      at = row[t][v] = static_cast<int32_t>(c.size());
      c.emplace_back();
      counts[t] = c.data();
    }
    ++counts[t][size_t(at)][mask];
    if (!(mask & 1)) {  // RecentValues::Update
      R[2] = R[1];
      R[1] = R[0];
      R[0] = v;
    }
    masks[i] = static_cast<uint8_t>(mask);
  }
}

std::vector<Occurrence> Occurrences(const TreeStats& stats) {
  std::vector<Occurrence> out;
  // In order of value and mask.
  for (uint32_t v = 0; v < 65536; ++v) {
    if (stats.row[v] < 0) continue;
    const std::array<uint64_t, 8>& row = stats.counts[size_t(stats.row[v])];
    for (uint32_t mask = 0; mask < 8; ++mask)
      if (const uint64_t n = row[mask])
        out.push_back(Occurrence{static_cast<uint16_t>(v), static_cast<uint8_t>(mask), n});
  }
  return out;
}

TreePlan PlanTree(const std::vector<Occurrence>& occ, const ByteTreeState& state, bool useEscapes,
                  uint32_t maxLength, std::string* error) {
  TreePlan plan;
  if (occ.empty()) return plan;  // absent
  std::vector<bool> used(65536, false);
  Weights plain;  // occurrences come in order of value
  for (const Occurrence& s : occ) {
    used[s.value] = true;
    if (!plain.empty() && plain.back().first == s.value) plain.back().second += s.count;
    else plain.emplace_back(s.value, s.count);
  }
  std::erase_if(plain, [](const auto& e) { return e.second == 0; });
  std::vector<uint16_t> unused;
  for (uint32_t v = 0; v < 65536 && unused.size() < 3; ++v)
    if (!used[v]) unused.push_back(static_cast<uint16_t>(v));
  if (unused.empty()) {
    *error = "a value tree would need all 65536 values; the format cannot code such pictures";
    throw std::runtime_error(*error);
  }
  // Each candidate is costed from its code lengths; only the cheapest one
  // is built.
  Describer describe(state, maxLength);
  Lengths best = LengthsFor(plain, maxLength);
  std::array<uint16_t, 3> bestEsc = EscapeValues(best, unused);
  plan.bits = describe.Bits(best, bestEsc) + DataBits(occ, best, nullptr);
  std::optional<ByteTree> bestLow = describe.Low(), bestHigh = describe.High();
  if (useEscapes && unused.size() >= 3) {
    // With recent-value leaves: start by coding every repeat as an escape,
    // then let each value take its cheapest code in the tree built last, a
    // few times over, and keep the cheapest tree seen.
    Weights w;
    std::array<uint64_t, 3> escapes{};
    for (const Occurrence& s : occ) {
      if (s.recentMask) {
        escapes[size_t(__builtin_ctz(s.recentMask))] += s.count;
      } else if (!w.empty() && w.back().first == s.value) {
        w.back().second += s.count;
      } else {
        w.emplace_back(s.value, s.count);
      }
    }
    for (uint32_t k = 0; k < 3; ++k)
      if (escapes[k]) w.emplace_back(kEscapeSymbol + k, escapes[k]);
    Weights next;
    for (int round = 0; round < 4; ++round) {
      Lengths L = LengthsFor(w, maxLength);
      const std::array<uint16_t, 3> esc = EscapeValues(L, unused);
      const uint64_t bits = describe.Bits(L, esc) + DataBits(occ, L, &next);
      if (bits < plan.bits) {
        plan.bits = bits;
        best = std::move(L);
        bestEsc = esc;
        bestLow = describe.Low();
        bestHigh = describe.High();
      }
      if (next == w) break;
      std::swap(w, next);
    }
  }
  plan.tree = MakeTree(best, bestEsc, std::move(bestLow), std::move(bestHigh));
  return plan;
}

CodedBits::CodedBits(const std::array<ValueTree, 4>& trees, const CodeLengths* lengths) {
  for (int t = 0; t < 4; ++t) {
    const ValueTree& tree = trees[size_t(t)];
    std::vector<uint16_t>& code = code_[size_t(t)];
    code.resize(65536);
    if (lengths)
      for (uint32_t v = 0; v < 65536; ++v) code[v] = static_cast<uint16_t>(kNone | lengths->Of(t, uint16_t(v)) << 8);
    else
      std::fill(code.begin(), code.end(), uint16_t{kNone});
    std::array<uint8_t, 3> escape;
    escape.fill(kNone);
    if (tree.Present()) {
      for (uint32_t v : tree.Body().Leaves())
        if (tree.HasOrdinary(static_cast<uint16_t>(v)))
          code[v] = static_cast<uint16_t>((code[v] & 0xFF00) | tree.OrdinaryCode(static_cast<uint16_t>(v)).length);
      for (int k = 0; k < 3; ++k)
        if (tree.HasRecent(k)) escape[size_t(k)] = static_cast<uint8_t>(tree.RecentCode(k).length);
    }
    for (uint32_t mask = 0; mask < 8; ++mask) {
      uint8_t best = kNone;
      for (int k = 0; k < 3; ++k)
        if (mask >> k & 1) best = std::min(best, escape[size_t(k)]);
      recent_[size_t(t)][mask] = best;
    }
  }
}

uint64_t CodedBits::Of(const RecordValues& rv, std::array<uint64_t, 4>* recentUses) const {
  std::vector<uint8_t> masks(rv.values.size());
  std::array<RecentValues, 4> recent{};
  for (size_t i = 0; i < rv.values.size(); ++i) {
    const auto [tree, v] = rv.values[i];
    const std::array<uint16_t, 3>& R = recent[tree].r;
    masks[i] = static_cast<uint8_t>((v == R[0]) | (v == R[1]) << 1 | (v == R[2]) << 2);
    recent[tree].Update(v);
  }
  return Of(rv, masks.data(), recentUses);
}

uint64_t CodedBits::Of(const RecordValues& rv, const uint8_t* masks, std::array<uint64_t, 4>* recentUses,
                       uint64_t* plain) const {
  const std::array<const uint16_t*, 4> code = {code_[0].data(), code_[1].data(), code_[2].data(), code_[3].data()};
  std::array<uint64_t, 4> uses{};
  uint64_t bits = 0, lengths = 0;
  uint32_t lacking = 0;  // kNone once a value has no code
  const std::pair<uint8_t, uint16_t>* values = rv.values.data();
  const size_t n = rv.values.size();
  for (size_t i = 0; i < n; ++i) {
    const uint8_t tree = values[i].first;
    const uint32_t c = code[tree][values[i].second];
    const uint32_t ordinary = c & 0xFF, byRecent = recent_[tree][masks[i]];
    const uint32_t best = byRecent < ordinary ? byRecent : ordinary;  // the ordinary leaf on a tie
    lacking |= best == kNone ? kNone : 0;
    bits += best;
    uses[tree] += byRecent < ordinary;
    lengths += c >> 8;
  }
  if (lacking)
    for (size_t i = 0; i < n; ++i) {
      const auto [tree, v] = values[i];
      if ((code[tree][v] & 0xFF) == kNone && recent_[tree][masks[i]] == kNone)
        throw std::invalid_argument("tree " + std::to_string(tree) + " cannot code value " + std::to_string(v));
    }
  for (int t = 0; t < 4; ++t) (*recentUses)[t] += uses[t];
  if (plain) *plain += lengths;
  return bits;
}

}  // namespace vexla::writer::parts
