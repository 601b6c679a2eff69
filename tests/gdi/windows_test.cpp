// Drawing with the real window service (headless): painting through
// BeginPaint, the palette messages, the full-screen display as a window of
// its class, and the screenshot when a window is destroyed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "gdi/png_read.h"
#include "platform/gdi.h"
#include "platform/inspect.h"
#include "platform/module.h"
#include "platform/window.h"

namespace {

// Runs painting, palette messages, the full-screen display and screenshots against the headless
// window service. Tests create windows of a class whose procedure records palette messages in two
// globals, draw through device contexts, then compare the composed screen or a written PNG with
// expected pixels. The windows, modules, screenshot path and globals last for the whole process,
// so the fixture resets them before each test.
std::vector<uint32_t> g_got;         // messages of interest, in order
// Runs parallel to g_got: the same index in both vectors belongs to one message, so they must be
// filled and cleared together.
std::vector<uintptr_t> g_gotW;       // their word parameters

// Records the two palette messages and still hands each message on to the default procedure, so
// recording does not alter how a window behaves.
plat::LResult Proc(plat::WindowHandle w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  if (m == plat::WM_PALETTECHANGED || m == plat::WM_QUERYNEWPALETTE) {
    g_got.push_back(m);
    g_gotW.push_back(wp);
  }
  return plat::DefWindowProc(w, m, wp, lp);
}

// Gives each test an empty 320 by 240 desktop at 8 bits with 20 static colours, and registers the
// window class anew after the reset.
class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::HeadlessWindowsReset();
    plat::ModulesReset();
    plat::ScreenshotSetPath("");
    ASSERT_TRUE(plat::ScreenConfigure(320, 240, 8, 20));
    plat::WindowClass cls;
    cls.proc = Proc;
    cls.className = "GdiTestWindow";
    ASSERT_NE(plat::RegisterClass(cls), 0);
    g_got.clear();
    g_gotW.clear();
  }
  void TearDown() override {
    plat::HeadlessWindowsReset();
    plat::ModulesReset();
    plat::ScreenshotSetPath("");
  }
  // Pop-up windows have no frame, so the client area starts exactly at (x, y) and pixel positions
  // on the screen can be computed directly.
  static plat::WindowHandle Make(int x, int y, int w, int h) {
    return plat::CreateWindowEx(0, "GdiTestWindow", "test", plat::WS_POPUP | plat::WS_VISIBLE, x, y, w, h, nullptr,
                                nullptr, nullptr, nullptr);
  }
};

