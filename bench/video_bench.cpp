// Frame decoding speed on writer-made 640x480 movies (and on movie files
// given with --movie=FILE), with the reference decoder, memcpy of the same
// frames and libpng decoding of the same frames (8-bit palette PNGs) timed in
// the same run.
//
// Counters: fps = frames per second of DecodeVideoFrame; bytes_per_second =
// decoded pixels; vs_reference = reference time / fast time (how many times
// faster than the plain decoder); vs_memcpy = fast time / memcpy time (how
// many memcpys of the frame one decode costs); vs_libpng = libpng time / fast
// time; changed = share of the frames' blocks that are written (not Skip
// blocks, which keep the previous frame's pixels): libpng decodes every
// pixel of every frame, the frame decoder only these, so on a movie of few
// changes (the still and animation cases) vs_libpng measures mostly the
// skipping; full = share of Full blocks in the movie; bits/value = average
// code length of the movie's values (the Full tree's table resolves 12 bits).
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "bench/bench_util.h"
#include "tools/writer/writer.h"
#include "video/decode.h"
#include "video/longcodes.h"
#include "video/movie_parts.h"
#include "video/target.h"
#include "video/trees.h"

namespace {

using namespace vexla;
using vexla::bench::SecondsPer;

// Both sizes are multiples of 4, so 4x4 blocks tile the frame exactly, 160 across and 120 down.
// AnimationPictures also uses fixed coordinates that assume this size.
constexpr uint32_t kWidth = 640, kHeight = 480;

enum class Scenario { Photo, PhotoSmooth, Natural, Animation, Still };

// Components have 6 bits before expansion, so there are 64 greys and four neighbouring indices
// share one: 4 to 7 all get Expand6(1).
writer::Palette GreyPalette() {
  writer::Palette p{};
  for (int i = 0; i < 256; ++i)
    p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = writer::Expand6(static_cast<uint8_t>(i >> 2));
  return p;
}

/// Photographic detail: smooth shading under fine noise, changing every frame.
std::vector<uint8_t> PhotoPicture(int t, std::mt19937& rng, int grain = 20) {
  std::vector<uint8_t> px(size_t{kWidth} * kHeight);
  std::uniform_int_distribution<int> noise(-grain, grain);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      // The shading stays between 33 and 223, so the default grain of 20 gives 13 to 243; the
      // clamp below matters only for a grain above 32.
      double v = 128 + 70 * std::sin(0.021 * x + 0.35 * t) * std::cos(0.017 * y - 0.2 * t) +
                 25 * std::sin(0.11 * (x + y) + t);
      int p = static_cast<int>(v) + noise(rng);
      px[size_t{y} * kWidth + x] = static_cast<uint8_t>(std::clamp(p, 0, 255));
    }
  return px;
}

/// A landscape with the statistics of real scenes: fractal (1/f) terrain,
/// the sum of octaves of smooth value noise each half as strong as the one
/// before, lit from the north-west and shaded in a 256-colour terrain
/// palette; the view pans and zooms in slowly across the frames.
double Lattice(int64_t x, int64_t y, int octave) {
  uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^
               static_cast<uint64_t>(octave) * 0x165667B19E3779F9ull;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return static_cast<double>(h & 0xFFFFFF) / 16777215.0;
}
double ValueNoise(double x, double y, int octave) {
  const double fx = std::floor(x), fy = std::floor(y);
  const auto ix = static_cast<int64_t>(fx), iy = static_cast<int64_t>(fy);
  double tx = x - fx, ty = y - fy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  const double a = Lattice(ix, iy, octave), b = Lattice(ix + 1, iy, octave);
  const double c = Lattice(ix, iy + 1, octave), d = Lattice(ix + 1, iy + 1, octave);
  return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}
double Terrain(double x, double y) {
  double v = 0, amplitude = 0.5, frequency = 1.0 / 160;
  for (int o = 0; o < 8; ++o, amplitude *= 0.5, frequency *= 2) v += amplitude * ValueNoise(x * frequency, y * frequency, o);
  return v;
}

