// Modules by name: loading, look-ups, absence by configuration, the error
// mode; our WinG and our full-screen display driven as the display buffer
// drives them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "gdi/gdi_fixture.h"
#include "platform/gdi_backend.h"
#include "platform/window.h"

namespace {

using gdit::GdiTest;

// These tests load and free modules by name, look up their functions, and then drive two of them
// as a program would: WinG through function pointers, the full-screen display through messages to
// a window of its class. ModuleLoad and ModuleRun each add a use and ModuleFree takes one away;
// functions and the window class last until the final use is gone. Loaded modules and the list of
// absent ones are shared state, which the fixture sets afresh before each test. DisplayDibTest
// runs the module first, then sends format, palette and pixels in that order.
TEST_F(GdiTest, ModulesAreFoundByNameWithoutRegardToCase) {
  EXPECT_NE(plat::ModuleFind("GDI32"), nullptr);  // a system module: always loaded
  EXPECT_EQ(plat::ModuleFind("gdi32.dll"), plat::ModuleFind("GDI32"));
  EXPECT_EQ(plat::ModuleFind("WING32.DLL"), nullptr);  // not loaded yet
  plat::ModuleHandle wing = plat::ModuleLoad("wing32");
  ASSERT_NE(wing, nullptr);
  // Values below 32 are error codes, such as the 2 that ModuleRun answers for a module not found,
  // so a handle must not fall among them.
  EXPECT_GE(reinterpret_cast<uintptr_t>(wing), 32u);
  EXPECT_EQ(plat::ModuleLoad("Wing32.Dll"), wing);
  // The second load, spelled differently, gave the same handle and added a use, so two calls of
  // ModuleFree are needed before the functions disappear.
  EXPECT_EQ(plat::ModuleUses("WING32.DLL"), 2);
  for (const char* f : {"WinGCreateDC", "WinGCreateBitmap", "WinGBitBlt", "WinGStretchBlt", "WinGRecommendDIBFormat",
                        "WinGSetDIBColorTable"})
    EXPECT_NE(plat::ModuleSymbol(wing, f), nullptr) << f;
  EXPECT_EQ(plat::ModuleSymbol(wing, "wingcreatedc"), nullptr);  // function names are exact
  EXPECT_EQ(plat::ModuleSymbol(wing, "WinGNothing"), nullptr);
  EXPECT_NE(plat::ModuleSymbol(plat::ModuleFind("gdi32"), "CreateDIBSection"), nullptr);
  EXPECT_NE(plat::ModuleSymbol(plat::ModuleFind("gdi32"), "SetDIBColorTable"), nullptr);
  EXPECT_TRUE(plat::ModuleFree(wing));
  EXPECT_NE(plat::ModuleSymbol(wing, "WinGCreateDC"), nullptr);  // one use left
  EXPECT_TRUE(plat::ModuleFree(wing));
  EXPECT_EQ(plat::ModuleSymbol(wing, "WinGCreateDC"), nullptr);  // unloaded
  // No use is left to take away, so a stale handle is refused.
  EXPECT_FALSE(plat::ModuleFree(wing));
  EXPECT_EQ(plat::ModuleLoad("NOSUCH.DLL"), nullptr);
  EXPECT_EQ(plat::ModuleRun("NOSUCH.DLL", "", 0), 2u);
  // 64 is above the error codes but belongs to no loaded module, so being large enough does not
  // make a value a handle.
  EXPECT_FALSE(plat::ModuleFree(reinterpret_cast<plat::ModuleHandle>(uintptr_t{64})));
}

TEST_F(GdiTest, ModulesAndFunctionsAreAbsentAsConfigured) {
  // Each row pairs a list of absent names with what should still be found. An entry names a module
  // or, after a colon, one function of it; entries are split at commas, and neither case, a
  // missing .DLL nor a space matters.
  struct Case {
    const char* absent;
    bool wing, dispdib, createDibSection, setDibColorTable;
  } cases[] = {
      {"", true, true, true, true},
      {"WING32.DLL", false, true, true, true},
      {"wing32.dll,DISPDIB.DLL", false, false, true, true},
      {"GDI32:CreateDIBSection", true, true, false, true},
      {"gdi32:setdibcolortable, WING32", false, true, true, false},
      {"GDI32", true, true, false, false},
      {"GDI32:", true, true, true, true},  // no function named: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.absent);
    setenv("VEXLA_MODULES_ABSENT", c.absent, 1);
    // A null argument makes the list come from the environment, so the variable has to be set
    // before this call.
    plat::ModulesSetAbsent(nullptr);  // as the environment says
    plat::ModuleHandle wing = plat::ModuleLoad("WING32.DLL");
    EXPECT_EQ(wing != nullptr, c.wing);
    EXPECT_EQ(plat::ModuleRun("DISPDIB.DLL", "", 0) >= 32, c.dispdib);
    plat::ModuleHandle gdi = plat::ModuleFind("GDI32");
    // The handle goes in unchecked, so with GDI32 absent as a whole both look-ups must give null
    // whatever ModuleFind answered.
    EXPECT_EQ(plat::ModuleSymbol(gdi, "CreateDIBSection") != nullptr, c.createDibSection);
    EXPECT_EQ(plat::ModuleSymbol(gdi, "SetDIBColorTable") != nullptr, c.setDibColorTable);
    // Drops the modules this case loaded; otherwise one could still be found in a later case that
    // declares it absent.
    plat::ModulesReset();
  }
  // The variable belongs to the whole process and would outlive this test. The checks in the loop
  // do not stop it, so this line is reached even after a failure.
  unsetenv("VEXLA_MODULES_ABSENT");
}

TEST_F(GdiTest, LoadsRecordTheErrorModeInForce) {
  plat::ModulesSetAbsent("WING32.DLL");
  // The earlier mode is kept to be put back after the failing load, so the two loads happen under
  // different modes.
  const uint32_t old = plat::SetErrorMode(plat::ErrorModeNoOpenFileErrorBox);
  EXPECT_EQ(plat::ModuleLoad("WING32.DLL"), nullptr);
  EXPECT_EQ(plat::SetErrorMode(old), plat::ErrorModeNoOpenFileErrorBox);
  plat::ModuleRun("DISPDIB.DLL", "", 0);
  std::vector<plat::ModuleLoadRecord> loads = plat::ModuleLoads();
  // A load that fails is recorded as well, and each record keeps the mode of its own moment: the
  // first the one set here, the second the 0 from the fixture. The size is asserted because the
  // lines below index the list.
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[0].name, "WING32.DLL");
  EXPECT_EQ(loads[0].errorMode, plat::ErrorModeNoOpenFileErrorBox);
  EXPECT_FALSE(loads[0].found);
  EXPECT_EQ(loads[1].errorMode, 0u);
  EXPECT_TRUE(loads[1].found);
}

