// The headless desktop for the display-buffer tests: a screen of a chosen
// format, a shown window to own the buffer, movies written by our encoder
// with palettes that a 256-colour screen with static colours can show
// exactly, and the picture a person should see.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/buffer.h"
#include "display/play_loop.h"
#include "vexlabuf.h"
#include "engine/test_movies.h"
#include "vexla.h"
#include "platform/gdi.h"
#include "platform/inspect.h"
#include "platform/module.h"
#include "platform/window.h"

namespace desktop {

using namespace testmovies;
using display_loop::PlayInto;

/// A screen format: bits per pixel and, on 8 bits, static colours and the
/// system palette's no-static use.
struct Screen {
  int bits;
  int staticColors = 20;
  bool noStatic = false;
  int width = 1024, height = 768;
};

inline std::string Name(const Screen& s) {
  std::string n = std::to_string(s.bits) + "-bit";
  if (s.bits == 8) n += s.noStatic ? " no-static" : " " + std::to_string(s.staticColors) + " static";
  return n;
}

/// A message an owner window received.
struct Received {
  plat::WindowHandle window;
  uint32_t message;
  plat::WParam w;
  plat::LParam l;
};
inline std::vector<Received>& OwnerMessages() {
  static std::vector<Received> messages;
  return messages;
}

/// The owner windows' procedure: notes the private activation message of
/// the full-screen display, and otherwise the default handling.
inline plat::LResult PlainProc(plat::WindowHandle w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  if (m == 0x5A78) {
    OwnerMessages().push_back({w, m, wp, lp});
    return 1;
  }
  return plat::DefWindowProc(w, m, wp, lp);
}

/// Sets up the screen and the modules, and owns the test's window.
class Desktop {
 public:
  explicit Desktop(const Screen& screen, const char* absentModules = "") {
    plat::HeadlessWindowsReset();
    plat::ModulesReset();
    plat::ModulesSetAbsent(absentModules);
    EXPECT_TRUE(plat::ScreenConfigure(screen.width, screen.height, screen.bits, screen.staticColors));
    if (screen.noStatic) {
      plat::DcHandle dc = plat::GetDc(nullptr);
      plat::SetSystemPaletteUse(dc, plat::SysPalNoStatic);
      plat::ReleaseDc(nullptr, dc);
    }
    vexla::display::ResetScreenState();
    OwnerMessages().clear();
    baseline_ = plat::GdiLiveCounts();
    plat::WindowClass cls;
    cls.proc = PlainProc;
    cls.className = "VexlaTestOwner";
    plat::RegisterClass(cls);
  }
  ~Desktop() {
    for (auto w : windows_) plat::DestroyWindow(w);
    vexla::display::ResetScreenState();
  }

  /// A shown, active pop-up window whose client area is w x h.
  plat::WindowHandle Window(int w, int h, int x = 0, int y = 0) {
    plat::WindowHandle win = plat::CreateWindowEx(0, "VexlaTestOwner", "owner", plat::WS_POPUP | plat::WS_VISIBLE,
                                                  x, y, w, h, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(win, nullptr);
    windows_.push_back(win);
    return win;
  }

  /// Device contexts, bitmaps and palettes made since the start and still alive.
  void ExpectNoLeaks() const {
    const plat::GdiCounts now = plat::GdiLiveCounts();
    EXPECT_EQ(now.dcs, baseline_.dcs) << "device contexts";
    EXPECT_EQ(now.bitmaps, baseline_.bitmaps) << "bitmaps";
    EXPECT_EQ(now.palettes, baseline_.palettes) << "palettes";
  }

 private:
  plat::GdiCounts baseline_{};
  std::vector<plat::WindowHandle> windows_;
};

/// A buffer closed when the pointer goes.
struct BufferCloser {
  void operator()(VexlaBuffer* b) const { VexlaBufferClose(b); }
};
using BufferPtr = std::unique_ptr<VexlaBuffer, BufferCloser>;

/// Component values of 6-bit intensities 16 to 31: 65, 69, ..., 125, none
/// of which is a component of a static colour.
inline uint8_t Component(uint32_t k) { return Expand6(static_cast<uint8_t>(16 + k % 16)); }

/// A palette that a 256-colour screen keeping up to 10 static colours at
/// each end shows exactly: entries 10 to 245 distinct colours unlike any
/// static colour, entries 0 to 9 and 246 to 255 copies of entries 100 to
/// 119, so the remap sends them to those.
inline Palette ShowablePalette(uint32_t seed) {
  Palette p{};
  for (uint32_t i = 10; i < 246; ++i) {
    const uint32_t c = (i * 17 + seed * 1031) % 4096;  // 17 is prime to 4096: distinct
    p[3 * i] = Component(c), p[3 * i + 1] = Component(c / 16), p[3 * i + 2] = Component(c / 256);
  }
  for (uint32_t k = 0; k < 10; ++k) {
    std::memcpy(&p[3 * k], &p[3 * (100 + k)], 3);
    std::memcpy(&p[3 * (246 + k)], &p[3 * (110 + k)], 3);
  }
  return p;
}

/// An animation whose palette changes every 4 frames.
inline std::vector<Picture> ShowableAnimation(uint32_t w, uint32_t h, int frames, uint32_t seed) {
  std::vector<Picture> pictures = Animation(w, h, frames, seed, 0);
  for (size_t f = 0; f < pictures.size(); ++f) pictures[f].palette = ShowablePalette(seed + static_cast<uint32_t>(f / 4));
  return pictures;
}

/// What a person sees of a picture drawn w x h shown at dw x dh: pixel
/// (X, Y) takes picture pixel (X * w / dw, Y * h / dh).
inline std::vector<uint32_t> Expected(const Picture& p, uint32_t w, uint32_t h, uint32_t dw, uint32_t dh) {
  std::vector<uint32_t> out(size_t{dw} * dh);
  for (uint32_t Y = 0; Y < dh; ++Y)
    for (uint32_t X = 0; X < dw; ++X) {
      const uint8_t v = p.pixels[size_t{Y * h / dh} * w + X * w / dw];
      out[size_t{Y} * dw + X] = uint32_t{p.palette[3 * v]} << 16 | uint32_t{p.palette[3 * v + 1]} << 8 | p.palette[3 * v + 2];
    }
  return out;
}

/// The first pixel where two pictures differ, as text; empty when equal.
inline std::string FirstDifference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, uint32_t width) {
  if (got.size() != want.size()) return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) {
      char text[96];
      std::snprintf(text, sizeof text, "at (%zu, %zu): 0x%06X, want 0x%06X", i % width, i / width, got[i], want[i]);
      return text;
    }
  return "";
}

}  // namespace desktop
