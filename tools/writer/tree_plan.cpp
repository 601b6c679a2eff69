// Tree planning: the value trees for the statistics of the whole movie,
// weighing the recent-value leaves against ordinary ones, and the byte
// trees each one stores or reuses.
#include <algorithm>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "tools/writer/encoder_parts.h"

namespace vexla::writer::parts {

namespace {

constexpr uint32_t kEscapeSymbol = 0x10000;  // 0x10000 + k stands for escape k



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

}  // namespace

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

CodedBits::CodedBits(const std::array<ValueTree, 4>& trees) {
  for (int t = 0; t < 4; ++t) {
    const ValueTree& tree = trees[size_t(t)];
    ordinary_[size_t(t)].assign(65536, kNone);
    recent_[size_t(t)].fill(kNone);
    if (!tree.Present()) continue;
    for (uint32_t v : tree.Body().Leaves())
      if (tree.HasOrdinary(static_cast<uint16_t>(v)))
        ordinary_[size_t(t)][v] = static_cast<uint8_t>(tree.OrdinaryCode(static_cast<uint16_t>(v)).length);
    for (int k = 0; k < 3; ++k)
      if (tree.HasRecent(k)) recent_[size_t(t)][size_t(k)] = static_cast<uint8_t>(tree.RecentCode(k).length);
  }
}

uint64_t CodedBits::Of(const RecordValues& rv, std::array<uint64_t, 4>* recentUses) const {
  std::array<RecentValues, 4> recent{};
  uint64_t bits = 0;
  for (const auto& [tree, v] : rv.values) {
    const std::array<uint16_t, 3>& R = recent[tree].r;
    const std::array<uint8_t, 3>& escape = recent_[tree];
    uint32_t best = ordinary_[tree][v];
    bool byRecent = false;
    for (int k = 0; k < 3; ++k)
      if (R[size_t(k)] == v && escape[size_t(k)] != kNone && (best == kNone || escape[size_t(k)] < best)) {
        best = escape[size_t(k)];
        byRecent = true;
      }
    if (best == kNone)
      throw std::invalid_argument("tree " + std::to_string(tree) + " cannot code value " + std::to_string(v));
    bits += best;
    (*recentUses)[tree] += byRecent;
    recent[tree].Update(v);
  }
  return bits;
}

}  // namespace vexla::writer::parts