// WinG as the display buffer uses it: the recommended format, a memory
// context, a bitmap whose bits the program writes, its colour table, and the
// copies to a window, plain and stretched.
TEST_F(GdiTest, WinGMakesBitmapsThatAreCopiedToWindows) {
  plat::ModuleHandle wing = plat::ModuleLoad("WING32.DLL");
  ASSERT_NE(wing, nullptr);
  // Look-ups return an untyped address, so the compiler cannot check that name and type belong
  // together; each cast has to match the function named beside it.
  auto recommend = reinterpret_cast<plat::WinGRecommendDibFormatProc>(plat::ModuleSymbol(wing, "WinGRecommendDIBFormat"));
  auto createDc = reinterpret_cast<plat::WinGCreateDcProc>(plat::ModuleSymbol(wing, "WinGCreateDC"));
  auto createBitmap = reinterpret_cast<plat::WinGCreateBitmapProc>(plat::ModuleSymbol(wing, "WinGCreateBitmap"));
  auto setTable = reinterpret_cast<plat::WinGSetDibColorTableProc>(plat::ModuleSymbol(wing, "WinGSetDIBColorTable"));
  auto bitBlt = reinterpret_cast<plat::WinGBitBltProc>(plat::ModuleSymbol(wing, "WinGBitBlt"));
  auto stretchBlt = reinterpret_cast<plat::WinGStretchBltProc>(plat::ModuleSymbol(wing, "WinGStretchBlt"));

  plat::BitmapInfo info{};
  ASSERT_TRUE(recommend(&info));
  EXPECT_EQ(info.header.size, 40u);
  EXPECT_EQ(info.header.bitCount, 8);
  EXPECT_EQ(info.header.planes, 1);
  EXPECT_EQ(info.header.height, -1);  // top-down
  info.header.width = 8;
  // The recommended height of -1 carries the row order in its sign; multiplying gives -4, four
  // rows still top-down, whichever order was recommended.
  info.header.height *= 4;
  plat::DcHandle mem = createDc();
  ASSERT_NE(mem, nullptr);
  uint8_t* bits = nullptr;
  // Creation stores the address of the pixels in bits. That memory belongs to the bitmap and must
  // not be touched after DeleteBitmap.
  plat::BitmapHandle bmp = createBitmap(mem, &info, reinterpret_cast<void**>(&bits));
  ASSERT_NE(bmp, nullptr);
  ASSERT_NE(bits, nullptr);
  // Rows of 8 bytes need no padding, so pixel (x, y) holds y * 8 + x and all 32 indices differ.
  for (int i = 0; i < 32; ++i) bits[i] = static_cast<uint8_t>(i);  // row 0 first: top-down
  plat::BitmapHandle previous = plat::SelectBitmap(mem, bmp);
  std::vector<plat::RgbQuad> table(256);
  // Blue equals the index, so each entry is a different colour even where 2 * i wraps past 255:
  // index 5 is 0xFA0A05.
  for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = plat::RgbQuad{uint8_t(i), uint8_t(2 * i), uint8_t(255 - i), 0};
  EXPECT_EQ(setTable(mem, 0, 256, table.data()), 256u);

  plat::WindowHandle w = desktop_.Add(0, 0, 16, 8);
  plat::DcHandle dc = plat::GetDc(w);
  EXPECT_TRUE(bitBlt(dc, 0, 0, 8, 4, mem, 0, 0));
  EXPECT_TRUE(stretchBlt(dc, 8, 0, 8, 8, mem, 0, 0, 8, 4));  // twice as tall
  std::vector<uint32_t> seen = plat::WindowClientRgb(w);
  auto rgb = [&](int i) {
    const plat::RgbQuad& q = table[static_cast<size_t>(i)];
    return (uint32_t{q.red} << 16) | (uint32_t{q.green} << 8) | q.blue;
  };
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      // The left half shows the plain copy in rows 0 to 3 and black below; the right half shows
      // each row twice. Pixel (10, 5) takes index (5 / 2) * 8 + 2 = 18.
      uint32_t want = x < 8 ? (y < 4 ? rgb(y * 8 + x) : 0) : rgb((y / 2) * 8 + (x - 8));
      EXPECT_EQ(seen[static_cast<size_t>(y) * 16 + x], want) << x << "," << y;
    }
  plat::ReleaseDc(w, dc);
  // The bitmap has to leave the context before it can be deleted.
  plat::SelectBitmap(mem, previous);
  EXPECT_TRUE(plat::DeleteBitmap(bmp));
  EXPECT_TRUE(plat::DeleteDc(mem));
}

