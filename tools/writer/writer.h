// The movie writer: builds Vexlar movies, from single bitstream pieces up to a
// whole encoded movie.
//
// Two layers:
//  - low-level pieces (BitWriter, byte trees, value trees, a frame-stream
//    builder, palette and audio chunk builders, a raw movie assembler) that
//    write exactly what they are told, so that a test can build any stream,
//    including deliberately odd or damaged ones;
//  - the encoder (EncodeMovie), which turns palette-indexed pictures, their
//    palettes and PCM sound into a valid movie that decodes back exactly.
//
// Low-level pieces throw std::invalid_argument when asked for something they
// cannot write (a code for a value the tree lacks, a run of 0 blocks...).
// The encoder never throws for bad input: it returns false with a message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vexla::writer {

// ---------------------------------------------------------------------------
// Format constants

/// "VXL2" as a little-endian word.
inline constexpr uint32_t kMagic = 0x324C5856u;
/// Size of the movie header in bytes.
inline constexpr size_t kHeaderBytes = 104;

/// HeaderFlags bits.
inline constexpr uint32_t kRingRecord = 0x1u;
inline constexpr uint32_t kHeightInterlaced = 0x2u;
inline constexpr uint32_t kHeightDoubled = 0x4u;
inline constexpr uint32_t kHeightMask = 0x6u;

/// TrackFormat bits.
inline constexpr uint32_t kTrackRateMask = 0x00FFFFFFu;
inline constexpr uint32_t kTrackStereo = 0x10000000u;
inline constexpr uint32_t kTrack16Bit = 0x20000000u;
inline constexpr uint32_t kTrackPresent = 0x40000000u;
inline constexpr uint32_t kTrackCompressed = 0x80000000u;

/// Block kinds, bits 0-1 of a type word.
enum BlockKind : uint32_t { kMono = 0, kFull = 1, kSkip = 2, kSolid = 3 };

/// The four value trees, in the order of the trees section.
enum TreeIndex : int { kMonoMapTree = 0, kMonoColourTree = 1, kFullTree = 2, kTypeTree = 3 };

/// Number of blocks for each run index 0-63 of a type word.
inline constexpr std::array<uint32_t, 64> kRunLengthTable = [] {
  std::array<uint32_t, 64> t{};
  for (uint32_t i = 0; i < 59; ++i) t[i] = i + 1;
  t[59] = 128;
  t[60] = 256;
  t[61] = 512;
  t[62] = 1024;
  t[63] = 2048;
  return t;
}();

/// A type word: kind in bits 0-1, run index in bits 2-7, Solid colour in 8-15.
constexpr uint16_t TypeWord(BlockKind kind, unsigned runIndex, uint8_t colour = 0) {
  return static_cast<uint16_t>((kind & 3u) | ((runIndex & 63u) << 2) | (uint32_t{colour} << 8));
}

/// Splits a run of `blocks` (> 0) blocks into run indices, largest first,
/// whose lengths add up to exactly `blocks`.
std::vector<unsigned> SplitRun(uint32_t blocks);

/// Longest code the encoder gives any tree (value trees and byte trees).
inline constexpr uint32_t kDefaultMaxCodeLength = 24;

// ---------------------------------------------------------------------------
// Bits

/// Writes a bit stream in the movie's bit order: bytes in order, bit 0 of each
/// byte first; an n-bit field is written with its bit 0 first.
class BitWriter {
 public:
  /// Appends one bit (only bit 0 of `bit` counts).
  void PutBit(uint32_t bit);
  /// Appends the low `n` bits of `value` (n at most 32), bit 0 first.
  void PutBits(uint32_t value, unsigned n);
  /// Appends a raw 16-bit field: the low byte's 8 bits, then the high byte's.
  void Put16(uint16_t value) { PutBits(value, 16); }
  /// Appends all bits of another writer.
  void Append(const BitWriter& other);
  /// Pads with 0 bits up to the next byte boundary.
  void AlignToByte();
  /// Pads with 0 bits until the length is a multiple of `bytes` bytes.
  void PadToMultiple(size_t bytes);
  /// Number of bits written so far.
  size_t BitCount() const { return bits_; }
  /// The bytes so far; a partial last byte has its unused high bits 0.
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  /// Pads to a byte boundary and hands out the bytes, leaving the writer empty.
  std::vector<uint8_t> Finish();

