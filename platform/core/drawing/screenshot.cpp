// VEXLA_SCREENSHOT: the whole screen as an RGB PNG, written each time a
// top-level window is about to be destroyed and at exit while one is still
// shown.  Each write goes to a temporary name first and is renamed over the
// file, so that the file always holds one whole picture: the last one.
#if !defined(_WIN32)
#include <png.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/desktop/for_drawing.h"
#include "platform/core/drawing/drawing.h"
#include "platform/gdi.h"

namespace plat {

std::mutex& detail::ScreenshotPathLock() {
  static std::mutex* mu = new std::mutex;  // never freed: used at exit
  return *mu;
}

std::string& detail::ScreenshotPathLocked() {
  static std::string* path = [] {
    const char* env = std::getenv("VEXLA_SCREENSHOT");
    return new std::string(env ? env : "");  // never freed: read at exit
  }();
  return *path;
}

namespace {

std::string Path() {
  std::lock_guard<std::mutex> lock(detail::ScreenshotPathLock());
  return detail::ScreenshotPathLocked();
}

#if defined(_WIN32)
// The Windows build has no PNG library: it writes no screenshot.
bool WritePng(FILE*, const std::vector<uint32_t>&, int, int) { return false; }
#else
bool WritePng(FILE* f, const std::vector<uint32_t>& rgb, int w, int h) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) {
    const uint32_t* in = rgb.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      row[3 * x] = static_cast<uint8_t>(in[x] >> 16);
      row[3 * x + 1] = static_cast<uint8_t>(in[x] >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(in[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
#endif

bool AnyTopLevelShown() {
  for (WindowHandle w : detail::TopLevelWindows())
    if (detail::WindowShown(w)) return true;
  return false;
}

void AtExit() {
  if (!Path().empty() && AnyTopLevelShown()) detail::WriteScreenshotIfAsked();
}

}  // namespace

bool detail::WriteScreenshot(const char* path) {
  if (!path || !*path) return false;
  const std::vector<uint32_t> rgb = detail::ComposeScreen();
  const int w = ScreenWidth(), h = ScreenHeight();
  // The screen's size is read apart from the picture: should it change in
  // between (a display mode set meanwhile), the sizes disagree and nothing
  // is written rather than read past the picture.
  if (w <= 0 || h <= 0 || rgb.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) return false;
  const std::string temp = std::string(path) + ".tmp" + std::to_string(::getpid());
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = WritePng(f, rgb, w, h);
  ok = (std::fclose(f) == 0) && ok;
  if (ok && std::rename(temp.c_str(), path) == 0) return true;
  std::remove(temp.c_str());
  return false;
}

namespace detail {

void WriteScreenshotIfAsked() {
  const std::string path = Path();
  if (path.empty()) return;
  if (!WriteScreenshot(path.c_str()))
    std::fprintf(stderr, "vexla: cannot write the screenshot %s\n", path.c_str());
}

void ArmExitScreenshot() {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(AtExit); });
}

namespace {
// A program that shows windows and never draws still leaves its screenshot.
const bool g_armedAtLoad = [] {
  if (const char* env = std::getenv("VEXLA_SCREENSHOT"); env && *env) ArmExitScreenshot();
  return true;
}();
}  // namespace

}  // namespace detail
}  // namespace plat
