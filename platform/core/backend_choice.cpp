// Backend selection: VEXLA_BACKEND names the backends to try, in order; the
// chosen record's tables are copied once and every gap filled with the
// core's defaults (platform/backend.h).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/core/backends.h"

namespace plat {
namespace {

// The record in use and the filled copies of its tables.
struct Chosen {
  Backend record;
  ClockOps clock;
  FileOps files;
  WaveOps wave;
  VideoMemoryOps videoMemory;
  WindowOps window;
  GdiOps gdi;
  ModuleOps module;
  DSoundOps dsound;
  TimerOps timer;
  DisplayOps display;
  DriveOps drives;
  ConsoleOps console;
};

// The core's own record: every service at its default.
const Backend kCoreBackend = {.name = "core"};

std::vector<const Backend*>& Known() { return detail::KnownBackends(); }

void FillRecord(const Backend& b, Chosen& c) {
  c.record = b;
  c.record.clock = detail::FilledTable(b.clock, c.clock);
  c.record.files = detail::FilledTable(b.files, c.files);
  c.record.wave = detail::FilledTable(b.wave, c.wave);
  c.record.videoMemory = detail::FilledTable(b.videoMemory, c.videoMemory);
  c.record.window = detail::FilledTable(b.window, c.window);
  c.record.gdi = detail::FilledTable(b.gdi, c.gdi);
  c.record.module = detail::FilledTable(b.module, c.module);
  c.record.dsound = detail::FilledTable(b.dsound, c.dsound);
  c.record.timer = detail::FilledTable(b.timer, c.timer);
  c.record.display = detail::FilledTable(b.display, c.display);
  c.record.drives = detail::FilledTable(b.drives, c.drives);
  c.record.console = detail::FilledTable(b.console, c.console);
}

std::string KnownNames() {
  std::string names;
  for (const Backend* b : Known()) names += (names.empty() ? "" : ", ") + std::string(b->name);
  return names;
}

const Backend* Find(const std::string& name) {
  for (const Backend* b : Known())
    if (name == b->name) return b;
  return nullptr;
}

bool Creates(const Backend* b) { return !b->create || b->create(); }

const Backend& Choose() {
  const char* env = std::getenv("VEXLA_BACKEND");
  const Backend& native = NativeBackend();
  const std::string list = env && *env ? env : native.name;
  bool triedNative = false;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string name = list.substr(start, comma - start);
    start = comma + 1;
    if (name.empty()) continue;
    const Backend* b = Find(name);
    if (!b) {
      std::fprintf(stderr, "vexla: VEXLA_BACKEND names \"%s\", which is no backend (there are: %s)\n",
                   name.c_str(), KnownNames().c_str());
      continue;
    }
    triedNative |= b == &native;
    if (Creates(b)) return *b;
    std::fprintf(stderr, "vexla: the %s backend cannot run here\n", b->name);
  }
  if (!triedNative && Creates(&native)) {
    std::fprintf(stderr, "vexla: no backend of VEXLA_BACKEND=%s can run here, using %s\n", list.c_str(),
                 native.name);
    return native;
  }
  std::fprintf(stderr, "vexla: no backend of VEXLA_BACKEND=%s can run here, using the core's defaults\n",
               list.c_str());
  return kCoreBackend;
}

const Chosen& Select() {
  static const Chosen* chosen = [] {
    // Lives as long as the process; held by a unique_ptr until the choice is
    // made, so that a choice that throws (the heap failing) leaves nothing.
    auto c = std::make_unique<Chosen>();
    FillRecord(Choose(), *c);
    detail::g_backendChosen = true;
    detail::g_backend.store(&c->record, std::memory_order_release);
    return c.release();
  }();
  return *chosen;
}

}  // namespace

std::atomic<const Backend*> detail::g_backend{nullptr};
bool detail::g_backendChosen = false;

std::vector<const Backend*>& detail::KnownBackends() {
  static std::vector<const Backend*> known = {&NativeBackend(), &HeadlessBackend};
  return known;
}

const Backend& ChooseBackend() { return Select().record; }

}  // namespace plat