 private:
  std::vector<uint8_t> bytes_;
  size_t bits_ = 0;
};

// ---------------------------------------------------------------------------
// Code trees

/// A code: `length` bits, the first one to be written (read) in bit 0 of `bits`.
struct Code {
  uint32_t bits = 0;
  uint32_t length = 0;
};

/// A binary code tree in pre-order.  Each entry is an internal node
/// (kInternal), followed by the sub-tree a 0 bit selects and then the one a 1
/// bit selects, or a leaf holding its value (0-65535).
struct TreeShape {
  static constexpr int32_t kInternal = -1;
  std::vector<int32_t> nodes;

  /// A tree of one leaf (decoded with no bits).
  static TreeShape Leaf(uint32_t value) { return TreeShape{{static_cast<int32_t>(value)}}; }
  /// True when the nodes form one complete tree (every internal node has two
  /// sub-trees, nothing is left over) with leaf values 0-65535.
  bool Valid() const;
  /// The leaf values in pre-order.
  std::vector<uint32_t> Leaves() const;
  /// The code of each leaf, in the order of Leaves().
  std::vector<Code> Codes() const;
};

/// The canonical tree for the given (value, code length) pairs: codes are
/// given in order of length, then value.  The lengths must fill the code
/// space exactly (a single pair must have length 0).
TreeShape ShapeFromLengths(std::vector<std::pair<uint32_t, uint32_t>> valueLengths);

/// Huffman code lengths for `weights` (0 = symbol unused, length 0), none
/// longer than `maxLength`.  A single used symbol gets length 0.
std::vector<uint32_t> HuffmanLengths(const std::vector<uint64_t>& weights,
                                     uint32_t maxLength = kDefaultMaxCodeLength);

/// A Huffman tree over (value, weight) pairs with weight > 0.
TreeShape HuffmanShape(const std::vector<std::pair<uint32_t, uint64_t>>& valueWeights,
                       uint32_t maxLength = kDefaultMaxCodeLength);

/// A byte tree: at most 256 leaves with distinct 8-bit values.
class ByteTree {
 public:
  /// The single leaf 0.
  ByteTree() : ByteTree(TreeShape::Leaf(0)) {}
  /// From an explicit shape; throws unless it is valid with distinct byte leaves.
  explicit ByteTree(TreeShape shape);
  /// A Huffman tree of the bytes with non-zero frequency (the leaf 0 alone
  /// when none has).
  static ByteTree FromFrequencies(const std::array<uint64_t, 256>& freq,
                                  uint32_t maxLength = kDefaultMaxCodeLength);

  const TreeShape& Shape() const { return shape_; }
  /// True when the tree has a leaf for `value`.
  bool Has(uint8_t value) const { return has_[value]; }
  /// The code of `value`; throws when the tree lacks it.
  Code CodeOf(uint8_t value) const;
  /// Appends the code of `value`.
  void Put(BitWriter& out, uint8_t value) const;
  /// Appends the body: pre-order nodes (1 = internal, 0 + 8 bits = leaf) and
  /// the closing 0 bit.
  void WriteBody(BitWriter& out) const;
  /// Bits WriteBody appends.
  size_t BodyBits() const { return 9 * ((shape_.nodes.size() + 1) / 2) + shape_.nodes.size() / 2 + 1; }

 private:
  TreeShape shape_;
  std::array<Code, 256> codes_{};
  std::array<bool, 256> has_{};
};

/// Writes the body of a byte tree given as a shape, without any check (for
/// malformed trees in tests: more than 256 leaves, repeated values...).
/// Leaf values are written as their low 8 bits.
void WriteByteTreeBody(BitWriter& out, const TreeShape& shape);

/// The three recent values of a value tree as the decoder keeps them.
struct RecentValues {
  std::array<uint16_t, 3> r{0, 0, 0};
  /// The update after every decoded value: when v differs from R0, R2 = R1,
  /// R1 = R0, R0 = v.
  void Update(uint16_t v) {
    if (v != r[0]) {
      r[2] = r[1];
      r[1] = r[0];
      r[0] = v;
    }
  }
};

