// Copying 8-bit pictures into window surfaces: the drawing service's copy
// against its plain pixel-by-pixel form, for a 640 × 480 picture copied
// unscaled, doubled, and shrunk to 1.5 times smaller, timed in the same run.
//
// Counters: mpix = million destination pixels per second; vs_plain = time
// of the fast copy / time of the plain form for the same copy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "platform/core/drawing/drawing.h"

namespace {

using plat::detail::PictureView;
using plat::detail::TargetView;

struct Fixture {
  std::vector<uint8_t> bits = std::vector<uint8_t>(640 * 480);
  std::vector<uint32_t> out = std::vector<uint32_t>(1280 * 960);
  uint32_t lut[256];
  Fixture() {
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i * 7 + i / 640);
    for (uint32_t i = 0; i < 256; ++i) lut[i] = i * 0x010101u;
  }
};

template <class F>
double Seconds(F f, int reps) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < reps; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

void Copy(benchmark::State& state, int dw, int dh) {
  Fixture f;
  const PictureView pic{f.bits.data(), 640, 480, 640, true};
  const TargetView target{f.out.data(), 1280, 960};
  auto fast = [&] { plat::detail::StretchPicture(target, 0, 0, dw, dh, pic, 0, 0, 640, 480, f.lut); };
  auto plain = [&] { plat::detail::StretchPictureReference(target, 0, 0, dw, dh, pic, 0, 0, 640, 480, f.lut); };
  for (auto _ : state) {
    fast();
    benchmark::DoNotOptimize(f.out.data());
  }
  const double tf = Seconds(fast, 20), tp = Seconds(plain, 20);
  state.counters["mpix"] = double(dw) * dh / tf / 1e6;
  state.counters["vs_plain"] = tf / tp;
}

void BM_CopyUnscaled(benchmark::State& s) { Copy(s, 640, 480); }
void BM_CopyDoubled(benchmark::State& s) { Copy(s, 1280, 960); }
void BM_CopyShrunk(benchmark::State& s) { Copy(s, 427, 320); }
BENCHMARK(BM_CopyUnscaled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyDoubled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyShrunk)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
