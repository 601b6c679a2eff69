// Palette chunks, audio chunks, frame records and the raw movie layout.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tools/writer/writer.h"

namespace vexla::writer {

namespace {

// Writes the low byte first, so 0x01020304 goes out as 04 03 02 01.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

// --- Palette chunks ------------------------------------------------------------

bool To6(uint8_t v8, uint8_t* v6) {
  uint8_t v = static_cast<uint8_t>(v8 >> 2);
  // Stored even when the result is false, so a caller must test the result before using *v6.
  if (v6) *v6 = v;
  return Expand6(v) == v8;
}

// Stops at the first component that fails and leaves *error alone on success. Components lie three
// to an entry: index 7 is reported as entry 2, component 1.
bool Is6BitPalette(const Palette& palette, std::string* error) {
  for (size_t i = 0; i < palette.size(); ++i) {
    if (!To6(palette[i], nullptr)) {
      if (error)
        *error = "palette entry " + std::to_string(i / 3) + " component " +
                 std::to_string(i % 3) + " (" + std::to_string(palette[i]) +
                 ") is not a 6-bit intensity expanded to 8 bits";
      return false;
    }
  }
  return true;
}

PaletteChunkBuilder& PaletteChunkBuilder::Keep(unsigned count) {
  if (count < 1 || count > 128) throw std::invalid_argument("keep counts 1 to 128 entries");
  // Bit 7 marks a keep and the low seven bits hold the count less one, so 128 entries still fit
  // one byte, 0xFF.
  commands_.push_back(static_cast<uint8_t>(0x80 | (count - 1)));
  entries_ += count;
  return *this;
}

PaletteChunkBuilder& PaletteChunkBuilder::Copy(unsigned count, uint8_t from) {
  if (count < 1 || count > 64) throw std::invalid_argument("copy counts 1 to 64 entries");
  // Copies take first bytes 0x40 to 0x7F, between literals (0 to 63) and keeps (0x80 up), so the
  // top two bits of a first byte tell the three apart.
  commands_.push_back(static_cast<uint8_t>(0x40 | (count - 1)));
  commands_.push_back(from);
  entries_ += count;
  return *this;
}

PaletteChunkBuilder& PaletteChunkBuilder::Literal(uint8_t r6, uint8_t g6, uint8_t b6) {
  // Red is also the command byte; 64 or more would set the bits that mark a copy or a keep.
  if (r6 > 63) throw std::invalid_argument("a literal's red must be 0 to 63");
  commands_.push_back(r6);
  commands_.push_back(g6);
  commands_.push_back(b6);
  entries_ += 1;
  return *this;
}

// The byte is not interpreted, so entries_ does not move.
PaletteChunkBuilder& PaletteChunkBuilder::Raw(uint8_t byte) {
  commands_.push_back(byte);
  return *this;
}

// The first byte counts the whole chunk in 4-byte words, itself and the zero padding included: 4
// command bytes give (1 + 4 + 3) / 4 = 2 words, or 8 bytes. A lengthByte of 0 or more replaces
// only that first byte; the size stays the real one.
std::vector<uint8_t> PaletteChunkBuilder::Finish(int lengthByte) const {
  size_t words = (1 + commands_.size() + 3) / 4;
  if (words > 255) throw std::invalid_argument("palette chunk longer than 1020 bytes");
  std::vector<uint8_t> out;
  out.push_back(static_cast<uint8_t>(lengthByte >= 0 ? lengthByte : static_cast<int>(words)));
  out.insert(out.end(), commands_.begin(), commands_.end());
  out.resize(4 * words, 0);
  return out;
}

// Works backwards from entry 255, finding for each position the cheapest commands that finish the
// palette, then walks forwards through the choices. Two equal palettes give two keeps of 128,
// which with the length byte and one byte of padding make 4 bytes. Throws when either palette is
// not 6-bit, since literals could not hold its colours exactly.
std::vector<uint8_t> EncodePaletteChange(const Palette& previous, const Palette& next) {
  std::string error;
  if (!Is6BitPalette(previous, &error) || !Is6BitPalette(next, &error))
    throw std::invalid_argument(error);
  auto same = [&](unsigned a, unsigned b) {  // next entry a equals previous entry b
    return std::memcmp(&next[3 * a], &previous[3 * b], 3) == 0;
  };
  // match[i][s]: how many entries of next from i equal those of previous from s.
  std::vector<std::array<uint16_t, 257>> match(257);
  // Going down means match[i + 1][s + 1] is ready when needed. Row and column 256 stay 0, which
  // ends a run at the edge of either palette.
  for (unsigned i = 256; i-- > 0;)
    for (unsigned s = 256; s-- > 0;) match[i][s] = same(i, s) ? static_cast<uint16_t>(1 + match[i + 1][s + 1]) : 0;
  // The shortest program for entries i to 255, by bytes then commands.
  struct Step {
    uint32_t bytes = UINT32_MAX, commands = 0;
    uint8_t kind = 0, count = 0, from = 0;  // kind 0 literal, 1 keep, 2 copy
  };
  std::array<Step, 257> best{};
  best[256] = Step{0, 0, 0, 0, 0};
  // Fewer bytes win, then fewer commands; on a full tie the earlier offer stays. best[i + count]
  // must be final already, hence the descending loop below.
  auto offer = [&](unsigned i, uint32_t bytes, uint8_t kind, unsigned count, unsigned from) {
    const Step& rest = best[i + count];
    uint32_t b = bytes + rest.bytes, c = 1 + rest.commands;
    if (b < best[i].bytes || (b == best[i].bytes && c < best[i].commands))
      best[i] = Step{b, c, kind, static_cast<uint8_t>(count - 1), static_cast<uint8_t>(from)};
  };
  for (unsigned i = 256; i-- > 0;) {
    // A literal is possible at any entry, so every best[i] gets a real cost and the UINT32_MAX
    // start value is never added to.
    offer(i, 3, 0, 1, 0);
    for (unsigned n = 1; n <= std::min<unsigned>(128, match[i][i]); ++n) offer(i, 1, 1, n, 0);
    // Sources are matched against the previous palette as it was before the chunk, not against
    // entries that earlier commands have changed.
    for (unsigned s = 0; s < 256; ++s)
      for (unsigned n = 1; n <= std::min<unsigned>(64, match[i][s]); ++n) offer(i, 2, 2, n, s);
  }
  PaletteChunkBuilder chunk;
  for (unsigned i = 0; i < 256;) {
    const Step& st = best[i];
    unsigned n = st.count + 1u;
    if (st.kind == 1) {
      chunk.Keep(n);
    } else if (st.kind == 2) {
      chunk.Copy(n, st.from);
    } else {
      // The shift loses nothing because Is6BitPalette has accepted next.
      chunk.Literal(static_cast<uint8_t>(next[3 * i] >> 2), static_cast<uint8_t>(next[3 * i + 1] >> 2),
                    static_cast<uint8_t>(next[3 * i + 2] >> 2));
    }
    i += n;
  }
  // All literals would take 768 bytes, or 193 words with the length byte, and the chosen program
  // is never longer, so the limit in Finish is not reached.
  return chunk.Finish();
}

// Tries the truncated value and its neighbours within 0 to 63; the strict comparison keeps the
// truncated value on a tie.
uint8_t Nearest6(uint8_t v8) {
  uint8_t best = static_cast<uint8_t>(v8 >> 2);
  for (int v = std::max(0, (v8 >> 2) - 1); v <= std::min(63, (v8 >> 2) + 1); ++v)
    if (std::abs(Expand6(static_cast<uint8_t>(v)) - v8) < std::abs(Expand6(best) - v8)) best = static_cast<uint8_t>(v);
  return best;
}

// Reorders next so that colours already in previous keep their index there. The result is a
// permutation: (*order)[j] is the new index of entry j, and pixels must be mapped through it to
// look the same. If next entry 5 finds its colour at free slot 9, order[5] is 9.
Palette AlignPalette(const Palette& previous, const Palette& next, std::array<uint8_t, 256>* order) {
  std::array<int, 256> place;
  place.fill(-1);
  std::array<bool, 256> taken{};
  auto equal = [&](unsigned j, unsigned p) { return std::memcmp(&next[3 * j], &previous[3 * p], 3) == 0; };
  // Colours that need not move claim their slots first, or a duplicate elsewhere in next could
  // take them.
  for (unsigned j = 0; j < 256; ++j)
    if (equal(j, j)) {
      place[j] = static_cast<int>(j);
      taken[j] = true;
    }
  for (unsigned j = 0; j < 256; ++j) {
    if (place[j] >= 0) continue;
    for (unsigned p = 0; p < 256; ++p) {
      if (!taken[p] && equal(j, p)) {
        place[j] = static_cast<int>(p);
        taken[p] = true;
        break;
      }
    }
  }
  // There are as many slots as entries, so while an entry is unplaced a slot is free and the
  // search ends within the array.
  unsigned freeAt = 0;
  for (unsigned j = 0; j < 256; ++j) {
    if (place[j] >= 0) continue;
    while (taken[freeAt]) ++freeAt;
    place[j] = static_cast<int>(freeAt);
    taken[freeAt] = true;
  }
  Palette out{};
  for (unsigned j = 0; j < 256; ++j) {
    std::memcpy(&out[3 * place[j]], &next[3 * j], 3);
    if (order) (*order)[j] = static_cast<uint8_t>(place[j]);
  }
  return out;
}

// --- Audio chunks -------------------------------------------------------------------

uint32_t AudioFormat::Word() const {
  // The mask keeps the rate out of the bits that hold the flags.
  return (rate & kTrackRateMask) | kTrackPresent | (stereo ? kTrackStereo : 0) |
         (sixteen ? kTrack16Bit : 0) | (compressed ? kTrackCompressed : 0);
}

std::vector<uint8_t> RawAudioChunk(std::span<const uint8_t> pcm) {
  std::vector<uint8_t> out;
  out.reserve(4 + pcm.size());
  // The length counts its own four bytes: 100 bytes of sound give 104.
  Put32(out, static_cast<uint32_t>(4 + pcm.size()));
  out.insert(out.end(), pcm.begin(), pcm.end());
  return out;
}

// Writes three format bits, the trees, the first sample frame in full, then each later frame as
// differences from the one before. There is one tree per byte of a sample frame, so 16-bit stereo
// needs four, ordered channel 0 low, channel 0 high, channel 1 low, channel 1 high. Without trees
// from the caller, they are built from this sound's own differences.
std::vector<uint8_t> CompressAudio(std::span<const uint8_t> pcm, bool stereo, bool sixteen,
                                   const std::vector<ByteTree>* trees) {
  const size_t channels = stereo ? 2 : 1;
  const size_t sampleBytes = sixteen ? 2 : 1;
  const size_t frameBytes = channels * sampleBytes;
  if (pcm.empty() || pcm.size() % frameBytes != 0)
    throw std::invalid_argument("compressed sound needs whole sample frames, at least one");
  const size_t frames = pcm.size() / frameBytes;
  const size_t treeCount = channels * sampleBytes;
  auto sample = [&](size_t frame, size_t ch) -> uint32_t {
    const uint8_t* p = &pcm[frame * frameBytes + ch * sampleBytes];
    return sixteen ? uint32_t{p[0]} | (uint32_t{p[1]} << 8) : p[0];
  };
  auto diff = [&](size_t frame, size_t ch) -> uint32_t {
    uint32_t mask = sixteen ? 0xFFFF : 0xFF;
    // Differences wrap to the sample width: 8-bit 250 followed by 4 gives 10. The frame must be at
    // least 1, as there is nothing before frame 0.
    return (sample(frame, ch) - sample(frame - 1, ch)) & mask;
  };
  // Declared outside the branch because trees may point to it until the end of the function.
  std::vector<ByteTree> built;
  if (!trees) {
    std::vector<std::array<uint64_t, 256>> freq(treeCount);
    for (auto& f : freq) f.fill(0);
    for (size_t i = 1; i < frames; ++i) {
      for (size_t ch = 0; ch < channels; ++ch) {
        uint32_t d = diff(i, ch);
        if (sixteen) {
          ++freq[2 * ch][d & 0xFF];
          ++freq[2 * ch + 1][d >> 8];
        } else {
          ++freq[ch][d];
        }
      }
    }
    for (const auto& f : freq) built.push_back(ByteTree::FromFrequencies(f));
    trees = &built;
  }
  if (trees->size() != treeCount)
    throw std::invalid_argument("this sound format needs " + std::to_string(treeCount) + " trees");
  BitWriter out;
  out.PutBit(1);
  out.PutBit(stereo ? 1 : 0);
  out.PutBit(sixteen ? 1 : 0);
  for (const ByteTree& t : *trees) {
    out.PutBit(1);  // the flag before each tree; decoders do not test it
    t.WriteBody(out);
  }
  // Base values: right channel first, 16-bit high byte first.
  for (size_t c = channels; c-- > 0;) {
    uint32_t s = sample(0, c);
    if (sixteen) {
      out.PutBits(s >> 8, 8);
      out.PutBits(s & 0xFF, 8);
    } else {
      out.PutBits(s, 8);
    }
  }
  // Here channel 0 comes first, unlike the base values, and each byte must use the tree its
  // frequencies were counted for.
  for (size_t i = 1; i < frames; ++i) {
    for (size_t ch = 0; ch < channels; ++ch) {
      uint32_t d = diff(i, ch);
      if (sixteen) {
        (*trees)[2 * ch].Put(out, static_cast<uint8_t>(d & 0xFF));
        (*trees)[2 * ch + 1].Put(out, static_cast<uint8_t>(d >> 8));
      } else {
        (*trees)[ch].Put(out, static_cast<uint8_t>(d));
      }
    }
  }
  return out.Finish();
}

std::vector<uint8_t> CompressedAudioChunk(uint32_t unpackedLength,
                                          std::span<const uint8_t> bitstream) {
  // Rounds up to a multiple of 4, header and padding included: 5 bytes of bitstream give 16.
  size_t length = (8 + bitstream.size() + 3) & ~size_t{3};
  std::vector<uint8_t> out;
  out.reserve(length);
  Put32(out, static_cast<uint32_t>(length));
  Put32(out, unpackedLength);
  out.insert(out.end(), bitstream.begin(), bitstream.end());
  out.resize(length, 0);
  return out;
}

std::vector<uint8_t> CompressedAudioChunk(std::span<const uint8_t> pcm, bool stereo, bool sixteen) {
  std::vector<uint8_t> bits = CompressAudio(pcm, stereo, sixteen);
  return CompressedAudioChunk(static_cast<uint32_t>(pcm.size()), bits);
}

// --- Records and the raw movie ----------------------------------------------------

std::vector<uint8_t> HeaderBytes(const HeaderFields& h) {
  std::vector<uint8_t> out;
  out.reserve(kHeaderBytes);
  Put32(out, h.magic);
  Put32(out, h.width);
  Put32(out, h.height);
  Put32(out, h.frameCount);
  // The cast keeps the bit pattern of a negative rate: -6666 is stored as 0xFFFFE5F6.
  Put32(out, static_cast<uint32_t>(h.frameRate));
  Put32(out, h.headerFlags);
  for (uint32_t v : h.trackChunkMax) Put32(out, v);
  Put32(out, h.treeDataSize);
  for (uint32_t v : h.treeSize) Put32(out, v);
  for (uint32_t v : h.trackFormat) Put32(out, v);
  Put32(out, h.reserved);
  return out;
}

uint8_t RecordParts::Type() const {
  // Bit 0 stands for the palette and bits 1 to 7 for tracks 0 to 6, so a palette with track 0
  // gives 3.
  uint8_t t = palette ? 1 : 0;
  for (int n = 0; n < 7; ++n)
    if (audio[n]) t = static_cast<uint8_t>(t | (2u << n));
  return t;
}

std::vector<uint8_t> RecordParts::Bytes() const {
  std::vector<uint8_t> out;
  if (palette) out.insert(out.end(), palette->begin(), palette->end());
  for (const auto& a : audio)
    if (a) out.insert(out.end(), a->begin(), a->end());
  out.insert(out.end(), video.begin(), video.end());
  return out;
}

// The tables and the record bytes grow together, so entry r of both tables describes record r.
void RawMovie::AddRecord(uint8_t type, std::span<const uint8_t> bytes) {
  sizeTable.push_back(static_cast<uint32_t>(bytes.size()));
  typeTable.push_back(type);
  records.insert(records.end(), bytes.begin(), bytes.end());
}

// Call it after the last AddRecord and once headerFlags is set. The ring record is not counted as
// a frame: 101 records with the flag give 100 frames.
void RawMovie::FillCounts() {
  header.treeDataSize = static_cast<uint32_t>(trees.size());
  uint32_t n = static_cast<uint32_t>(sizeTable.size());
  header.frameCount = (header.headerFlags & kRingRecord) && n > 0 ? n - 1 : n;
}

std::vector<uint8_t> AssembleMovie(const RawMovie& movie) {
  std::vector<uint8_t> out = HeaderBytes(movie.header);
  // Each record takes 5 bytes in the tables, 4 for its size and 1 for its type.
  out.reserve(out.size() + 5 * movie.sizeTable.size() + movie.trees.size() + movie.records.size());
  for (uint32_t v : movie.sizeTable) Put32(out, v);
  out.insert(out.end(), movie.typeTable.begin(), movie.typeTable.end());
  out.insert(out.end(), movie.trees.begin(), movie.trees.end());
  out.insert(out.end(), movie.records.begin(), movie.records.end());
  return out;
}

bool WriteFile(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  size_t done = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
  bool ok = done == bytes.size();
  // Saved now because fclose may overwrite errno.
  int savedErrno = errno;
  // Buffered bytes may reach the disk only here, so a failed close counts as a failed write; an
  // earlier write error keeps its own message.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    if (error) *error = "cannot write " + path + ": " + std::strerror(savedErrno);
    // Leaves no partial file behind under the requested name.
    std::remove(path.c_str());
  }
  return ok;
}

}  // namespace vexla::writer