/// The byte trees in effect while a trees section is written: each value tree
/// either stores its own low/high byte tree or reuses the one stored last.
struct ByteTreeState {
  std::optional<ByteTree> low;
  std::optional<ByteTree> high;
};

/// A value tree: 16-bit leaves, three escape codes, low and high byte trees.
/// A leaf equal to escape code 0, 1 or 2 (tested in that order) is the
/// recent-value leaf of the first code it equals; other leaves are ordinary.
class ValueTree {
 public:
  /// An absent tree (one 0 bit in the section).
  ValueTree() = default;
  /// A present tree.  `low`/`high` empty: the tree stores no byte tree of its
  /// own and reuses the one stored before it in the section.  Throws when the
  /// shape is invalid or two ordinary leaves share a value.
  ValueTree(TreeShape body, std::array<uint16_t, 3> escapes, std::optional<ByteTree> low,
            std::optional<ByteTree> high);

  bool Present() const { return present_; }
  const TreeShape& Body() const { return body_; }
  const std::array<uint16_t, 3>& Escapes() const { return escapes_; }
  size_t LeafCount() const { return leafCodes_.size(); }
  /// True when `value` has an ordinary leaf.
  bool HasOrdinary(uint16_t value) const;
  /// Code of the ordinary leaf of `value`; throws when there is none.
  Code OrdinaryCode(uint16_t value) const;
  /// True when escape k has a recent-value leaf.
  bool HasRecent(int k) const { return present_ && recentLeaf_[k] >= 0; }
  /// Code of the recent-value leaf of escape k; throws when there is none.
  Code RecentCode(int k) const;
  /// The header's TreeSize for this tree: 4 × (2L − 1 + recent values
  /// without a leaf); 4 for an absent tree (the one word its places name).
  uint32_t TreeSize() const;
  /// Appends the tree: presence bit, byte-tree presence bits and bodies,
  /// escape codes, body.  `state` holds the byte trees in effect and is
  /// updated with the ones this tree stores.  Throws when a leaf byte is
  /// missing from the byte tree in effect (or none is in effect).
  void Write(BitWriter& out, ByteTreeState& state) const;

 private:
  bool present_ = false;
  TreeShape body_;
  std::array<uint16_t, 3> escapes_{};
  std::optional<ByteTree> low_, high_;
  std::vector<Code> leafCodes_;
  std::vector<uint32_t> leafValues_;
  std::vector<std::pair<uint16_t, uint32_t>> ordinary_;  // value, leaf index; sorted
  std::vector<int32_t> leafOf_;                          // value -> leaf index, -1 none (present trees)
  std::array<int32_t, 3> recentLeaf_{-1, -1, -1};
};

/// Appends the four value trees as a trees section (the bits run on from tree
/// to tree) and pads to whole bytes.  `treeSizes` receives the TreeSize of
/// each tree when not null.
std::vector<uint8_t> WriteTreesSection(const std::array<ValueTree, 4>& trees,
                                       std::array<uint32_t, 4>* treeSizes = nullptr);

// ---------------------------------------------------------------------------
// Video data

/// Builds the video data of one frame: type words and block values coded with
/// the four value trees, tracking each tree's recent values as the decoder
/// does (reset to 0 at the start of the frame).  The trees must outlive it.
class FrameStream {
 public:
  explicit FrameStream(const std::array<ValueTree, 4>& trees) : trees_(&trees) {}

  /// Appends a type word (coded with the type tree, cheapest code).
  void PutType(BlockKind kind, unsigned runIndex, uint8_t colour = 0) {
    PutValue(kTypeTree, TypeWord(kind, runIndex, colour));
  }
  /// Appends `value` with the cheapest code that yields it: its ordinary
  /// leaf or a recent-value leaf whose recent value equals it.  Throws when
  /// neither exists.
  void PutValue(int tree, uint16_t value);
  /// Appends the ordinary leaf of `value`.
  void PutOrdinary(int tree, uint16_t value);
  /// Appends the recent-value leaf of escape k (yields the current Rk).
  void PutRecent(int tree, int k);
  /// A Mono block: colour pair (q0 low byte, q1 high byte), then pattern map.
  void PutMono(uint16_t colours, uint16_t map) {
    PutValue(kMonoColourTree, colours);
    PutValue(kMonoMapTree, map);
  }
  /// A Full block from 16 pixels, row by row: per row (p2 | p3 << 8) then
  /// (p0 | p1 << 8).
  void PutFull(const uint8_t pixels[16]);