// The full-screen display as the display buffer drives it.
class DisplayDibTest : public GdiTest {
 protected:
  void SetUp() override {
    GdiTest::SetUp();
    // Running the module registers the window class, so this comes before the window of that class
    // is added. The use is not freed here; the fixture's TearDown resets the modules.
    ASSERT_GE(plat::ModuleRun("DISPDIB.DLL", "", 0), 32u);
    ASSERT_TRUE(plat::GetClassInfo(nullptr, plat::DisplayDibClass, nullptr));
    // A window of its class, larger than the 1024 × 768 screen.
    window_ = desktop_.Add(0, 0, 1280, 1024, true, true, plat::DisplayDibClass);
  }
  // SendMessage returns only after the window has answered, so the CopyData can live on the stack
  // and the data need last only for the call. The answer is 1 when the message was taken and 0
  // when it was refused.
  intptr_t Send(uint32_t kind, const void* data, uint32_t bytes) {
    plat::CopyData cd{kind, bytes, data};
    return plat::SendMessage(window_, plat::WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&cd));
  }
  static plat::BitmapInfo Header(int width, int height) {
    plat::BitmapInfo b{};
    b.header.size = 40;
    b.header.width = width;
    b.header.height = height;
    b.header.planes = 1;
    b.header.bitCount = 8;
    for (int i = 0; i < 256; ++i) b.indices[i] = static_cast<uint16_t>(i);
    return b;
  }
  // Header fills the table with indices first, and the loop then replaces it with 256 colours.
  // Blue equals the index, so no two are alike.
  static plat::BitmapInfo Palette() {
    plat::BitmapInfo b = Header(320, 200);
    for (int i = 0; i < 256; ++i) b.colors[i] = plat::RgbQuad{uint8_t(i), uint8_t(i ^ 0x55), uint8_t(255 - i), 0};
    return b;
  }
  // Must stay in step with Palette, whose entry i it gives as 0xRRGGBB: 7 is 0xF85207. It expects
  // 0 to 255, so callers mask larger sums first.
  static uint32_t Color(int i) { return (uint32_t(255 - i) << 16) | (uint32_t(i ^ 0x55) << 8) | uint32_t(i); }
  /// The screen's pixel at (x, y) should show picture pixel p, at a scale of
  /// `num / den` with the picture's top-left corner at (ox, oy).
  plat::WindowHandle window_ = nullptr;
};

