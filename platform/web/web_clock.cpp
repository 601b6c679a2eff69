// The web backend's clock: the page's performance clock (milliseconds since
// the page was loaded), cut to 32 bits like the system clock it stands for.
#include <emscripten.h>

#include <cmath>

#include "platform/web/web.h"

namespace plat::web {

uint32_t PageMs() { return static_cast<uint32_t>(static_cast<uint64_t>(std::floor(emscripten_get_now()))); }

}  // namespace plat::web
