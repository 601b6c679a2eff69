// The screen model, device capabilities, the system palette and the
// realization of logical palettes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gdi/gdi_fixture.h"
#include "platform/gdi_backend.h"

namespace {

using gdit::GdiTest;
using gdit::Rgb;

// Drives an emulated screen through its depths and checks what device contexts and the system
// palette report back. Most tests configure a screen, take a context, select a logical palette
// into it and realize it, then read the entries back through gdit::SystemPalette and compare them
// by index. The screen mode, the system palette and the desktop's windows are shared state, so a
// test that needs 8 bits configures them itself. A palette must be selected out of its contexts
// before it is deleted, which is why the default palette goes back in ahead of the cleanup.
TEST_F(GdiTest, DesktopComesFromTheEnvironmentAndBadValuesGiveTheDefault) {
  struct Case {
    const char* desktop;
    const char* statics;
    // What CapNumReserved must report. It is nonzero only in the 8-bit cases: "2" is taken as
    // given, while "7" falls back to 20 and leaves the size and depth alone.
    int w, h, bpp, reserved;
  } cases[] = {
      {"640x480x8", "20", 640, 480, 8, 20}, {"800x600x16", nullptr, 800, 600, 16, 0},
      {"320x200x4", nullptr, 320, 200, 4, 0}, {"1280x1024x24", nullptr, 1280, 1024, 24, 0},
      {"640x480x8", "2", 640, 480, 8, 2},   {"640x480x8", "7", 640, 480, 8, 20},  // odd: default
      {"640x480x12", nullptr, 1024, 768, 32, 0}, {"640x480", nullptr, 1024, 768, 32, 0},
      {"640x480x8x", nullptr, 1024, 768, 32, 0}, {nullptr, nullptr, 1024, 768, 32, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desktop ? c.desktop : "(unset)");
    // Both variables are set or removed on each round. Otherwise the second case, which has no
    // static count, would still see the "20" of the first.
    if (c.desktop) setenv("VEXLA_DESKTOP", c.desktop, 1);
    else unsetenv("VEXLA_DESKTOP");
    if (c.statics) setenv("VEXLA_STATIC_COLORS", c.statics, 1);
    else unsetenv("VEXLA_STATIC_COLORS");
    // Reads the variables set just above, so it has to follow them. A malformed desktop string is
    // dropped as a whole: "640x480x12" gives 1024 by 768 at 32 bits, not 640 by 480 at another
    // depth.
    plat::ScreenConfigureFromEnvironment();
    EXPECT_EQ(plat::ScreenWidth(), c.w);
    EXPECT_EQ(plat::ScreenHeight(), c.h);
    EXPECT_EQ(plat::ScreenBitsPerPixel(), c.bpp);
    plat::DcHandle dc = plat::GetDc(nullptr);
    EXPECT_EQ(plat::GetDeviceCaps(dc, plat::CapNumReserved), c.reserved);
    plat::ReleaseDc(nullptr, dc);
  }
  // The environment belongs to the process and outlives the test, so both names are removed
  // whatever the last case was.
  unsetenv("VEXLA_DESKTOP");
  unsetenv("VEXLA_STATIC_COLORS");
}

// Each call breaks one argument while the others stay valid: a depth of 15, a width of 0, then
// static counts of 22 and 0. A refusal must leave the earlier mode in force, which the width read
// at the end shows.
TEST_F(GdiTest, ScreenSetterRefusesWhatNoScreenIs) {
  EXPECT_FALSE(plat::ScreenConfigure(640, 480, 15));
  EXPECT_FALSE(plat::ScreenConfigure(0, 480, 8));
  EXPECT_FALSE(plat::ScreenConfigure(640, 480, 8, 22));
  EXPECT_FALSE(plat::ScreenConfigure(640, 480, 8, 0));
  EXPECT_EQ(plat::ScreenWidth(), 1024);  // unchanged
}

TEST_F(GdiTest, ModeChangeKeepsTheDepthAndStaticColours) {
  // Four static colours instead of the usual 20, so that a size change which quietly restored the
  // default count would be noticed below.
  ASSERT_TRUE(plat::ScreenConfigure(1024, 768, 8, 4));
  EXPECT_TRUE(plat::detail::ScreenSetSize(640, 400));
  EXPECT_EQ(plat::ScreenWidth(), 640);
  EXPECT_EQ(plat::ScreenHeight(), 400);
  EXPECT_EQ(plat::ScreenBitsPerPixel(), 8);
  plat::DcHandle dc = plat::GetDc(nullptr);
  EXPECT_EQ(plat::GetDeviceCaps(dc, plat::CapNumReserved), 4);
  EXPECT_EQ(plat::GetDeviceCaps(dc, plat::CapHorzRes), 640);
  plat::ReleaseDc(nullptr, dc);
  // A zero width and a height of 20000 are both out of range and must be refused without touching
  // the current mode.
  EXPECT_FALSE(plat::detail::ScreenSetSize(0, 400));
  EXPECT_FALSE(plat::detail::ScreenSetSize(640, 20000));
  EXPECT_EQ(plat::ScreenWidth(), 640);
}

TEST_F(GdiTest, DeviceCapabilitiesFollowTheDepth) {
  struct Case {
    // The colour count is 16 at 4 bits, the 20 static colours at 8 bits, and -1 at the depths
    // above. Only 8 bits has a palette that can be realized, hence the 256 entries and the raster
    // flag there alone.
    int bpp, numColors, sizePalette, palettized;
  } cases[] = {{4, 16, 0, 0}, {8, 20, 256, 1}, {16, -1, 0, 0}, {24, -1, 0, 0}, {32, -1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpp);
    ASSERT_TRUE(plat::ScreenConfigure(800, 600, c.bpp));
    plat::DcHandle dc = plat::GetDc(nullptr);
    // A memory context made from the screen's has to report the same capabilities as the screen,
    // so the loop puts both through the same checks.
    plat::DcHandle mem = plat::CreateCompatibleDc(dc);
    for (plat::DcHandle d : {dc, mem}) {
      EXPECT_EQ(plat::GetDeviceCaps(d, plat::CapBitsPixel), c.bpp);
      EXPECT_EQ(plat::GetDeviceCaps(d, plat::CapPlanes), 1);
      EXPECT_EQ(plat::GetDeviceCaps(d, plat::CapHorzRes), 800);
      EXPECT_EQ(plat::GetDeviceCaps(d, plat::CapVertRes), 600);
      EXPECT_EQ(plat::GetDeviceCaps(d, plat::CapNumColors), c.numColors);
      EXPECT_EQ(plat::GetDeviceCaps(d, plat::CapSizePalette), c.sizePalette);
      EXPECT_EQ((plat::GetDeviceCaps(d, plat::CapRasterCaps) & plat::RasterCapPalette) != 0, c.palettized == 1);
    }
    // Palette use has a meaning only on the palettized screen; the other depths answer with the
    // error value, not with the static use.
    EXPECT_EQ(plat::GetSystemPaletteUse(dc), c.palettized ? plat::SysPalStatic : plat::SysPalError);
    // The two contexts end differently: one that was created is deleted, one that was obtained is
    // released.
    EXPECT_TRUE(plat::DeleteDc(mem));
    EXPECT_EQ(plat::ReleaseDc(nullptr, dc), 1);
  }
  // A null context is answered with 0 and not with the screen's depth.
  EXPECT_EQ(plat::GetDeviceCaps(nullptr, plat::CapBitsPixel), 0);
}

TEST_F(GdiTest, StaticColoursLieAtBothEndsOfTheSystemPalette) {
  // Twenty static colours are split in halves: entries 0 to 9 and 246 to 255. The 236 entries
  // between them are free and start out black.
  ASSERT_TRUE(plat::ScreenConfigure(640, 480, 8, 20));
  std::vector<plat::PaletteEntry> sys = gdit::SystemPalette();
  ASSERT_EQ(sys.size(), 256u);
  EXPECT_EQ(Rgb(sys[0]), 0x000000u);
  EXPECT_EQ(Rgb(sys[1]), 0x800000u);
  EXPECT_EQ(Rgb(sys[7]), 0xC0C0C0u);
  EXPECT_EQ(Rgb(sys[9]), 0xA6CAF0u);
  EXPECT_EQ(Rgb(sys[246]), 0xFFFBF0u);
  EXPECT_EQ(Rgb(sys[249]), 0xFF0000u);
  EXPECT_EQ(Rgb(sys[255]), 0xFFFFFFu);
  for (int i = 10; i < 246; ++i) EXPECT_EQ(Rgb(sys[static_cast<size_t>(i)]), 0u) << i;

  ASSERT_TRUE(plat::ScreenConfigure(640, 480, 8, 4));  // 2 at each end: the two of each end nearest it
  sys = gdit::SystemPalette();
  EXPECT_EQ(Rgb(sys[1]), 0x800000u);
  // With two colours at each end, entry 2 is no longer static and reads as black, like the other
  // free entries.
  EXPECT_EQ(Rgb(sys[2]), 0u);
  EXPECT_EQ(Rgb(sys[254]), 0x00FFFFu);
  EXPECT_EQ(Rgb(sys[255]), 0xFFFFFFu);

  ASSERT_TRUE(plat::ScreenConfigure(640, 480, 4));
  sys = gdit::SystemPalette();
  // At 4 bits the palette has just 16 entries, so white sits at index 15 and not at 255.
  ASSERT_EQ(sys.size(), 16u);
  EXPECT_EQ(Rgb(sys[8]), 0x808080u);
  EXPECT_EQ(Rgb(sys[15]), 0xFFFFFFu);
  // At 32 bits there is no system palette, and reading it gives an empty list rather than black
  // entries.
  ASSERT_TRUE(plat::ScreenConfigure(640, 480, 32));
  EXPECT_TRUE(gdit::SystemPalette().empty());
}

// A palette as the display buffer makes one, realized in the foreground:
// the movie's colours land in the free entries in order, the static colours
// stay, the count is the entries that changed, and a second realization
// changes nothing.
TEST_F(GdiTest, ForegroundRealizationKeepsStaticColoursAndCountsChanges) {
  ASSERT_TRUE(plat::ScreenConfigure(640, 480, 8, 20));
  plat::WindowHandle w = desktop_.Add(0, 0, 64, 64);
  // The window must be active before the palette is realized, or it would count as background.
  // Activate also empties the message record, so the single message checked further down can come
  // only from the realization.
  desktop_.Activate(w);
  std::vector<uint32_t> colors = gdit::MovieColors();
  colors[100] = 0;  // black: already what the free entry holds
  // Copied ahead of the realization, as the static entries are later compared with this state.
  const std::vector<plat::PaletteEntry> before = gdit::SystemPalette();
  // The range is half open: entries 10 to 245 come from the colours, while the ends repeat the
  // system palette so that each index maps to itself.
  plat::PaletteHandle pal = gdit::IdentityPalette(colors, 10, 246);
  ASSERT_NE(pal, nullptr);
  plat::DcHandle dc = plat::GetDc(w);
  plat::PaletteHandle old = plat::SelectPalette(dc, pal, false);
  EXPECT_EQ(old, plat::DefaultPalette());
  EXPECT_EQ(plat::RealizePalette(dc), 235u);  // 236 free entries, one of them black already
  std::vector<plat::PaletteEntry> sys = gdit::SystemPalette();
  for (int i = 0; i < 256; ++i) {
    if (i < 10 || i >= 246) EXPECT_EQ(Rgb(sys[static_cast<size_t>(i)]), Rgb(before[static_cast<size_t>(i)])) << i;
    else EXPECT_EQ(Rgb(sys[static_cast<size_t>(i)]), colors[static_cast<size_t>(i)]) << i;
  }
  EXPECT_EQ(plat::RealizePalette(dc), 0u);
  // Every top-level window heard of the change once, with the changing window.
  const std::vector<gdit::SentMessage> sent = gdit::Windows::Of(w);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].message, plat::MsgPaletteChanged);
  EXPECT_EQ(sent[0].w, reinterpret_cast<uintptr_t>(w));

  // The old palette goes back first, because a palette still selected into a context cannot be
  // deleted.
  plat::SelectPalette(dc, old, false);
  plat::ReleaseDc(w, dc);
  EXPECT_TRUE(plat::DeletePalette(pal));
}