  const RecentValues& Recent(int tree) const { return recent_[tree]; }
  /// Values coded so far with a recent-value leaf, per tree.
  uint64_t RecentUses(int tree) const { return recentUses_[tree]; }
  BitWriter& Bits() { return bits_; }
  /// Pads with 0 bits to a multiple of 4 bytes and hands out the bytes.
  std::vector<uint8_t> Finish();

 private:
  void Emit(int tree, Code code, uint16_t value, bool recent);

  const std::array<ValueTree, 4>* trees_;
  std::array<RecentValues, 4> recent_{};
  std::array<uint64_t, 4> recentUses_{};
  BitWriter bits_;
};

// ---------------------------------------------------------------------------
// Palette chunks

/// 256 entries of red, green, blue, 0-255 each.
using Palette = std::array<uint8_t, 768>;

/// The 8-bit component of a 6-bit intensity: v × 4 + v / 16.
constexpr uint8_t Expand6(uint8_t v6) { return static_cast<uint8_t>((v6 & 63) * 4 + (v6 & 63) / 16); }
/// The 6-bit intensity of an 8-bit component (v8 >> 2); false when v8 is not
/// the expansion of any 6-bit intensity (i.e. Expand6(v8 >> 2) != v8).
bool To6(uint8_t v8, uint8_t* v6);
/// True when every component of `palette` round-trips through 6 bits.
bool Is6BitPalette(const Palette& palette, std::string* error = nullptr);

/// Builds one palette chunk from commands.
class PaletteChunkBuilder {
 public:
  /// Keep `count` (1-128) entries of the previous palette.
  PaletteChunkBuilder& Keep(unsigned count);
  /// Copy `count` (1-64) entries of the previous palette from entry `from`.
  PaletteChunkBuilder& Copy(unsigned count, uint8_t from);
  /// One literal entry; components are 6-bit (0-63; the chunk stores them as
  /// given, so values above 63 make a damaged chunk).
  PaletteChunkBuilder& Literal(uint8_t r6, uint8_t g6, uint8_t b6);
  /// Any raw byte, for damaged chunks.
  PaletteChunkBuilder& Raw(uint8_t byte);
  /// Number of entries the commands produce so far.
  unsigned Entries() const { return entries_; }
  /// The chunk: the length byte L, the commands, zero padding to 4 × L bytes.
  /// `lengthByte` >= 0 stores that L instead (padding still to the true
  /// length).  Throws when the chunk would exceed 1020 bytes.
  std::vector<uint8_t> Finish(int lengthByte = -1) const;

 private:
  std::vector<uint8_t> commands_;
  unsigned entries_ = 0;
};

/// The shortest chunk that turns `previous` into `next` with keep, copy and
/// literal commands (fewest bytes, and among those the fewest commands).
/// Both palettes must be 6-bit expressible (see To6); throws otherwise.
std::vector<uint8_t> EncodePaletteChange(const Palette& previous, const Palette& next);

/// The 6-bit intensity whose expansion is nearest to the 8-bit component v8.
uint8_t Nearest6(uint8_t v8);

/// `next` with its entries reordered so that as many as possible sit where
/// an equal colour sits in `previous` (they are then kept, not rewritten, by
/// the palette chunk).  `order` receives, for each entry of `next`, its
/// place in the result.
Palette AlignPalette(const Palette& previous, const Palette& next, std::array<uint8_t, 256>* order);

// ---------------------------------------------------------------------------
// Audio chunks

/// A sound track's format.
struct AudioFormat {
  uint32_t rate = 22050;  ///< sample frames per second (1 to 0xFFFFFF)
  bool stereo = false;
  bool sixteen = false;   ///< 16-bit signed samples, else 8-bit unsigned
  bool compressed = true;
  /// The TrackFormat word (present bit set).
  uint32_t Word() const;
  /// Bytes of one sample frame: 1, 2 or 4.
  uint32_t FrameBytes() const { return (sixteen ? 2u : 1u) * (stereo ? 2u : 1u); }
};

