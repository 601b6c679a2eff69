// The legacy video window operations of a backend (see platform/backend.h
// and platform/vidmem.h).
#pragma once

#include <cstdint>

namespace plat {

struct VideoMemoryOps {
  /// The window's first byte (kVideoWindowBytes of it), or null when the
  /// backend has none.  Default: none.
  uint8_t* (*window)() = nullptr;
};

void FillDefaults(VideoMemoryOps& ops);

}  // namespace plat
