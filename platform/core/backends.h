// The backends the core can choose from (core/backend.cpp).
#pragma once

#include "platform/backend.h"

namespace plat {
extern const Backend SdlBackend;
extern const Backend HeadlessBackend;
}  // namespace plat
