// The SDL message pump: how much of the processor a program takes while it
// waits for messages with a timeout (WaitMessageTimeout) compared with one
// that spins on PeekMessage, and the cost of presenting a 320 × 200 picture.
// Needs an X server (run it under xvfb-run); VEXLA_BACKEND=sdl.
#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

#include "platform/window.h"

namespace {

using namespace plat;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double WallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

WindowHandle Window() {
  static WindowHandle w = [] {
    WindowClass cls;
    cls.proc = DefWindowProc;
    cls.className = "Bench";
    RegisterClass(cls);
    WindowHandle h = CreateWindowEx(0, "Bench", "bench", WS_POPUP | WS_CAPTION, 0, 0, 326, 221, nullptr, nullptr,
                                    nullptr, nullptr);
    ShowWindow(h, SW_SHOW);
    return h;
  }();
  return w;
}

void Drain() {
  Message m{};
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}

// 10 ms of idle waiting per iteration: the share of the processor it takes.
void BM_IdleWait(benchmark::State& state) {
  if (!Window()) return state.SkipWithError("no window (no X server?)");
  const bool spin = state.range(0) != 0;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double c0 = CpuSeconds(), w0 = WallSeconds();
    if (spin) {
      while (WallSeconds() - w0 < 0.010) Drain();
    } else {
      while (WallSeconds() - w0 < 0.010) {
        WaitMessageTimeout(static_cast<uint32_t>(1 + (0.010 - (WallSeconds() - w0)) * 1000));
        Drain();
      }
    }
    cpu += CpuSeconds() - c0;
    wall += WallSeconds() - w0;
  }
  state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
}
BENCHMARK(BM_IdleWait)->Arg(0)->Arg(1)->ArgNames({"spin"})->Iterations(100)->UseRealTime();

void BM_Present320x200(benchmark::State& state) {
  if (!Window()) return state.SkipWithError("no window (no X server?)");
  std::vector<uint32_t> picture(320 * 200);
  uint32_t k = 0;
  for (auto _ : state) {
    for (auto& p : picture) p = k++;
    PresentWindow(Window(), picture.data(), 320, 200, 320);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Present320x200)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