TEST_F(WindowsTest, PaintedPictureIsSeenAtTheWindowsPlaceAndThePaletteChangeIsTold) {
  plat::WindowHandle w = Make(100, 50, 32, 16);
  ASSERT_NE(w, nullptr);
  // The painting below relies on the new window being active, as only then is its palette realized
  // in the foreground.
  ASSERT_EQ(plat::GetActiveWindow(), w);
  plat::LogPalette lp{};
  lp.version = plat::LogPaletteVersion;
  lp.count = 256;
  plat::DcHandle screen = plat::GetDc(nullptr);
  std::vector<plat::PaletteEntry> sys(256);
  plat::GetSystemPaletteEntries(screen, 0, 256, sys.data());
  plat::ReleaseDc(nullptr, screen);
  // Entries 10 to 245 get a colour that tells their index: entry 20 is (20, 235, 77). The ends
  // copy the system palette, so logical and system indices agree.
  for (int i = 0; i < 256; ++i)
    lp.entries[i] = i < 10 || i >= 246 ? sys[static_cast<size_t>(i)]
                                      : plat::PaletteEntry{uint8_t(i), uint8_t(255 - i), 77, plat::PaletteNoCollapse};
  plat::PaletteHandle pal = plat::CreatePalette(&lp);

  plat::PaintStruct ps{};
  plat::DcHandle dc = plat::BeginPaint(w, &ps);
  ASSERT_NE(dc, nullptr);
  plat::PaletteHandle old = plat::SelectPalette(dc, pal, false);
  EXPECT_GT(plat::RealizePalette(dc), 0u);
  ASSERT_FALSE(g_got.empty());
  EXPECT_EQ(g_got.back(), plat::WM_PALETTECHANGED);
  EXPECT_EQ(g_gotW.back(), reinterpret_cast<uintptr_t>(w));
  std::vector<uint8_t> bits(32 * 16);
  // Column x holds index 20 + x, so 20 to 51, well within the free entries. Rows are 32 bytes
  // wide, already a multiple of four, and need no padding.
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(20 + i % 32);
  plat::BitmapInfo info{};
  // The negative height marks the rows as stored from the top down.
  info.header = plat::BitmapInfoHeader{40, 32, -16, 1, 8, 0, 0, 0, 0, 0, 0};
  // With DibPalColors the table holds indices into the selected palette instead of colours;
  // filling it with i at place i leaves the pixel values as they are.
  for (int i = 0; i < 256; ++i) info.indices[i] = static_cast<uint16_t>(i);
  EXPECT_EQ(plat::StretchDibits(dc, 0, 0, 32, 16, 0, 0, 32, 16, bits.data(), &info, plat::DibPalColors,
                                plat::SrcCopy), 16);
  // The order matters: the old palette returns while the context is still valid, and only then can
  // the new one be deleted.
  plat::SelectPalette(dc, old, false);
  plat::EndPaint(w, &ps);
  EXPECT_TRUE(plat::DeletePalette(pal));

  std::vector<uint32_t> seen = plat::ScreenRgb();
  for (int x = 0; x < 32; ++x) {
    const uint32_t want = (uint32_t(20 + x) << 16) | (uint32_t(255 - 20 - x) << 8) | 77;
    // Row 3 of the window at (100, 50), which is screen row 53. At x = 0 the expected colour is
    // (20, 235, 77), or 0x14EB4D.
    EXPECT_EQ(seen[static_cast<size_t>(50 + 3) * 320 + 100 + x], want) << x;
  }
  EXPECT_EQ(seen[49 * 320 + 100], 0u);  // outside the window
  // The window service was handed what the window shows.
  plat::PresentedPicture shown = plat::HeadlessPresented(w);
  EXPECT_EQ(shown.pixels, plat::WindowClientRgb(w));
}

TEST_F(WindowsTest, FullScreenDisplayIsAWindowOfItsClassThatCoversTheScreen) {
  ASSERT_TRUE(plat::ScreenConfigure(640, 480, 32));
  plat::WindowHandle owner = Make(10, 10, 100, 100);
  // The module is run before its window class is looked up. A result of 32 or more is taken as
  // success.
  ASSERT_GE(plat::ModuleRun("DISPDIB.DLL", "", 0), 32u);
  plat::WindowClass cls;
  ASSERT_TRUE(plat::GetClassInfo(nullptr, plat::DisplayDibClass, &cls));
  plat::WindowHandle fs = plat::CreateWindowEx(0, plat::DisplayDibClass, "", plat::WS_POPUP, 0, 0, 32, 32, owner,
                                               nullptr, nullptr, nullptr);
  ASSERT_NE(fs, nullptr);
  plat::BitmapInfo b{};
  b.header = plat::BitmapInfoHeader{40, 320, 200, 1, 8, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 256; ++i) b.indices[i] = static_cast<uint16_t>(i);
  // The display is driven by copied data in a fixed order: format, palette, then pixels.
  // SendMessage returns only after the window has handled the message, so the local structures
  // live long enough.
  plat::CopyData cd{plat::DispDibFormat200, sizeof b, &b};
  EXPECT_EQ(plat::SendMessage(fs, plat::WM_COPYDATA, 0, reinterpret_cast<plat::LParam>(&cd)), 1);
  EXPECT_TRUE(plat::IsWindowFullScreen(fs));
  plat::SetWindowPos(fs, plat::HWND_TOPMOST, 0, 0, 1280, 1024, plat::SWP_SHOWWINDOW);
  // The first member of the quad is blue, so index 200 becomes 0x0000C8, the plain 200 expected in
  // the pixels below.
  for (int i = 0; i < 256; ++i) b.colors[i] = plat::RgbQuad{uint8_t(i), 0, 0, 0};
  cd = plat::CopyData{plat::DispDibPalette200, sizeof b, &b};
  EXPECT_EQ(plat::SendMessage(fs, plat::WM_COPYDATA, 0, reinterpret_cast<plat::LParam>(&cd)), 1);
  std::vector<uint8_t> pixels(320 * 200, 200);
  cd = plat::CopyData{plat::DispDibDraw, static_cast<uint32_t>(pixels.size()), pixels.data()};
  EXPECT_EQ(plat::SendMessage(fs, plat::WM_COPYDATA, 0, reinterpret_cast<plat::LParam>(&cd)), 1);
  // 640 × 480: the picture is 640 × 400 with 40 black rows above and below,
  // over the owner window.
  std::vector<uint32_t> seen = plat::ScreenRgb();
  // The 200 rows are doubled to 400, leaving (480 - 400) / 2 = 40 above, so the picture covers
  // rows 40 to 439. This point also lies inside the owner window, which must not show through.
  EXPECT_EQ(seen[20 * 640 + 20], 0u);
  EXPECT_EQ(seen[40 * 640 + 20], 200u);
  EXPECT_EQ(seen[439 * 640 + 639], 200u);
  EXPECT_EQ(seen[440 * 640 + 0], 0u);
  plat::ShowWindow(fs, plat::SW_HIDE);
  EXPECT_EQ(plat::SendMessage(fs, plat::DispDibLeave, 0, 0), 1);
  EXPECT_FALSE(plat::IsWindowFullScreen(fs));
  plat::DestroyWindow(owner);  // the owned full-screen window goes with it
  EXPECT_FALSE(plat::IsWindow(fs));
}

