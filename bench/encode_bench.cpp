// Encoding speed at 640x480: the writer's encoder, lossless and fitted to a
// one-second rate (--max-rate), against the library decoding the same
// frames in the same run.
//
// Counters: fps = frames encoded per second; vs_decoder = encoding time /
// decoding time of the same movie (how many decodes one encode costs; the
// decoding opens the movie from memory and decodes every frame as a player
// does); passes = encodings made to fit the rate; rate_kB = the busiest
// second reached; first_rate_kB = before fitting; inexact = share of blocks
// shown within an error bound; vs_lossless (fitted cases) = the fitted
// encoding's time / the same movie's encoding without the rate, measured
// one after the other.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

#include "bench/bench_util.h"
#include "vexla.h"
#include "tools/vexla/encode.h"
#include "tools/writer/writer.h"

namespace {

using namespace vexla;
using vexla::bench::SecondsPer;

constexpr uint32_t kWidth = 640, kHeight = 480;
constexpr int kFrames = 16;

enum class Scene { Pan, Cartoon };

writer::Palette RampPalette() {
  writer::Palette p{};
  for (int i = 0; i < 256; ++i) {
    p[3 * i] = writer::Expand6(static_cast<uint8_t>(i / 4));
    p[3 * i + 1] = writer::Expand6(static_cast<uint8_t>((i * 3 / 4 + 8) % 64));
    p[3 * i + 2] = writer::Expand6(static_cast<uint8_t>(63 - i / 4));
  }
  return p;
}

// Pan: a detailed landscape seen through a window moving 3 pixels a frame,
// so that nearly every block changes.  Cartoon: flat colours and outlines,
// a few shapes moving.
std::vector<writer::Picture> MakePictures(Scene s) {
  std::mt19937 rng(5);
  const uint32_t landW = kWidth + 3 * kFrames;
  std::vector<uint8_t> land(size_t{landW} * kHeight);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < landW; ++x) {
      double v = 128 + 60 * std::sin(x * 0.013) * std::cos(y * 0.021) + 30 * std::sin((x + 2 * y) * 0.07);
      land[size_t{y} * landW + x] = static_cast<uint8_t>(std::clamp(static_cast<int>(v) + int(rng() % 9) - 4, 0, 255));
    }
  std::vector<writer::Picture> out;
  for (int f = 0; f < kFrames; ++f) {
    writer::Picture p;
    p.palette = RampPalette();
    p.pixels.resize(size_t{kWidth} * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        uint8_t v;
        if (s == Scene::Pan) {
          v = land[size_t{y} * landW + x + 3 * f];
        } else {
          v = static_cast<uint8_t>(y < 300 ? 40 + y / 75 * 10 : 200);
          for (int k = 0; k < 5; ++k) {
            const double cx = 80 + 110 * k + 6 * f * (k % 2 ? 1 : -1), cy = 150 + 40 * k - 2 * f;
            const double d = std::hypot(x - cx, y - cy);
            if (d < 40) v = static_cast<uint8_t>(d > 37 ? 0 : 100 + 20 * k);
          }
        }
        p.pixels[size_t{y} * kWidth + x] = v;
      }
    }
    out.push_back(std::move(p));
  }
  return out;
}

struct Case {
  std::vector<writer::Picture> pictures;
  writer::EncoderOptions options;
  std::vector<uint8_t> movie;
  std::string path;

  explicit Case(Scene s) : pictures(MakePictures(s)) {
    options.width = kWidth;
    options.height = kHeight;
    options.frameRate = -6667;
  }
  ~Case() {
    if (!path.empty()) ::unlink(path.c_str());
  }
  writer::EncodeStats Encode() {
    writer::EncodeStats st;
    std::string error;
    if (!writer::EncodeMovie(options, pictures, &movie, &error, &st)) throw std::runtime_error(error);
    return st;
  }
  // Opens the movie last encoded and decodes every frame into a buffer.
  void Decode() {
    if (path.empty()) {
      char name[] = "/tmp/vexla-encode-bench-XXXXXX";
      int fd = ::mkstemp(name);
      if (fd < 0) throw std::runtime_error("no temporary file");
      ::close(fd);
      path = name;
    }
    std::string error;
    if (!writer::WriteFile(path, movie, &error)) throw std::runtime_error(error);
    VexlaFrameRate(0);
    VexlaMovie* m = VexlaOpen(path.c_str(), OpenWholeFile | OpenNeverSkip | OpenRateOverride, 0xFFFFFFFFu);
    if (!m) throw std::runtime_error("the library refused the movie");
    std::vector<uint8_t> pixels(size_t{kWidth} * kHeight);
    VexlaToBuffer(m, 0, 0, kWidth, kHeight, pixels.data(), 0);
    for (uint32_t i = 0; i < m->FrameCount; ++i) {
      VexlaDoFrame(m);
      if (i + 1 < m->FrameCount) VexlaNextFrame(m);
    }
    benchmark::DoNotOptimize(pixels.data());
    VexlaClose(m);
  }
};