TEST_F(DisplayDibTest, PictureIsScaledWithSquarePixelsAndLetterboxed) {
  plat::BitmapInfo fmt = Header(320, 200);
  EXPECT_EQ(Send(plat::DispDibFormat200, &fmt, sizeof fmt), 1);
  EXPECT_TRUE(plat::IsWindowFullScreen(window_));
  plat::BitmapInfo pal = Palette();
  EXPECT_EQ(Send(plat::DispDibPalette200, &pal, sizeof pal), 1);
  std::vector<uint8_t> pixels(320 * 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) pixels[static_cast<size_t>(199 - y) * 320 + x] = static_cast<uint8_t>(x + y);  // bottom-up
  EXPECT_EQ(Send(plat::DispDibDraw, pixels.data(), static_cast<uint32_t>(pixels.size())), 1);
  // 1024 × 768: the picture is 1024 × 640 (3.2 times), 64 black rows above and below.
  std::vector<uint32_t> screen = plat::ScreenRgb();
  ASSERT_EQ(screen.size(), 1024u * 768u);
  // Steps of 3 and 5 sample the screen instead of reading every pixel, while still reaching both
  // bars and the picture.
  for (int y = 0; y < 768; y += 3)
    for (int x = 0; x < 1024; x += 5) {
      uint32_t want = 0;
      // Pixel (1020, 702) comes from column 1020 * 320 / 1024 = 318 and row 638 * 200 / 640 = 199;
      // 318 + 199 = 517, masked to 5.
      if (y >= 64 && y < 704) want = Color((x * 320 / 1024 + (y - 64) * 200 / 640) & 0xFF);
      ASSERT_EQ(screen[static_cast<size_t>(y) * 1024 + x], want) << x << "," << y;
    }
  // The window service is given the picture itself, to scale to the screen.
  plat::PresentedPicture f = plat::HeadlessPresented(window_);
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 200);
  EXPECT_EQ(f.pixels[0], Color(0));
  // Row 3, column 4 holds 3 + 4 = 7, so the rows, sent bottom-up, are presented from the top down.
  EXPECT_EQ(f.pixels[3 * 320 + 4], Color(7));
  // The display memory is the picture, row 0 first; writing it shows at once.
  uint8_t* memory = reinterpret_cast<plat::DisplayDibMemoryProc>(
      plat::ModuleSymbol(plat::ModuleFind("DISPDIB.DLL"), "DisplayDibMemory"))();
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(memory[5 * 320 + 7], 12);
  std::memset(memory, 9, plat::DispDibMemoryBytes);
  // f was copied before the memory was written, so this is the count before the change.
  const uint32_t presents = f.count;
  plat::detail::GdiRefreshAll();  // the pump's look: the picture changed, so it is shown again
  f = plat::HeadlessPresented(window_);
  EXPECT_EQ(f.count, presents + 1);
  EXPECT_EQ(f.pixels[0], Color(9));
  plat::detail::GdiRefreshAll();
  EXPECT_EQ(plat::HeadlessPresented(window_).count, presents + 1);  // nothing changed since
  screen = plat::ScreenRgb();
  EXPECT_EQ(screen[100 * 1024 + 100], Color(9));
  // This point lies in the upper black bar: filling the display memory must not colour the bars.
  EXPECT_EQ(screen[10 * 1024 + 100], 0u);
  // Leaving: nothing is shown.
  EXPECT_EQ(plat::SendMessage(window_, plat::DispDibLeave, 0, 0), 1);
  EXPECT_FALSE(plat::IsWindowFullScreen(window_));
  screen = plat::ScreenRgb();
  EXPECT_EQ(screen[100 * 1024 + 100], 0u);
}

