// Audio chunk decompression: hand-made bitstreams for the format's corners,
// random sound round-tripped through the writer's encoder into circular
// buffers (fast decoder against the plain one), and damaged chunks.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "audio/decode.h"
#include "tools/writer/writer.h"

using namespace vexla;
using namespace vexla::writer;

namespace {

constexpr uint32_t kStereo = 0x10000000u;
constexpr uint32_t k16 = 0x20000000u;
constexpr uint8_t kSentinel = 0xA5;

uint32_t Format(bool stereo, bool sixteen) { return 22050u | 0x40000000u | 0x80000000u | (stereo ? kStereo : 0) | (sixteen ? k16 : 0); }

struct Area {
  alignas(16) uint32_t words[kAudioTreeAreaBytes / 4] = {};
};

// The chunk's bitstream copied into a block of exactly its size, so that a
// read past its end is caught by the address sanitizer.
struct Stream {
  explicit Stream(std::vector<uint8_t> b) : bytes(std::move(b)) {}
  std::vector<uint8_t> bytes;
};

using Decoder = AudioChunkStatus (*)(const uint8_t*, size_t, uint32_t, uint32_t*, uint8_t*, uint8_t*,
                                     uint8_t*, uint32_t);

// Decodes into a linear buffer of exactly `unpacked` bytes plus sentinels
// around it, checks the sentinels, returns the bytes.
std::vector<uint8_t> DecodeLinear(Decoder dec, const std::vector<uint8_t>& bits, uint32_t unpacked,
                                  uint32_t format, AudioChunkStatus* status = nullptr) {
  Area area;
  std::vector<uint8_t> buf(unpacked + 32, kSentinel);
  std::vector<uint8_t> stream(bits);
  AudioChunkStatus s = dec(stream.data(), stream.size(), unpacked, area.words, buf.data() + 16,
                           buf.data() + 16 + unpacked, buf.data() + 16, format);
  if (status) *status = s;
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(buf[i], kSentinel) << "before the buffer";
    EXPECT_EQ(buf[16 + unpacked + i], kSentinel) << "after the buffer";
  }
  return {buf.begin() + 16, buf.begin() + 16 + unpacked};
}

const Decoder kDecoders[] = {DecodeAudioChunk, DecodeAudioChunkReference};

// Header bits, trees, then what the test appends.
BitWriter Head(bool stereo, bool sixteen, const std::vector<ByteTree>& trees) {
  BitWriter w;
  w.PutBit(1);
  w.PutBit(stereo);
  w.PutBit(sixteen);
  for (const ByteTree& t : trees) {
    w.PutBit(0);
    t.WriteBody(w);
  }
  return w;
}

// A byte tree with a leaf for each of `values` (balanced, code order = values order).
ByteTree TreeOf(std::vector<uint32_t> values) {
  std::vector<std::pair<uint32_t, uint32_t>> vl;
  // lengths for a complete tree: pad to a power of two with fresh values
  size_t n = 1;
  unsigned len = 0;
  while (n < values.size()) n *= 2, ++len;
  uint32_t spare = 0;
  while (values.size() < n) {
    while (std::find(values.begin(), values.end(), spare) != values.end()) ++spare;
    values.push_back(spare);
  }
  for (uint32_t v : values) vl.push_back({v, len});
  return ByteTree(ShapeFromLengths(vl));
}

}  // namespace

TEST(AudioDecode, WorkedExampleAndSingleLeafTree) {
  for (Decoder dec : kDecoders) {
    ByteTree t = TreeOf({0x01, 0xFF, 0x05});
    BitWriter w = Head(false, false, {t});
    w.PutBits(0x80, 8);
    for (uint8_t d : {0x01, 0xFF, 0x05}) t.Put(w, d);
    EXPECT_EQ(DecodeLinear(dec, w.Finish(), 4, Format(false, false)),
              (std::vector<uint8_t>{0x80, 0x81, 0x80, 0x85}));

    // A single leaf 0 decodes every difference with no bits: the base repeats.
    BitWriter one = Head(false, false, {ByteTree(TreeShape::Leaf(0))});
    one.PutBits(0x42, 8);
    EXPECT_EQ(DecodeLinear(dec, one.Finish(), 5, Format(false, false)), std::vector<uint8_t>(5, 0x42));
  }
}

