// Backend selection: VEXLA_BACKEND names the backends to try, in order.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/platform.h"
#include "platform/backends.h"

namespace plat {
namespace {

const Backend* const kBackends[] = {&detail::SdlBackend, &detail::HeadlessBackend};

const Backend* Choose() {
  const char* env = std::getenv("VEXLA_BACKEND");
  std::string list = env && *env ? env : "sdl";
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string name = list.substr(start, comma - start);
    for (const Backend* b : kBackends)
      if (name == b->name && b->create()) return b;
    start = comma + 1;
  }
  // Nothing named could run: the SDL backend's clock and files work
  // everywhere, so fall back to it rather than fail.
  std::fprintf(stderr, "vexla: no backend of VEXLA_BACKEND=%s can run here, using sdl\n",
               list.c_str());
  detail::SdlBackend.create();
  return &detail::SdlBackend;
}

}  // namespace

const Backend& CurrentBackend() {
  static const Backend* chosen = Choose();
  return *chosen;
}

bool IsHeadless() { return &CurrentBackend() == &detail::HeadlessBackend; }

uint32_t ClockMs() { return CurrentBackend().clock.now_ms(); }

}  // namespace plat
