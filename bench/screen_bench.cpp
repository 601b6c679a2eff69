// Decoding into a banked screen against decoding into a buffer: the same
// writer-made 640x480 movie played through the engine into a buffer target,
// into banked video memory seen through the 64 KB window (block rows that
// cross a bank boundary go through the staging area), and into linear video
// memory, timed in the same run.
//
// Counters: fps = frames per second into the target; vs_buffer = time per
// frame / time per frame into a buffer; split_rows = block rows per frame
// that cross a bank boundary.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "bench/bench_util.h"
#include "vexla.h"
#include "platform/vidmem.h"
#include "support/fixtures.h"
#include "tools/writer/writer.h"
#include "video/target.h"

namespace {

using namespace vexla::writer;
using vexla::bench::SecondsPer;

constexpr uint32_t kWidth = 640, kHeight = 480, kFrames = 12;

// Shaded pictures under fine noise with a moving box, so that every kind of
// block occurs and most of each frame changes.
std::vector<Picture> Pictures() {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> noise(-6, 6);
  std::vector<Picture> out;
  for (uint32_t f = 0; f < kFrames; ++f) {
    Picture p;
    p.pixels.resize(size_t{kWidth} * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        int v = static_cast<int>((x + 2 * y + 5 * f) % 200) + noise(rng);
        if (x / 64 == (f % 10) && y > 200) v = 250;
        p.pixels[size_t{y} * kWidth + x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
      }
    for (int i = 0; i < 256; ++i) p.palette[3 * i] = p.palette[3 * i + 1] = p.palette[3 * i + 2] = Expand6(i >> 2);
    out.push_back(std::move(p));
  }
  return out;
}

const fixtures::TempFile& MovieFile() {
  static std::unique_ptr<fixtures::TempFile> file = [] {
    EncoderOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.frameRate = 0;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!EncodeMovie(o, Pictures(), &bytes, &error)) std::abort();
    return std::make_unique<fixtures::TempFile>(bytes);
  }();
  return *file;
}

void NoBankSwitch(uint16_t) {}  // the window's contents are not kept: only the decoder's work is timed

enum class Target { Buffer, Banked, Linear };

struct Player {
  VexlaMovie* m;
  std::vector<uint8_t> memory = std::vector<uint8_t>(size_t{kWidth} * kHeight);
  std::vector<uint16_t> banks = std::vector<uint16_t>(16);
  explicit Player(Target t) : m(VexlaOpen(MovieFile().path(), OpenWholeFile, 0)) {
    for (size_t i = 0; i < banks.size(); ++i) banks[i] = static_cast<uint16_t>(i);
    if (t == Target::Buffer) VexlaToBuffer(m, 0, 0, kWidth, kHeight, memory.data(), 0);
    if (t == Target::Banked) VexlaToScreen(m, 0, 0, kWidth, banks.data(), NoBankSwitch);
    if (t == Target::Linear) VexlaToScreen(m, 0, 0, kWidth, reinterpret_cast<const uint16_t*>(memory.data()), nullptr);
  }
  ~Player() { VexlaClose(m); }
  void Movie() {
    for (uint32_t f = 0; f < kFrames; ++f) {
      VexlaDoFrame(m);
      VexlaNextFrame(m);
    }
  }
};

void BM_Screen(benchmark::State& state, Target target) {
  Player p(target), buffer(Target::Buffer);
  if (!p.m->DecodeTarget) {
    state.SkipWithError("no screen target (the backend has no video window)");
    return;
  }
  for (auto _ : state) p.Movie();
  const double t = SecondsPer([&] { p.Movie(); });
  const double b = SecondsPer([&] { buffer.Movie(); });
  state.counters["fps"] = kFrames / t;
  state.counters["vs_buffer"] = t / b;
  uint32_t splits = 0;
  if (target != Target::Buffer) {
    const auto* s = static_cast<const vexla::ScreenTarget*>(p.m->DecodeTarget);
    for (uint32_t i = 0; i < s->entryCount; ++i) splits += s->entries[i].code == vexla::kSplitRowCopy;
  }
  state.counters["split_rows"] = splits;
}

BENCHMARK_CAPTURE(BM_Screen, buffer_640x480, Target::Buffer)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Screen, banked_640x480, Target::Banked)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Screen, linear_screen_640x480, Target::Linear)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("VEXLA_BACKEND", "headless", 1);  // the simulated video window
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