// Deletion is refused for as long as a context holds the palette, and becomes possible once
// another palette is selected in its place.
TEST_F(GdiTest, PaletteInUseCannotBeDeleted) {
  plat::PaletteHandle pal = gdit::MakePalette({0x102030}, 0);
  plat::DcHandle dc = plat::GetDc(nullptr);
  plat::SelectPalette(dc, pal, true);
  EXPECT_FALSE(plat::DeletePalette(pal));
  plat::SelectPalette(dc, plat::DefaultPalette(), true);
  EXPECT_TRUE(plat::DeletePalette(pal));
  EXPECT_FALSE(plat::DeletePalette(pal));  // gone: refused, nothing touched
  // Selecting a deleted palette yields null, where a successful call would return the palette
  // selected before.
  EXPECT_EQ(plat::SelectPalette(dc, pal, true), nullptr);
  plat::ReleaseDc(nullptr, dc);
}

// A window that is not active realizes in the background: it may take only
// the entries the foreground palette left, and maps the rest to the nearest
// colour; it cannot take the foreground's entries away.
TEST_F(GdiTest, BackgroundRealizationLeavesTheForegroundPaletteAlone) {
  ASSERT_TRUE(plat::ScreenConfigure(640, 480, 8, 20));
  plat::WindowHandle front = desktop_.Add(0, 0, 32, 32);
  plat::WindowHandle back = desktop_.Add(100, 0, 32, 32);
  desktop_.Activate(front);
  // The foreground palette takes 200 of the 236 free entries.
  std::vector<uint32_t> fgColors;
  // Red runs from 1 to 200 over a fixed blue of 0x40, so the colours go from 0x010040 to 0xC80040.
  // They are distinct and none is black, so each one placed in a black free entry counts as a
  // change.
  for (uint32_t i = 0; i < 200; ++i) fgColors.push_back(0x010000u * (i + 1) | 0x40);
  plat::PaletteHandle fg = gdit::MakePalette(fgColors, plat::PaletteNoCollapse);
  plat::DcHandle fdc = plat::GetDc(front);
  plat::SelectPalette(fdc, fg, false);
  EXPECT_EQ(plat::RealizePalette(fdc), 200u);
  // The background one wants 50 new colours: 36 fit.
  std::vector<uint32_t> bgColors;
  // Green runs from 1 to 50 over a red of 0x80, from 0x800100 to 0x803200. With no blue, none of
  // them equals a foreground colour and could share its entry.
  for (uint32_t i = 0; i < 50; ++i) bgColors.push_back(0x000100u * (i + 1) | 0x800000);
  plat::PaletteHandle bg = gdit::MakePalette(bgColors, plat::PaletteNoCollapse);
  plat::DcHandle bdc = plat::GetDc(back);
  plat::SelectPalette(bdc, bg, false);  // asks for the foreground, but the window is not active
  // 236 free entries less the 200 in use leave 36. The other 14 colours change nothing and so are
  // not counted.
  EXPECT_EQ(plat::RealizePalette(bdc), 36u);
  std::vector<plat::PaletteEntry> sys = gdit::SystemPalette();
  // The foreground holds entries 10 to 209, and the background follows directly in 210 to 245,
  // both in palette order.
  for (int i = 0; i < 200; ++i) EXPECT_EQ(Rgb(sys[static_cast<size_t>(10 + i)]), fgColors[static_cast<size_t>(i)]);
  for (int i = 0; i < 36; ++i) EXPECT_EQ(Rgb(sys[static_cast<size_t>(210 + i)]), bgColors[static_cast<size_t>(i)]);
  // The foreground palette realized again keeps its entries: no change.
  EXPECT_EQ(plat::RealizePalette(fdc), 0u);
  plat::SelectPalette(fdc, plat::DefaultPalette(), false);
  plat::SelectPalette(bdc, plat::DefaultPalette(), false);
  plat::ReleaseDc(front, fdc);
  plat::ReleaseDc(back, bdc);
  EXPECT_TRUE(plat::DeletePalette(fg));
  EXPECT_TRUE(plat::DeletePalette(bg));
}

