// Audio chunk decompression.  A chunk's bitstream holds a data-present bit,
// a stereo bit, a 16-bit bit, one byte tree per channel byte (each behind a
// flag bit that is not used), the first sample frame raw (its bytes in the
// reverse of their output order), then for every further frame and channel
// the difference to the previous sample: one code in 8-bit formats, a low
// byte code then a high byte code in 16-bit formats.
#include "audio/decode.h"

#include <algorithm>
#include <cstring>

#include "video/bytetree.h"

namespace vexla {
namespace {

// The start of the chunk shared by both decoders: the header bits and the
// trees.  False when the chunk cannot be decoded as a chunk of the track.
struct ChunkHead {
  bool present = false;
  bool stereo = false;
  bool sixteen = false;
  bool treesFit = true;
};

template <typename Reader>
ChunkHead ReadHead(Reader& br, uint32_t* area) {
  ChunkHead h;
  h.present = br.Bit() != 0;
  if (!h.present) return h;
  h.stereo = br.Bit() != 0;
  h.sixteen = br.Bit() != 0;
  const int trees = (h.stereo ? 2 : 1) * (h.sixteen ? 2 : 1);
  for (int k = 0; k < trees; ++k) {
    br.Bit();  // flag bit, not used
    if (!ReadByteTree(br, area + k * kAudioTreeRegionWords, kAudioTreeRegionWords)) h.treesFit = false;
  }
  return h;
}

bool Matches(const ChunkHead& h, uint32_t trackFormat) {
  return h.treesFit && h.stereo == ((trackFormat & TrackStereo) != 0) &&
         h.sixteen == ((trackFormat & Track16Bit) != 0);
}

bool Inside(const uint8_t* start, const uint8_t* end, const uint8_t* pos) {
  return start < end && pos >= start && pos < end;
}

// Two codes in one step: the left and the right code of an 8-bit stereo
// frame, wherever both fit in the table's bits together (deltas of sound
// are mostly short).  (Taking two mono frames at a time this way measured
// slower: the fit is less often there to predict.)  Entries: left | right << 8 | bits << 16 | kPair, or 0
// where the two codes do not fit (each is then taken on its own).
struct PairTable {
  static constexpr uint32_t kPair = 1u << 24;
  uint32_t entry[1u << ByteTreeTable::kBits];

  void Build(const ByteTreeTable& left, const ByteTreeTable& right) {
    constexpr unsigned kBits = ByteTreeTable::kBits;
    for (uint32_t i = 0; i < (1u << kBits); ++i) {
      entry[i] = 0;
      const int32_t l = left.Code(i);
      if (l < 0) continue;
      const unsigned lBits = static_cast<unsigned>(l) >> 8;
      // The right code seen through the bits that are left (zeros above
      // them): right only when it ends within them.
      const int32_t r = right.Code(i >> lBits & ((1u << (kBits - lBits)) - 1));
      if (r < 0 || lBits + (static_cast<unsigned>(r) >> 8) > kBits) continue;
      entry[i] = (static_cast<uint32_t>(l) & 0xFF) | (static_cast<uint32_t>(r) & 0xFF) << 8 |
                 (lBits + (static_cast<uint32_t>(r) >> 8)) << 16 | kPair;
    }
  }
};

// Sample state of one format: C channels of S bytes, each channel byte with
// its tree's table.
template <int C, int S>
struct Frame {
  static constexpr int kBytes = C * S;
  uint32_t sample[C];
  const ByteTreeTable* table;
  const PairTable* pairs;  // 8-bit stereo only

  uint32_t Code(int k, FastBitReader& br) const { return table[k].Decode(br); }

  void ReadBase(FastBitReader& br) {
    // Stored in the reverse of the output order: last channel first, high
    // byte first.
    for (int c = C - 1; c >= 0; --c) {
      uint32_t v = 0;
      for (int b = S - 1; b >= 0; --b) {
        br.Need(32);
        v |= br.Take(8) << (8 * b);
      }
      sample[c] = v;
    }
  }

  void Step(FastBitReader& br) {
    if constexpr (S == 1) br.Need(C * ByteTreeTable::kBits);
    if constexpr (C == 2 && S == 1) {
      const uint32_t e = pairs->entry[br.Peek(ByteTreeTable::kBits)];
      if (e & PairTable::kPair) {
        br.Skip((e >> 16) & 0xFF);
        sample[0] = (sample[0] + e) & 0xFFu;
        sample[1] = (sample[1] + (e >> 8)) & 0xFFu;
        return;
      }
    }
    for (int c = 0; c < C; ++c) {
      if constexpr (S == 1) {
        sample[c] = (sample[c] + Code(c, br)) & 0xFFu;
      } else {
        br.Need(2 * ByteTreeTable::kBits);
        const uint32_t lo = Code(2 * c, br);
        const uint32_t hi = Code(2 * c + 1, br);
        sample[c] = (sample[c] + lo + (hi << 8)) & 0xFFFFu;
      }
    }
  }

