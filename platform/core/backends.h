// The backends the core can choose from (core/backend_choice.cpp).
#pragma once

#include <vector>

#include "platform/backend.h"

namespace plat {
#if defined(_WIN32)
extern const Backend Win32Backend;
#else
extern const Backend SdlBackend;
#endif
extern const Backend HeadlessBackend;

/// The backend of this system's own services, chosen when VEXLA_BACKEND
/// names none: SDL's on Linux, the system's own on Windows.
#if defined(_WIN32)
inline const Backend& NativeBackend() { return Win32Backend; }
#else
inline const Backend& NativeBackend() { return SdlBackend; }
#endif

namespace detail {
/// The backends VEXLA_BACKEND can name, in the order a choice lists them
/// (tests may add one before the choice).
std::vector<const Backend*>& KnownBackends();
/// Set once the choice is made.
extern bool g_backendChosen;
}  // namespace detail
}  // namespace plat
