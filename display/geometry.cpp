/*
 * Turns an open request into masked sizes, picks a buffer type that the sizes and the display
 * tests allow, and maps buffer rectangles to the screen. MakeOpenGeometry's result feeds
 * ChooseType, which applies FullScreenFits to the full-screen types. ScaleRect works from plain
 * sizes, and no state is kept between calls.
 */
#include "display/geometry.h"

#include "vexlabuf.h"

namespace vexla::display {

OpenGeometry MakeOpenGeometry(uint32_t width, uint32_t height, uint32_t stretchWidth,
                              uint32_t stretchHeight) {
  OpenGeometry g{};
  g.width = width & 0xFFFF;
  g.height = height & 0xFFFF;
  g.displayWidth = stretchWidth & 0xFFFF ? stretchWidth & 0xFFFF : g.width;
  g.displayHeight = stretchHeight & 0xFFFF ? stretchHeight & 0xFFFF : g.height;
  g.stretched = g.displayWidth != g.width || g.displayHeight != g.height;
  // A zero size would be a zero divisor, so notQuarter then stays false. Width 320 shown at 400
  // gives 1600 % 320 = 0, a factor of 1.25.
  if (g.width && g.height)
    g.notQuarter = (g.displayWidth * 4) % g.width != 0 || (g.displayHeight * 4) % g.height != 0;
  return g;
}

bool FullScreenFits(uint32_t type, const OpenGeometry& g) {
  const uint32_t maxHeight = type == BufferFullScreen240 ? 240 : 200;
  return !g.stretched && g.width <= 320 && g.height <= maxHeight;
}

uint32_t ChooseType(uint32_t requested, const OpenGeometry& g, const TypeTests& tests) {
  if (g.width == 0 || g.height == 0) return 0;
  switch (requested) {
    case BufferAutomatic:
      return tests.dibSections(tests.context) ? BufferDibSection : BufferDib;
    case BufferFullScreen240:
    case BufferFullScreen200:
    case BufferFullScreenMem:
      // Size is checked first, so displayDib isn't called for a picture that cannot fit.
      return FullScreenFits(requested, g) && tests.displayDib(tests.context) ? requested : 0;
    case BufferDib:
      return BufferDib;
    case BufferDibSection:
      return tests.dibSections(tests.context) ? BufferDibSection : 0;
    default:
      return 0;
  }
}

ScreenRect ScaleRect(uint32_t width, uint32_t height, uint32_t displayWidth, uint32_t displayHeight,
                     uint32_t dx, uint32_t dy, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  if (width == 0 || height == 0) return {dx & 0xFFFF, dy & 0xFFFF, 0, 0};
  // Multiplying before dividing keeps the fraction: 4 * 400 / 320 is 5, not 4.
  return {(dx + x * displayWidth / width) & 0xFFFF, (dy + y * displayHeight / height) & 0xFFFF,
          (w * displayWidth / width) & 0xFFFF, (h * displayHeight / height) & 0xFFFF};
}

}  // namespace vexla::display
