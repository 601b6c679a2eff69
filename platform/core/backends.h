// The backends the core can choose from (core/backend_choice.cpp).
#pragma once

#include <vector>

#include "platform/backend.h"

namespace plat {
extern const Backend SdlBackend;
extern const Backend HeadlessBackend;

namespace detail {
/// The backends VEXLA_BACKEND can name, in the order a choice lists them
/// (tests may add one before the choice).
std::vector<const Backend*>& KnownBackends();
/// Set once the choice is made.
extern bool g_backendChosen;
}  // namespace detail
}  // namespace plat