// The flush the display buffer makes at its first open: 256 black
// no-collapse entries realized in the background on the screen's context
// clear the free entries that a palette left behind.
TEST_F(GdiTest, BlackBackgroundPaletteFlushesTheFreeEntries) {
  ASSERT_TRUE(plat::ScreenConfigure(640, 480, 8, 20));
  plat::WindowHandle w = desktop_.Add(0, 0, 32, 32);
  desktop_.Activate(w);
  // Twenty copies of one colour: the no-collapse flag makes each take an entry of its own, so 20
  // entries change instead of one.
  plat::PaletteHandle p = gdit::MakePalette(std::vector<uint32_t>(20, 0x336699), plat::PaletteNoCollapse);
  plat::DcHandle dc = plat::GetDc(w);
  plat::SelectPalette(dc, p, false);
  EXPECT_EQ(plat::RealizePalette(dc), 20u);
  plat::SelectPalette(dc, plat::DefaultPalette(), false);
  plat::ReleaseDc(w, dc);
  EXPECT_TRUE(plat::DeletePalette(p));  // its entries are free again, still coloured

  plat::PaletteHandle black = gdit::MakePalette(std::vector<uint32_t>(256, 0), plat::PaletteNoCollapse);
  plat::DcHandle screen = plat::GetDc(nullptr);
  // The last argument asks for the background, so the flush claims nothing as a foreground palette
  // would.
  plat::PaletteHandle old = plat::SelectPalette(screen, black, true);
  // Only the 20 entries left coloured change. The remaining free ones were black already, and the
  // static ones are out of reach even for 256 requested entries.
  EXPECT_EQ(plat::RealizePalette(screen), 20u);
  plat::SelectPalette(screen, old, true);
  EXPECT_TRUE(plat::DeletePalette(black));
  plat::ReleaseDc(nullptr, screen);
  std::vector<plat::PaletteEntry> sys = gdit::SystemPalette();
  for (int i = 10; i < 246; ++i) EXPECT_EQ(Rgb(sys[static_cast<size_t>(i)]), 0u) << i;
  EXPECT_EQ(Rgb(sys[255]), 0xFFFFFFu);
}

