// The display mode: the display-settings function of "user32.dll" on the
// headless desktop (the record's checks, test-only calls, the stored mode,
// a display that refuses) and VexlaSetSystemRes over it.
#include <gtest/gtest.h>

#include <cstring>

#include "vexlabuf.h"
#include "platform/display.h"
#include "platform/gdi.h"
#include "platform/inspect.h"
#include "platform/module.h"

namespace {

// Calls ChangeDisplaySettings, directly and through VexlaSetSystemRes, and reads the outcome back
// from the headless screen. The fixture starts each test at 1024x768 with 8 bits, 16 reserved
// colours and a display that accepts modes, and ends it by going back to the stored mode. Mode
// builds a valid record for a test to use or to spoil in one place, and ExpectScreen checks what
// the screen then reports. The stored mode and the refusal switch outlive a single call, so a test
// that stores another mode has to store 1024x768 again before it ends.
class DisplayMode : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::HeadlessDisplayRefuse(false);
    ASSERT_TRUE(plat::ScreenConfigure(1024, 768, 8, 16));
  }
  void TearDown() override {
    // The refusal is lifted before the way back is asked for, so a test that ended with a refusing
    // display does not hand it on.
    plat::HeadlessDisplayRefuse(false);
    plat::ChangeDisplaySettings(nullptr, 0);
  }
  // The fields name only width and height, so the depth is left out of the request and the screen
  // keeps its own. Zeroing first leaves no stray values in the other members.
  static plat::DisplayMode Mode(uint32_t w, uint32_t h) {
    plat::DisplayMode m;
    std::memset(&m, 0, sizeof m);
    m.size = sizeof m;
    m.fields = plat::DisplayFieldPelsWidth | plat::DisplayFieldPelsHeight;
    m.pelsWidth = w;
    m.pelsHeight = h;
    return m;
  }
  static int Reserved() {
    plat::DcHandle dc = plat::GetDc(nullptr);
    const int n = plat::GetDeviceCaps(dc, plat::CapNumReserved);
    plat::ReleaseDc(nullptr, dc);
    return n;
  }
  // Depth 8 and 16 reserved colours are the values from SetUp, so a change of size that disturbs
  // either one fails here as well.
  static void ExpectScreen(int w, int h) {
    EXPECT_EQ(plat::ScreenWidth(), w);
    EXPECT_EQ(plat::ScreenHeight(), h);
    EXPECT_EQ(plat::ScreenBitsPerPixel(), 8) << "the depth stays";
    EXPECT_EQ(Reserved(), 16) << "the reserved colours stay";
  }
};

}  // namespace

TEST_F(DisplayMode, TheFunctionIsInTheSystemModuleUser32) {
  plat::ModuleHandle user = plat::ModuleFind("user32.dll");
  ASSERT_NE(user, nullptr) << "a system module is always loaded";
  // The address itself is compared: a caller who looks the function up by name gets the very one
  // the other tests call directly.
  EXPECT_EQ(reinterpret_cast<plat::ChangeDisplaySettingsProc>(plat::ModuleSymbol(user, "ChangeDisplaySettingsA")),
            &plat::ChangeDisplaySettings);
}

TEST_F(DisplayMode, ChangesTheSizeTheDesktopReportsAndGoesBack) {
  plat::DisplayMode m = Mode(800, 600);
  // DisplayTest only asks whether the mode would do, so the screen must still be 1024x768
  // afterwards.
  EXPECT_EQ(plat::ChangeDisplaySettings(&m, plat::DisplayTest), plat::DisplayChangeSuccessful);
  ExpectScreen(1024, 768);
  EXPECT_EQ(plat::ChangeDisplaySettings(&m, 0), plat::DisplayChangeSuccessful);
  ExpectScreen(800, 600);
  m = Mode(640, 480);
  EXPECT_EQ(plat::ChangeDisplaySettings(&m, 0), plat::DisplayChangeSuccessful);
  ExpectScreen(640, 480);
  // A null record goes to the stored mode, not to the previous one: from 640x480 straight to
  // 1024x768, past the 800x600 set in between.
  EXPECT_EQ(plat::ChangeDisplaySettings(nullptr, 0), plat::DisplayChangeSuccessful);
  ExpectScreen(1024, 768);
  // A stored mode is where the way back goes.
  m = Mode(800, 600);
  EXPECT_EQ(plat::ChangeDisplaySettings(&m, plat::DisplayUpdateStored), plat::DisplayChangeSuccessful);
  m = Mode(640, 400);
  // Flags of 0 change the screen without storing, so the null record below leads to 800x600 and
  // not to 640x400.
  EXPECT_EQ(plat::ChangeDisplaySettings(&m, 0), plat::DisplayChangeSuccessful);
  EXPECT_EQ(plat::ChangeDisplaySettings(nullptr, 0), plat::DisplayChangeSuccessful);
  ExpectScreen(800, 600);
  m = Mode(1024, 768);  // the screen's own size stored again, for the tests after this one
  EXPECT_EQ(plat::ChangeDisplaySettings(&m, plat::DisplayUpdateStored), plat::DisplayChangeSuccessful);
}