TEST(AudioDecode, SixteenBitCarryAndBorrow) {
  for (Decoder dec : kDecoders) {
    // 0x00FF + (low 0x01, high 0x00) = 0x0100; then + 0xFFFF = 0x00FF.
    ByteTree lo = TreeOf({0x01, 0xFF}), hi = TreeOf({0x00, 0xFF});
    BitWriter w = Head(false, true, {lo, hi});
    w.PutBits(0x00, 8);  // high byte first
    w.PutBits(0xFF, 8);
    lo.Put(w, 0x01);
    hi.Put(w, 0x00);
    lo.Put(w, 0xFF);
    hi.Put(w, 0xFF);
    EXPECT_EQ(DecodeLinear(dec, w.Finish(), 6, Format(false, true)),
              (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0x01, 0xFF, 0x00}));
  }
}

TEST(AudioDecode, StereoBasesAreStoredRightFirst) {
  for (Decoder dec : kDecoders) {
    ByteTree l = TreeOf({0x02}), r = TreeOf({0xFE});
    BitWriter w = Head(true, false, {l, r});
    w.PutBits(0x20, 8);  // right
    w.PutBits(0x10, 8);  // left
    EXPECT_EQ(DecodeLinear(dec, w.Finish(), 6, Format(true, false)),
              (std::vector<uint8_t>{0x10, 0x20, 0x12, 0x1E, 0x14, 0x1C}));

    // 16-bit stereo: right high, right low, left high, left low.
    ByteTree z = TreeOf({0x00});
    BitWriter w16 = Head(true, true, {z, z, z, z});
    for (uint8_t b : {0xBB, 0xAA, 0x22, 0x11}) w16.PutBits(b, 8);
    EXPECT_EQ(DecodeLinear(dec, w16.Finish(), 4, Format(true, true)),
              (std::vector<uint8_t>{0x11, 0x22, 0xAA, 0xBB}));
  }
}

TEST(AudioDecode, ZeroLengthReadsTreesAndWritesNothing) {
  for (Decoder dec : kDecoders) {
    BitWriter w = Head(false, false, {TreeOf({1, 2})});
    w.PutBits(0x80, 8);
    AudioChunkStatus s;
    DecodeLinear(dec, w.Finish(), 0, Format(false, false), &s);
    EXPECT_EQ(s, AudioChunkStatus::Decoded);
    BitWriter off;
    off.PutBit(0);
    std::vector<uint8_t> got = DecodeLinear(dec, off.Finish(), 8, Format(false, false), &s);
    EXPECT_EQ(s, AudioChunkStatus::NoData);
    EXPECT_EQ(got, std::vector<uint8_t>(8, kSentinel));  // untouched
  }
}

