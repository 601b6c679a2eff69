// Test access to the drawing service and the modules: the screen model, what
// windows show, the screenshot, and module absence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/platform.h"

namespace plat {

/// Sets the screen: width, height, bits per pixel (4, 8, 16, 24, 32) and the
/// static colours of an 8-bit screen (even, 2 to 20).  The system palette is
/// made anew (static use, free entries black) and every window's surface is
/// cleared.  False, and nothing changed, for values out of range.
PLAT_API bool ScreenConfigure(int width, int height, int bitsPerPixel, int staticColors = 20);
/// The screen as VEXLA_DESKTOP / VEXLA_STATIC_COLORS (or their defaults) set it.
PLAT_API void ScreenConfigureFromEnvironment();

/// The client area of a window as a person sees it: w × h pixels 0x00RRGGBB,
/// rows top down (through the system palette as it stands on 4- and 8-bit
/// screens).  Empty for an unknown window.
PLAT_API std::vector<uint32_t> WindowClientRgb(Window* window, int* w = nullptr, int* h = nullptr);
/// The whole screen composed of the shown windows in z-order (black where
/// none is), ScreenWidth() × ScreenHeight() pixels 0x00RRGGBB.
PLAT_API std::vector<uint32_t> ScreenRgb();
/// Writes the screen as an RGB PNG, to a temporary name then renamed over
/// `path`.  False when it could not be written.
PLAT_API bool ScreenshotWrite(const char* path);
/// The file VEXLA_SCREENSHOT names (empty: none); tests may set it.
PLAT_API void ScreenshotSetPath(const std::string& path);

/// Makes modules or functions absent as VEXLA_MODULES_ABSENT does (the list
/// replaces the one in force; loaded modules stay loaded).
PLAT_API void ModulesSetAbsent(const char* list);
/// One module load (ModuleLoad or ModuleRun) and the error mode in force.
struct ModuleLoadRecord {
  std::string name;
  uint32_t errorMode;
  bool found;
};
PLAT_API std::vector<ModuleLoadRecord> ModuleLoads();
/// Unloads every module and forgets the loads (between tests).
PLAT_API void ModulesReset();
/// The uses counted on a module (0: not loaded).
PLAT_API int ModuleUses(const char* name);

/// Live handles of each kind (for leak checks).
struct GdiCounts {
  size_t dcs, bitmaps, palettes;
};
PLAT_API GdiCounts GdiLiveCounts();

}  // namespace plat
