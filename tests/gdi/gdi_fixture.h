// The drawing tests' fixture: a fresh screen, a clean headless desktop whose
// windows the tests make, no module loaded, and a check that every context,
// bitmap and palette made was given back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gdi/test_windows.h"
#include "platform/gdi.h"
#include "platform/inspect.h"
#include "platform/module.h"

namespace gdit {

inline uint32_t Rgb(const plat::PaletteEntry& e) {
  return (uint32_t{e.red} << 16) | (uint32_t{e.green} << 8) | e.blue;
}

/// What a 16-bit (5-6-5) screen shows of a colour.
inline uint32_t Seen565(uint32_t rgb) {
  uint32_t r = (rgb >> 19) & 31, g = (rgb >> 10) & 63, b = (rgb >> 3) & 31;
  return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

/// The system palette as it stands.
inline std::vector<plat::PaletteEntry> SystemPalette() {
  std::vector<plat::PaletteEntry> e(256);
  plat::DcHandle dc = plat::GetDc(nullptr);
  e.resize(plat::GetSystemPaletteEntries(dc, 0, 256, e.data()));
  plat::ReleaseDc(nullptr, dc);
  return e;
}

/// A logical palette of the colours given (each entry with `flags`).
inline plat::PaletteHandle MakePalette(const std::vector<uint32_t>& colors, uint8_t flags) {
  plat::LogPalette lp{};
  lp.version = plat::LogPaletteVersion;
  lp.count = static_cast<uint16_t>(colors.size());
  for (size_t i = 0; i < colors.size(); ++i)
    lp.entries[i] = plat::PaletteEntry{static_cast<uint8_t>(colors[i] >> 16), static_cast<uint8_t>(colors[i] >> 8),
                                       static_cast<uint8_t>(colors[i]), flags};
  return plat::CreatePalette(&lp);
}

/// A palette as the display buffer makes one on a palettized screen: the
/// system's reserved entries copied without a flag, `colors` (256 entries)
/// in the free range [first, end) with no-collapse.
inline plat::PaletteHandle IdentityPalette(const std::vector<uint32_t>& colors, int first, int end) {
  std::vector<plat::PaletteEntry> sys = SystemPalette();
  plat::LogPalette lp{};
  lp.version = plat::LogPaletteVersion;
  lp.count = 256;
  for (int i = 0; i < 256; ++i) {
    if (i < first || i >= end) {
      lp.entries[i] = sys[static_cast<size_t>(i)];
      lp.entries[i].flags = 0;
    } else {
      uint32_t c = colors[static_cast<size_t>(i)];
      lp.entries[i] = plat::PaletteEntry{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                         static_cast<uint8_t>(c), plat::PaletteNoCollapse};
    }
  }
  return plat::CreatePalette(&lp);
}

/// 256 colours, all different from each other and from the static colours.
inline std::vector<uint32_t> MovieColors() {
  std::vector<uint32_t> c(256);
  for (uint32_t i = 0; i < 256; ++i) c[i] = ((i * 37 + 11) & 0xFF) << 16 | ((i * 91 + 3) & 0xFF) << 8 | (i ^ 0x5A);
  return c;
}

class GdiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::ScreenConfigure(1024, 768, 32, 20));
    plat::ModulesReset();
    plat::ModulesSetAbsent("");
    plat::SetErrorMode(0);
    plat::ScreenshotSetPath("");
    before_ = plat::GdiLiveCounts();
  }
  void TearDown() override {
    desktop_.Clear();
    plat::ModulesReset();
    plat::GdiCounts after = plat::GdiLiveCounts();
    EXPECT_EQ(after.dcs, before_.dcs);
    EXPECT_EQ(after.bitmaps, before_.bitmaps);
    EXPECT_EQ(after.palettes, before_.palettes);
  }
  Windows desktop_;
  plat::GdiCounts before_{};
};

}  // namespace gdit