TEST_F(WindowsTest, DestroyingATopLevelWindowWritesTheScreenshotFirst) {
  char dir[] = "/tmp/vexla-gdiwin-XXXXXX";
  // mkdtemp replaces the X characters in place, so the name has to be a writable array.
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/shot.png";
  plat::ScreenshotSetPath(path);
  plat::WindowHandle w = Make(0, 0, 16, 16);
  // Naming the path and showing a window write nothing yet; the file appears only with the
  // destruction.
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  plat::DestroyWindow(w);
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
  // The file goes first, since rmdir removes only an empty directory.
  std::remove(path.c_str());
  rmdir(dir);
}

// A program that shows a red 8 × 8 window at (4, 4) and ends without
// destroying it.
void ShowRedAndExit(const std::string& path) {
  plat::ScreenshotSetPath(path);
  plat::WindowHandle w = plat::CreateWindowEx(0, "GdiTestWindow", "red", plat::WS_POPUP | plat::WS_VISIBLE, 4, 4, 8,
                                              8, nullptr, nullptr, nullptr, nullptr);
  plat::DcHandle dc = plat::GetDc(w);
  std::vector<uint8_t> bits(8 * 8, 0);
  plat::BitmapInfo info{};
  info.header = plat::BitmapInfoHeader{40, 8, 8, 1, 8, 0, 0, 0, 0, 0, 0};
  // Members run blue, green, red, so this is pure red. The pixels are all index 0 and the table
  // holds real colours, so no palette has to be selected.
  info.colors[0] = plat::RgbQuad{0, 0, 255, 0};
  plat::StretchDibits(dc, 0, 0, 8, 8, 0, 0, 8, 8, bits.data(), &info, plat::DibRgbColors, plat::SrcCopy);
  plat::ReleaseDc(w, dc);
  // std::exit runs the registered exit handlers, which is what lets a picture be written with the
  // window still shown.
  std::exit(0);
}

TEST_F(WindowsTest, ProgramThatEndsWithAWindowShownLeavesItsScreenshot) {
  char dir[] = "/tmp/vexla-gdiexit-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/shot.png";
  // The statement runs in a child process, so its exit does not end the test, and the parent can
  // read the file left on disk.
  EXPECT_EXIT(ShowRedAndExit(path), ::testing::ExitedWithCode(0), "");
  int w = 0, h = 0;
  std::vector<uint32_t> shot;
  ASSERT_TRUE(gdit::ReadPng(path, &w, &h, &shot));
  ASSERT_EQ(w, 320);
  // The point (6, 6) lies inside the window, which covers 4 to 11 both ways; (0, 0) lies outside
  // and stays black.
  EXPECT_EQ(shot[6 * 320 + 6], 0xFF0000u);
  EXPECT_EQ(shot[0], 0u);
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