writer::Palette TerrainPalette() {
  // Deep water, shallows, sand, grass, forest, rock, snow; 256 steps.
  const double stops[][4] = {{0, 8, 16, 60},    {70, 20, 60, 130}, {90, 200, 190, 130}, {110, 70, 150, 50},
                             {170, 30, 90, 30}, {215, 120, 100, 80}, {255, 250, 250, 250}};
  writer::Palette p{};
  for (int i = 0; i < 256; ++i) {
    int s = 0;
    while (stops[s + 1][0] < i) ++s;
    const double t = (i - stops[s][0]) / (stops[s + 1][0] - stops[s][0]);
    for (int c = 0; c < 3; ++c) {
      const double v = stops[s][c + 1] + t * (stops[s + 1][c + 1] - stops[s][c + 1]);
      p[3 * i + c] = writer::Expand6(static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)) >> 2);
    }
  }
  return p;
}

std::vector<writer::Picture> NaturalPictures(int frames) {
  std::vector<writer::Picture> out;
  for (int f = 0; f < frames; ++f) {
    const double zoom = std::pow(0.995, f);  // world units per pixel
    const double ox = 1000 + 2.5 * f, oy = 700 + 1.0 * f;
    std::vector<double> h(size_t{kWidth + 1} * (kHeight + 1));
    for (uint32_t y = 0; y <= kHeight; ++y)
      for (uint32_t x = 0; x <= kWidth; ++x)
        h[size_t{y} * (kWidth + 1) + x] = Terrain(ox + (x - kWidth / 2.0) * zoom, oy + (y - kHeight / 2.0) * zoom);
    writer::Picture p;
    p.pixels.resize(size_t{kWidth} * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        const double v = h[size_t{y} * (kWidth + 1) + x];
        const double dx = h[size_t{y} * (kWidth + 1) + x + 1] - v, dy = h[size_t{y + 1} * (kWidth + 1) + x] - v;
        const double light = std::clamp(0.5 - 60 * (dx + dy) / zoom * 0.01, 0.0, 1.0);  // lit from the north-west
        const double index = (v - 0.15) / 0.7 * 255 + (light - 0.5) * 40;
        p.pixels[size_t{y} * kWidth + x] = static_cast<uint8_t>(std::clamp(index, 0.0, 255.0));
      }
    p.palette = TerrainPalette();
    out.push_back(std::move(p));
  }
  return out;
}

