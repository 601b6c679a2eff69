// The display-mode operations of a backend (see platform/backend.h): asking
// and changing the screen's resolution and depth.  Default for every entry:
// the screen stays as it is and says so.
#pragma once

namespace plat {

struct DisplayOps {
  // Entries come with the display-settings service.
};

inline void FillDefaults(DisplayOps&) {}

}  // namespace plat