// The taller mode keeps a picture smaller than its 320 × 240 area unscaled in the top-left corner
// of that area, then scales the whole area to the screen.
TEST_F(DisplayDibTest, TallModeShowsItsOwnPictureAndTakesPaddedRows) {
  // 320 × 240 with a 250-wide picture of 204 rows (rows padded to 252 bytes).
  plat::BitmapInfo fmt = Header(250, 204);
  EXPECT_EQ(Send(plat::DispDibFormat240, &fmt, sizeof fmt), 1);
  // This header still says 320 × 200 although the format is 250 × 204; the palette message must be
  // taken all the same.
  plat::BitmapInfo pal = Palette();
  EXPECT_EQ(Send(plat::DispDibPalette240, &pal, sizeof pal), 1);
  std::vector<uint8_t> pixels(252 * 204, 0);
  // Adding 1 gives the top-left pixel index 1, apart from the 0 that fills the area outside the
  // picture. Where x ^ y is 255 the sum wraps to 0.
  for (int y = 0; y < 204; ++y)
    for (int x = 0; x < 250; ++x) pixels[static_cast<size_t>(203 - y) * 252 + x] = static_cast<uint8_t>(1 + (x ^ y));
  // The length must cover the padding: 252 * 204 = 51408 bytes are needed, and 51407 are refused
  // although they exceed the 250 * 204 visible pixels.
  EXPECT_EQ(Send(plat::DispDibDraw, pixels.data(), static_cast<uint32_t>(pixels.size()) - 1), 0);  // too short
  EXPECT_EQ(Send(plat::DispDibDraw, pixels.data(), static_cast<uint32_t>(pixels.size())), 1);
  // 1024 × 768 is exactly 3.2 times 320 × 240: no bars.
  std::vector<uint32_t> seen = plat::ScreenRgb();
  for (int y = 0; y < 768; y += 7)
    for (int x = 0; x < 1024; x += 3) {
      int u = x * 320 / 1024, v = y * 240 / 768;
      // Columns from 250 and rows from 204 show palette entry 0, which is 0xFF5500 here and not
      // black, so a cleared screen would not pass for it.
      uint32_t want = u < 250 && v < 204 ? Color((1 + (u ^ v)) & 0xFF) : Color(0);
      ASSERT_EQ(seen[static_cast<size_t>(y) * 1024 + x], want) << x << "," << y;
    }
}

// The limits depend on the mode: 201 rows are too many for the 200-row format, while the 240-row
// one takes 240. A width above 320, a width of zero and an unknown kind of message are refused
// too.
TEST_F(DisplayDibTest, FormatsBeyondThePictureAreRefused) {
  struct Case {
    uint32_t kind;
    int w, h;
    int answer;
  } cases[] = {{plat::DispDibFormat200, 320, 201, 0}, {plat::DispDibFormat240, 321, 200, 0},
               {plat::DispDibFormat240, 320, 240, 1}, {plat::DispDibFormat200, 0, 10, 0},
               {0x12345678, 320, 200, 0}};
  for (const Case& c : cases) {
    plat::BitmapInfo fmt = Header(c.w, c.h);
    EXPECT_EQ(Send(c.kind, &fmt, sizeof fmt), c.answer) << c.w << "x" << c.h;
  }
  plat::BitmapInfo fmt = Header(320, 200);
  EXPECT_EQ(Send(plat::DispDibFormat200, &fmt, 39), 0);  // shorter than a header
  // A palette needs the header and 256 colours of four bytes, 40 + 1024 = 1064 bytes, so 1000 are
  // too few.
  EXPECT_EQ(Send(plat::DispDibPalette200, &fmt, 1000), 0);
  // With no CopyData at all the window must answer 0 rather than read through the null pointer.
  EXPECT_EQ(plat::SendMessage(window_, plat::WM_COPYDATA, 0, 0), 0);
}

// ModuleRun's answer doubles as the module's handle. Two runs give the same value and count as two
// uses, so the class outlives the first ModuleFree and goes with the second.
TEST_F(GdiTest, UnloadingTheFullScreenDisplayUnregistersItsClass) {
  uintptr_t first = plat::ModuleRun("DISPDIB.DLL", "", 0);
  ASSERT_GE(first, 32u);
  EXPECT_TRUE(plat::GetClassInfo(nullptr, plat::DisplayDibClass, nullptr));
  EXPECT_EQ(plat::ModuleRun("dispdib.dll", "", 0), first);
  EXPECT_TRUE(plat::ModuleFree(reinterpret_cast<plat::ModuleHandle>(first)));
  EXPECT_TRUE(plat::GetClassInfo(nullptr, plat::DisplayDibClass, nullptr));
  EXPECT_TRUE(plat::ModuleFree(reinterpret_cast<plat::ModuleHandle>(first)));
  EXPECT_FALSE(plat::GetClassInfo(nullptr, plat::DisplayDibClass, nullptr));
}

}  // namespace
