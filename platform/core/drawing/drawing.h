// Inside the drawing service: what its parts (the core, the screenshot, our
// WinG and full-screen display modules) share.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/window.h"

namespace plat::detail {

/// A colour-table entry as 0x00RRGGBB.
inline uint32_t RgbOf(const RgbQuad& q) { return (uint32_t{q.red} << 16) | (uint32_t{q.green} << 8) | q.blue; }

/// An 8-bit picture: `height` rows of `width` pixels, row r (counted from
/// the top of the picture) at bits + r × pitch, or at bits + (height - 1 - r)
/// × pitch when the rows are stored bottom-up.
struct PictureView {
  const uint8_t* bits;
  int width, height;
  size_t pitch;
  bool bottomUp;
  const uint8_t* Row(int r) const {
    return bits + static_cast<size_t>(bottomUp ? height - 1 - r : r) * pitch;
  }
};

/// A target of 32-bit values, `width` × `height`, rows top down.
struct TargetView {
  uint32_t* pixels;
  int width, height;
};

/// Copies the source rectangle (sx, sy, sw, sh) (sy counted from the top of
/// the picture) to the destination rectangle (dx, dy, dw, dh) of the target,
/// each pixel p becoming lut[p], by the colour-on-colour rule: destination
/// offset d takes source offset floor(d × s ÷ D).  Pixels outside the picture
/// or the target are left alone.  Widths and heights must be positive.
PLAT_INSPECT void StretchPicture(const TargetView& target, int dx, int dy, int dw, int dh,
                    const PictureView& source, int sx, int sy, int sw, int sh,
                    const uint32_t lut[256]);
/// The plain form of StretchPicture, pixel by pixel (tests compare the two).
PLAT_INSPECT void StretchPictureReference(const TargetView& target, int dx, int dy, int dw, int dh,
                             const PictureView& source, int sx, int sy, int sw, int sh,
                             const uint32_t lut[256]);

/// A window whose client area shows a picture of its own in colours (the
/// full-screen display) rather than a surface drawn by the calls of gdi.h.
struct LiveWindowOps {
  /// Fills w × h pixels 0x00RRGGBB; `screen` is the part of the client
  /// area that lies on the screen, in client coordinates.
  void (*render)(WindowHandle window, uint32_t* rgb, int w, int h, Rect screen);
  /// True when the picture changed since the last render.
  bool (*changed)(WindowHandle window);
  /// The picture itself, unscaled, for the present op (a full-screen
  /// window's backend scales it to the screen); false when none is shown.
  bool (*picture)(WindowHandle window, std::vector<uint32_t>* rgb, int* w, int* h);
};
void SetLiveWindow(WindowHandle window, const LiveWindowOps* ops);  // null ops: a plain window again
/// Shows a window's client area again (through the present op).
void PresentWindow(WindowHandle window);

/// The screen composed of the shown windows (as ScreenRgb).
std::vector<uint32_t> ComposeScreen();
/// The file VEXLA_SCREENSHOT (or a test) names for the screenshot, empty for
/// none; read and set with the lock held.
std::mutex& ScreenshotPathLock();
std::string& ScreenshotPathLocked();
/// Writes the screen as an RGB PNG, to a temporary name then renamed over
/// `path`.  False when it could not be written.
bool WriteScreenshot(const char* path);
/// Writes the screenshot if VEXLA_SCREENSHOT (or a test) names a file.
void WriteScreenshotIfAsked();
/// Registers the at-exit screenshot (once).
void ArmExitScreenshot();

/// The display memory of the full-screen display module.
uint8_t* DisplayDibMemory();

}  // namespace plat::detail
