// The buffer's arithmetic: which type an open request gets, and where a
// rectangle of the buffer lands on the screen.
#pragma once

#include <cstdint>

namespace vexla::display {

/// The sizes of an open request, each kept to its low 16 bits, with a
/// stretch size of 0 standing for the picture's own.
struct OpenGeometry {
  uint32_t width, height, displayWidth, displayHeight;
  bool stretched;   ///< the display size differs from the picture's
  bool notQuarter;  ///< a stretch factor is not a whole number of quarters
};
OpenGeometry MakeOpenGeometry(uint32_t width, uint32_t height, uint32_t stretchWidth,
                              uint32_t stretchHeight);

/// True when a full-screen type (1, 2 or 3) can show the picture: no
/// stretching, at most 320 wide and 240 (type 1) or 200 (types 2, 3) high.
bool FullScreenFits(uint32_t type, const OpenGeometry& g);

/// What the open tests found available, asked only as far as needed.
struct TypeTests {
  bool (*dibSections)(void* context);  ///< type 5 can be had
  bool (*displayDib)(void* context);   ///< the full-screen display is there
  void* context;
};

/// The type an open request gets (vexlabuf.h's buffer types): an explicit
/// type when its test passes, BufferAutomatic as BufferDibSection when it
/// can be had and else BufferDib; 0 when the request cannot be met.
uint32_t ChooseType(uint32_t requested, const OpenGeometry& g, const TypeTests& tests);

/// A rectangle on the screen, each value kept to 16 bits.
struct ScreenRect {
  uint32_t x, y, w, h;
};

/// Where buffer rectangle (x, y, w, h) of a width x height buffer shown at
/// displayWidth x displayHeight lands, offset by (dx, dy): unsigned 32-bit
/// products and truncated quotients, each result kept to 16 bits.
ScreenRect ScaleRect(uint32_t width, uint32_t height, uint32_t displayWidth, uint32_t displayHeight,
                     uint32_t dx, uint32_t dy, uint32_t x, uint32_t y, uint32_t w, uint32_t h);

}  // namespace vexla::display
