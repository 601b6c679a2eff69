// The web build's choice of backend: there is one, the web backend, and
// the tables it leaves out are filled with the core's defaults as on every
// backend.  The web build links only the cores of the services it has
// (clock, files with the drives they map names through, wave output, the
// legacy video window): the other tables of the record stay absent, and
// nothing in that build calls them.
#include <memory>

#include "platform/backend.h"
#include "platform/web/web.h"

namespace plat {
namespace {

struct Chosen {
  Backend record;
  ClockOps clock;
  FileOps files;
  WaveOps wave;
  VideoMemoryOps videoMemory;
  DriveOps drives;
};

const Chosen& Select() {
  static const Chosen* chosen = [] {
    auto c = std::make_unique<Chosen>();
    const Backend& b = web::WebBackend;
    c->record = Backend{.name = b.name, .create = b.create};
    c->record.clock = detail::FilledTable(b.clock, c->clock);
    c->record.files = detail::FilledTable(b.files, c->files);
    c->record.wave = detail::FilledTable(b.wave, c->wave);
    c->record.videoMemory = detail::FilledTable(b.videoMemory, c->videoMemory);
    c->record.drives = detail::FilledTable(b.drives, c->drives);
    detail::g_backend.store(&c->record, std::memory_order_release);
    return c.release();
  }();
  return *chosen;
}

}  // namespace

std::atomic<const Backend*> detail::g_backend{nullptr};

const Backend& ChooseBackend() { return Select().record; }

}  // namespace plat

namespace plat::web {
namespace {
const ClockOps kPageClock = {.now_ms = PageMs};
}  // namespace

const Backend WebBackend = {.name = "web", .clock = &kPageClock, .files = &kPageFiles, .wave = &kPageWave};

}  // namespace plat::web