TEST_F(DisplayMode, BadRecordsAndRefusedModesChangeNothing) {
  plat::DisplayMode m = Mode(800, 600);
  m.size = 124;
  EXPECT_EQ(plat::ChangeDisplaySettings(&m, 0), plat::DisplayChangeBadParam);
  m = Mode(800, 600);
  // The height is still filled in but no longer named in fields, and a mode naming the width alone
  // is refused.
  m.fields = plat::DisplayFieldPelsWidth;
  EXPECT_EQ(plat::ChangeDisplaySettings(&m, 0), plat::DisplayChangeBadMode);
  m = Mode(800, 600);
  m.fields |= plat::DisplayFieldBitsPerPel;
  m.bitsPerPel = 16;
  EXPECT_EQ(plat::ChangeDisplaySettings(&m, 0), plat::DisplayChangeBadMode);
  m.bitsPerPel = 8;  // the screen's own depth may be named
  // Asked with DisplayTest because this record is acceptable: applied, it would leave 800x600 and
  // fail the size check at the end.
  EXPECT_EQ(plat::ChangeDisplaySettings(&m, plat::DisplayTest), plat::DisplayChangeSuccessful);
  m = Mode(0, 600);
  EXPECT_EQ(plat::ChangeDisplaySettings(&m, 0), plat::DisplayChangeBadMode);
  m = Mode(800, 600);
  EXPECT_EQ(plat::ChangeDisplaySettings(&m, 0x80), plat::DisplayChangeBadFlags);
  // The record is the plain 800x600 one with valid flags, so only the refusal can account for the
  // bad mode.
  plat::HeadlessDisplayRefuse(true);
  EXPECT_EQ(plat::ChangeDisplaySettings(&m, 0), plat::DisplayChangeBadMode);
  ExpectScreen(1024, 768);
}

TEST_F(DisplayMode, SetSystemResSwitchesToItsFourModesAndBack) {
  EXPECT_EQ(VexlaSetSystemRes(0), 1u) << "restoring the stored mode works even when nothing changed";
  ExpectScreen(1024, 768);
  const struct {
    uint32_t mode;
    int w, h;
  } modes[] = {{1, 640, 400}, {2, 640, 480}, {3, 800, 600}, {4, 1024, 768}, {2, 640, 480}};
  // The last entry leaves 640x480, which is not the stored size, so the bad values below can be
  // seen neither to switch nor to restore.
  for (auto& c : modes) {
    EXPECT_EQ(VexlaSetSystemRes(c.mode), 1u) << c.mode;
    ExpectScreen(c.w, c.h);
  }
  // 5 is the first number past the modes; the other two would be negative as signed numbers and
  // slip under a signed upper limit.
  for (uint32_t bad : {5u, 0xFFFFFFFFu, 0x80000000u}) {
    EXPECT_EQ(VexlaSetSystemRes(bad), 0u) << bad;
    ExpectScreen(640, 480);
  }
  EXPECT_EQ(VexlaSetSystemRes(0), 1u);
  ExpectScreen(1024, 768);
  plat::HeadlessDisplayRefuse(true);
  EXPECT_EQ(VexlaSetSystemRes(3), 0u) << "a mode the display refuses";
  ExpectScreen(1024, 768);
}