TEST_F(GdiTest, NoStaticUseLeavesOnlyBlackAndWhite) {
  ASSERT_TRUE(plat::ScreenConfigure(640, 480, 8, 20));
  plat::WindowHandle w = desktop_.Add(0, 0, 32, 32);
  desktop_.Activate(w);
  plat::DcHandle dc = plat::GetDc(w);
  // The setter returns the use that was in force before, here the static one.
  EXPECT_EQ(plat::SetSystemPaletteUse(dc, plat::SysPalNoStatic), plat::SysPalStatic);
  EXPECT_EQ(plat::GetSystemPaletteUse(dc), plat::SysPalNoStatic);
  EXPECT_EQ(plat::GetDeviceCaps(dc, plat::CapNumReserved), 2);
  // 254 colours of one palette take entries 1 to 254.
  std::vector<uint32_t> colors = gdit::MovieColors();
  // The range now starts at 1 and stops before 255, since only the two end entries are still
  // reserved.
  plat::PaletteHandle pal = gdit::IdentityPalette(colors, 1, 255);
  plat::SelectPalette(dc, pal, false);
  plat::RealizePalette(dc);
  std::vector<plat::PaletteEntry> sys = gdit::SystemPalette();
  EXPECT_EQ(Rgb(sys[0]), 0u);
  EXPECT_EQ(Rgb(sys[255]), 0xFFFFFFu);
  for (int i = 1; i < 255; ++i) EXPECT_EQ(Rgb(sys[static_cast<size_t>(i)]), colors[static_cast<size_t>(i)]) << i;
  // Back to the static use: the static colours return.
  EXPECT_EQ(plat::SetSystemPaletteUse(dc, plat::SysPalStatic), plat::SysPalNoStatic);
  sys = gdit::SystemPalette();
  EXPECT_EQ(Rgb(sys[9]), 0xA6CAF0u);
  // Entry 10 keeps the movie's colour: going back to the static use rewrites the static places,
  // such as 9 and 246, and not the free ones.
  EXPECT_EQ(Rgb(sys[10]), colors[10]);
  EXPECT_EQ(Rgb(sys[246]), 0xFFFBF0u);
  plat::SelectPalette(dc, plat::DefaultPalette(), false);
  plat::ReleaseDc(w, dc);
  EXPECT_TRUE(plat::DeletePalette(pal));
}

