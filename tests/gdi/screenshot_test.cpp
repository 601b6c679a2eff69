// VEXLA_SCREENSHOT: the screen composed of the shown windows, written as an
// RGB PNG before a top-level window is destroyed and at exit, each write
// replacing the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gdi/gdi_fixture.h"
#include "gdi/png_read.h"

namespace {

using gdit::GdiTest;

void Fill(plat::WindowHandle w, int width, int height, uint8_t index, plat::PaletteHandle pal) {
  plat::DcHandle dc = plat::GetDc(w);
  plat::SelectPalette(dc, pal, false);
  plat::RealizePalette(dc);
  std::vector<uint8_t> bits(static_cast<size_t>((width + 3) & ~3) * height, index);
  plat::BitmapInfo info{};
  info.header = plat::BitmapInfoHeader{40, width, height, 1, 8, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 256; ++i) info.indices[i] = static_cast<uint16_t>(i);
  plat::StretchDibits(dc, 0, 0, width, height, 0, 0, width, height, bits.data(), &info, plat::DibPalColors,
                      plat::SrcCopy);
  plat::SelectPalette(dc, plat::DefaultPalette(), false);
  plat::ReleaseDc(w, dc);
}

class ScreenshotTest : public GdiTest {
 protected:
  void SetUp() override {
    GdiTest::SetUp();
    char name[] = "/tmp/vexla-shot-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    path_ = dir_ + "/screen.png";
    ASSERT_TRUE(plat::ScreenConfigure(64, 48, 8, 20));
    std::vector<uint32_t> colors(256);
    for (uint32_t i = 0; i < 256; ++i) colors[i] = i * 0x010101u;
    pal_ = gdit::IdentityPalette(colors, 10, 246);
  }
  void TearDown() override {
    plat::ScreenshotSetPath("");
    EXPECT_TRUE(plat::DeletePalette(pal_));
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
    GdiTest::TearDown();
  }
  std::string dir_, path_;
  plat::PaletteHandle pal_ = nullptr;
};

TEST_F(ScreenshotTest, WindowsAreComposedInZOrderAndEachWriteReplacesTheFile) {
  plat::ScreenshotSetPath(path_);
  Fill(nullptr, 64, 48, 30, pal_);  // the screen's own context: under every window
  plat::WindowHandle bottom = desktop_.Add(0, 0, 40, 30);
  plat::WindowHandle top = desktop_.Add(20, 10, 40, 30, true);
  plat::WindowHandle hidden = desktop_.Add(0, 0, 64, 48, true, false);
  desktop_.Activate(top);
  Fill(bottom, 40, 30, 100, pal_);
  Fill(top, 40, 30, 200, pal_);
  Fill(hidden, 64, 48, 50, pal_);

  const std::vector<uint32_t> screen = plat::ScreenRgb();
  desktop_.Remove(top);  // written as it goes: while it is still on the screen
  int w = 0, h = 0;
  std::vector<uint32_t> shot;
  ASSERT_TRUE(gdit::ReadPng(path_, &w, &h, &shot));
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 48);
  EXPECT_EQ(shot, screen);
  EXPECT_EQ(shot[5 * 64 + 5], 100u * 0x010101u);    // the bottom window alone
  EXPECT_EQ(shot[15 * 64 + 30], 200u * 0x010101u);  // where the top one covers it
  EXPECT_EQ(shot[45 * 64 + 5], 30u * 0x010101u);   // no window: what was drawn on the screen

  desktop_.Remove(bottom);
  ASSERT_TRUE(gdit::ReadPng(path_, &w, &h, &shot));
  EXPECT_EQ(shot[15 * 64 + 30], 100u * 0x010101u);  // the new picture replaced the old
  // No temporary file is left beside it.
  std::string list;
  if (FILE* p = popen(("ls " + dir_).c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) list += buf;
    pclose(p);
  }
  EXPECT_EQ(list, "screen.png\n");
}

TEST_F(ScreenshotTest, WrittenAtExitWhileAWindowIsShown) {
  const std::string path = path_;
  EXPECT_EXIT(
      {
        plat::ScreenshotSetPath(path);
        plat::WindowHandle w = desktop_.Add(8, 8, 16, 16);
        desktop_.Activate(w);
        Fill(w, 16, 16, 77, pal_);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  int w = 0, h = 0;
  std::vector<uint32_t> shot;
  ASSERT_TRUE(gdit::ReadPng(path_, &w, &h, &shot));
  EXPECT_EQ(shot[10 * 64 + 10], 77u * 0x010101u);
  EXPECT_EQ(shot[0], 0u);
}

TEST_F(ScreenshotTest, NotWrittenAtExitWithoutAShownWindow) {
  const std::string path = path_;
  EXPECT_EXIT(
      {
        plat::ScreenshotSetPath(path);
        desktop_.Add(8, 8, 16, 16, false, false);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_NE(access(path_.c_str(), F_OK), 0);
}

}  // namespace
