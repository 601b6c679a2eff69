// The backend records, for the core's table.
#pragma once
#include "platform/platform.h"

namespace plat::detail {
extern const Backend SdlBackend;
extern const Backend HeadlessBackend;
}  // namespace plat::detail