// Random sound of each format through the encoder, decoded into circular
// buffers at every kind of position: against the PCM, fast against plain.
TEST(AudioDecode, RoundTripsIntoCircularBuffers) {
  std::mt19937 rng(7);
  for (int format = 0; format < 4; ++format) {
    const bool stereo = format & 1, sixteen = format & 2;
    const uint32_t fs = (stereo ? 2 : 1) * (sixteen ? 2 : 1);
    for (int round = 0; round < 40; ++round) {
      const uint32_t frames = 1 + rng() % 700;
      std::vector<uint8_t> pcm(frames * fs);
      int32_t walk[2] = {0, 0};
      for (uint32_t f = 0; f < frames; ++f) {
        for (uint32_t c = 0; c < (stereo ? 2u : 1u); ++c) {
          walk[c] += static_cast<int32_t>(rng() % 61) - 30;
          uint32_t v = sixteen ? static_cast<uint32_t>(walk[c] * 97) : static_cast<uint32_t>(walk[c]);
          uint8_t* p = &pcm[f * fs + c * (sixteen ? 2 : 1)];
          p[0] = static_cast<uint8_t>(v);
          if (sixteen) p[1] = static_cast<uint8_t>(v >> 8);
        }
      }
      const std::vector<uint8_t> bits = CompressAudio(pcm, stereo, sixteen);
      // Buffers of any size (not only whole frames) and any start: the
      // wrap may fall inside a sample frame.
      const uint32_t size = static_cast<uint32_t>(pcm.size() + rng() % 300 + (round % 3 == 0 ? 0 : 1));
      const uint32_t pos = rng() % size;
      std::vector<uint8_t> results[2];
      for (int d = 0; d < 2; ++d) {
        Area area;
        std::vector<uint8_t> buf(size + 32, kSentinel);
        Stream s(bits);
        EXPECT_EQ(kDecoders[d](s.bytes.data(), s.bytes.size(), static_cast<uint32_t>(pcm.size()), area.words,
                               buf.data() + 16, buf.data() + 16 + size, buf.data() + 16 + pos,
                               Format(stereo, sixteen)),
                  AudioChunkStatus::Decoded);
        for (uint32_t i = 0; i < pcm.size(); ++i)
          ASSERT_EQ(buf[16 + (pos + i) % size], pcm[i]) << "format " << format << " byte " << i;
        for (int i = 0; i < 16; ++i) {
          ASSERT_EQ(buf[i], kSentinel);
          ASSERT_EQ(buf[16 + size + i], kSentinel);
        }
        results[d] = buf;
      }
      EXPECT_EQ(results[0], results[1]);
    }
  }
}

