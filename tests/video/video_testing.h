// Small stream builders for the video decoder tests: they write exactly the
// bits they are told, so that tests can state the trees and codes they use.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

#include "video/decode.h"
#include "video/longcodes.h"
#include "video/target.h"
#include "video/trees.h"

namespace vexla::test {

/// Bits in the movie's order: bytes in order, bit 0 of each byte first.
class Bits {
 public:
  /// The low n bits of value (n at most 64), bit 0 first.
  void Put(uint64_t value, unsigned n) {
    for (unsigned i = 0; i < n; ++i) Bit(static_cast<uint32_t>((value >> i) & 1));
  }
  void Put(const std::vector<uint8_t>& path) {
    for (uint8_t b : path) Bit(b);
  }
  void Bit(uint32_t b) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    if (b & 1) bytes_.back() |= static_cast<uint8_t>(1u << (count_ % 8));
    ++count_;
  }
  size_t Count() const { return count_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t count_ = 0;
};

/// A code tree in pre-order: kInternal, or a leaf value.
struct Shape {
  static constexpr int32_t kInternal = -1;
  std::vector<int32_t> nodes;

  /// A balanced tree over `values` (at least one).
  static Shape Balanced(const std::vector<uint32_t>& values) {
    Shape s;
    s.AddBalanced(values, 0, values.size());
    return s;
  }
  /// A comb: the first value has code 0, the second 10, ..., the last two
  /// share the longest length (values.size() - 1 bits).
  static Shape Comb(const std::vector<uint32_t>& values) {
    Shape s;
    for (size_t i = 0; i + 1 < values.size(); ++i) {
      s.nodes.push_back(kInternal);
      s.nodes.push_back(static_cast<int32_t>(values[i]));
    }
    s.nodes.push_back(static_cast<int32_t>(values.back()));
    return s;
  }

  /// A code's bits in reading order.
  struct Code {
    std::vector<uint8_t> path;
  };
  /// The code of every leaf, in pre-order.
  std::vector<std::pair<uint32_t, Code>> Codes() const {
    std::vector<std::pair<uint32_t, Code>> out;
    size_t i = 0;
    Code code;
    Walk(i, code, out);
    return out;
  }

 private:
  void AddBalanced(const std::vector<uint32_t>& v, size_t from, size_t to) {
    if (to - from == 1) {
      nodes.push_back(static_cast<int32_t>(v[from]));
      return;
    }
    nodes.push_back(kInternal);
    size_t mid = from + (to - from) / 2;
    AddBalanced(v, from, mid);
    AddBalanced(v, mid, to);
  }
  void Walk(size_t& i, Code& code, std::vector<std::pair<uint32_t, Code>>& out) const {
    int32_t n = nodes.at(i++);
    if (n != kInternal) {
      out.push_back({static_cast<uint32_t>(n), code});
      return;
    }
    for (uint8_t bit : {0, 1}) {
      code.path.push_back(bit);
      Walk(i, code, out);
      code.path.pop_back();
    }
  }
};

/// Writes a byte tree body (leaf values as their low 8 bits), closing bit included.
inline void PutByteTree(Bits& out, const Shape& s) {
  for (int32_t n : s.nodes) {
    if (n == Shape::kInternal) {
      out.Bit(1);
    } else {
      out.Bit(0);
      out.Put(static_cast<uint32_t>(n), 8);
    }
  }
  out.Bit(0);
}

/// One value tree of a trees section.
struct TreePlan {
  bool present = false;
  Shape body;
  uint16_t escapes[3] = {0, 0, 0};
  bool ownLow = true, ownHigh = true;  // false: reuse the byte tree stored last
  Shape low, high;                     // default: built from the body's bytes

  /// A present tree with balanced byte trees made from its leaves' bytes.
  static TreePlan Of(Shape body, uint16_t e0 = 0, uint16_t e1 = 0, uint16_t e2 = 0) {
    TreePlan t;
    t.present = true;
    t.body = std::move(body);
    t.escapes[0] = e0;
    t.escapes[1] = e1;
    t.escapes[2] = e2;
    std::vector<uint32_t> lo, hi;
    bool seenLo[256] = {}, seenHi[256] = {};
    for (int32_t n : t.body.nodes) {
      if (n == Shape::kInternal) continue;
      if (!seenLo[n & 0xFF]) lo.push_back(n & 0xFF), seenLo[n & 0xFF] = true;
      if (!seenHi[(n >> 8) & 0xFF]) hi.push_back((n >> 8) & 0xFF), seenHi[(n >> 8) & 0xFF] = true;
    }
    t.low = Shape::Balanced(lo);
    t.high = Shape::Balanced(hi);
    return t;
  }