  void Store(uint8_t* p) const {
    for (int c = 0; c < C; ++c) {
      p[c * S] = static_cast<uint8_t>(sample[c]);
      if constexpr (S == 2) p[c * S + 1] = static_cast<uint8_t>(sample[c] >> 8);
    }
  }
};

constexpr size_t kStretch = 4096;

// Writes `frames` sample frames from `p`, the first being the base frame.
// Returns false when the bitstream ran out.
template <int C, int S>
bool DecodeFrames(FastBitReader& br, const ByteTreeTable* tables, const PairTable* pairs, uint8_t* start,
                  uint8_t* end, uint8_t*& p, uint32_t frames) {
  using F = Frame<C, S>;
  F f;
  f.table = tables;
  f.pairs = pairs;
  f.ReadBase(br);
  uint32_t left = frames;
  bool first = true;
  while (left > 0) {
    size_t room = static_cast<size_t>(end - p) / F::kBytes;
    if (room == 0) {
      if (p == end) {
        p = start;
        continue;
      }
      // A frame that straddles the buffer end (only when the position is not
      // on a whole frame): byte by byte.
      if (!first) f.Step(br);
      first = false;
      uint8_t tmp[F::kBytes];
      f.Store(tmp);
      for (int b = 0; b < F::kBytes; ++b) {
        *p++ = tmp[b];
        if (p == end) p = start;
      }
      --left;
      continue;
    }
    // In stretches of at most kStretch frames, so that a bitstream that has
    // run out (its chunk becomes silence) costs little more work.
    uint32_t n = static_cast<uint32_t>(std::min<size_t>({room, left, kStretch}));
    uint8_t* q = p;
    if (first) {
      f.Store(q);
      q += F::kBytes;
      --n;
      --left;
      first = false;
    }
    for (uint32_t k = 0; k < n; ++k) {
      f.Step(br);
      f.Store(q);
      q += F::kBytes;
    }
    left -= n;
    p = q;
    if (p == end) p = start;
    if (br.Overrun()) return false;
  }
  return !br.Overrun();
}

template <int C, int S>
bool DecodeFormat(FastBitReader& br, const uint32_t* area, uint8_t* start, uint8_t* end, uint8_t*& p,
                  uint32_t frames) {
  ByteTreeTable tables[C * S];
  for (int k = 0; k < C * S; ++k) tables[k].Build(area + k * kAudioTreeRegionWords);
  if constexpr (C == 2 && S == 1) {
    PairTable pairs;
    pairs.Build(tables[0], tables[1]);
    return DecodeFrames<C, S>(br, tables, &pairs, start, end, p, frames);
  }
  return DecodeFrames<C, S>(br, tables, nullptr, start, end, p, frames);
}

}  // namespace

uint8_t* FillCircular(uint8_t* start, uint8_t* end, uint8_t* pos, size_t count, uint8_t value) {
  while (count > 0) {
    size_t n = std::min<size_t>(count, static_cast<size_t>(end - pos));
    std::memset(pos, value, n);
    pos += n;
    count -= n;
    if (pos == end) pos = start;
  }
  return pos;
}

uint8_t* CopyCircular(uint8_t* start, uint8_t* end, uint8_t* pos, const uint8_t* src, size_t count) {
  while (count > 0) {
    size_t n = std::min<size_t>(count, static_cast<size_t>(end - pos));
    std::memcpy(pos, src, n);
    pos += n;
    src += n;
    count -= n;
    if (pos == end) pos = start;
  }
  return pos;
}

AudioChunkStatus DecodeAudioChunk(const uint8_t* bits, size_t bitBytes, uint32_t unpacked,
                                  uint32_t* area, uint8_t* start, uint8_t* end, uint8_t* pos,
                                  uint32_t trackFormat) {
  FastBitReader br(bits, bits ? bitBytes : 0);
  const ChunkHead h = ReadHead(br, area);
  if (!h.present) return AudioChunkStatus::NoData;
  if (unpacked == 0) return Matches(h, trackFormat) ? AudioChunkStatus::Decoded : AudioChunkStatus::Damaged;
  if (!Inside(start, end, pos)) return AudioChunkStatus::Damaged;
  const uint8_t silence = SilenceByte(trackFormat);
  if (!Matches(h, trackFormat)) {
    FillCircular(start, end, pos, unpacked, silence);
    return AudioChunkStatus::Damaged;
  }
  const uint32_t fs = SampleFrameBytes(trackFormat);
  const uint32_t frames = unpacked / fs;
  const uint32_t tail = unpacked % fs;
  uint8_t* p = pos;
  bool ok = true;
  if (frames > 0) {
    if (!h.stereo && !h.sixteen) ok = DecodeFormat<1, 1>(br, area, start, end, p, frames);
    else if (h.stereo && !h.sixteen) ok = DecodeFormat<2, 1>(br, area, start, end, p, frames);
    else if (!h.stereo) ok = DecodeFormat<1, 2>(br, area, start, end, p, frames);
    else ok = DecodeFormat<2, 2>(br, area, start, end, p, frames);
  }
  if (!ok) {
    FillCircular(start, end, pos, unpacked, silence);
    return AudioChunkStatus::Damaged;
  }
  if (tail) {
    FillCircular(start, end, p, tail, silence);
    return AudioChunkStatus::Damaged;
  }
  return AudioChunkStatus::Decoded;
}

AudioChunkStatus DecodeAudioChunkReference(const uint8_t* bits, size_t bitBytes, uint32_t unpacked,
                                           uint32_t* area, uint8_t* start, uint8_t* end,
                                           uint8_t* pos, uint32_t trackFormat) {
  BitReader br(bits, bits ? bitBytes : 0);
  const ChunkHead h = ReadHead(br, area);
  if (!h.present) return AudioChunkStatus::NoData;
  if (unpacked == 0) return Matches(h, trackFormat) ? AudioChunkStatus::Decoded : AudioChunkStatus::Damaged;
  if (!Inside(start, end, pos)) return AudioChunkStatus::Damaged;
  const uint8_t silence = SilenceByte(trackFormat);
  auto fillSilence = [&](uint8_t* from, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      *from++ = silence;
      if (from == end) from = start;
    }
  };
  if (!Matches(h, trackFormat)) {
    fillSilence(pos, unpacked);
    return AudioChunkStatus::Damaged;
  }
  const int channels = h.stereo ? 2 : 1;
  const uint32_t fs = SampleFrameBytes(h.stereo, h.sixteen);

