// The display-mode operations of a backend (see platform/backend.h and
// platform/display.h).  The core keeps the mode in force and the stored
// one; a backend applies a size.  Default for every entry: the mode cannot
// be changed (and the screen stays as it is).
#pragma once

namespace plat {

struct DisplayOps {
  /// True when the backend could show the screen at `width` × `height`.
  bool (*can_set)(int width, int height) = nullptr;
  /// Shows the screen at `width` × `height` (can_set answered true).
  void (*set)(int width, int height) = nullptr;
  /// Goes back to the screen as it was before any `set`.
  void (*restore)() = nullptr;
};

void FillDefaults(DisplayOps& ops);

/// The size full-screen windows and the full-screen display use while a
/// display mode is in force; false while the screen is at its own mode.
bool DisplayFullScreenSize(int* width, int* height);

}  // namespace plat