/// A raw audio chunk: u32 length (4 + bytes), then the PCM bytes.
std::vector<uint8_t> RawAudioChunk(std::span<const uint8_t> pcm);

/// The bitstream of compressed PCM (whole sample frames, at least one):
/// data-present bit, stereo bit, 16-bit bit, each tree as a 0 flag bit and
/// a byte tree body, the base values in their stored order (8-bit stereo:
/// right, left; 16-bit: high byte first, right channel first), then the
/// difference codes.  The trees are built from the statistics of the
/// differences unless `trees` gives them (1, 2 or 4 of them in stream order;
/// throws when one lacks a needed difference).  Padded to whole bytes.
std::vector<uint8_t> CompressAudio(std::span<const uint8_t> pcm, bool stereo, bool sixteen,
                                   const std::vector<ByteTree>* trees = nullptr);

/// A compressed audio chunk around a bitstream: u32 chunk length (8 +
/// bitstream, padded with zeros to a multiple of 4), u32 unpacked length,
/// the bitstream.
std::vector<uint8_t> CompressedAudioChunk(uint32_t unpackedLength, std::span<const uint8_t> bitstream);

/// CompressAudio wrapped in a chunk with the PCM's length as unpacked length.
std::vector<uint8_t> CompressedAudioChunk(std::span<const uint8_t> pcm, bool stereo, bool sixteen);

// ---------------------------------------------------------------------------
// Records and the raw movie

/// The 26 header words, set explicitly.
struct HeaderFields {
  uint32_t magic = kMagic;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t frameCount = 0;
  int32_t frameRate = 0;
  uint32_t headerFlags = 0;
  std::array<uint32_t, 7> trackChunkMax{};
  uint32_t treeDataSize = 0;
  std::array<uint32_t, 4> treeSize{};
  std::array<uint32_t, 7> trackFormat{};
  uint32_t reserved = 0;
};

/// The 104 header bytes.
std::vector<uint8_t> HeaderBytes(const HeaderFields& header);

/// The pieces of one frame record.
struct RecordParts {
  std::optional<std::vector<uint8_t>> palette;                ///< a whole palette chunk
  std::array<std::optional<std::vector<uint8_t>>, 7> audio;   ///< whole audio chunks
  std::vector<uint8_t> video;
  /// The TypeTable byte: bit 0 palette, bit n+1 track n.
  uint8_t Type() const;
  /// The record bytes: palette chunk, audio chunks in track order, video.
  std::vector<uint8_t> Bytes() const;
};

/// A movie laid out exactly as given: nothing is derived or checked, so any
/// field can be odd (TreeDataSize not matching the trees, a size table that
/// does not match the records, a FrameCount that does not match the tables).
struct RawMovie {
  HeaderFields header;
  std::vector<uint32_t> sizeTable;
  std::vector<uint8_t> typeTable;
  std::vector<uint8_t> trees;    ///< the trees section bytes
  std::vector<uint8_t> records;  ///< all frame records, back to back

  /// Appends a record and its size and type entries.
  void AddRecord(uint8_t type, std::span<const uint8_t> bytes);
  void AddRecord(const RecordParts& parts) { AddRecord(parts.Type(), parts.Bytes()); }
  /// Sets treeDataSize to the trees' length, frameCount to the number of
  /// records (minus one with a ring record), and leaves everything else.
  void FillCounts();
};

/// header, size table, type table, trees, records, in that order.
std::vector<uint8_t> AssembleMovie(const RawMovie& movie);

/// Writes bytes to a file; false with a message on failure.
bool WriteFile(const std::string& path, std::span<const uint8_t> bytes, std::string* error);

// ---------------------------------------------------------------------------
// The encoder

/// One picture: width × height palette indices, row by row, and its palette
/// (8-bit components that must be 6-bit expressible: each v8 must equal
/// Expand6(v8 >> 2), as a palette decoded from a movie always does).
struct Picture {
  std::vector<uint8_t> pixels;
  Palette palette{};
};