  /// Node words plus spare words for recent values without a leaf.
  uint32_t TreeSize() const {
    if (!present) return 4;
    uint32_t words = static_cast<uint32_t>(body.nodes.size());
    bool has[3] = {};
    for (int32_t n : body.nodes) {
      if (n == Shape::kInternal) continue;
      for (int k = 0; k < 3; ++k)
        if (static_cast<uint32_t>(n) == escapes[k]) {
          has[k] = true;
          break;
        }
    }
    for (bool h : has) words += h ? 0 : 1;
    return 4 * words;
  }
};

/// Appends the four trees as a section.
inline std::vector<uint8_t> Section(const TreePlan (&trees)[4], Bits* bitsOut = nullptr) {
  Bits out;
  // Before any byte tree, an area decodes 0 with no bits.
  std::map<uint32_t, Shape::Code> lowCodes{{0, {}}}, highCodes{{0, {}}};
  for (const TreePlan& t : trees) {
    out.Bit(t.present);
    if (!t.present) continue;
    out.Bit(t.ownLow);
    if (t.ownLow) {
      PutByteTree(out, t.low);
      lowCodes.clear();
      for (auto& [v, c] : t.low.Codes()) lowCodes[v] = c;
    }
    out.Bit(t.ownHigh);
    if (t.ownHigh) {
      PutByteTree(out, t.high);
      highCodes.clear();
      for (auto& [v, c] : t.high.Codes()) highCodes[v] = c;
    }
    for (uint16_t e : t.escapes) out.Put(e, 16);
    for (int32_t n : t.body.nodes) {
      if (n == Shape::kInternal) {
        out.Bit(1);
        continue;
      }
      out.Bit(0);
      for (auto [codes, byte] : {std::pair{&lowCodes, n & 0xFF}, std::pair{&highCodes, (n >> 8) & 0xFF}}) {
        auto it = codes->find(static_cast<uint32_t>(byte));
        if (it == codes->end()) throw std::invalid_argument("byte missing from byte tree");
        out.Put(it->second.path);
      }
    }
    out.Bit(0);
  }
  if (bitsOut) *bitsOut = out;
  return out.Bytes();
}

/// Which long-code tables a Set gets beside its TreeSet: none, those
/// VexlaOpen builds, or tables for every tree.
enum class LongCodes { None, WherePaying, EveryTree };

/// A built TreeSet over an aligned buffer, with its long-code tables.
struct Set {
  uint32_t sizes[4] = {};
  std::vector<uint32_t> words;
  std::vector<uint32_t> longCodes;  // the attached tables, if any
  bool built = false;
  LongCodes mode = LongCodes::WherePaying;

  Set() = default;
  explicit Set(LongCodes m) : mode(m) {}
  // A copy has its own tables.
  Set(const Set& o) : words(o.words), longCodes(o.longCodes), built(o.built), mode(o.mode) {
    std::memcpy(sizes, o.sizes, sizeof sizes);
    Reattach();
  }
  Set& operator=(const Set& o) {
    if (this != &o) {
      std::memcpy(sizes, o.sizes, sizeof sizes);
      words = o.words;
      longCodes = o.longCodes;
      built = o.built;
      mode = o.mode;
      Reattach();
    }
    return *this;
  }

  void* Data() { return words.data(); }

  /// Builds from section bytes; `sizes` as the header would give them.
  bool Build(const std::vector<uint8_t>& section, const uint32_t (&s)[4], uint8_t fill = 0xA5) {
    std::memcpy(sizes, s, sizeof sizes);
    size_t bytes = TreeSetAllocBytes(sizes);
    if (bytes == 0) throw std::invalid_argument("set too large");
    words.assign((bytes + 3) / 4, 0);
    std::memset(words.data(), fill, words.size() * 4);
    std::vector<uint8_t> scratch(4096 + ((section.size() + 3) & ~size_t{3}) + 4096, 0xEE);
    if (!section.empty()) std::memcpy(scratch.data() + 4096, section.data(), section.size());
    built = BuildTreeSet(scratch.data(), scratch.size(), section.size(), words.data(), sizes);
    longCodes.clear();
    if (built && mode != LongCodes::None) {
      longCodes.assign(LongCodeTableBytes(words.data(), Policy()) / 4, 0);
      Reattach();
    }
    return built;
  }
  bool Build(const TreePlan (&trees)[4]) {
    uint32_t s[4];
    for (int k = 0; k < 4; ++k) s[k] = trees[k].TreeSize();
    return Build(Section(trees), s);
  }
  /// The set's words without the pointer to its long-code tables (which
  /// differs between copies): what decoding may change.
  std::vector<uint32_t> Content() const {
    std::vector<uint32_t> w = words;
    if (!w.empty()) std::memset(reinterpret_cast<uint8_t*>(w.data()) + TreeSetAttachmentOffset(w.data()), 0, 8);
    return w;
  }
  /// The trees that got long-code tables.
  int LongCodeTrees() {
    const LongCodeTables* lc = LongCodeTablesOf(Data());
    int n = 0;
    for (int k = 0; lc && k < 4; ++k) n += lc->first[k] != 0;
    return n;
  }
  /// Current recent value k of `tree` (its output half).
  uint16_t Recent(ValueTree tree, int k) {
    return static_cast<uint16_t>(*TreeWords(Data(), TreeRecord(Data(), tree)->recent[k]) >> 16);
  }