TEST(AudioDecode, WrapsFourBytesBeforeTheEndAndStopsExactlyAtIt) {
  std::vector<uint8_t> pcm = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<uint8_t> bits = CompressAudio(pcm, false, false);
  for (Decoder dec : kDecoders) {
    Area area;
    std::vector<uint8_t> buf(16, 0);
    dec(bits.data(), bits.size(), 8, area.words, buf.data(), buf.data() + 16, buf.data() + 12,
        Format(false, false));
    EXPECT_EQ(buf, (std::vector<uint8_t>{5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));
    std::vector<uint8_t> exact(16, 0);
    dec(bits.data(), bits.size(), 8, area.words, exact.data(), exact.data() + 16, exact.data() + 8,
        Format(false, false));
    EXPECT_EQ(exact, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
  }
}

// Damaged chunks: the unpacked length is written (silence where there is no
// sound), nothing outside the buffer, nothing read beyond the stream.
TEST(AudioDecode, DamagedChunksStayInsideTheirBuffers) {
  std::vector<uint8_t> pcm16(400);
  for (size_t i = 0; i < pcm16.size(); ++i) pcm16[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> good16 = CompressAudio(pcm16, true, true);

  // A tree of 300 leaves (values repeat) does not fit its 512-word region.
  TreeShape big;
  for (int i = 0; i < 299; ++i) big.nodes.push_back(TreeShape::kInternal);
  for (int i = 0; i < 300; ++i) big.nodes.push_back(i);
  BitWriter bigTree;
  bigTree.PutBits(0b001, 3);  // present, mono, 8-bit
  bigTree.PutBit(0);
  WriteByteTreeBody(bigTree, big);
  bigTree.PutBits(0x80, 8);
  for (int i = 0; i < 100; ++i) bigTree.PutBits(0, 9);

  struct Case {
    const char* name;
    std::vector<uint8_t> bits;
    uint32_t unpacked;
    uint32_t format;
    std::vector<uint8_t> expect;  // empty: only the silence byte
  };
  std::vector<uint8_t> truncated(good16.begin(), good16.begin() + good16.size() / 3);
  std::vector<uint8_t> wholeThenTail(pcm16.begin(), pcm16.begin() + 40);
  wholeThenTail.resize(43, 0);  // the 3 bytes after the last whole frame: silence
  const Case cases[] = {
      {"tree with more leaves than its region holds", bigTree.Finish(), 64, Format(false, false), {}},
      {"bitstream that ends early", truncated, 400, Format(true, true), {}},
      {"format bits that disagree with the track", good16, 400, Format(false, false), {}},
      {"length that is not whole sample frames", good16, 43, Format(true, true), wholeThenTail},
      {"empty bitstream", {}, 50, Format(false, false), {}},
  };
  for (const Case& c : cases) {
    for (Decoder dec : kDecoders) {
      AudioChunkStatus s = AudioChunkStatus::Decoded;
      std::vector<uint8_t> got = DecodeLinear(dec, c.bits, c.unpacked, c.format, &s);
      if (c.bits.empty()) {
        EXPECT_EQ(s, AudioChunkStatus::NoData) << c.name;
        continue;
      }
      EXPECT_EQ(s, AudioChunkStatus::Damaged) << c.name;
      std::vector<uint8_t> expect = c.expect;
      if (expect.empty()) expect.assign(c.unpacked, SilenceByte(c.format));
      EXPECT_EQ(got, expect) << c.name;
    }
  }
}

// Trees deeper than the fast decoder's one-refill walk (a chain of 40
// leaves, the deepest 39 bits down) take its checked walk and decode the same.
TEST(AudioDecode, DeepTreesDecodeTheSame) {
  TreeShape chain;  // internal, leaf 0, internal, leaf 1, ..., internal, leaf 38, leaf 39
  for (int v = 0; v < 39; ++v) {
    chain.nodes.push_back(TreeShape::kInternal);
    chain.nodes.push_back(v);
  }
  chain.nodes.push_back(39);
  // Leaf v < 39 is v one bits and a zero; leaf 39 is 39 one bits.
  auto put = [](BitWriter& w, uint32_t v) {
    for (uint32_t i = 0; i < v; ++i) w.PutBit(1);
    if (v < 39) w.PutBit(0);
  };
  std::mt19937 rng(11);
  BitWriter w;
  w.PutBits(0b001, 3);
  w.PutBit(0);
  WriteByteTreeBody(w, chain);
  std::vector<uint8_t> pcm(3000);
  uint8_t s = 0x80;
  w.PutBits(s, 8);
  pcm[0] = s;
  for (size_t i = 1; i < pcm.size(); ++i) {
    const uint32_t d = rng() % 40;  // codes of 1 to 39 bits
    put(w, d);
    s = static_cast<uint8_t>(s + d);
    pcm[i] = s;
  }
  const std::vector<uint8_t> bits = w.Finish();
  for (Decoder dec : kDecoders) {
    AudioChunkStatus st;
    EXPECT_EQ(DecodeLinear(dec, bits, static_cast<uint32_t>(pcm.size()), Format(false, false), &st), pcm);
    EXPECT_EQ(st, AudioChunkStatus::Decoded);
  }
}

// The fast decoder's per-chunk tables resolve codes of up to 10 bits in one
// step and go on bit by bit after that.  Chains give codes of every length
// around that width in every format (one chain per channel byte, of its own
// depth); every chunk is decoded whole, cut at every byte and damaged, and
// the two decoders must agree on the status and every byte.
TEST(AudioDecode, CodesAroundTheTableWidthCutAndDamaged) {
  std::mt19937 rng(31);
  for (int format = 0; format < 4; ++format) {
    const bool stereo = format & 1, sixteen = format & 2;
    const int trees = (stereo ? 2 : 1) * (sixteen ? 2 : 1);
    std::vector<uint32_t> depth;  // leaves per chain, tree by tree
    for (int k = 0; k < trees; ++k) depth.push_back(static_cast<uint32_t>(9 + 3 * k));
    BitWriter w;
    w.PutBit(1);
    w.PutBit(stereo);
    w.PutBit(sixteen);
    for (int k = 0; k < trees; ++k) {
      TreeShape chain;  // leaf v < n - 1: v ones and a zero; leaf n - 1: n - 1 ones
      for (uint32_t v = 0; v + 1 < depth[k]; ++v) {
        chain.nodes.push_back(TreeShape::kInternal);
        chain.nodes.push_back(static_cast<int32_t>(v));
      }
      chain.nodes.push_back(static_cast<int32_t>(depth[k] - 1));
      w.PutBit(0);
      WriteByteTreeBody(w, chain);
    }
    for (int b = 0; b < trees; ++b) w.PutBits(rng() & 0xFF, 8);
    const uint32_t frames = 300;
    for (uint32_t f = 1; f < frames; ++f)
      for (int k = 0; k < trees; ++k) {
        const uint32_t v = rng() % depth[k];
        for (uint32_t i = 0; i < v; ++i) w.PutBit(1);
        if (v + 1 < depth[k]) w.PutBit(0);
      }
    const std::vector<uint8_t> bits = w.Finish();
    const uint32_t fs = SampleFrameBytes(stereo, sixteen);
    auto agree = [&](const std::vector<uint8_t>& stream, const char* what, size_t n) {
      AudioChunkStatus st[2];
      std::vector<uint8_t> got[2];
      for (int d = 0; d < 2; ++d)
        got[d] = DecodeLinear(kDecoders[d], stream, frames * fs, Format(stereo, sixteen), &st[d]);
      EXPECT_EQ(st[0], st[1]) << format << " " << what << " " << n;
      EXPECT_EQ(got[0], got[1]) << format << " " << what << " " << n;
      return st[0];
    };
    EXPECT_EQ(agree(bits, "whole", 0), AudioChunkStatus::Decoded);
    for (size_t cut = 0; cut < bits.size(); ++cut) {
      agree(std::vector<uint8_t>(bits.begin(), bits.begin() + static_cast<ptrdiff_t>(cut)), "cut", cut);
      if (HasFailure()) return;
    }
    for (int round = 0; round < 100; ++round) {
      std::vector<uint8_t> bad = bits;
      bad[rng() % bad.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
      agree(bad, "damaged", static_cast<size_t>(round));
      if (HasFailure()) return;
    }
  }
}

// Random bytes as chunks of every format: whatever they say, both decoders
// write exactly the unpacked length (or nothing) inside the buffer and read
// nothing beyond the stream, and they agree.
TEST(AudioDecode, RandomBytesStayInsideTheirBuffers) {
  std::mt19937 rng(21);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bits(rng() % 64);
    for (auto& b : bits) b = static_cast<uint8_t>(rng());
    if (!bits.empty()) bits[0] |= 1;  // mostly data present
    const uint32_t format = Format(rng() & 1, rng() & 2);
    const uint32_t size = 1 + rng() % 200;
    const uint32_t unpacked = rng() % 3 == 0 ? rng() % 1000 : rng() % (size + 1);
    const uint32_t pos = rng() % size;
    std::vector<uint8_t> out[2];
    AudioChunkStatus status[2];
    for (int d = 0; d < 2; ++d) {
      Area area;
      std::vector<uint8_t> buf(size + 32, kSentinel);
      std::vector<uint8_t> stream(bits);
      status[d] = kDecoders[d](stream.data(), stream.size(), unpacked, area.words, buf.data() + 16,
                               buf.data() + 16 + size, buf.data() + 16 + pos, format);
      for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(buf[i], kSentinel);
        ASSERT_EQ(buf[16 + size + i], kSentinel);
      }
      out[d] = buf;
    }
    ASSERT_EQ(status[0], status[1]) << "round " << round;
    ASSERT_EQ(out[0], out[1]) << "round " << round;
  }
}