// Configures no screen of its own, so it depends on the fixture starting at a depth without a
// palette. There, realizing reports 0 changed entries even for no-collapse colours, and no window
// is told anything.
TEST_F(GdiTest, RealizationOnTrueColourChangesNothingAndSendsNothing) {
  plat::WindowHandle w = desktop_.Add(0, 0, 32, 32);
  desktop_.Activate(w);
  plat::PaletteHandle pal = gdit::MakePalette(gdit::MovieColors(), plat::PaletteNoCollapse);
  plat::DcHandle dc = plat::GetDc(w);
  plat::SelectPalette(dc, pal, false);
  EXPECT_EQ(plat::RealizePalette(dc), 0u);
  EXPECT_TRUE(gdit::Windows::Of(w).empty());
  plat::SelectPalette(dc, plat::DefaultPalette(), false);
  plat::ReleaseDc(w, dc);
  EXPECT_TRUE(plat::DeletePalette(pal));
}

TEST_F(GdiTest, ActivationAsksTheWindowForItsPalette) {
  plat::WindowHandle w = desktop_.Add(0, 0, 32, 32);
  EXPECT_TRUE(gdit::Windows::Of(w).empty());  // shown, not active: not asked
  // Calls the service directly because desktop_.Activate would empty the record and lose the very
  // message this test looks for.
  plat::SetActiveWindow(w);
  const std::vector<gdit::SentMessage> sent = gdit::Windows::Of(w);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].message, plat::MsgQueryNewPalette);
}