 private:
  LongCodePolicy Policy() const {
    return mode == LongCodes::EveryTree ? LongCodePolicy::EveryTree : LongCodePolicy::WherePaying;
  }
  void Reattach() {
    if (words.empty()) return;
    DetachLongCodeTables(words.data());
    if (!longCodes.empty()) AttachLongCodeTables(words.data(), longCodes.data(), longCodes.size() * 4, Policy());
  }
};

/// Video data: values written with the codes of the trees.
class Frame {
 public:
  explicit Frame(const TreePlan (&trees)[4]) {
    for (int k = 0; k < 4; ++k)
      for (auto& [v, c] : trees[k].present ? trees[k].body.Codes()
                                           : std::vector<std::pair<uint32_t, Shape::Code>>{}) {
        bool escape = false;
        for (int e = 0; e < 3 && !escape; ++e) escape = v == trees[k].escapes[e];
        if (escape) {
          for (int e = 0; e < 3; ++e)
            if (v == trees[k].escapes[e]) {
              recent_[k][e] = c;
              break;
            }
        } else {
          codes_[k][v] = c;
        }
      }
  }
  Frame& Value(ValueTree tree, uint16_t v) {
    auto it = codes_[tree].find(v);
    if (it == codes_[tree].end()) throw std::invalid_argument("value missing from tree");
    bits_.Put(it->second.path);
    return *this;
  }
  /// The recent-value leaf of escape k.
  Frame& Recent(ValueTree tree, int k) {
    auto it = recent_[tree].find(k);
    if (it == recent_[tree].end()) throw std::invalid_argument("no recent-value leaf");
    bits_.Put(it->second.path);
    return *this;
  }
  Frame& Type(BlockKind kind, unsigned runIndex, uint8_t colour = 0) {
    return Value(TypeTree, static_cast<uint16_t>(static_cast<uint32_t>(kind) | runIndex << 2 |
                                                 uint32_t{colour} << 8));
  }
  Frame& Mono(uint16_t colours, uint16_t map) {
    return Value(MonoColourTree, colours).Value(MonoMapTree, map);
  }
  const std::vector<uint8_t>& Bytes() const { return bits_.Bytes(); }
  Bits& Raw() { return bits_; }

 private:
  std::map<uint32_t, Shape::Code> codes_[4];
  std::map<int, Shape::Code> recent_[4];
  Bits bits_;
};

/// A destination buffer and its DecodeTarget (buffer form).
struct Screen {
  static constexpr uint8_t kSentinel = 0xA5;
  int width, height;  // decoded picture, pixels
  bool doubled, bottomUp, interlaced;
  int32_t linePitch;  // bytes per buffer line
  int lines;          // buffer lines
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> targetBytes;

  Screen(int w, int h, bool doubledLines = false, bool bottomUpBuffer = false,
         bool interlacedLines = false, int extraPitch = 0)
      : width(w), height(h), doubled(doubledLines), bottomUp(bottomUpBuffer),
        interlaced(interlacedLines) {
    if (doubled && interlaced) throw std::invalid_argument("one height mode at a time");
    linePitch = w + extraPitch;
    lines = (doubled || interlaced) ? 2 * h : h;
    pixels.assign(static_cast<size_t>(linePitch) * lines + 64, kSentinel);
    uint32_t blocks = static_cast<uint32_t>(w / 4) * static_cast<uint32_t>(h / 4);
    targetBytes.assign(DecodeTargetBytes(blocks), kSentinel);
    DecodeTarget* t = Target();
    t->kind = 1;
    t->doubled = doubled;
    int32_t p = interlaced ? 2 * linePitch : linePitch;
    int f = doubled ? 7 : 3;
    uint8_t* base = pixels.data() + 32;
    t->destination = bottomUp && lines > 0 ? base + static_cast<size_t>(linePitch) * (lines - 1) : base;
    t->blockRows = static_cast<uint32_t>(h / 4);
    t->geometry.blocksPerRow = static_cast<uint32_t>(w / 4);
    int32_t width4 = 4 * (w / 4);
    if (!bottomUp) {
      t->geometry = {p, static_cast<uint32_t>(w / 4), f * p - 4, f * p, (f + 1) * p - width4};
    } else {
      t->geometry = {-p, static_cast<uint32_t>(w / 4), -(f * p + 4), -(f * p),
                     -((f + 1) * p + width4)};
    }
    t->mapBytes = static_cast<uint32_t>(targetBytes.size() - offsetof(DecodeTarget, changeMap));
  }
  DecodeTarget* Target() { return reinterpret_cast<DecodeTarget*>(targetBytes.data()); }
  uint8_t* Map() { return Target()->changeMap; }
  /// Decoded pixel (x, y) of the picture (the first of its lines when doubled).
  uint8_t& At(int x, int y) {
    int line = doubled || interlaced ? 2 * y : y;
    if (bottomUp) line = lines - 1 - line;
    return pixels[32 + static_cast<size_t>(line) * linePitch + x];
  }
  uint8_t& Line(int x, int line) {
    if (bottomUp) line = lines - 1 - line;
    return pixels[32 + static_cast<size_t>(line) * linePitch + x];
  }
};

}  // namespace vexla::test