// `threads` 0: one per core.
void BM_Encode(benchmark::State& state, Scene scene, bool fit, uint32_t threads) {
  ::setenv("VEXLA_BACKEND", "headless", 0);
  Case c(scene);
  c.options.threads = threads ? threads : std::max(1u, std::thread::hardware_concurrency());
  writer::EncodeStats st = c.Encode();
  if (fit) c.options.maxRate = static_cast<uint32_t>(st.highestRate / 2);  // half what the lossless movie needs
  for (auto _ : state) st = c.Encode();
  const double encode = SecondsPer([&] { c.Encode(); });
  const double decode = SecondsPer([&] { c.Decode(); });
  if (fit) {
    const uint32_t rate = c.options.maxRate;
    c.options.maxRate = 0;
    const double lossless = SecondsPer([&] { c.Encode(); });
    c.options.maxRate = rate;
    state.counters["vs_lossless"] = encode / lossless;
  }
  if (fit && st.highestRate > c.options.maxRate) state.SkipWithError("the rate was not met");
  uint64_t blocks = 0;
  for (uint64_t b : st.blocks) blocks += b;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
  state.counters["fps"] = kFrames / encode;
  state.counters["vs_decoder"] = encode / decode;
  state.counters["passes"] = st.passes;
  state.counters["rate_kB"] = st.highestRate / 1000.0;
  state.counters["first_rate_kB"] = st.firstRate / 1000.0;
  state.counters["inexact"] = blocks ? double(st.inexactBlocks) / double(blocks) : 0.0;
}

BENCHMARK_CAPTURE(BM_Encode, pan_lossless, Scene::Pan, false, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Encode, pan_max_rate_half, Scene::Pan, true, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Encode, pan_max_rate_half_all_cores, Scene::Pan, true, 0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Encode, cartoon_lossless, Scene::Cartoon, false, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Encode, cartoon_max_rate_half, Scene::Cartoon, true, 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Encode, cartoon_max_rate_half_all_cores, Scene::Cartoon, true, 0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// True-colour pictures as vexla encode reads them: 16 PNGs of 640x480 of a
// photo-like landscape (every pixel a little noisy) panning, or cutting
// between two landscapes every 4 frames with a palette per scene, quantised
// to 256 colours and
// encoded losslessly.  ms_per_frame is the time of reading, quantising and
// encoding one picture; on one thread it is its CPU time.
std::vector<uint8_t> Landscape(uint32_t x0, double fade, std::mt19937& rng) {
  std::vector<uint8_t> rgb(size_t{kWidth} * kHeight * 3);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const double u = x + x0;
      const double a[3] = {128 + 60 * std::sin(u * 0.013) * std::cos(y * 0.021) + 30 * std::sin((u + 2 * y) * 0.07),
                           100 + 80 * std::sin(y * 0.01 + u * 0.004), 90 + 70 * std::cos(u * 0.009)};
      const double b[3] = {200 - 50 * std::cos(y * 0.03), 60 + 50 * std::sin(u * 0.02), 180 + 60 * std::sin((u + y) * 0.01)};
      for (int c = 0; c < 3; ++c)
        rgb[3 * (size_t{y} * kWidth + x) + c] = static_cast<uint8_t>(
            std::clamp(static_cast<int>(a[c] * (1 - fade) + b[c] * fade) + int(rng() % 7) - 3, 0, 255));
    }
  return rgb;
}

bool WriteRgbPng(const std::string& path, const std::vector<uint8_t>& rgb) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < kHeight; ++y) png_write_row(png, &rgb[size_t{y} * kWidth * 3]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

void BM_TrueColour(benchmark::State& state, bool cuts, bool scenes, uint32_t threads) {
  ::setenv("VEXLA_BACKEND", "headless", 0);
  char dir[] = "/tmp/vexla-truecolour-bench-XXXXXX";
  if (!::mkdtemp(dir)) throw std::runtime_error("no temporary folder");
  std::vector<std::string> names;
  std::mt19937 rng(3);
  for (int f = 0; f < kFrames; ++f) {
    names.push_back(std::string(dir) + "/" + std::to_string(100 + f) + ".png");
    if (!WriteRgbPng(names.back(), Landscape(3 * f, cuts && f / 4 % 2 ? 1.0 : 0.0, rng)))
      throw std::runtime_error("cannot write " + names.back());
  }
  cli::encode::QuantiseOptions q;
  q.scenePalettes = scenes;
  q.threads = threads ? threads : std::max(1u, std::thread::hardware_concurrency());
  writer::EncoderOptions o;
  o.width = kWidth;
  o.height = kHeight;
  o.frameRate = -6667;
  o.threads = q.threads;
  std::vector<uint8_t> movie;
  cli::encode::PictureReport report;
  auto encode = [&] {
    std::vector<writer::Picture> pictures;
    std::string error;
    report = {};
    if (!cli::encode::ReadPictures(names, q, 1, &pictures, &report, &error, nullptr) ||
        !writer::EncodeMovie(o, pictures, &movie, &error))
      throw std::runtime_error(error);
  };
  for (auto _ : state) encode();
  const double seconds = SecondsPer(encode);
  for (const std::string& n : names) ::unlink(n.c_str());
  ::rmdir(dir);
  state.counters["ms_per_frame"] = 1000 * seconds / kFrames;
  state.counters["palettes"] = report.palettes;
  state.counters["mean_error"] = report.meanError;
}

BENCHMARK_CAPTURE(BM_TrueColour, pan_one_palette, false, false, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_TrueColour, pan_one_palette_all_cores, false, false, 0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_TrueColour, scene_cuts_scene_palettes, true, true, 1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