/// One sound track to encode.
struct SoundInput {
  AudioFormat format;
  std::vector<uint8_t> pcm;  ///< whole sample frames, interleaved, 16-bit little-endian
};

struct EncoderOptions {
  uint32_t width = 0;
  uint32_t height = 0;      ///< stored rows per picture
  /// FrameRate code: > 0 milliseconds per frame, < 0 the period in 10 µs
  /// units negated, 0 untimed.  -6666 gives 15 frames per second.
  int32_t frameRate = -6666;
  bool ring = false;        ///< add a ring record (last picture → first, sound runs on)
  /// Frames after the last picture that show it again, each an empty frame
  /// (one Skip run), for sound that runs on past the pictures.
  uint32_t holdFrames = 0;
  uint32_t heightMode = 0;  ///< HeaderFlags bits 1-2 (kHeightInterlaced, kHeightDoubled)
  bool useEscapes = true;   ///< use recent-value leaves where they save bits
  uint32_t maxCodeLength = kDefaultMaxCodeLength;
  /// Sound carried ahead of the picture, in milliseconds: frame 0's chunks
  /// hold this much sound beyond frame 0's own period, and every later chunk
  /// is shifted by it.  A player waits for the sound to reach each frame's
  /// end before it shows the next frame, so without a lead the device has
  /// played everything it was given at every frame boundary and runs dry
  /// until the next chunk arrives; a lead of a few hundred milliseconds
  /// keeps it playing.  0 cuts every chunk to its own frame's period.
  uint32_t soundLeadMs = 0;
  /// Sound tracks 0-6; empty slots have no track.
  std::array<std::optional<SoundInput>, 7> tracks;
  /// Near-lossless coding: the largest error allowed in a shown pixel, as
  /// the largest difference of red, green or blue (8-bit components) between
  /// the colour the picture holds there and the colour the decoder shows.
  /// 0 (the default) codes every picture exactly.  Within the bound a block
  /// may be kept from the previous frame (Skip), filled with one of its
  /// colours (Solid) or drawn with two of its colours (Mono).
  uint32_t maxError = 0;
  /// When not 0: the movie is made to play, read at this many bytes per
  /// second, without skips on a player that spends up to a tenth of each
  /// frame period on other work (decoding, showing), at rates of at least
  /// 4096 bytes (one read block) a frame period.  85% of it is the
  /// reading budget: every second a player reads while it plays (the last
  /// second too; record 0 is read at open) holds at most that, less the
  /// 4096 bytes of one read block (a sixteenth of small figures), so the
  /// highest one-second rate as OneSecondRate works it out stays below
  /// maxRate; with sound, every shorter run of frames must also be readable
  /// at that budget in its own time plus half the sound lead.
  /// When the movie does not fit, the records are walked in order and each
  /// gets the smallest step of kErrorLadder at which its estimated size
  /// fits what its windows leave it; the movie is encoded with those bounds
  /// (and walked again with that encoding's code lengths) until every window
  /// fits, and raised a step at a time where estimates keep missing.
  uint32_t maxRate = 0;
  /// Threads to judge the blocks of a frame on (near-lossless coding); the
  /// movie is the same whatever the number.
  uint32_t threads = 1;
  /// Called after each record is coded: the fitting pass (1 for the first
  /// encoding), the records done in it and the records in all.
  std::function<void(uint32_t pass, uint32_t done, uint32_t total)> progress;
};

/// The error bounds tried, in order, for records that must shrink to meet
/// EncoderOptions::maxRate.  255 allows any colour: such a record keeps
/// every block of the previous frame that it can.
inline constexpr std::array<uint8_t, 16> kErrorLadder = {0, 2, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 160, 208, 255};

/// The highest data rate over one second of records, exactly as the library
/// works it out at open: with F = 100000 / period frames in a second (at
/// least 1; 100000 for an untimed movie), the sum of all records when there
/// are at most F, else the largest sum of F consecutive records starting at
/// record 1 to record N - F - 1 (N records, the ring record included; 0
/// when there is no such window).  `startRecord` receives where the window
/// starts (0 for the whole movie).
uint64_t OneSecondRate(const std::vector<uint32_t>& recordSizes, int32_t frameRate, uint32_t* startRecord = nullptr);

