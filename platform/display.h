// The display mode: changing the size the screen shows, and going back to
// the stored mode.  The call is the display-settings function of the
// system module "user32.dll" (platform/module.h), "ChangeDisplaySettingsA".
//
// On the headless backend it changes the screen that the drawing service
// reports (platform/gdi.h; depth and reserved colours stay); on SDL it sets
// the size that full-screen windows and the full-screen display lay their
// picture out in, scaled to the real screen, and never changes the real
// desktop.  On Windows the lookup answers the win32 backend's function of
// that name instead, which changes the real screen through the system's
// call (platform/win32/win32_display.cpp); ChangeDisplaySettings below is
// the model's.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace plat {

/// The 148-byte device-mode record.  Only `size`, `fields` and the fields
/// the mask names are read.
struct DisplayMode {
  char deviceName[32];
  uint16_t specVersion;
  uint16_t driverVersion;
  uint16_t size;  ///< sizeof(DisplayMode): 148
  uint16_t driverExtra;
  uint32_t fields;  ///< DisplayField* bits
  int16_t printer[8];
  int16_t color, duplex, yResolution, ttOption, collate;
  char formName[32];
  uint16_t logPixels;
  uint32_t bitsPerPel;
  uint32_t pelsWidth;
  uint32_t pelsHeight;
  uint32_t displayFlags;
  uint32_t displayFrequency;
  uint32_t icm[6];
};
static_assert(sizeof(DisplayMode) == 148);

inline constexpr uint32_t DisplayFieldBitsPerPel = 0x40000;
inline constexpr uint32_t DisplayFieldPelsWidth = 0x80000;
inline constexpr uint32_t DisplayFieldPelsHeight = 0x100000;

/// Flags: 0 changes the mode for now; DisplayUpdateStored also makes it the
/// stored mode (for this process); DisplayTest only asks whether it could.
inline constexpr uint32_t DisplayUpdateStored = 0x1;
inline constexpr uint32_t DisplayTest = 0x2;

/// Results.
enum DisplayResult : int32_t {
  DisplayChangeSuccessful = 0,
  DisplayChangeFailed = -1,
  DisplayChangeBadMode = -2,
  DisplayChangeBadFlags = -4,
  DisplayChangeBadParam = -5,
};

/// Changes the mode to `mode`'s width and height, or with null goes back to
/// the stored mode (the screen's own unless DisplayUpdateStored stored
/// another).  A mode with DisplayFieldBitsPerPel must ask for the screen's
/// depth.
PLAT_API int32_t ChangeDisplaySettings(const DisplayMode* mode, uint32_t flags);
using ChangeDisplaySettingsProc = int32_t (*)(const DisplayMode*, uint32_t);

}  // namespace plat