/// A drawn animation: flat areas, hatched (two-colour) areas and a few
/// textured panels that stay, with sprites moving over them.
std::vector<writer::Picture> AnimationPictures(int frames) {
  std::mt19937 rng(7);
  std::vector<uint8_t> back(size_t{kWidth} * kHeight);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      // Rows 0 to 300 give 16, 24 and so on up to 56, all inside the range 16 to 59 whose palette
      // entries fade below.
      uint8_t v = static_cast<uint8_t>(16 + (y / 60) * 8);  // sky bands
      if (y > 300) v = static_cast<uint8_t>(((x / 3 + y / 3) & 1) ? 90 : 100);  // hatched ground
      if (x > 420 && x < 560 && y > 120 && y < 300) v = static_cast<uint8_t>(rng() % 64 + 150);
      back[size_t{y} * kWidth + x] = v;
    }
  std::vector<uint8_t> sprite(48 * 48);
  for (uint32_t y = 0; y < 48; ++y)
    for (uint32_t x = 0; x < 48; ++x) {
      int dx = static_cast<int>(x) - 24, dy = static_cast<int>(y) - 24;
      // Drawn pixels run from 220 to 249, which leaves 0 free to mean transparent in the copy loop
      // below.
      sprite[y * 48 + x] = dx * dx + dy * dy < 22 * 22 ? static_cast<uint8_t>(220 + (x * y) % 30) : 0;
    }
  std::vector<writer::Picture> out;
  writer::Palette pal = GreyPalette();
  for (int f = 0; f < frames; ++f) {
    writer::Picture p;
    p.pixels = back;
    for (int s = 0; s < 6; ++s) {
      // The modulus keeps the whole 48-pixel sprite inside the picture, so the copy needs no
      // clipping; a sprite jumps back to the start instead of leaving. Sprites with s % 3 == 0
      // move only sideways.
      uint32_t sx = static_cast<uint32_t>(40 + 90 * s + 5 * f) % (kWidth - 48);
      uint32_t sy = static_cast<uint32_t>(60 + 50 * s + 3 * f * (s % 3)) % (kHeight - 48);
      for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 48; ++x)
          if (uint8_t c = sprite[y * 48 + x]) p.pixels[(sy + y) * size_t{kWidth} + sx + x] = c;
    }
    if (f % 8 == 7) {  // a palette change: a few sky colours fade
      // Only the blue component changes, by one 6-bit step, and pal carries the change on to later
      // frames. In 30 frames this happens at frames 7, 15 and 23.
      for (int i = 16; i < 60; ++i)
        pal[3 * i + 2] = writer::Expand6(static_cast<uint8_t>(((pal[3 * i + 2] >> 2) + 1) & 63));
    }
    p.palette = pal;
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<writer::Picture> Pictures(Scenario s) {
  std::mt19937 rng(1);
  std::vector<writer::Picture> out;
  const int frames = s == Scenario::Photo || s == Scenario::PhotoSmooth ? 8 : 30;
  if (s == Scenario::Animation) return AnimationPictures(frames);
  if (s == Scenario::Natural) return NaturalPictures(frames);
  for (int f = 0; f < frames; ++f) {
    writer::Picture p;
    if (s == Scenario::PhotoSmooth) p.pixels = PhotoPicture(f, rng, 3);  // fine grain only
    else p.pixels = s == Scenario::Photo || f == 0 ? PhotoPicture(f, rng) : out[0].pixels;
    p.palette = GreyPalette();
    out.push_back(std::move(p));
  }
  return out;
}

// --- PNG in memory -----------------------------------------------------------

std::vector<uint8_t> EncodePng(const writer::Picture& pic, uint32_t width, uint32_t height) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png write failed");
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  for (int i = 0; i < 256; ++i)
    colours[i] = {pic.palette[3 * i], pic.palette[3 * i + 1], pic.palette[3 * i + 2]};
  png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(pic.pixels.data() + size_t{y} * width));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A read cursor over an encoded PNG, handed to libpng as its io pointer; pos has to carry over
// between calls because libpng asks for the bytes in pieces.
struct PngSource {
  const std::vector<uint8_t>* bytes;
  size_t pos;
};

