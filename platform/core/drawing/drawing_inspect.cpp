// The test API of the drawing service (platform/inspect.h): the screen set
// by hand, what windows and the screen show, the live handles, the
// screenshot, and the plain form of the picture copy.
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/drawing/state.h"
#include "platform/inspect.h"

namespace plat {
using namespace drawing;

bool ScreenConfigure(int width, int height, int bitsPerPixel, int staticColors) {
  State& s = S();
  Lock lock(s.mu);
  return ApplyScreen(s, width, height, bitsPerPixel, staticColors);
}

void ScreenConfigureFromEnvironment() {
  State& s = S();
  Lock lock(s.mu);
  ConfigureFromEnvironment(s);
}

// An unknown window gives an empty vector and a size of 0 × 0. Either size pointer may be null.
// The lookup first fits the surface to the client area, so the size and the pixels belong
// together.
std::vector<uint32_t> WindowClientRgb(WindowHandle window, int* w, int* h) {
  State& s = S();
  Lock lock(s.mu);
  Ready();
  Surface* surface = SurfaceOf(s, window);
  if (w) *w = surface ? surface->width : 0;
  if (h) *h = surface ? surface->height : 0;
  if (!surface) return {};
  return SeenPixels(s, window, *surface);
}

std::vector<uint32_t> ScreenRgb() { return detail::ComposeScreen(); }

GdiCounts GdiLiveCounts() {
  State& s = S();
  Lock lock(s.mu);
  // S() registers the default palette and the stock bitmap when it makes the state, so each of
  // these two counts is 1 before a caller creates anything.
  return GdiCounts{HandleCount(HandleKind::DeviceContext), HandleCount(HandleKind::Bitmap) - 1,
                   HandleCount(HandleKind::Palette) - 1};  // less the stock objects
}

bool ScreenshotWrite(const char* path) { return detail::WriteScreenshot(path); }

void ScreenshotSetPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(detail::ScreenshotPathLock());
  detail::ScreenshotPathLocked() = path;
}

namespace detail {

void StretchPictureReference(const TargetView& t, int dx, int dy, int dw, int dh, const PictureView& src,
                             int sx, int sy, int sw, int sh, const uint32_t lut[256]) {
  // The 64-bit products keep large rectangles from overflowing. The whole destination is walked
  // and misses are skipped one by one, so clipping never shifts the scale: with sw = 2, dw = 4 and
  // dx = -1 the source offsets are 0, 0, 1, 1, and target columns 0 to 2 take the last three.
  for (int j = 0; j < dh; ++j) {
    const int64_t ty = int64_t{dy} + j;
    const int64_t v = sy + int64_t{j} * sh / dh;
    if (ty < 0 || ty >= t.height || v < 0 || v >= src.height) continue;
    for (int i = 0; i < dw; ++i) {
      const int64_t tx = int64_t{dx} + i;
      const int64_t u = sx + int64_t{i} * sw / dw;
      if (tx < 0 || tx >= t.width || u < 0 || u >= src.width) continue;
      t.pixels[ty * t.width + tx] = lut[src.Row(static_cast<int>(v))[u]];
    }
  }
}

}  // namespace detail
}  // namespace plat