TEST_F(GdiTest, HandlesOfTheWrongKindOrGoneAreRefused) {
  plat::DcHandle dc = plat::GetDc(nullptr);
  plat::PaletteHandle pal = gdit::MakePalette({1, 2, 3}, 0);
  // A palette handle passed as a context is live but of another kind, so the refusal has to rest
  // on the kind and not merely on whether the handle exists.
  EXPECT_EQ(plat::SelectPalette(reinterpret_cast<plat::DcHandle>(pal), pal, false), nullptr);
  EXPECT_EQ(plat::GetDeviceCaps(reinterpret_cast<plat::DcHandle>(pal), plat::CapBitsPixel), 0);
  EXPECT_EQ(plat::ReleaseDc(nullptr, dc), 1);
  // The second release of the same context returns 0. From then on the handle is dead to the
  // capability query and to DeleteDc too.
  EXPECT_EQ(plat::ReleaseDc(nullptr, dc), 0);
  EXPECT_EQ(plat::GetDeviceCaps(dc, plat::CapBitsPixel), 0);
  EXPECT_FALSE(plat::DeleteDc(dc));
  EXPECT_TRUE(plat::DeletePalette(pal));
  EXPECT_EQ(plat::GetDc(reinterpret_cast<plat::WindowHandle>(uintptr_t{12345})), nullptr);  // no such window
  plat::LogPalette lp{};
  // Each attempt has one wrong field: first an unknown version with a good count, then the right
  // version with no entries.
  lp.version = 0x200;
  lp.count = 1;
  EXPECT_EQ(plat::CreatePalette(&lp), nullptr);
  lp.version = plat::LogPaletteVersion;
  lp.count = 0;
  EXPECT_EQ(plat::CreatePalette(&lp), nullptr);
}

}  // namespace