void DecodePng(const std::vector<uint8_t>& bytes, uint8_t* dest, uint32_t width, uint32_t height) {
  PngSource src{&bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png read failed");
  // libpng at its fastest: no CRC or Adler-32 checks (the frame decoder has
  // none either).
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#if defined(PNG_IGNORE_ADLER32)
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_set_read_fn(png, &src, [](png_structp p, png_bytep data, png_size_t n) {
    auto* s = static_cast<PngSource*>(png_get_io_ptr(p));
    if (s->pos + n > s->bytes->size()) png_error(p, "short");
    std::memcpy(data, s->bytes->data() + s->pos, n);
    s->pos += n;
  });
  png_read_info(png, info);
  for (uint32_t y = 0; y < height; ++y) png_read_row(png, dest + size_t{y} * width, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
}

// --- Movies ------------------------------------------------------------------

struct Movie {
  uint32_t width = kWidth, height = kHeight;  // the whole blocks
  bool writerMade = false;  // `stats` holds the writer's figures of the movie
  std::vector<writer::Picture> pictures;
  std::vector<std::vector<uint8_t>> pngs;
  std::unique_ptr<test::MovieParts> parts;
  writer::EncodeStats stats;
  double changed = -1;  // the share of written blocks, once measured
  std::vector<uint8_t> scratch;
  std::vector<uint32_t> set;  // the TreeSet
  std::vector<uint32_t> longCodes;  // its long-code tables, as VexlaOpen adds them
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> targetBytes;

  // The target has a variable size, with its change map running to the end, so it lives in a byte
  // vector and is viewed through this cast.
  DecodeTarget* Target() { return reinterpret_cast<DecodeTarget*>(targetBytes.data()); }

  explicit Movie(Scenario s) : writerMade(true) {
    pictures = Pictures(s);
    writer::EncoderOptions o;
    o.width = kWidth;
    o.height = kHeight;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!writer::EncodeMovie(o, pictures, &bytes, &error, &stats)) throw std::runtime_error(error);
    Prepare(std::make_unique<test::MovieParts>(bytes));
  }

  /// A movie file of the user's: its frames are what the reference decoder
  /// makes of them, one after the other, in the whole blocks the movie
  /// stores (a movie with a height mode is decoded at its stored height, as
  /// the decoder sees it).
  explicit Movie(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw std::runtime_error(std::strerror(errno));
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    auto file = std::make_unique<test::MovieParts>(bytes);
    if (file->width < 4 || file->height < 4 || file->width > 8192 || file->height > 8192)
      throw std::runtime_error("a picture of " + std::to_string(file->width) + " x " +
                               std::to_string(file->height) + " is not benchmarked");
    if (file->video.empty()) throw std::runtime_error("the movie has no frames");
    width = file->width & ~3u;
    height = file->height & ~3u;
    Prepare(std::move(file));
  }

  /// Builds the trees and the target, the pictures of a file's movie, and
  /// the comparisons' PNGs.
  void Prepare(std::unique_ptr<test::MovieParts> movie) {
    parts = std::move(movie);
    scratch.assign(4096 + ((parts->section.size() + 3) & ~size_t{3}) + 4096, 0);
    std::memcpy(scratch.data() + 4096, parts->section.data(), parts->section.size());
    set.assign(TreeSetAllocBytes(parts->treeSizes) / 4, 0);
    if (set.empty() || !BuildTreeSet(scratch.data(), scratch.size(), parts->section.size(), set.data(),
                                     parts->treeSizes))
      throw std::runtime_error("trees refused");
    longCodes.assign(LongCodeTableBytes(set.data()) / 4, 0);
    if (!longCodes.empty()) AttachLongCodeTables(set.data(), longCodes.data(), longCodes.size() * 4);

    pixels.assign(size_t{width} * height, 0);
    const uint32_t blocks = width / 4 * (height / 4);
    targetBytes.assign(DecodeTargetBytes(blocks), 0);
    DecodeTarget* t = Target();
    t->kind = 1;
    t->destination = pixels.data();
    t->blockRows = height / 4;
    const int32_t p = static_cast<int32_t>(width);
    t->geometry = {p, width / 4, 3 * p - 4, 3 * p, 4 * p - static_cast<int32_t>(width)};
    t->mapBytes = static_cast<uint32_t>(targetBytes.size() - offsetof(DecodeTarget, changeMap));

    if (!writerMade) {
      // The pictures are the frames as the reference decoder makes them.
      for (const std::vector<uint8_t>& v : parts->video) {
        DecodeVideoFrameReference(v.data(), v.size(), set.data(), Target());
        writer::Picture pic;
        pic.pixels = pixels;
        pic.palette = GreyPalette();
        pictures.push_back(std::move(pic));
      }
      std::fill(pixels.begin(), pixels.end(), 0);
    }
    for (const writer::Picture& pic : pictures) pngs.push_back(EncodePng(pic, width, height));
  }

  size_t Frames() const { return pictures.size(); }

  template <typename F>
  void EachFrame(F decode) {
    for (const std::vector<uint8_t>& v : parts->video) decode(v.data(), v.size(), set.data(), Target());
  }
  void Fast() { EachFrame(DecodeVideoFrame); }
  void Reference() { EachFrame(DecodeVideoFrameReference); }
  void Memcpy() {
    for (const writer::Picture& p : pictures) std::memcpy(pixels.data(), p.pixels.data(), pixels.size());
    benchmark::DoNotOptimize(pixels.data());
  }
  void Png() {
    for (const std::vector<uint8_t>& png : pngs) DecodePng(png, pixels.data(), width, height);
  }
  /// The share of blocks the frames write.  Each frame is decoded once over
  /// the previous frame and once over its inverse: a block that comes out
  /// the same both times was written, one that differs was skipped.
  double ChangedShare() {
    std::vector<uint8_t> previous(pixels.size(), 0), overInverse;
    uint64_t written = 0, all = 0;
    for (const std::vector<uint8_t>& v : parts->video) {
      for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(~previous[i]);
      DecodeVideoFrame(v.data(), v.size(), set.data(), Target());
      overInverse = pixels;
      pixels = previous;
      DecodeVideoFrame(v.data(), v.size(), set.data(), Target());
      for (uint32_t by = 0; by < height / 4; ++by) {
        for (uint32_t bx = 0; bx < width / 4; ++bx) {
          bool same = true;
          for (uint32_t row = 0; row < 4 && same; ++row) {
            const size_t at = (size_t{by} * 4 + row) * width + size_t{bx} * 4;
            same = std::memcmp(&pixels[at], &overInverse[at], 4) == 0;
          }
          written += same;
          ++all;
        }
      }
      previous = pixels;
    }
    std::fill(pixels.begin(), pixels.end(), 0);
    return all ? static_cast<double>(written) / static_cast<double>(all) : 0;
  }
  double Full() const {
    uint64_t all = 0;
    for (uint64_t b : stats.blocks) all += b;
    return static_cast<double>(stats.blocks[1]) / static_cast<double>(all);
  }
};

// Building a movie is costly and the library may call a benchmark function several times, so each
// scenario is built once, on first use, and shared by later calls, including those of
// BM_BuildTreeSet.
Movie& GetMovie(Scenario s) {
  static std::map<Scenario, std::unique_ptr<Movie>> movies;
  auto& m = movies[s];
  if (!m) m = std::make_unique<Movie>(s);
  return *m;
}

/// Times `m`'s frames and reports the comparisons, and the writer's figures
/// of a movie the writer made.
void DecodeAndCompare(benchmark::State& state, Movie& m) {
  for (auto _ : state) {
    m.Fast();
    benchmark::DoNotOptimize(m.pixels.data());
  }
  // The comparisons, timed the same way in the same run.
  const double fast = SecondsPer([&] { m.Fast(); });
  const double reference = SecondsPer([&] { m.Reference(); });
  const double copy = SecondsPer([&] { m.Memcpy(); });
  const double png = SecondsPer([&] { m.Png(); });
  // Check that the last frame came out right, decoded from a black start
  // as its picture was.
  std::fill(m.pixels.begin(), m.pixels.end(), 0);
  m.Fast();
  if (std::memcmp(m.pixels.data(), m.pictures.back().pixels.data(), m.pixels.size()) != 0)
    state.SkipWithError("decoded frame differs from its picture");

  const double frames = static_cast<double>(m.Frames());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * m.Frames()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.Frames() * m.pixels.size()));
  state.counters["fps"] = benchmark::Counter(frames / fast);
  state.counters["vs_reference"] = reference / fast;
  state.counters["vs_memcpy"] = fast / copy;
  state.counters["vs_libpng"] = png / fast;
  if (m.changed < 0) m.changed = m.ChangedShare();
  state.counters["changed"] = m.changed;
  if (m.writerMade) {  // the writer counted its Skip blocks: the measurement must agree
    uint64_t all = 0;
    for (uint64_t b : m.stats.blocks) all += b;
    const double written = 1.0 - static_cast<double>(m.stats.blocks[writer::kSkip]) / static_cast<double>(all);
    if (std::fabs(written - m.changed) > 1e-9)
      state.SkipWithError("the share of written blocks differs from the writer's");
  }
  state.counters["long_KB"] = static_cast<double>(m.longCodes.size() * 4) / 1024.0;
  uint64_t videoBytes = 0;
  for (const auto& v : m.parts->video) videoBytes += v.size();
  state.counters["KB/frame"] = static_cast<double>(videoBytes) / frames / 1024.0;
  if (!m.writerMade) return;
  state.counters["full"] = m.Full();
  uint64_t values = 0;  // type words are few beside the block values
  values += 8 * m.stats.blocks[1] + 2 * m.stats.blocks[0];
  for (uint64_t r : m.stats.runs) values += r;
  state.counters["bits/value"] = 8.0 * static_cast<double>(videoBytes) / static_cast<double>(values);
}

