// A small, slow, independent movie reader for the writer's tests: it reads
// what the writer produced by the rules of the format alone (recursive tree
// reading, bit-by-bit walks, a plain block loop), so that the writer is
// checked against the format and not against itself.  Every read is bounds
// checked; any surprise is reported as an error string.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace mini {

// Turns a movie held in memory into decoded pictures, palettes and sound, throwing Error at the
// first rule it finds broken. ReadMovie drives the pass: header, size table, type table, the tree
// section through ReadSection, then the records in order. Within a record the palette goes to
// ApplyPalette, compressed sound to DecodeAudio and the remaining bytes to DecodeVideo. The
// picture and the palette are carried from record to record, so records cannot be decoded out of
// order. The value trees are shared by the frames as well: their recent values restart with each
// frame, while their hit counts keep growing.
struct Error {
  std::string what;
};

// Reads bits starting from the least significant bit of each byte, so the byte 0x05 gives 1, 0, 1
// and then zeros. The data is borrowed, not copied, and must outlive the reader.
class Bits {
 public:
  Bits(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  uint32_t Bit() {
    if (pos_ >= 8 * n_) throw Error{"read past the end of the data"};
    uint32_t b = (p_[pos_ / 8] >> (pos_ % 8)) & 1;
    ++pos_;
    return b;
  }
  // The first bit read becomes bit 0 of the result, so the bytes 0x34 0x12 read with Get(16) give
  // 0x1234. A count of 0 reads nothing and gives 0; a count above 32 would shift out of range.
  uint32_t Get(unsigned n) {
    uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i) v |= Bit() << i;
    return v;
  }
  size_t Position() const { return pos_; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
};

// A tree as explicit nodes; node 0 is the root.
struct Node {
  // Both children are set together or not at all, which is why Leaf() needs to test just one of
  // them.
  int32_t child[2] = {-1, -1};
  uint32_t value = 0;
  int recent = -1;     // value trees: recent-value leaf of this escape
  bool dead = false;   // a recent-value leaf whose place a later leaf took: yields 0
  bool Leaf() const { return child[0] < 0; }
};

struct ByteTreeR {
  std::vector<Node> nodes;
  uint32_t leaves = 0;
};

// Reads a sub-tree in preorder and returns its index. The node is appended before its children,
// which puts the root at index 0.
inline int32_t ReadByteNodes(Bits& b, ByteTreeR& t, int depth) {
  // A binary tree with 256 leaves has 2 * 256 - 1 = 511 nodes, so one more node is already too
  // many. The depth limit bounds the recursion on bad data.
  if (t.nodes.size() >= 511 || depth > 300) throw Error{"byte tree too large"};
  int32_t at = static_cast<int32_t>(t.nodes.size());
  t.nodes.emplace_back();
  if (b.Bit()) {
    // The child indices go through locals because the recursion appends to nodes and may move its
    // storage; a reference to this node held across the calls would dangle.
    int32_t c0 = ReadByteNodes(b, t, depth + 1);
    int32_t c1 = ReadByteNodes(b, t, depth + 1);
    t.nodes[at].child[0] = c0;
    t.nodes[at].child[1] = c1;
  } else {
    t.nodes[at].value = b.Get(8);
    ++t.leaves;
  }
  return at;
}

inline ByteTreeR ReadByteTree(Bits& b) {
  ByteTreeR t;
  ReadByteNodes(b, t, 0);
  if (b.Bit() != 0) throw Error{"byte tree not closed by a 0 bit"};
  if (t.leaves > 256) throw Error{"byte tree with more than 256 leaves"};
  return t;
}

// Returns the node index and not the value, because ValueTreeR::Decode also needs the leaf's flags
// and counts hits by node. If the root is itself a leaf, no bit is read. The node list must not be
// empty.
inline uint32_t WalkBits(const std::vector<Node>& nodes, Bits& b) {
  int32_t at = 0;
  while (!nodes[at].Leaf()) at = nodes[at].child[b.Bit()];
  return static_cast<uint32_t>(at);
}

inline uint8_t DecodeByte(const ByteTreeR& t, Bits& b) {
  return static_cast<uint8_t>(t.nodes[WalkBits(t.nodes, b)].value);
}

struct ValueTreeR {
  bool present = false;
  std::vector<Node> nodes;
  std::array<uint16_t, 3> escapes{};
  // Node index of the leaf now standing for each escape, or -1 while the escape has none.
  std::array<int32_t, 3> place{-1, -1, -1};
  uint32_t leaves = 0;
  std::array<uint16_t, 3> r{};  // recent values
  std::vector<uint64_t> hits;   // decodes that ended on each node
  // A tree with L leaves has 2L - 1 nodes, and an escape without a leaf still needs a node of its
  // own. At four bytes each, 3 leaves with two escapes missing need 4 * (5 + 2) = 28.
  uint32_t Size() const {       // the node-area size the tree needs
    if (!present) return 4;
    uint32_t spare = 0;
    for (int32_t p : place) spare += p < 0;
    return 4 * (2 * leaves - 1 + spare);
  }
  uint16_t Decode(Bits& b) {
    if (!present) throw Error{"value from an absent tree"};
    uint32_t at = WalkBits(nodes, b);
    // Sized on first use, since the nodes are complete by then; later calls keep the counts.
    if (hits.size() != nodes.size()) hits.resize(nodes.size());
    ++hits[at];
    const Node& n = nodes[at];
    // The dead flag is tested first because a leaf that lost its place still carries its recent
    // index.
    uint16_t v = n.dead ? 0 : n.recent >= 0 ? r[n.recent] : static_cast<uint16_t>(n.value);
    // A repeat of the newest value leaves the history alone. Any other value is pushed in front
    // without removing an older copy: from {5, 9, 7}, decoding 9 gives {9, 5, 9}.
    if (v != r[0]) {
      r[2] = r[1];
      r[1] = r[0];
      r[0] = v;
    }
    return v;
  }
};

inline int32_t ReadValueNodes(Bits& b, ValueTreeR& t, const ByteTreeR& lo, const ByteTreeR& hi,
                              int depth) {
  if (t.nodes.size() >= 2 * 65536 || depth > 1000) throw Error{"value tree too large"};
  int32_t at = static_cast<int32_t>(t.nodes.size());
  t.nodes.emplace_back();
  if (b.Bit()) {
    int32_t c0 = ReadValueNodes(b, t, lo, hi, depth + 1);
    int32_t c1 = ReadValueNodes(b, t, lo, hi, depth + 1);
    t.nodes[at].child[0] = c0;
    t.nodes[at].child[1] = c1;
  } else {
    // The two halves must be decoded in separate statements, low byte first, because both consume
    // bits from the same stream.
    uint32_t v = DecodeByte(lo, b);
    v += 256u * DecodeByte(hi, b);
    t.nodes[at].value = v;
    ++t.leaves;
    // The first matching slot wins. If several escapes hold the same value, the later ones never
    // get a leaf and Size() counts them as spare nodes.
    for (int k = 0; k < 3; ++k) {
      if (v == t.escapes[k]) {
        if (t.place[k] >= 0) t.nodes[t.place[k]].dead = true;
        t.place[k] = at;
        t.nodes[at].recent = k;
        break;
      }
    }
  }
  return at;
}

struct Section {
  std::array<ValueTreeR, 4> trees;
  std::optional<uint16_t> marker;  // smallest value that no leaf holds
  size_t bits = 0;
};

inline Section ReadSection(const uint8_t* p, size_t n) {
  Section s;
  Bits b(p, n);
  // Declared outside the loop so that a tree whose flag bit is 0 goes on using the byte tree
  // stored for an earlier one.
  std::optional<ByteTreeR> lo, hi;
  for (auto& t : s.trees) {
    t.present = b.Bit();
    if (!t.present) continue;
    if (b.Bit()) lo = ReadByteTree(b);
    if (b.Bit()) hi = ReadByteTree(b);
    if (!lo || !hi) throw Error{"a value tree reuses a byte tree that was never stored"};
    for (auto& e : t.escapes) e = static_cast<uint16_t>(b.Get(16));
    ReadValueNodes(b, t, *lo, *hi, 0);
    if (b.Bit() != 0) throw Error{"value tree not closed by a 0 bit"};
  }
  s.bits = b.Position();
  std::vector<bool> used(65536, false);
  // A recent-value leaf can only repeat a value decoded earlier in the frame or give the initial
  // 0, so it counts as 0 and not as its escape value.
  for (const auto& t : s.trees)
    for (const Node& nd : t.nodes)
      if (nd.Leaf()) used[nd.recent >= 0 ? 0 : nd.value] = true;
  for (uint32_t v = 0; v < 65536; ++v) {
    if (!used[v]) {
      s.marker = static_cast<uint16_t>(v);
      break;
    }
  }
  return s;
}

// Indices 0 to 58 mean runs of 1 to 59; from 59 on the length doubles from 128, reaching 2048 at
// index 63.
inline constexpr uint32_t RunLength(uint32_t i) { return i < 59 ? i + 1 : 128u << (i - 59); }

// Decodes one frame's video data into `pic` (width x height stored rows),
// which holds the previous picture.  Returns the block kinds of the frame.
inline std::vector<int> DecodeVideo(const uint8_t* p, size_t n, Section& s, uint32_t width,
                                    uint32_t height, std::vector<uint8_t>& pic) {
  // The history restarts at zero for each frame, so the stream can be read without knowing the
  // values of the frame before.
  for (auto& t : s.trees) t.r = {0, 0, 0};
  // The divisions round down, so pixels right of or below the last whole block are never written.
  const uint32_t bw = width / 4, bh = height / 4, total = bw * bh;
  std::vector<int> kinds;
  Bits b(p, n);
  uint32_t block = 0;
  while (block < total) {
    uint16_t type = s.trees[3].Decode(b);
    // Bits 0-1 are the kind, bits 2-7 the run index and the high byte a colour. The word 0x4FFF
    // means kind 3, index 63 (2048 blocks) and colour 0x4F.
    uint32_t kind = type & 3, run = RunLength((type >> 2) & 63);
    uint8_t colour = static_cast<uint8_t>(type >> 8);
    // A run that reaches beyond the last block is cut off there and is not an error.
    for (uint32_t i = 0; i < run && block < total; ++i, ++block) {
      kinds.push_back(static_cast<int>(kind));
      uint8_t px[16];
      uint8_t* dst = &pic[(block / bw) * 4 * size_t{width} + (block % bw) * 4];
      // The block keeps the previous picture's pixels and takes no further bits; px is still unset
      // here and must not be copied.
      if (kind == 2) continue;
      if (kind == 3) {
        std::memset(px, colour, 16);
      } else if (kind == 0) {
        // The colour pair comes before the map. Bit k of the map belongs to pixel k in row order:
        // 0 picks the low byte, 1 the high byte.
        uint16_t q = s.trees[1].Decode(b);
        uint16_t m = s.trees[0].Decode(b);
        for (int k = 0; k < 16; ++k) px[k] = static_cast<uint8_t>((m >> k) & 1 ? q >> 8 : q & 0xFF);
      } else {
        for (int y = 0; y < 4; ++y) {
          // The first value of a row holds its right two pixels and the second its left two.
          uint16_t v = s.trees[2].Decode(b);
          uint16_t w = s.trees[2].Decode(b);
          px[4 * y + 0] = static_cast<uint8_t>(w);
          px[4 * y + 1] = static_cast<uint8_t>(w >> 8);
          px[4 * y + 2] = static_cast<uint8_t>(v);
          px[4 * y + 3] = static_cast<uint8_t>(v >> 8);
        }
      }
      for (int y = 0; y < 4; ++y) std::memcpy(dst + y * size_t{width}, px + 4 * y, 4);
    }
  }
  return kinds;
}

using PaletteR = std::array<uint8_t, 768>;

// Applies a palette chunk; returns its length in bytes (4 x L).
inline size_t ApplyPalette(const uint8_t* p, size_t n, PaletteR& pal) {
  if (n < 1) throw Error{"palette chunk past the record"};
  size_t len = 4 * size_t{p[0]};
  if (len == 0 || len > n) throw Error{"palette chunk length out of the record"};
  // Copies read from this snapshot, so they see the entries as they were before the chunk, even
  // those already overwritten.
  PaletteR old = pal;
  size_t at = 1;
  unsigned e = 0;
  auto byte = [&]() -> uint8_t {
    if (at >= len) throw Error{"palette commands run past the chunk"};
    return p[at++];
  };
  auto x6 = [](uint8_t v) -> uint8_t {
    if (v > 63) throw Error{"palette component above 63"};
    // Spreads 0-63 over 0-255 by repeating the top two bits at the bottom: 32 gives 128 + 2 = 130
    // and 63 gives 255.
    return static_cast<uint8_t>(v * 4 + v / 16);
  };
  // Stops once 256 entries are covered; bytes left before len are padding and are not looked at.
  while (e < 256) {
    uint8_t k = byte();
    if (k & 0x80) {
      unsigned c = (k & 0x7F) + 1u;
      if (e + c > 256) throw Error{"keep past entry 255"};
      e += c;
    } else if (k & 0x40) {
      unsigned c = (k & 0x3F) + 1u, s = byte();
      if (e + c > 256 || s + c > 256) throw Error{"copy past entry 255"};
      std::memcpy(&pal[3 * e], &old[3 * s], 3 * c);
      e += c;
    } else {
      pal[3 * e] = x6(k);
      pal[3 * e + 1] = x6(byte());
      pal[3 * e + 2] = x6(byte());
      ++e;
    }
  }
  return len;
}

// Decodes a compressed audio bitstream of `unpacked` bytes.
inline std::vector<uint8_t> DecodeAudio(const uint8_t* p, size_t n, uint32_t unpacked,
                                        bool* stereoOut = nullptr, bool* sixteenOut = nullptr) {
  Bits b(p, n);
  std::vector<uint8_t> out;
  // A leading 0 bit means there is no sound: the result is empty and the format outputs are not
  // written.
  if (!b.Bit()) return out;
  bool stereo = b.Bit(), sixteen = b.Bit();
  if (stereoOut) *stereoOut = stereo;
  if (sixteenOut) *sixteenOut = sixteen;
  const unsigned ch = stereo ? 2 : 1;
  std::vector<ByteTreeR> trees;
  // In 16-bit sound each channel has a low-byte tree followed by a high-byte tree, hence the
  // indices 2 * c and 2 * c + 1 below.
  for (unsigned i = 0; i < ch * (sixteen ? 2u : 1u); ++i) {
    b.Bit();
    trees.push_back(ReadByteTree(b));
  }
  if (unpacked == 0) return out;
  unsigned frameBytes = ch * (sixteen ? 2 : 1);
  if (unpacked % frameBytes) throw Error{"unpacked length not whole sample frames"};
  uint32_t cur[2] = {0, 0};
  // The starting samples are stored last channel first, and high byte before low, the reverse of
  // the output order.
  for (unsigned c = ch; c-- > 0;) {
    if (sixteen) {
      uint32_t hi = b.Get(8), lo = b.Get(8);
      cur[c] = hi * 256 + lo;
    } else {
      cur[c] = b.Get(8);
    }
  }
  for (uint32_t f = 0; f < unpacked / frameBytes; ++f) {
    if (f > 0) {
      for (unsigned c = 0; c < ch; ++c) {
        if (sixteen) {
          uint32_t lo = DecodeByte(trees[2 * c], b);
          uint32_t hi = DecodeByte(trees[2 * c + 1], b);
          // The sum wraps at 16 bits, so negative steps are large values: 0xFFFF means -1. A carry
          // out of the low byte reaches the high byte.
          cur[c] = (cur[c] + lo + 256 * hi) & 0xFFFF;
        } else {
          cur[c] = (cur[c] + DecodeByte(trees[c], b)) & 0xFF;
        }
      }
    }
    for (unsigned c = 0; c < ch; ++c) {
      out.push_back(static_cast<uint8_t>(cur[c]));
      if (sixteen) out.push_back(static_cast<uint8_t>(cur[c] >> 8));
    }
  }
  return out;
}

inline uint32_t U32(const std::vector<uint8_t>& d, size_t at) {
  if (at + 4 > d.size()) throw Error{"read past the end of the file"};
  // The top byte is widened to unsigned first, since shifting an int of 128 or more by 24 would
  // overflow it.
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (uint32_t{d[at + 3]} << 24);
}

struct Movie {
  std::array<uint32_t, 26> header{};
  uint32_t width = 0, height = 0, frameCount = 0, flags = 0, records = 0;
  Section section;
  std::vector<std::vector<uint8_t>> pictures;  // after each record
  std::vector<PaletteR> palettes;              // after each record
  std::vector<uint8_t> types;
  std::vector<std::vector<int>> kinds;          // block kinds of each record
  std::array<std::vector<uint8_t>, 7> pcm;      // frames 0 .. FrameCount-1
  std::array<std::vector<uint8_t>, 7> ringPcm;  // the ring record's sound
  std::array<uint32_t, 7> largestChunk{};
  std::vector<size_t> videoBytes;               // video data length of each record
};

// Reads a whole movie; throws Error on anything the format does not allow.
inline Movie ReadMovie(const std::vector<uint8_t>& d) {
  Movie m;
  if (d.size() < 104) throw Error{"shorter than a header"};
  for (int i = 0; i < 26; ++i) m.header[i] = U32(d, 4 * i);
  if (m.header[0] != 0x324C5856u) throw Error{"bad magic"};
  m.width = m.header[1];
  m.height = m.header[2];
  m.frameCount = m.header[3];
  m.flags = m.header[5];
  // Flag bit 0 announces one more record after the frames, the ring record.
  m.records = m.frameCount + (m.flags & 1);
  const uint32_t treeData = m.header[13];
  size_t at = 104;
  std::vector<uint32_t> sizes(m.records);
  for (auto& s : sizes) {
    s = U32(d, at);
    at += 4;
  }
  if (at + m.records > d.size()) throw Error{"type table past the end"};
  m.types.assign(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + m.records));
  at += m.records;
  if (at + treeData > d.size()) throw Error{"trees past the end"};
  m.section = ReadSection(d.data() + at, treeData);
  if ((m.section.bits + 7) / 8 > treeData) throw Error{"trees longer than TreeDataSize"};
  // The header may declare more space than a tree needs, but not less.
  for (int t = 0; t < 4; ++t)
    if (m.section.trees[t].Size() > m.header[14 + t]) throw Error{"TreeSize too small"};
  if (!m.section.marker) throw Error{"no value is free for the internal marker"};
  at += treeData;
  std::vector<uint8_t> pic(size_t{m.width} * m.height, 0);
  PaletteR pal{};
  for (uint32_t r = 0; r < m.records; ++r) {
    if (at + sizes[r] > d.size()) throw Error{"record past the end"};
    const uint8_t* rec = d.data() + at;
    size_t left = sizes[r], pos = 0;
    // Type bit 0 announces a palette and bit n + 1 a chunk for track n, stored in that order, so
    // 0x05 means a palette and sound for track 1.
    if (m.types[r] & 1) pos += ApplyPalette(rec, left, pal);
    for (int n = 0; n < 7; ++n) {
      if (!(m.types[r] & (2u << n))) continue;
      if (pos + 4 > left) throw Error{"audio chunk past the record"};
      uint32_t len = rec[pos] | (rec[pos + 1] << 8) | (rec[pos + 2] << 16) | (uint32_t{rec[pos + 3]} << 24);
      // The stored length includes its own four bytes.
      if (len < 4 || pos + len > left) throw Error{"audio chunk length out of the record"};
      std::vector<uint8_t> sound;
      uint32_t fmt = m.header[18 + n];
      if (fmt & 0x80000000u) {
        if (len < 8) throw Error{"compressed chunk shorter than 8"};
        uint32_t unpacked = rec[pos + 4] | (rec[pos + 5] << 8) | (rec[pos + 6] << 16) |
                            (uint32_t{rec[pos + 7]} << 24);
        bool st = false, sx = false;
        sound = DecodeAudio(rec + pos + 8, len - 8, unpacked, &st, &sx);
        if (sound.size() != unpacked) throw Error{"chunk decodes to a different length"};
        // Format bit 28 marks stereo and bit 29 sixteen-bit samples; the flags inside the chunk
        // must agree with them.
        if (st != bool(fmt & 0x10000000u) || sx != bool(fmt & 0x20000000u))
          throw Error{"chunk format bits differ from the track's"};
      } else {
        sound.assign(rec + pos + 4, rec + pos + len);
      }
      m.largestChunk[n] = std::max(m.largestChunk[n], static_cast<uint32_t>(sound.size()));
      auto& dst = r < m.frameCount ? m.pcm[n] : m.ringPcm[n];
      dst.insert(dst.end(), sound.begin(), sound.end());
      pos += len;
    }
    // Video data has no length field: it is whatever the palette and sound left of the record.
    m.videoBytes.push_back(left - pos);
    m.kinds.push_back(DecodeVideo(rec + pos, left - pos, m.section, m.width, m.height, pic));
    // Stored as a copy, because pic goes on as the base of the next record.
    m.pictures.push_back(pic);
    m.palettes.push_back(pal);
    at += sizes[r];
  }
  return m;
}

}  // namespace mini
