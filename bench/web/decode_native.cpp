// The native side of the web decoding benchmark: the page's loop
// (web/decode_loop.h) on the native build, for one movie.
//   decode_native MOVIE ROUNDS   prints the milliseconds it took
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "vexla.h"
#include "web/decode_loop.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: decode_native MOVIE ROUNDS\n");
    return 2;
  }
  VexlaMovie* m = VexlaOpen(argv[1], OpenWholeFile, 0xFFFFFFFFu);
  if (!m) {
    std::fprintf(stderr, "decode_native: %s cannot be opened\n", argv[1]);
    return 1;
  }
  const auto now = [] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  std::printf("%.3f\n", webbench::DecodeRounds(m, std::atoi(argv[2]), now));
  VexlaClose(m);
  return 0;
}