void BM_DecodeMovie(benchmark::State& state, Scenario s) { DecodeAndCompare(state, GetMovie(s)); }

void BM_BuildTreeSet(benchmark::State& state, Scenario s) {
  Movie& m = GetMovie(s);
  // A set of its own keeps this benchmark from writing to m.set, with which BM_DecodeMovie
  // decodes.
  std::vector<uint32_t> set(m.set.size());
  for (auto _ : state) {
    bool ok = BuildTreeSet(m.scratch.data(), m.scratch.size(), m.parts->section.size(), set.data(),
                           m.parts->treeSizes);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.parts->section.size()));
  state.counters["section_KB"] = static_cast<double>(m.parts->section.size()) / 1024.0;
  state.counters["set_KB"] = static_cast<double>(set.size() * 4) / 1024.0;
  state.counters["full_leaves"] = m.stats.leaves[2];
}

BENCHMARK_CAPTURE(BM_DecodeMovie, photo_640x480, Scenario::Photo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeMovie, photo_fine_grain_640x480, Scenario::PhotoSmooth)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeMovie, natural_fbm_pan_zoom_640x480, Scenario::Natural)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeMovie, animation_640x480, Scenario::Animation)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeMovie, still_640x480, Scenario::Still)->Unit(benchmark::kMillisecond);
// What opening the movie does with its trees: the TreeSet and, where the
// trees have long codes, the frame decoder's long-code tables.
void BM_BuildTreeSetAndLongCodes(benchmark::State& state, Scenario s) {
  Movie& m = GetMovie(s);
  std::vector<uint32_t> set(m.set.size());
  std::vector<uint32_t> tables;
  for (auto _ : state) {
    bool ok = BuildTreeSet(m.scratch.data(), m.scratch.size(), m.parts->section.size(), set.data(),
                           m.parts->treeSizes);
    tables.resize(LongCodeTableBytes(set.data()) / 4);
    if (!tables.empty()) AttachLongCodeTables(set.data(), tables.data(), tables.size() * 4);
    benchmark::DoNotOptimize(ok);
  }
  state.counters["long_KB"] = static_cast<double>(tables.size() * 4) / 1024.0;
}

BENCHMARK_CAPTURE(BM_BuildTreeSet, photo_trees, Scenario::Photo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildTreeSetAndLongCodes, photo_trees, Scenario::Photo)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// --movie=FILE (any number of times) adds the same comparisons for a movie
// of the user's, as BM_DecodeMovie/file:NAME.
int main(int argc, char** argv) {
  std::vector<char*> rest;
  std::vector<std::string> files;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (i > 0 && a.rfind("--movie=", 0) == 0) files.push_back(a.substr(8));
    else rest.push_back(argv[i]);
  }
  for (const std::string& path : files) {
    std::shared_ptr<Movie> movie;
    try {
      movie = std::make_shared<Movie>(path);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vexla_bench_video: %s: %s\n", path.c_str(), e.what());
      return 1;
    }
    const std::string name = path.substr(path.find_last_of('/') + 1);
    benchmark::RegisterBenchmark(("BM_DecodeMovie/file:" + name).c_str(),
                                 [movie](benchmark::State& state) { DecodeAndCompare(state, *movie); })
        ->Unit(benchmark::kMillisecond);
  }
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