/// What the encoder chose, for tests and the command line (the ring record
/// included).
struct EncodeStats {
  std::array<uint64_t, 4> blocks{};    ///< blocks of each kind
  std::array<uint64_t, 64> runs{};     ///< type words of each run index
  std::array<uint64_t, 4> escapes{};   ///< values coded with a recent-value leaf, per tree
  std::array<uint32_t, 4> leaves{};    ///< leaves per value tree (0 = absent)
  std::array<uint32_t, 4> treeSize{};
  uint32_t treeDataSize = 0;
  uint32_t paletteChunks = 0;
  uint64_t videoBytes = 0;
  uint64_t audioBytes = 0;
  uint64_t paletteBytes = 0;
  uint64_t movieBytes = 0;
  std::vector<uint32_t> recordSizes;   ///< every record's length
  std::vector<uint8_t> recordBound;    ///< every record's error bound
  uint64_t inexactBlocks = 0;          ///< blocks shown not exactly as the picture holds them
  uint32_t largestError = 0;           ///< the largest error of any shown pixel (0 = exact)
  uint64_t highestRate = 0;            ///< OneSecondRate of the movie
  uint32_t highestRateRecord = 0;
  uint64_t firstRate = 0;              ///< OneSecondRate of the first encoding, before any fitting
  uint32_t passes = 0;                 ///< encodings made (more than 1 when fitting a rate)
};

/// Encodes `pictures` (at least one) into a movie.
///
/// Frame i carries picture i and its palette; with a ring record the extra
/// record turns the last picture (and palette) into the first and carries
/// the sound of frame 0, so that a loop plays on without a break.  Blocks
/// are coded losslessly against the previous picture: Skip when unchanged,
/// Solid for one colour, Mono for two (lower colour as q0), Full otherwise;
/// frame 0 has no previous picture and codes every block.  The last run of
/// a frame, when Skip or Solid, may be given a run length that reaches past
/// the frame's end (the decoder cuts it there).  A palette chunk is written
/// for frame 0 (it builds on black) and wherever the palette changes.
/// Pixels outside whole 4×4 blocks are not stored.  Video data is padded to
/// a multiple of 4 bytes.
///
/// With maxError above 0 a block is compared with the picture the decoder
/// shows (not the previous input), so that errors never add up from frame to
/// frame; the ring record turns what the last frame shows into exactly what
/// frame 0 shows (within a bound only when a rate fit needs it).  With maxRate the movie is encoded again, with larger bounds in
/// the windows that are too heavy, until every window fits; it fails when
/// even the largest bound cannot make it fit (the sound alone too heavy).
///
/// Each track's PCM is cut at whole sample frames to the frame periods
/// (frame i gets sample frames [i·R·P/100000, (i+1)·R·P/100000) for rate R
/// and period P; untimed movies share it evenly), all cuts after frame 0
/// moved later by the sound lead (soundLeadMs · R / 1000 sample frames); the
/// last frame takes whatever is left, and a frame whose share is empty has
/// no chunk for the track.  The ring record carries frame 0's share.
/// TrackChunkMax is the largest chunk's PCM length.
///
/// Returns false with a message when the input cannot be written: no
/// pictures, a picture of the wrong size, a palette that is not 6-bit
/// expressible, a track that is not whole sample frames, or pictures whose
/// trees would hold every 16-bit value but 0 (the decoder needs one non-zero
/// value that no leaf holds), or a rate that cannot be met.
bool EncodeMovie(const EncoderOptions& options, const std::vector<Picture>& pictures,
                 std::vector<uint8_t>* out, std::string* error, EncodeStats* stats = nullptr);

// ---------------------------------------------------------------------------
// The demo movie

/// The demo: a procedural animation at 320 × 200, 15 frames per second, with
/// every block kind and palette changes, and a synthesised melody (22050 Hz,
/// 8-bit mono, compressed), with a ring record.
struct DemoMovie {
  EncoderOptions options;
  std::vector<Picture> pictures;
};
DemoMovie MakeDemo(uint32_t frames = 60);

/// Encodes the demo into `path`.
bool WriteDemoMovie(const std::string& path, std::string* error, EncodeStats* stats = nullptr);

}  // namespace vexla::writer
