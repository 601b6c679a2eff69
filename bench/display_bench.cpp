// The display buffer playing the demo movie on the headless desktop: every
// frame decoded and put on the screen as the player does, through type 4
// (StretchDibits) and type 5 (a DIB section), on a true-colour and a
// 256-colour screen, copying only the changed rectangles or the whole
// picture, timed in the same run.
//
// Counters: fps = frames decoded and shown per second; rects_vs_whole =
// time with the changed rectangles / time with the whole picture copied at
// every frame.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/bench_util.h"
#include "display/buffer.h"
#include "display/play_loop.h"
#include "vexlabuf.h"
#include "vexla.h"
#include "platform/gdi.h"
#include "platform/inspect.h"
#include "platform/window.h"
#include "tools/writer/writer.h"

namespace {

const std::string& DemoMovie() {
  static const std::string path = [] {
    std::string p = "/tmp/vexla-display-bench-" + std::to_string(::getpid()) + ".vxl";
    std::string error;
    if (!vexla::writer::WriteDemoMovie(p, &error)) std::fprintf(stderr, "demo movie: %s\n", error.c_str());
    return p;
  }();
  return path;
}

plat::LResult Proc(plat::WindowHandle w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  return plat::DefWindowProc(w, m, wp, lp);
}

/// Plays the whole movie into the buffer as the player does; `whole`
/// copies the whole picture at every frame instead of the changed
/// rectangles.  Answers the frames.
uint32_t Play(VexlaBuffer* b, bool whole) {
  VexlaMovie* m = VexlaOpen(DemoMovie().c_str(), OpenNeverSkip | OpenWholeFile, 0);
  if (!m) return 0;
  auto window = static_cast<plat::WindowHandle>(b->Window);
  plat::DcHandle dc = plat::GetDc(window);
  display_loop::PlayInto(m, b, dc, whole);
  plat::ReleaseDc(window, dc);
  const uint32_t frames = m->FrameCount;
  VexlaClose(m);
  return frames;
}

void Playback(benchmark::State& state, int bits, uint32_t type) {
  plat::HeadlessWindowsReset();
  plat::ScreenConfigure(1024, 768, bits);
  vexla::display::ResetScreenState();
  plat::WindowClass cls;
  cls.proc = Proc;
  cls.className = "VexlaBenchOwner";
  plat::RegisterClass(cls);
  plat::WindowHandle w = plat::CreateWindowEx(0, "VexlaBenchOwner", "bench", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0,
                                              320, 200, nullptr, nullptr, nullptr, nullptr);
  VexlaBuffer* b = VexlaBufferOpen(w, type, 320, 200, 0, 0);
  if (!b) {
    state.SkipWithError("no buffer");
    return;
  }
  uint32_t frames = 0;
  for (auto _ : state) frames += Play(b, false);
  const double rects = vexla::bench::SecondsPer([&] { Play(b, false); });
  const double whole = vexla::bench::SecondsPer([&] { Play(b, true); });
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["rects_vs_whole"] = rects / whole;
  VexlaBufferClose(b);
  plat::DestroyWindow(w);
  plat::UnregisterClass("VexlaBenchOwner", nullptr);
}

void BM_Type4TrueColour(benchmark::State& s) { Playback(s, 32, 4); }
void BM_Type5TrueColour(benchmark::State& s) { Playback(s, 32, 5); }
void BM_Type4Palette256(benchmark::State& s) { Playback(s, 8, 4); }
void BM_Type5Palette256(benchmark::State& s) { Playback(s, 8, 5); }
BENCHMARK(BM_Type4TrueColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Type5TrueColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Type4Palette256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Type5Palette256)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("VEXLA_BACKEND", "headless", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(DemoMovie().c_str());
  return 0;
}
