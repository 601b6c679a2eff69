// A real window under X (run by CTest inside a virtual X server of its own):
// a movie decoded into a display buffer and blitted to the window is what a
// screenshot of the screen shows, pixel for pixel.  Two windows: one the program made itself
// with SDL2 and handed over, one the platform layer made.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "desktop.h"
#include "vexlawin.h"
#include "support/png_any.h"

using namespace desktop;

namespace {

/// Takes screenshots of the whole X screen (imagemagick's import) until the
/// w x h area at (x, y) shows `want`, pumping the window's messages between
/// tries (the X server maps and draws the window in its own time).  Answers
/// the first difference of the last try, empty when it matched.
std::string ScreenShows(VexlaWindow window, int x, int y, int w, int h, const std::vector<uint32_t>& want) {
  // A name of this process's own: CTest runs the full-screen case beside
  // this one, on another X server, and the same file would mix them up.
  const std::string shot = testing::TempDir() + "vexla-sdl-shot-" + std::to_string(getpid()) + ".png";
  std::string difference = "no screenshot";
  for (int attempt = 0; attempt < 40; ++attempt) {
    VexlaWindowPump(window);
    SDL_Delay(50);
    VexlaWindowPump(window);
    if (std::system(("import -window root " + shot + " 2>/dev/null").c_str()) != 0) continue;
    std::vector<uint32_t> screen;
    int sw = 0, sh = 0;
    if (!fixtures::ReadPng(shot, &screen, &sw, &sh)) continue;
    if (x < 0 || y < 0 || x + w > sw || y + h > sh)
      return "the window's " + std::to_string(w) + " x " + std::to_string(h) + " at (" + std::to_string(x) + ", " +
             std::to_string(y) + ") lies off the " + std::to_string(sw) + " x " + std::to_string(sh) + " screen";
    std::vector<uint32_t> area(size_t(w) * h);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) area[size_t(r) * w + c] = screen[size_t(y + r) * sw + x + c];
    difference = FirstDifference(area, want, static_cast<uint32_t>(w));
    if (difference.empty()) break;
  }
  std::remove(shot.c_str());
  return difference;
}

class SdlWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under tests/support/xvfb.sh)";
    pictures_ = ShowableAnimation(kW, kH, 8, 5);
    file_ = WriteMovie(kW, kH, pictures_);
    ASSERT_NE(file_, nullptr);
  }
  /// Plays the movie into a buffer of `type` for the window, shown at dw x dh.
  void Play(VexlaWindow window, uint32_t type, uint32_t dw, uint32_t dh) {
    MoviePtr m(VexlaOpen(file_->path(), OpenNeverSkip, 0));
    ASSERT_NE(m, nullptr);
    buffer_.reset(VexlaBufferOpen(window, type, kW, kH, dw, dh));
    ASSERT_NE(buffer_, nullptr);
    PlayInto(m.get(), buffer_.get());
  }
  static constexpr uint32_t kW = 192, kH = 120;
  std::vector<Picture> pictures_;
  std::unique_ptr<fixtures::TempFile> file_;
  BufferPtr buffer_;
};

TEST_F(SdlWindow, AdoptedWindowShowsTheDecodedFrame) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* sdl = SDL_CreateWindow("vexla adopted", 40, 30, kW, kH, SDL_WINDOW_SHOWN);
  ASSERT_NE(sdl, nullptr) << SDL_GetError();
  VexlaWindow window = VexlaWindowAdoptSdl(sdl);
  ASSERT_NE(window, nullptr);
  Play(window, 0, 0, 0);
  EXPECT_EQ(ScreenShows(window, 40, 30, kW, kH, Expected(pictures_.back(), kW, kH, kW, kH)), "");
  buffer_.reset();
  VexlaWindowDestroy(window);
  SDL_DestroyWindow(sdl);
}

TEST_F(SdlWindow, PlatformWindowShowsTheStretchedFrame) {
  for (uint32_t type : {4u, 5u}) {
    SCOPED_TRACE(type);
    VexlaWindow window = VexlaWindowCreate("vexla stretched", 2 * kW, 2 * kH);
    ASSERT_NE(window, nullptr);
    Play(window, type, 2 * kW, 2 * kH);
    plat::Point corner{0, 0};
    ASSERT_TRUE(plat::ClientToScreen(window, &corner));
    EXPECT_EQ(ScreenShows(window, corner.x, corner.y, 2 * kW, 2 * kH, Expected(pictures_.back(), kW, kH, 2 * kW, 2 * kH)),
              "");
    buffer_.reset();
    VexlaWindowDestroy(window);
  }
}

}  // namespace

namespace {

// The full-screen display on a real screen of 640 x 400: the 320 x 200
// picture fills it at twice its size.  Only run when the X screen has that
// size (CTest starts a second X server for it).
TEST(SdlFullScreen, TheDisplayShowsThePictureOverTheWholeScreen) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under tests/support/xvfb.sh)";
  if (plat::ScreenWidth() != 640 || plat::ScreenHeight() != 400) GTEST_SKIP() << "needs a 640 x 400 screen";
  const auto pictures = ShowableAnimation(320, 200, 6, 9);
  auto file = WriteMovie(320, 200, pictures);
  ASSERT_NE(file, nullptr);
  for (uint32_t type : {2u, 3u}) {
    SCOPED_TRACE(type);
    VexlaWindow window = VexlaWindowCreate("vexla full screen", 320, 200);
    ASSERT_NE(window, nullptr);
    {
      MoviePtr m(VexlaOpen(file->path(), OpenNeverSkip, 0));
      BufferPtr b(VexlaBufferOpen(window, type, 320, 200, 0, 0));
      ASSERT_NE(b, nullptr);
      PlayInto(m.get(), b.get());
      EXPECT_EQ(ScreenShows(window, 0, 0, 640, 400, Expected(pictures.back(), 320, 200, 640, 400)), "");
    }
    VexlaWindowDestroy(window);
  }
}

}  // namespace