  // Base values: 8-bit mono s; 8-bit stereo right, left; 16-bit mono high,
  // low; 16-bit stereo right high, right low, left high, left low.
  uint32_t sample[2] = {0, 0};
  if (!h.sixteen) {
    if (h.stereo) {
      sample[1] = br.Bits(8);
      sample[0] = br.Bits(8);
    } else {
      sample[0] = br.Bits(8);
    }
  } else {
    for (int c = channels - 1; c >= 0; --c) {
      uint32_t high = br.Bits(8);
      uint32_t low = br.Bits(8);
      sample[c] = high * 256 + low;
    }
  }

  uint8_t* p = pos;
  uint32_t written = 0;
  const uint32_t whole = unpacked - unpacked % fs;
  while (written < whole) {
    for (int c = 0; c < channels; ++c) {
      *p++ = static_cast<uint8_t>(sample[c]);
      if (p == end) p = start;
      if (h.sixteen) {
        *p++ = static_cast<uint8_t>(sample[c] >> 8);
        if (p == end) p = start;
      }
    }
    written += fs;
    if (written == whole || br.Overrun()) break;  // ran out: the chunk becomes silence
    for (int c = 0; c < channels; ++c) {
      if (!h.sixteen) {
        sample[c] = (sample[c] + DecodeByteTree(area + c * kAudioTreeRegionWords, br)) & 0xFF;
      } else {
        uint32_t low = (sample[c] & 0xFF) + DecodeByteTree(area + 2 * c * kAudioTreeRegionWords, br);
        uint32_t high = (sample[c] >> 8) + (low >> 8);  // the carry out of the low byte
        high += DecodeByteTree(area + (2 * c + 1) * kAudioTreeRegionWords, br);
        sample[c] = ((high & 0xFF) << 8) | (low & 0xFF);
      }
    }
  }
  if (br.Overrun()) {
    fillSilence(pos, unpacked);
    return AudioChunkStatus::Damaged;
  }
  if (whole != unpacked) {
    fillSilence(p, unpacked - whole);
    return AudioChunkStatus::Damaged;
  }
  return AudioChunkStatus::Decoded;
}

}  // namespace vexla
