// The writer's movies through the real library: VexlaOpen on a file, every
// frame decoded into a buffer and compared with the picture and palette it
// was made from, the sound of every track read back with VexlaGetTrackData,
// and the tree sizes checked against BuildTreeSet.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "audio/decode.h"
#include "vexla.h"
#include "tests/support/fixtures.h"
#include "tests/tools/mini_reader.h"
#include "tests/tools/movie_gen.h"
#include "tools/writer/writer.h"
#include "video/trees.h"

namespace vexla::writer {
namespace {

// Holds one movie on disk for as long as the object lives. Callers declare it before the MoviePtr,
// so the movie is destroyed first and the file removed after it. Copying is deleted because two
// objects with one path would both unlink it.
class TempMovie {
 public:
  explicit TempMovie(const std::vector<uint8_t>& bytes) {
    // mkstemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/vexla-writer-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) std::abort();
    // The descriptor is needed just to reserve a unique name; WriteFile opens the path itself.
    close(fd);
    path_ = name;
    std::string error;
    // A constructor cannot use the fatal ASSERT macros, which return from the function, so a
    // failed write is recorded and the later open shows the consequence.
    if (!WriteFile(path_, bytes, &error)) ADD_FAILURE() << error;
  }
  ~TempMovie() { unlink(path_.c_str()); }
  TempMovie(const TempMovie&) = delete;
  TempMovie& operator=(const TempMovie&) = delete;
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

using fixtures::MoviePtr;

// Fills buffers before the library writes to them, so that a byte left alone can be told from one
// that was written.
constexpr uint8_t kSentinel = 0xA5;

// Plays `bytes` through the engine and checks every record against the
// pictures (the ring record against the first picture, then frame 1 again).
void ExpectPlaysBack(const std::vector<uint8_t>& bytes, const EncoderOptions& o,
                     const std::vector<Picture>& pics) {
  TempMovie file(bytes);
  MoviePtr m(VexlaOpen(file.path(), OpenNeverSkip, 0));
  ASSERT_NE(m, nullptr);
  // Both height bits together are expected to play like no height mode at all: single height, one
  // line per row.
  const uint32_t mode = o.heightMode == kHeightMask ? 0 : o.heightMode;
  // Either of the other modes doubles the output: a picture 41 rows high needs a buffer of 82
  // lines.
  const uint32_t lines = mode ? 2 * o.height : o.height;
  ASSERT_EQ(m->Height, lines);
  ASSERT_EQ(m->Width, o.width);
  // The pitch passed below is the picture width, so line n starts at n * width without padding.
  std::vector<uint8_t> buffer(size_t{o.width} * lines, kSentinel);
  ASSERT_NE(VexlaToBuffer(m.get(), 0, 0, static_cast<int32_t>(o.width), lines, buffer.data(), 0), 0u);
  std::vector<size_t> order;
  for (size_t i = 0; i < pics.size(); ++i) order.push_back(i);
  // With six pictures and a ring the expected order is 0 to 5, then 0, then 1. With a single
  // picture there is no frame 1, and picture 0 is expected all three times.
  if (o.ring) order.insert(order.end(), {0, pics.size() > 1 ? 1u : 0u});
  for (size_t step = 0; step < order.size(); ++step) {
    const Picture& pic = pics[order[step]];
    VexlaDoFrame(m.get());
    // Movies are coded in whole 4x4 blocks, so the comparison stops at the last full one. For a
    // 6x5 picture that is four columns of four rows; the pixels beyond are not compared.
    for (uint32_t y = 0; y < o.height / 4 * 4; ++y) {
      for (uint32_t copy = 0; copy < (mode == kHeightDoubled ? 2u : 1u); ++copy) {
        uint32_t line = mode ? 2 * y + copy : y;
        ASSERT_EQ(0, std::memcmp(&buffer[size_t{line} * o.width], &pic.pixels[size_t{y} * o.width],
                                 o.width / 4 * 4))
            << "step " << step << " (picture " << order[step] << ") row " << y;
        // Interlaced output must leave the odd lines to the caller, so the first byte of the next
        // line has to be the sentinel still.
        if (mode == kHeightInterlaced) {
          ASSERT_EQ(buffer[(size_t{line} + 1) * o.width], kSentinel) << "the line between";
        }
      }
    }
    // 768 bytes are 256 colours of three components.
    ASSERT_EQ(0, std::memcmp(m->Palette, pic.palette.data(), 768)) << "step " << step;
    VexlaNextFrame(m.get());
    // After the last picture the index must stand at FrameCount, one past the last ordinary frame,
    // before play wraps round to frame 1.
    if (step + 1 == pics.size() && o.ring) {
      ASSERT_EQ(m->FrameIndex, m->FrameCount) << "the ring record follows the last frame";
    }
  }
}

std::vector<uint8_t> Encode(const EncoderOptions& o, const std::vector<Picture>& pics) {
  std::vector<uint8_t> bytes;
  std::string error;
  // EXPECT and not ASSERT, since a function that returns a value cannot leave through a fatal
  // assertion. On failure the caller goes on with whatever bytes there are.
  EXPECT_TRUE(EncodeMovie(o, pics, &bytes, &error)) << error;
  return bytes;
}

TEST(WriterThroughLibrary, PicturesOfManySizesAndHeightModes) {
  // Most sizes are no multiple of four in one direction or both, so the cut to whole blocks is
  // exercised; 4x4 and 6x5 come down to a single block.
  struct Size {
    uint32_t w, h;
  } sizes[] = {{6, 5}, {22, 13}, {37, 9}, {330, 7}, {4, 4}, {64, 41}};
  for (const Size& s : sizes) {
    for (uint32_t mode : {0u, kHeightInterlaced, kHeightDoubled, kHeightMask}) {
      for (bool ring : {false, true}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " mode " +
                     std::to_string(mode) + (ring ? " ring" : ""));
        EncoderOptions o;
        o.width = s.w;
        o.height = s.h;
        o.heightMode = mode;
        o.ring = ring;
        // The seed leaves out the ring flag, so the movies with and without a ring are made from
        // the same pictures.
        std::vector<Picture> pics = moviegen::Pictures(s.w, s.h, 6, s.w * 7 + s.h + mode);
        ExpectPlaysBack(Encode(o, pics), o, pics);
      }
    }
  }
}

// Pictures that stress one thing each.
struct Content {
  const char* name;
  uint32_t w, h;
  std::vector<Picture> pictures;
  bool useEscapes = true;
  uint32_t maxCodeLength = kDefaultMaxCodeLength;
};

std::vector<Content> StressContent() {
  std::vector<Content> out;
  // One generator with a fixed seed runs through all the cases in order. Adding a draw or a case
  // in the middle changes the content of those after it.
  std::mt19937 rng(21);
  {  // One colour: a single-leaf type tree, no other tree.
    Picture p;
    p.pixels.assign(40 * 24, 17);
    p.palette = moviegen::RandomPalette(rng);
    out.push_back({"single leaf", 40, 24, {p, p}});
  }
  {  // A steep distribution of pixel pairs: codes longer than every lookup width.
    Picture p;
    p.pixels.resize(128 * 128);
    // Value 0 comes up with probability 0.35, 1 with about 0.23, 2 with about 0.15, and so on
    // down. Pairs of such pixels range from very common to very rare, which is what makes some
    // codes long.
    std::geometric_distribution<int> geo(0.35);
    for (auto& x : p.pixels) x = static_cast<uint8_t>(std::min(geo(rng), 255));
    p.palette = moviegen::RandomPalette(rng);
    Picture q = p;
    // Up to 3000 of the 16384 pixels are redrawn, so the second picture mixes changed and
    // unchanged blocks.
    for (int i = 0; i < 3000; ++i) q.pixels[rng() % q.pixels.size()] = static_cast<uint8_t>(geo(rng));
    out.push_back({"deep trees", 128, 128, {p, q}});
    out.push_back({"deep trees, 14-bit codes", 128, 128, {p, q}, true, 14});
  }
  {  // Repeating pixel pairs and colour pairs: many recent-value escapes.
    Picture p;
    p.pixels.resize(64 * 64);
    for (uint32_t by = 0; by < 16; ++by)
      for (uint32_t bx = 0; bx < 16; ++bx) {
        // a is 0 to 5 and b is 10 to 15, so there are just 36 combinations over 256 blocks and the
        // same pairs keep coming back.
        uint8_t a = static_cast<uint8_t>(rng() % 6), b = static_cast<uint8_t>(10 + rng() % 6),
                c = static_cast<uint8_t>(rng());
        for (uint32_t y = 0; y < 4; ++y) {
          uint8_t* row = &p.pixels[(4 * by + y) * 64 + 4 * bx];
          // A block row reads a b a b, or a b b b where bx is a multiple of three. In odd block
          // columns the last pixel of the bottom row is the stray colour c, which breaks the
          // repetition.
          row[0] = a, row[1] = b, row[2] = (bx % 3 ? a : b), row[3] = (y == 3 && bx % 2 ? c : b);
        }
      }
    p.palette = moviegen::RandomPalette(rng);
    out.push_back({"escapes", 64, 64, {p, p}});
    out.push_back({"no escapes", 64, 64, {p, p}, false});
  }
  {  // Solid runs of every table length, then a Skip run cut at the frame end.
    // The picture is 64 by 100 blocks, 6400 in all. The loop below does not check the bound, so
    // the lengths in kRunLengthTable must add up to no more than that.
    const uint32_t w = 256, h = 400, bw = 64;
    Picture p;
    p.pixels.resize(size_t{w} * h);
    uint32_t block = 0, i = 0;
    for (uint32_t len : kRunLengthTable) {
      // Neighbouring runs alternate between colours 4 and 3, so two of them cannot merge into one
      // longer run.
      for (uint32_t k = 0; k < len; ++k, ++block)
        for (uint32_t y = 0; y < 4; ++y)
          std::fill_n(&p.pixels[((block / bw) * 4 + y) * size_t{w} + block % bw * 4], 4,
                      static_cast<uint8_t>(i % 2 ? 3 : 4));
      ++i;
    }
    // Fills the blocks left after the last run, so the solid run ends where the table says and not
    // at the end of the frame.
    for (; block < bw * (h / 4); ++block) moviegen::FillBlock(p.pixels, w, block % bw, block / bw, 3, rng);
    p.palette = moviegen::RandomPalette(rng);
    Picture q = p;
    // Changes block 0 alone. The other 6399 blocks equal those of the first picture, which gives
    // the long unchanged stretch up to the end of the frame.
    q.pixels[1] = 250;
    out.push_back({"every run length", w, h, {p, q}});
  }
  return out;
}

TEST(WriterThroughLibrary, StressedTreesAndRuns) {
  for (Content& c : StressContent()) {
    for (bool ring : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (ring ? ", ring" : ""));
      EncoderOptions o;
      o.width = c.w;
      o.height = c.h;
      o.ring = ring;
      o.useEscapes = c.useEscapes;
      o.maxCodeLength = c.maxCodeLength;
      ExpectPlaysBack(Encode(o, c.pictures), o, c.pictures);
    }
  }
}

TEST(WriterThroughLibrary, TreeSizesAreExactlyWhatTheTreesNeed) {
  for (Content& c : StressContent()) {
    SCOPED_TRACE(c.name);
    EncoderOptions o;
    o.width = c.w;
    o.height = c.h;
    o.useEscapes = c.useEscapes;
    std::vector<uint8_t> bytes = Encode(o, c.pictures);
    mini::Movie m = mini::ReadMovie(bytes);
    const uint32_t records = m.records, treeBytes = m.header[13];
    // The tree bytes go in at offset 4096, rounded up to whole words with one spare word behind.
    // For 5001 bytes that gives 4096 + 5004 + 4 = 9104.
    std::vector<uint8_t> scratch(std::max<size_t>(8192, 4096 + (treeBytes + 3) / 4 * 4 + 4), 0);
    // The trees follow the 104-byte header and five bytes per record, so with two records they
    // start at 114.
    std::memcpy(&scratch[4096], &bytes[104 + 5 * records], treeBytes);
    uint32_t sizes[4];
    for (int t = 0; t < 4; ++t) sizes[t] = m.header[14 + t];
    // Builds the trees with the given sizes and tells whether they fit. The allocation is computed
    // from the same sizes, so a smaller size also means a smaller block.
    auto build = [&](const uint32_t s[4]) {
      size_t n = (TreeSetAllocBytes(s) + 15) / 16 * 16;
      // Memory from the aligned operator new must go back through the aligned delete, which the
      // default deleter would not call for a void pointer.
      auto release = [](void* p) { ::operator delete(p, std::align_val_t{16}); };
      std::unique_ptr<void, decltype(release)> set(::operator new(n, std::align_val_t{16}), release);
      // BuildTreeSet takes its input as writable memory, so each attempt works on a fresh copy of
      // the same bytes.
      std::vector<uint8_t> copy = scratch;
      return BuildTreeSet(copy.data(), copy.size(), treeBytes, set.get(), s);
    };
    EXPECT_TRUE(build(sizes));
    for (int t = 0; t < 4; ++t) {
      if (!m.section.trees[t].present) continue;
      uint32_t smaller[4] = {sizes[0], sizes[1], sizes[2], sizes[3]};
      // One 32-bit word less in a single tree must already make the build fail, which shows that
      // its size has no slack.
      smaller[t] -= 4;
      EXPECT_FALSE(build(smaller)) << "tree " << t << " fits in less than its TreeSize";
    }
  }
}

TEST(WriterThroughLibrary, EveryValueButZeroInTheTreesIsRefused) {
  // Full blocks holding every pixel pair but (0, 0): value 0 is left free,
  // but the library keeps 0 for the words of absent trees and unused node
  // words, so it can take no marker.  The writer must refuse such pictures
  // rather than write a movie that does not open.
  const uint32_t w = 512, h = 256;
  Picture p;
  p.pixels.resize(size_t{w} * h);
  uint32_t pair = 0;
  auto next = [&] {
    // Yields 1 to 65535 once each and then 1 again. The picture takes 8192 blocks * 4 rows * 2
    // pairs = 65536 values, so exactly one is repeated and 0 does not occur.
    uint32_t v = pair < 65535 ? pair + 1 : 1;
    ++pair;
    return v;
  };
  for (uint32_t by = 0; by < h / 4; ++by) {
    for (uint32_t bx = 0; bx < w / 4; ++bx) {
      for (uint32_t y = 0; y < 4; ++y) {
        uint8_t* row = &p.pixels[(4 * by + y) * size_t{w} + 4 * bx];
        // The right-hand pair of a row is numbered before the left-hand one: the first row gets 1
        // in pixels 2 and 3 and 2 in pixels 0 and 1, low byte first.
        uint32_t v = next(), u = next();
        row[2] = static_cast<uint8_t>(v), row[3] = static_cast<uint8_t>(v >> 8);
        row[0] = static_cast<uint8_t>(u), row[1] = static_cast<uint8_t>(u >> 8);
      }
    }
  }
  EncoderOptions o;
  o.width = w;
  o.height = h;
  o.useEscapes = false;
  std::vector<uint8_t> out;
  std::string error;
  EncodeStats stats;
  bool written = EncodeMovie(o, {p}, &out, &error, &stats);
  // Either outcome passes if it is consistent: a written movie must have all blocks full and must
  // open, and a refusal must carry exactly this message.
  if (written) {
    EXPECT_EQ(stats.blocks[kFull], uint64_t{w} * h / 16);
    TempMovie file(out);
    MoviePtr m(VexlaOpen(file.path(), OpenNeverSkip, 0));
    EXPECT_NE(m, nullptr) << "the writer wrote a movie that the library cannot open";
  } else {
    EXPECT_EQ(error, "the trees would hold every 16-bit value but 0; the format cannot code such pictures");
  }
}

TEST(WriterThroughLibrary, SoundOfEveryTrackFormatReadsBack) {
  std::vector<Picture> pics = moviegen::Pictures(16, 8, 5, 2);
  for (bool ring : {false, true}) {
    EncoderOptions o;
    o.width = 16;
    o.height = 8;
    o.ring = ring;
    int n = 0;
    for (bool compressed : {true, false}) {
      for (bool stereo : {false, true}) {
        for (bool sixteen : {false, true}) {
          // The three flags give eight formats but there are seven tracks, so the last one,
          // uncompressed 16-bit stereo, is left out.
          if (n == 7) continue;
          AudioFormat f{static_cast<uint32_t>(11025 + 3000 * n), stereo, sixteen, compressed};
          // A frame lasts 6666 units of 1/100000 second. At 11025 Hz five frames take 3674
          // samples, and the 11 extra check that sound beyond the playing time is still stored.
          size_t frames = 5 * 6666 * uint64_t{f.rate} / 100000 + 11;
          o.tracks[n] = SoundInput{f, moviegen::Pcm(frames, stereo, sixteen, 40 + n)};
          ++n;
        }
      }
    }
    std::vector<uint8_t> bytes = Encode(o, pics);
    TempMovie file(bytes);
    MoviePtr m(VexlaOpen(file.path(), 0, 0));
    ASSERT_NE(m, nullptr);
    std::array<std::vector<uint8_t>, 7> got, ringSound;
    // The bool adds one to the count, so the ring record is read as the sixth after five pictures.
    for (uint32_t r = 0; r < pics.size() + ring; ++r) {
      VexlaDoFrame(m.get());
      for (int t = 0; t < 7; ++t) {
        ASSERT_EQ(m->TrackFormat[t], o.tracks[t]->format.Word());
        // The 16 bytes past the largest chunk stay at the sentinel unless the library writes too
        // far.
        std::vector<uint8_t> dest(m->TrackChunkMax[t] + 16, kSentinel);
        uint32_t len = VexlaGetTrackData(m.get(), dest.data(), VexlaTrackFlag(t));
        ASSERT_LE(len, m->TrackChunkMax[t]);
        EXPECT_EQ(dest[m->TrackChunkMax[t]], kSentinel);
        auto& into = r < pics.size() ? got[t] : ringSound[t];
        into.insert(into.end(), dest.begin(), dest.begin() + len);
      }
      VexlaNextFrame(m.get());
    }
    for (int t = 0; t < 7; ++t) {
      const SoundInput& s = *o.tracks[t];
      EXPECT_EQ(got[t], s.pcm) << "track " << t;
      if (ring) {
        // Frame 0's share of the sound, rounded down to whole samples: 734 at 11025 Hz, times the
        // bytes of one sample across its channels.
        size_t first = 6666 * uint64_t{s.format.rate} / 100000 * s.format.FrameBytes();
        EXPECT_EQ(ringSound[t], std::vector<uint8_t>(s.pcm.begin(), s.pcm.begin() + static_cast<long>(first)))
            << "track " << t << ": the ring record carries frame 0's sound";
      }
    }
  }
}

TEST(WriterThroughLibrary, AudioChunksDecodeWithTheAudioDecoder) {
  alignas(16) static uint32_t area[kAudioTreeAreaBytes / 4];
  for (bool stereo : {false, true}) {
    for (bool sixteen : {false, true}) {
      AudioFormat f{22050, stereo, sixteen, true};
      for (size_t frames : {size_t{1}, size_t{2}, size_t{777}}) {
        std::vector<uint8_t> pcm = moviegen::Pcm(frames, stereo, sixteen, 8);
        std::vector<uint8_t> chunk = CompressedAudioChunk(pcm, stereo, sixteen);
        // Into a circular buffer, starting k bytes before its end.
        const size_t size = pcm.size() + 9, k = std::min<size_t>(5, pcm.size());
        // The buffer is nine bytes larger than the sound, so a gap remains between the end of the
        // wrapped data and its start. For 777 bytes it holds 786: writing starts at 781, five
        // bytes reach the end, 772 go to the front, and byte 772 must be untouched.
        std::vector<uint8_t> ring(size, kSentinel);
        // The decoder gets the chunk from its ninth byte on, with the decoded size passed
        // separately.
        AudioChunkStatus status = DecodeAudioChunk(
            chunk.data() + 8, chunk.size() - 8, static_cast<uint32_t>(pcm.size()), area, ring.data(),
            ring.data() + size, ring.data() + size - k, f.Word());
        EXPECT_EQ(status, AudioChunkStatus::Decoded) << stereo << sixteen << frames;
        // Joins the two parts in playing order: the tail of the buffer first, then the wrapped
        // part from its front.
        std::vector<uint8_t> got(ring.end() - static_cast<long>(k), ring.end());
        got.insert(got.end(), ring.begin(), ring.begin() + static_cast<long>(pcm.size() - k));
        EXPECT_EQ(got, pcm) << stereo << sixteen << frames;
        EXPECT_EQ(ring[pcm.size() - k], kSentinel) << "a byte beyond the chunk was written";
      }
    }
  }
}

// Reads every track's sound back record by record with VexlaGetTrackData.
std::array<std::vector<uint8_t>, 7> SoundBack(const std::vector<uint8_t>& bytes, uint32_t records) {
  std::array<std::vector<uint8_t>, 7> got;
  TempMovie file(bytes);
  MoviePtr m(VexlaOpen(file.path(), 0, 0));
  EXPECT_NE(m, nullptr);
  // The function returns a value, so the failed open is recorded above and an empty result
  // returned before the null movie is used.
  if (!m) return got;
  for (uint32_t r = 0; r < records; ++r) {
    VexlaDoFrame(m.get());
    for (int t = 0; t < 7; ++t) {
      std::vector<uint8_t> dest(m->TrackChunkMax[t]);
      uint32_t len = VexlaGetTrackData(m.get(), dest.data(), VexlaTrackFlag(t));
      got[t].insert(got[t].end(), dest.begin(), dest.begin() + len);
    }
    VexlaNextFrame(m.get());
  }
  return got;
}

TEST(WriterThroughLibrary, RandomMoviesRoundTrip) {
  std::mt19937 rng(2026);
  // The generator is not reseeded, so each movie depends on all draws before it; a failing one is
  // reproduced by running the loop from the start.
  for (int seed = 0; seed < 40; ++seed) {
    EncoderOptions o;
    o.width = 4 + rng() % 90;
    o.height = 4 + rng() % 50;
    o.heightMode = (rng() % 4) * 2;
    o.ring = rng() % 2;
    o.useEscapes = rng() % 4 != 0;
    const int32_t rates[] = {-6666, 0, 50, -3000, 1};
    o.frameRate = rates[rng() % 5];
    const uint32_t frames = 1 + rng() % 6;
    for (int t = 0; t < 7; ++t) {
      if (rng() % 3 != 0) continue;
      AudioFormat f{4000 + static_cast<uint32_t>(rng() % 40000), rng() % 2 == 0, rng() % 2 == 0,
                    rng() % 3 != 0};
      // The length is drawn independently of the frame count, so a track may be empty, end before
      // the pictures do or outlast them. All of it must come back in any case.
      o.tracks[t] = SoundInput{f, moviegen::Pcm(rng() % 6000, f.stereo, f.sixteen, rng())};
    }
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + std::to_string(o.width) + "x" +
                 std::to_string(o.height) + " mode " + std::to_string(o.heightMode) +
                 (o.ring ? " ring" : "") + " rate " + std::to_string(o.frameRate));
    std::vector<Picture> pics = moviegen::Pictures(o.width, o.height, frames, rng(), 0.05 * (rng() % 20));
    std::vector<uint8_t> bytes = Encode(o, pics);
    ExpectPlaysBack(bytes, o, pics);
    // Reads as many records as there are pictures, so a ring record's repeated sound stays out of
    // the comparison.
    std::array<std::vector<uint8_t>, 7> sound = SoundBack(bytes, frames);
    for (int t = 0; t < 7; ++t)
      EXPECT_EQ(sound[t], o.tracks[t] ? o.tracks[t]->pcm : std::vector<uint8_t>{}) << "track " << t;
  }
}

TEST(WriterThroughLibrary, TheDemoPlaysBack) {
  DemoMovie demo = MakeDemo(16);
  std::vector<uint8_t> bytes = Encode(demo.options, demo.pictures);
  ExpectPlaysBack(bytes, demo.options, demo.pictures);
  EXPECT_EQ(SoundBack(bytes, 16)[0], demo.options.tracks[0]->pcm);
}

}  // namespace
}  // namespace vexla::writer
