// The display buffer on the headless desktop: every type opened on every
// kind of screen, the automatic choice as the modules come and go, the
// full-screen types' limits, palettes that keep the static colours, and
// movies that end up on the screen exactly as they were made.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "desktop.h"
#include "common/alloc.h"
#include "support/run.h"

using namespace desktop;

namespace {

// Braces give bits, static colours and the no-static flag. The three 8-bit screens differ in what
// a windowed buffer may use of the 256 entries: 20 static colours leave 10 to 245, the no-static
// flag leaves 1 to 254, and 12 static colours leave 6 to 249.
const Screen kScreens[] = {{4}, {8, 20}, {8, 20, true}, {8, 12}, {16}, {24}, {32}};

/// The colours of a screen: 2 to the power of its bits, at most 2^24.
uint32_t Colours(const Screen& s) { return s.bits >= 24 ? 1u << 24 : 1u << s.bits; }

/// The system palette's first `count` entries as a buffer stores them.
std::vector<uint8_t> SystemPalette(uint32_t count) {
  // Room for 256 entries whatever `count` is, so `count` must not be larger.
  std::vector<plat::PaletteEntry> e(256);
  plat::DcHandle dc = plat::GetDc(nullptr);
  plat::GetSystemPaletteEntries(dc, 0, count, e.data());
  plat::ReleaseDc(nullptr, dc);
  std::vector<uint8_t> out(4 * count);
  // Byte order is blue, green, red; the fourth byte stays at the 0 the vector was filled with. A
  // memcmp over the whole result therefore also demands a zero fourth byte in the buffer's
  // palette.
  for (uint32_t i = 0; i < count; ++i) out[4 * i] = e[i].blue, out[4 * i + 1] = e[i].green, out[4 * i + 2] = e[i].red;
  return out;
}

/// Opens a width x height buffer of each type for a window of that size on
/// each screen, hands it to `check`, closes it and checks that nothing of it
/// is left.
template <class Check>
void OnEveryScreen(std::initializer_list<uint32_t> types, uint32_t width, uint32_t height, Check check) {
  for (const Screen& screen : kScreens) {
    for (uint32_t type : types) {
      SCOPED_TRACE(Name(screen) + ", type " + std::to_string(type));
      // A new desktop for each pair of screen and type, because the screen and the modules are
      // looked at once and the answers are then kept.
      Desktop d(screen);
      plat::WindowHandle w = d.Window(static_cast<int>(width), static_cast<int>(height));
      {
        BufferPtr b(VexlaBufferOpen(w, type, width, height, 0, 0));
        // A fatal failure here returns from the whole function and skips the remaining screens,
        // whereas one inside `check` leaves only the lambda and the loop goes on.
        ASSERT_NE(b, nullptr);
        check(screen, type, w, b.get());
      }
      // Must follow the inner block: the buffer is closed at its brace, and only then can the
      // desktop tell whether something was left behind.
      d.ExpectNoLeaks();
    }
  }
}

TEST(BufferOpen, EveryWindowedTypeOnEveryScreen) {
  // 157 is no multiple of four, so the pitch has to differ from the width: rows are padded to 160
  // bytes.
  OnEveryScreen({0u, 4u, 5u}, 157, 99, [](const Screen& screen, uint32_t type, plat::WindowHandle w, VexlaBuffer* b) {
    const uint32_t colours = Colours(screen);
    const uint32_t size = colours < 256 ? colours : 256;
    // Entries held back at each end of the palette. With 20 static colours that is 10, so the free
    // range is 10 up to but not including 246, which makes 236 entries. Screens of 16 colours or
    // of more than 256 hold nothing back.
    const uint32_t reserved = screen.noStatic ? 1 : colours == 256 ? screen.staticColors / 2 : 0;
    // With every module present the automatic type 0 is resolved at open, and the buffer then
    // reports 5, not 0.
    EXPECT_EQ(b->Type, type == 0 ? 5u : type);
    EXPECT_EQ(b->FullScreen, 0u);
    EXPECT_EQ(b->Width, 157u);
    EXPECT_EQ(b->Height, 99u);
    EXPECT_EQ(b->Pitch, 160u);
    EXPECT_EQ(b->Stretched, 0u);
    EXPECT_EQ(b->DisplayWidth, 157u);
    EXPECT_EQ(b->DisplayHeight, 99u);
    EXPECT_EQ(b->ScreenColors, colours);
    EXPECT_EQ(b->PaletteSize, size);
    EXPECT_EQ(b->FirstFree, reserved);
    EXPECT_EQ(b->FreeEnd, size - reserved);
    EXPECT_EQ(b->FreeEntries, size - 2 * reserved);
    EXPECT_EQ(b->PaletteType, 6u);
    EXPECT_EQ(b->BottomUp, 1u);
    EXPECT_EQ(b->RectMode, b->Type == 4 ? 1u : 0u);
    EXPECT_EQ(b->Window, static_cast<void*>(w));
    // Fatal, since the loop below reads through the pointer. The loop looks at the 157 picture
    // bytes of each row and leaves out the three of padding.
    ASSERT_NE(b->Pixels, nullptr);
    for (uint32_t row = 0; row < b->Height; ++row)
      for (uint32_t x = 0; x < b->Width; ++x) ASSERT_EQ(b->Pixels[row * b->Pitch + x], 0) << "cleared at open";
    // A palette screen hands its colours over at open; on a 16-colour screen just 16 entries, 64
    // bytes, are compared. On deeper screens there is no system palette to copy and the buffer's
    // stays zero until a movie sets one.
    if (colours <= 256) {
      const auto system = SystemPalette(size);
      EXPECT_EQ(0, std::memcmp(b->Palette, system.data(), system.size())) << "palette read from the system";
    } else {
      for (uint8_t v : b->Palette) ASSERT_EQ(v, 0);
    }
    if (b->Type == 5) {
      EXPECT_NE(b->Bitmap, nullptr);
      EXPECT_NE(b->MemoryDC, nullptr);
      EXPECT_NE(b->PreviousBitmap, nullptr);
    }
  });
}

TEST(BufferOpen, FullScreenTypesOnEveryScreen) {
  OnEveryScreen({1u, 2u, 3u}, 320, 200, [](const Screen& screen, uint32_t type, plat::WindowHandle, VexlaBuffer* b) {
    const uint32_t colours = Colours(screen);
    EXPECT_EQ(b->ScreenColors, colours);
    EXPECT_EQ(b->PaletteSize, 256u);
    EXPECT_EQ(b->FreeEntries, 256u) << "the full-screen display's palette is the movie's alone";
    // Type 1 raises a height below 204 to 204; types 2 and 3 keep the 200 rows.
    EXPECT_EQ(b->Height, type == 1 ? 204u : 200u);
    if (colours <= 256) {
      const auto system = SystemPalette(256);
      // The comparison stops at the screen's own colours: 64 bytes on a 16-colour screen, all 1024
      // on a 256-colour one.
      EXPECT_EQ(0, std::memcmp(b->Palette, system.data(), 4 * std::min(colours, 256u)));
    }
    const Palette movie = ShowablePalette(9);
    VexlaBufferNewPalette(b, movie.data(), 0);
    EXPECT_EQ(b->RedrawPending, 0u) << "the display shows the palette itself";
    EXPECT_EQ(b->PaletteHandle, nullptr);
    // The buffer stores red as the third of four bytes, the movie as the first of three. The loop
    // covers the end entries too, which a windowed buffer on a 256-colour screen would have kept
    // for the system.
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(b->Palette[4 * i + 2], movie[3 * i]) << i;
  });
}

TEST(BufferOpen, StretchedAndRectangleModes) {
  Desktop d({32});
  plat::WindowHandle w = d.Window(640, 400);
  struct Case {
    uint32_t type, sw, sh, mode;
  };
  // The buffer is 320 x 200 throughout. For type 5, widths of 480 (one and a half times) and 640
  // (twice) give mode 0, while 500 wide or 201 high, which are uneven ratios, give mode 1. Type 4
  // has mode 1 even when exactly doubled. A height of 0 means the buffer's own 200 rows.
  for (const Case& c : {Case{5, 480, 0, 0}, {5, 500, 0, 1}, {5, 640, 400, 0}, {5, 320, 201, 1}, {4, 640, 400, 1}}) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.sw << "x" << c.sh);
    BufferPtr b(VexlaBufferOpen(w, c.type, 320, 200, c.sw, c.sh));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Stretched, 1u);
    EXPECT_EQ(b->RectMode, c.mode);
    EXPECT_EQ(b->DisplayWidth, c.sw);
    EXPECT_EQ(b->DisplayHeight, c.sh ? c.sh : 200u);
  }
  // Three opens that must be refused: no width, a height that is 0 in its low 16 bits, and a type
  // above 5. The leak check after them shows that a refused open leaves nothing behind.
  EXPECT_EQ(VexlaBufferOpen(w, 4, 0, 200, 0, 0), nullptr);
  EXPECT_EQ(VexlaBufferOpen(w, 4, 320, 0x10000, 0, 0), nullptr) << "only the low 16 bits count";
  EXPECT_EQ(VexlaBufferOpen(w, 6, 320, 200, 0, 0), nullptr);
  d.ExpectNoLeaks();
}

TEST(BufferOpen, AutomaticChoiceFollowsTheModules) {
  struct Case {
    // A comma-separated list of whole modules or of module:function pairs. The rows mix upper and
    // lower case on purpose, as the match must ignore it.
    const char* absent;
    uint32_t autoType;
    bool type5;
    const char* name5;
  };
  // SetDIBColorTable decides the route. If it is missing, WinG is tried even when CreateDIBSection
  // is there, as in the second row; if it is found but CreateDIBSection is not, type 5 fails and
  // the automatic choice falls to 4. The name for type 5 is "WinG" whenever DIB sections are not
  // in use, even if WinG could not be loaded.
  const Case cases[] = {
      {"", 5, true, "CreateDIBSection"},
      {"GDI32:SetDIBColorTable", 5, true, "WinG"},
      {"gdi32:setdibcolortable,gdi32:CreateDIBSection", 5, true, "WinG"},
      {"GDI32:CreateDIBSection", 4, false, "WinG"},  // SetDIBColorTable found: WinG is not tried
      {"GDI32:SetDIBColorTable,WING32.DLL", 4, false, "WinG"},
      {"GDI32:SetDIBColorTable,WING32.DLL:WinGStretchBlt", 4, false, "WinG"},  // an incomplete WinG
      {"GDI32:CreateDIBSection,GDI32:SetDIBColorTable,wing32.dll", 4, false, "WinG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.absent);
    // The lookup's answer is kept, so each row relies on its new desktop to start the search over.
    Desktop d({32}, c.absent);
    plat::WindowHandle w = d.Window(64, 64);
    {
      BufferPtr a(VexlaBufferOpen(w, 0, 64, 64, 0, 0));
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->Type, c.autoType);
      BufferPtr five(VexlaBufferOpen(w, 5, 64, 64, 0, 0));
      EXPECT_EQ(five != nullptr, c.type5);
      char text[40];
      char* end = VexlaBufferString(text, 5);
      EXPECT_STREQ(text, c.name5);
      EXPECT_EQ(end, text + std::strlen(c.name5));
      // Asked while the buffers are still open. WinG counts as loaded only when it really serves
      // type 5, so an incomplete library, such as one without WinGStretchBlt, must not be reported
      // as loaded.
      EXPECT_EQ(vexla::display::WinGLoaded(), std::string(c.name5) == "WinG" && c.type5);
    }
    d.ExpectNoLeaks();
  }
}

TEST(BufferOpen, DibSectionsAreProbedOncePerProcess) {
  Desktop d({32});
  plat::WindowHandle w = d.Window(64, 64);
  BufferPtr a(VexlaBufferOpen(w, 5, 64, 64, 0, 0));
  ASSERT_NE(a, nullptr);
  // Both routes to type 5 are taken away after the first open. The second open can succeed only
  // from the remembered answer, as a new search would find neither DIB sections nor WinG.
  plat::ModulesSetAbsent("GDI32:CreateDIBSection,GDI32:SetDIBColorTable,WING32.DLL");
  BufferPtr b(VexlaBufferOpen(w, 5, 64, 64, 0, 0));
  EXPECT_NE(b, nullptr) << "the first probe's answer stands";
}

TEST(BufferOpen, The32BitExtensionOfThe16BitSystemGoesStraightToWinG) {
  Desktop d({32});
  // Set before the first open, since the search is not repeated later. No module is absent here,
  // so it is the version alone that turns the choice from DIB sections to WinG.
  plat::HeadlessSetVersion(0x80000003u);  // top bit set, major version 3
  plat::WindowHandle w = d.Window(64, 64);
  BufferPtr b(VexlaBufferOpen(w, 0, 64, 64, 0, 0));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Type, 5u);
  char text[40];
  VexlaBufferString(text, 5);
  EXPECT_STREQ(text, "WinG") << "the graphics library's DIB sections are not looked up there";
  EXPECT_TRUE(vexla::display::WinGLoaded());
}

TEST(BufferOpen, TheScreenIsMeasuredOnceAProcess) {
  Desktop d({8});
  plat::WindowHandle w = d.Window(64, 64);
  BufferPtr first(VexlaBufferOpen(w, 4, 64, 64, 0, 0));
  ASSERT_NE(first, nullptr);
  // The screen changes from 256 colours to true colour between the two opens. A new measurement
  // would give 16777216 colours and a first free entry of 0; the kept one gives 256 and 10, half
  // of the 20 static colours.
  ASSERT_TRUE(plat::ScreenConfigure(1024, 768, 32));
  BufferPtr second(VexlaBufferOpen(w, 4, 64, 64, 0, 0));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->ScreenColors, 256u) << "the screen state of the first open stands";
  EXPECT_EQ(second->FirstFree, 10u);
}

TEST(BufferOpen, WinGIsLoadedWithTheFileErrorBoxOffAndFreedOnRequest) {
  // Without SetDIBColorTable the type 5 open has to load WinG, which puts the load in the list
  // searched below.
  Desktop d({8}, "GDI32:SetDIBColorTable");
  plat::WindowHandle w = d.Window(64, 64);
  BufferPtr b(VexlaBufferOpen(w, 5, 64, 64, 0, 0));
  ASSERT_NE(b, nullptr);
  bool found = false;
  for (const auto& load : plat::ModuleLoads())
    if (load.name == "WING32.DLL") {
      found = true;
      EXPECT_TRUE(load.errorMode & plat::ErrorModeNoOpenFileErrorBox);
    }
  EXPECT_TRUE(found);
  // The buffer goes first, to show that closing it does not release WinG: one use remains until
  // FreeWinG gives it up. FreeWinG is called with no type 5 buffer open.
  b.reset();
  EXPECT_EQ(plat::ModuleUses("WING32.DLL"), 1);
  vexla::display::FreeWinG();
  EXPECT_EQ(plat::ModuleUses("WING32.DLL"), 0);
  EXPECT_FALSE(vexla::display::WinGLoaded());
}

TEST(BufferOpen, FailedAllocationsUndoEverything) {
  for (uint32_t type : {4u, 5u}) {
    Desktop d({32});
    plat::WindowHandle w = d.Window(64, 64);
    // Lets `after` allocations through and fails the next one. Type 4 needs both of its first two,
    // so either failure must yield null. For type 5 only the first is required to be fatal; with
    // the second, either result is accepted and closed.
    for (int after = 0; after < 2; ++after) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", allocation " << after << " fails");
      vexla::AllocFailAfter(after, 1);
      VexlaBuffer* b = VexlaBufferOpen(w, type, 64, 64, 0, 0);
      // Switched off right after the open, so that the injected failure cannot reach the close or
      // the next round.
      vexla::AllocFailAfter(-1, 0);
      if (type == 4 || after == 0) {
        EXPECT_EQ(b, nullptr);
      }
      // Closing null is allowed, which lets the failed and the successful opens share one path to
      // the leak check.
      VexlaBufferClose(b);
      d.ExpectNoLeaks();
    }
  }
}

TEST(BufferString, Names) {
  const std::pair<uint32_t, const char*> names[] = {
      {0, "Automatic"}, {1, "Full screen 320x240"}, {2, "Full screen 320x200"}, {3, "Full screen 320x200"},
      {4, "Standard Windows DIBs"}};
  for (const auto& [type, name] : names) {
    char text[40];
    // Filled with a letter first, so that a missing terminator shows up as stray text after the
    // name.
    std::memset(text, 'x', sizeof text);
    char* end = VexlaBufferString(text, type);
    EXPECT_STREQ(text, name);
    EXPECT_EQ(end, text + std::strlen(name));
    EXPECT_EQ(*end, '\0');
  }
  // Types 0 to 4 have fixed names and were read without a desktop. The name of type 5 depends on
  // the modules found, so it needs one.
  Desktop d({32});
  BufferPtr b(VexlaBufferOpen(d.Window(8, 8), 5, 8, 8, 0, 0));
  char text[80];
  char* end = VexlaBufferString(text, 9);
  EXPECT_STREQ(text, "CreateDIBSection") << "a type above 5 counts as 5";
  // Writing starts on the terminator of the first name, which joins the two: 16 and 21 characters
  // and a final zero, 38 bytes of the 80.
  VexlaBufferString(end, 4);
  EXPECT_STREQ(text, "CreateDIBSectionStandard Windows DIBs") << "the answer is where to go on writing";
}

TEST(BufferClear, FillsTheRowsOnly) {
  Desktop d({32});
  BufferPtr b(VexlaBufferOpen(d.Window(8, 8), 4, 5, 3, 0, 0));
  ASSERT_NE(b, nullptr);
  // Only the low byte of the colour counts, 0x1A7 becoming 0xA7. Rows are 5 wide with a pitch of
  // 8, and the three padding bytes must keep the 0 they had from the open.
  VexlaBufferClear(b.get(), 0x1A7);
  for (uint32_t row = 0; row < 3; ++row)
    for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(b->Pixels[row * 8 + x], x < 5 ? 0xA7 : 0) << row << "," << x;
  VexlaBufferClear(nullptr, 3);
}

TEST(BufferFocus, FollowsTheKeyboardFocus) {
  Desktop d({32});
  plat::WindowHandle w = d.Window(32, 32);
  plat::WindowHandle other = d.Window(32, 32, 100, 100);
  BufferPtr b(VexlaBufferOpen(w, 4, 32, 32, 0, 0));
  plat::InjectActivate(w);
  EXPECT_EQ(VexlaBufferFocused(b.get()), 1u);
  plat::InjectActivate(other);
  EXPECT_EQ(VexlaBufferFocused(b.get()), 0u);
  EXPECT_EQ(VexlaBufferFocused(nullptr), 0u);
}

// ------------------------------------------------------------- palettes

TEST(BufferPalettes, StaticColoursStayOnA256ColourScreen) {
  // The last two screens both hold back one entry at each end, one by the no-static flag and one
  // as half of its 2 static colours.
  for (const Screen& screen : {Screen{8, 20}, Screen{8, 20, true}, Screen{8, 2}}) {
    for (uint32_t type : {4u, 5u}) {
      SCOPED_TRACE(Name(screen) + ", type " + std::to_string(type));
      Desktop d(screen);
      plat::WindowHandle w = d.Window(64, 64);
      // Taken before the buffer exists, as the reference for the entries that neither the buffer
      // nor the realized palette may alter.
      const auto before = SystemPalette(256);
      BufferPtr b(VexlaBufferOpen(w, type, 64, 64, 0, 0));
      ASSERT_NE(b, nullptr);
      const uint32_t reserved = screen.noStatic ? 1 : screen.staticColors / 2;
      Palette movie = ShowablePalette(3);
      // Entry 50 lies in the free range on all three screens. Left at pure white it would be
      // matched to the system's own white when realized and get no entry of its own, so the buffer
      // is expected to store a red of 254.
      movie[3 * 50] = movie[3 * 50 + 1] = movie[3 * 50 + 2] = 255;  // the system's white
      VexlaBufferNewPalette(b.get(), movie.data(), 0);
      // An empty rectangle and no device context: the call is made to bring the new palette onto
      // the screen before the system palette is read again.
      VexlaBufferBlit(b.get(), nullptr, 0, 0, 0, 0, 0, 0);
      const auto after = SystemPalette(256);
      for (uint32_t i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        const bool reservedEntry = i < reserved || i >= 256 - reserved;
        if (reservedEntry) {
          // Three bytes only; the fourth is not part of the colour.
          EXPECT_EQ(0, std::memcmp(&after[4 * i], &before[4 * i], 3)) << "the system keeps its colour";
          EXPECT_EQ(0, std::memcmp(&b->Palette[4 * i], &before[4 * i], 3)) << "and the buffer holds it";
        } else if (i == 50) {
          EXPECT_EQ(b->Palette[4 * i + 2], 254) << "white's red lowered by 1";
        } else {
          EXPECT_EQ(b->Palette[4 * i + 2], movie[3 * i]);
          EXPECT_EQ(b->Palette[4 * i + 1], movie[3 * i + 1]);
          EXPECT_EQ(b->Palette[4 * i], movie[3 * i + 2]);
        }
      }
      EXPECT_EQ(b->FreeEntries, 256 - 2 * reserved);
      // The realized palette gives every free-range colour a system entry of its own.
      std::vector<bool> shown(1 << 24);
      // One flag for each 24-bit colour, indexed as red, green, blue from the high byte down. The
      // check asks whether a colour is present anywhere in the system palette, since realizing may
      // place an entry at another index than its own.
      for (uint32_t i = 0; i < 256; ++i) shown[after[4 * i + 2] << 16 | after[4 * i + 1] << 8 | after[4 * i]] = true;
      for (uint32_t i = reserved; i < 256 - reserved; ++i)
        EXPECT_TRUE(shown[b->Palette[4 * i + 2] << 16 | b->Palette[4 * i + 1] << 8 | b->Palette[4 * i]]) << i;
    }
  }
}

TEST(BufferPalettes, SixteenColourScreenChangesNothing) {
  Desktop d({4});
  BufferPtr b(VexlaBufferOpen(d.Window(32, 32), 4, 32, 32, 0, 0));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->PaletteSize, 16u);
  uint8_t before[1024];
  // All 256 entries of four bytes are kept, not just the 16 in use, so a write beyond the screen's
  // palette would be seen as well.
  std::memcpy(before, b->Palette, sizeof before);
  const Palette movie = ShowablePalette(1);
  VexlaBufferNewPalette(b.get(), movie.data(), 0);
  EXPECT_EQ(0, std::memcmp(before, b->Palette, sizeof before));
  EXPECT_EQ(b->PaletteHandle, nullptr);
  // A new palette marks the buffer as drawn even when, as here, it changes no entry and makes no
  // palette handle.
  EXPECT_EQ(b->Drawn, 1u);
}

TEST(BufferPalettes, SetPaletteInvalidatesOnlyWhenDrawn) {
  Desktop d({8});
  plat::WindowHandle w = d.Window(32, 32);
  BufferPtr b(VexlaBufferOpen(w, 4, 32, 32, 0, 0));
  ASSERT_NE(b, nullptr);
  // Clears what creating the window left to be painted; otherwise the first check of the update
  // rectangle could not tell who asked for the repaint.
  plat::ValidateRect(w, nullptr);
  plat::Rect r;
  VexlaBufferSetPalette(b.get());
  EXPECT_NE(b->PaletteHandle, nullptr) << "made when first needed";
  EXPECT_FALSE(plat::GetUpdateRect(w, &r, false)) << "never drawn: nothing to repaint";
  const Palette movie = ShowablePalette(4);
  VexlaBufferNewPalette(b.get(), movie.data(), 0);
  EXPECT_EQ(b->Drawn, 1u);
  // The result is the number of system entries that changed: 256 less the 20 static ones. The next
  // call finds the same palette in place and returns 0, yet still invalidates the window, which is
  // why the update area is validated in between.
  EXPECT_EQ(VexlaBufferSetPalette(b.get()), 236u) << "every free entry takes a movie colour";
  EXPECT_TRUE(plat::GetUpdateRect(w, &r, false)) << "drawn: the window is repainted";
  plat::ValidateRect(w, nullptr);
  EXPECT_EQ(VexlaBufferSetPalette(b.get()), 0u) << "realized already";
  EXPECT_TRUE(plat::GetUpdateRect(w, &r, false));
  EXPECT_EQ(VexlaBufferSetPalette(nullptr), 0u);
}

TEST(BufferPalettes, FullRedrawOnceAfterEachNewPaletteOnTrueColour) {
  for (const Screen& screen : {Screen{32}, Screen{16}, Screen{8}}) {
    for (uint32_t type : {4u, 5u}) {
      SCOPED_TRACE(Name(screen) + ", type " + std::to_string(type));
      Desktop d(screen);
      plat::WindowHandle w = d.Window(64, 40);
      BufferPtr b(VexlaBufferOpen(w, type, 64, 40, 0, 0));
      ASSERT_NE(b, nullptr);
      // On a 256-colour screen the hardware palette recolours what is already shown. On deeper
      // screens the pixels already hold final colours, so a new palette calls for one full redraw,
      // reported by this flag.
      const uint32_t want = screen.bits > 8 ? BufferRedrawn : 0;
      // The second round shows that another palette makes the redraw due again after the first has
      // been used up.
      for (int round = 0; round < 2; ++round) {
        const Palette movie = ShowablePalette(round);
        VexlaBufferNewPalette(b.get(), movie.data(), 0);
        EXPECT_EQ(b->RedrawPending, want ? 1u : 0u);
        // The buffer is stored bottom row first, so picture row y goes to row 39 - y. The values
        // run from 10 to 112, inside the free range of the 256-colour screen.
        for (uint32_t y = 0; y < 40; ++y)
          for (uint32_t x = 0; x < 64; ++x) b->Pixels[(39 - y) * b->Pitch + x] = static_cast<uint8_t>(10 + (x + y) % 200);
        plat::DcHandle dc = plat::GetDc(w);
        EXPECT_EQ(VexlaBufferBlit(b.get(), dc, 0, 0, 0, 0, 0, 0), want) << "an empty rectangle draws all when due";
        // The redraw has been paid for by the call before, so an empty rectangle now draws nothing
        // and reports nothing.
        EXPECT_EQ(VexlaBufferBlit(b.get(), dc, 0, 0, 0, 0, 0, 0), 0u);
        EXPECT_EQ(VexlaBufferBlit(b.get(), dc, 0, 0, 8, 8, 8, 8), 0u);
        plat::ReleaseDc(w, dc);
        // Exact colours are compared at 32 bits only; 16-bit pixels cannot hold every 24-bit
        // colour. The picture is built top row first, unlike the buffer.
        if (screen.bits == 32) {
          Picture p;
          p.palette = movie;
          p.pixels.resize(64 * 40);
          for (uint32_t y = 0; y < 40; ++y)
            for (uint32_t x = 0; x < 64; ++x) p.pixels[y * 64 + x] = static_cast<uint8_t>(10 + (x + y) % 200);
          EXPECT_EQ(FirstDifference(plat::WindowClientRgb(w), Expected(p, 64, 40, 64, 40), 64), "");
        }
      }
    }
  }
}

// ----------------------------------------------------------- whole movies

struct MovieCase {
  Screen screen;
  uint32_t type;
  const char* absent;
  // The size shown on the screen; both 0 for the movie's own size.
  uint32_t sw, sh;
};

std::string Name(const MovieCase& c) {
  return Name(c.screen) + ", type " + std::to_string(c.type) + (*c.absent ? std::string(" without ") + c.absent : "") +
         (c.sw ? ", shown at " + std::to_string(c.sw) + "x" + std::to_string(c.sh) : "");
}

TEST(BufferMovies, DecodedAndBlittedRectangleByRectangleShowTheMovie) {
  const uint32_t W = 160, H = 96;
  const auto pictures = ShowableAnimation(W, H, 10, 7);
  auto file = WriteMovie(W, H, pictures);
  ASSERT_NE(file, nullptr);
  // Types 4 and 5 at the movie's size, doubled to 320 x 192 and at one and a half times, 240 x
  // 144. The rows without SetDIBColorTable run type 5 through WinG, the other type 5 rows through
  // DIB sections.
  const MovieCase cases[] = {
      {{32}, 4, "", 0, 0},   {{32}, 5, "", 0, 0},         {{32}, 5, "GDI32:SetDIBColorTable", 0, 0},
      {{32}, 4, "", 320, 192}, {{32}, 5, "", 240, 144},   {{32}, 5, "GDI32:SetDIBColorTable", 320, 192},
      {{8, 20}, 4, "", 0, 0}, {{8, 20}, 5, "", 0, 0},     {{8, 20}, 5, "GDI32:SetDIBColorTable", 0, 0},
      {{8, 20}, 4, "", 320, 192}, {{8, 20}, 5, "", 240, 144},
      {{8, 20, true}, 4, "", 0, 0}, {{8, 20, true}, 5, "", 320, 192},
      {{24}, 5, "", 0, 0},
  };
  for (const MovieCase& c : cases) {
    SCOPED_TRACE(Name(c));
    Desktop d(c.screen, c.absent);
    const uint32_t dw = c.sw ? c.sw : W, dh = c.sh ? c.sh : H;
    plat::WindowHandle w = d.Window(static_cast<int>(dw), static_cast<int>(dh));
    {
      // Movie and buffer live in an inner block so that both are closed before the leak check.
      MoviePtr m(VexlaOpen(file->path(), OpenNeverSkip, 0));
      ASSERT_NE(m, nullptr);
      BufferPtr b(VexlaBufferOpen(w, c.type, W, H, c.sw, c.sh));
      ASSERT_NE(b, nullptr);
      ASSERT_EQ(b->Type, c.type);
      PlayInto(m.get(), b.get());
      // Only the last picture is compared. As the movie is drawn by rectangles on top of what the
      // window already shows, a rectangle lost earlier stays visible unless a later one covers it.
      EXPECT_EQ(FirstDifference(plat::WindowClientRgb(w), Expected(pictures.back(), W, H, dw, dh), dw), "");
    }
    d.ExpectNoLeaks();
  }
}

TEST(BufferMovies, DoubledMoviesAreOpenedTwiceAsTall) {
  // The engine reports a doubled movie with twice its stored rows and writes
  // each row twice; the buffer is simply opened that tall.
  const uint32_t W = 96, H = 40;
  const auto pictures = ShowableAnimation(W, H, 6, 13);
  auto file = WriteMovie(W, H, pictures, kHeightDoubled);
  ASSERT_NE(file, nullptr);
  for (uint32_t type : {4u, 5u}) {
    SCOPED_TRACE(type);
    Desktop d({32});
    plat::WindowHandle w = d.Window(W, 2 * H);
    MoviePtr m(VexlaOpen(file->path(), OpenNeverSkip, 0));
    ASSERT_NE(m, nullptr);
    // Checked before the buffer is opened, because the buffer takes its size from what the movie
    // reports: 80 rows for 40 stored ones.
    ASSERT_EQ(m->Height, 2 * H);
    BufferPtr b(VexlaBufferOpen(w, type, m->Width, m->Height, 0, 0));
    ASSERT_NE(b, nullptr);
    PlayInto(m.get(), b.get());
    EXPECT_EQ(FirstDifference(plat::WindowClientRgb(w), Expected(pictures.back(), W, H, W, 2 * H), W), "");
  }
}

TEST(BufferMovies, PaintContextsOfTheCallerAreDrawnInto) {
  const uint32_t W = 64, H = 48;
  const auto pictures = ShowableAnimation(W, H, 6, 3);
  auto file = WriteMovie(W, H, pictures);
  Desktop d({32});
  // Larger than the picture by 20 columns and 10 rows, leaving room to draw it a second time at an
  // offset.
  plat::WindowHandle w = d.Window(W + 20, H + 10);
  MoviePtr m(VexlaOpen(file->path(), OpenNeverSkip, 0));
  BufferPtr b(VexlaBufferOpen(w, 5, W, H, 0, 0));
  ASSERT_NE(b, nullptr);
  plat::DcHandle dc = plat::GetDc(w);
  const int redraws = PlayInto(m.get(), b.get(), dc);
  plat::ReleaseDc(w, dc);
  EXPECT_EQ(redraws, 2) << "palettes at frames 0 and 4";
  // Offsets place the picture: draw it whole at (20, 10).
  VexlaBufferBlit(b.get(), nullptr, 20, 10, 0, 0, W, H);
  // The window is 84 pixels wide, so the picture's top left pixel is read at 10 * 84 + 20 = 860.
  const auto rgb = plat::WindowClientRgb(w);
  const auto want = Expected(pictures.back(), W, H, W, H);
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x) ASSERT_EQ(rgb[(y + 10) * (W + 20) + x + 20], want[y * W + x]) << x << "," << y;
}

TEST(BufferBlit, StretchedType4SourceRectangle) {
  // 320 x 200 shown at 640 x 400: (16, 8, 32, 16) lands at (32, 16), 64 x 32.
  Desktop d({32});
  plat::WindowHandle w = d.Window(640, 400);
  BufferPtr b(VexlaBufferOpen(w, 4, 320, 200, 640, 400));
  ASSERT_NE(b, nullptr);
  Palette movie = ShowablePalette(2);
  VexlaBufferNewPalette(b.get(), movie.data(), 0);
  VexlaBufferBlit(b.get(), nullptr, 0, 0, 0, 0, 0, 0);  // the redraw of the new palette: all colour 0
  // Each pair of stored rows has its own value, from 200 in row 0 down to 101 in row 199, so a
  // source row that is off by more than its pair changes the colour. Column 16, the first of the
  // rectangle, is marked with 17 to show a horizontal shift.
  for (uint32_t row = 0; row < 200; ++row) std::memset(b->Pixels + row * b->Pitch, 200 - row / 2, 320);
  for (uint32_t row = 0; row < 200; ++row) b->Pixels[row * b->Pitch + 16] = 17;
  EXPECT_EQ(VexlaBufferBlit(b.get(), nullptr, 0, 0, 16, 8, 32, 16), 0u);
  const auto rgb = plat::WindowClientRgb(w);
  auto colour = [&](uint8_t v) { return uint32_t{movie[3 * v]} << 16 | movie[3 * v + 1] << 8 | movie[3 * v + 2]; };
  for (uint32_t y = 0; y < 400; ++y)
    for (uint32_t x = 0; x < 640; ++x) {
      // The whole buffer has changed, but outside the rectangle the screen must still show colour
      // 0 from the earlier redraw. Inside, screen row 16 is picture row 8, stored at row 191 with
      // the value 200 - 95 = 105.
      const bool inside = x >= 32 && x < 96 && y >= 16 && y < 48;
      // Picture row r (from the top) is stored at row 199 - r and holds 200 - (199 - r) / 2.
      const uint32_t want = !inside ? colour(0) : x / 2 == 16 ? colour(17) : colour(static_cast<uint8_t>(200 - (199 - y / 2) / 2));
      ASSERT_EQ(rgb[y * 640 + x], want) << x << "," << y;
    }
}

TEST(BufferBlit, RectanglesOutsideTheBufferReadNothingBeyondIt) {
  Desktop d({32});
  plat::WindowHandle w = d.Window(64, 64);
  for (uint32_t type : {4u, 5u}) {
    BufferPtr b(VexlaBufferOpen(w, type, 30, 20, 0, 0));
    ASSERT_NE(b, nullptr);
    // Only 5 x 5 pixels of this rectangle lie in the 30 x 20 buffer, and 25 + 0xFFFF does not fit
    // in 16 bits, so the clipping must not wrap. The next rectangle lies wholly outside.
    EXPECT_EQ(VexlaBufferBlit(b.get(), nullptr, 0, 0, 25, 15, 0xFFFF, 0xFFFF), 0u);
    EXPECT_EQ(VexlaBufferBlit(b.get(), nullptr, 0, 0, 40, 40, 10, 10), 0u);
    EXPECT_EQ(VexlaBufferBlit(nullptr, nullptr, 0, 0, 0, 0, 1, 1), 0u);
  }
}

}  // namespace

// ------------------------------------------------------------ full screen

namespace {

// Asks the display library itself for its memory, so that the buffer's pointer is compared with an
// independent answer. Null if the function is not found.
uint8_t* DisplayMemory() {
  auto memory = reinterpret_cast<plat::DisplayDibMemoryProc>(
      plat::ModuleSymbol(plat::ModuleFind("DISPDIB.DLL"), "DisplayDibMemory"));
  return memory ? memory() : nullptr;
}

TEST(BufferFullScreen, LimitsOfTheThreeTypes) {
  Desktop d({32, 20, false, 640, 480});
  plat::WindowHandle w = d.Window(320, 200);
  struct Case {
    uint32_t type, width, height, sw, sh;
    bool opens;
    uint32_t bufferWidth, bufferHeight, pitch, bottomUp, rectMode;
  };
  // Type 1 takes up to 320 x 240, type 2 up to 320 x 200, and both keep the width, padding the
  // pitch: 157 becomes 160. Type 3 always yields the full 320 x 200, top row first and in mode 2.
  // Every row with a display size is refused, even 320 x 204, the height type 1 would have chosen
  // itself. The zeros of refused rows are never read.
  const Case cases[] = {
      {1, 320, 200, 0, 0, true, 320, 204, 320, 1, 1},  {1, 320, 240, 0, 0, true, 320, 240, 320, 1, 1},
      {1, 157, 120, 0, 0, true, 157, 204, 160, 1, 1},  {1, 320, 201, 0, 0, true, 320, 201, 320, 1, 1},
      {1, 320, 241, 0, 0, false, 0, 0, 0, 0, 0},  {1, 321, 200, 0, 0, false, 0, 0, 0, 0, 0},
      {1, 320, 200, 640, 400, false, 0, 0, 0, 0, 0},  {1, 320, 200, 320, 204, false, 0, 0, 0, 0, 0},
      {2, 320, 200, 0, 0, true, 320, 200, 320, 1, 1},  {2, 100, 50, 0, 0, true, 100, 50, 100, 1, 1},
      {2, 320, 201, 0, 0, false, 0, 0, 0, 0, 0},  {2, 160, 100, 160, 101, false, 0, 0, 0, 0, 0},
      {3, 320, 200, 0, 0, true, 320, 200, 320, 0, 2},  {3, 64, 32, 0, 0, true, 320, 200, 320, 0, 2},
      {3, 320, 240, 0, 0, false, 0, 0, 0, 0, 0},  {3, 64, 32, 128, 64, false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.width << "x" << c.height << " at " << c.sw << "x"
                                    << c.sh);
    BufferPtr b(VexlaBufferOpen(w, c.type, c.width, c.height, c.sw, c.sh));
    ASSERT_EQ(b != nullptr, c.opens);
    if (!b) continue;
    EXPECT_EQ(b->Type, c.type);
    EXPECT_EQ(b->FullScreen, 1u);
    EXPECT_EQ(b->Width, c.bufferWidth);
    EXPECT_EQ(b->Height, c.bufferHeight);
    EXPECT_EQ(b->Pitch, c.pitch);
    EXPECT_EQ(b->BottomUp, c.bottomUp);
    EXPECT_EQ(b->RectMode, c.rectMode);
    EXPECT_EQ(b->PaletteSize, 256u);
    EXPECT_EQ(b->FirstFree, 0u);
    EXPECT_EQ(b->FreeEnd, 256u);
    EXPECT_EQ(b->FreeEntries, 256u);
    ASSERT_NE(b->FullScreenWindow, nullptr);
    const auto fs = static_cast<plat::WindowHandle>(b->FullScreenWindow);
    EXPECT_EQ(plat::FindWindow("DisplayDibWindow", nullptr), fs) << "of the display's class, on top";
    EXPECT_TRUE(plat::IsWindowVisible(fs));
    EXPECT_EQ(plat::GetWindow(fs, plat::GW_OWNER), w);
    EXPECT_TRUE(plat::IsIconic(w)) << "the owner is minimized";
    // Type 3 has no pixels of its own, so it needs a save area for the time when the display
    // belongs to another window. Types 1 and 2 keep the picture in their own memory.
    if (c.type == 3) {
      EXPECT_EQ(b->Pixels, DisplayMemory()) << "type 3 decodes into the display memory";
      EXPECT_NE(b->SaveArea, nullptr);
    } else {
      EXPECT_EQ(b->SaveArea, nullptr);
    }
    EXPECT_EQ(VexlaBufferBlit(b.get(), nullptr, 0, 0, 0, 0, c.width, c.height), 0u);
    EXPECT_EQ(VexlaBufferSetPalette(b.get()), 0u);
  }
}

TEST(BufferFullScreen, NotOfferedWithoutTheDisplayLibrary) {
  Desktop d({32}, "DISPDIB.DLL");
  plat::WindowHandle w = d.Window(320, 200);
  for (uint32_t type : {1u, 2u, 3u}) EXPECT_EQ(VexlaBufferOpen(w, type, 320, 200, 0, 0), nullptr) << type;
  // A refused full-screen open must not have minimized the owner on its way.
  EXPECT_FALSE(plat::IsIconic(w));
  bool quiet = true;
  for (const auto& load : plat::ModuleLoads())
    if (load.name == "DISPDIB.DLL") quiet = quiet && (load.errorMode & plat::ErrorModeNoOpenFileErrorBox);
  EXPECT_TRUE(quiet) << "loaded with the file-error box off";
}

TEST(BufferFullScreen, OneProcedureInFrontOfTheOwnersAfterCloseAndReopen) {
  Desktop d({32});
  plat::WindowHandle w = d.Window(320, 200);
  const plat::WindowProc own = plat::GetWindowProc(w);
  plat::WindowProc ours = nullptr;
  // Null in the first round, where there is nothing to compare with; later rounds expect the same
  // replacement procedure again.
  for (auto [width, height] : {std::pair{160u, 100u}, std::pair{320u, 200u}, std::pair{320u, 240u}}) {
    BufferPtr b(VexlaBufferOpen(w, 1, width, height, 0, 0));
    ASSERT_NE(b, nullptr);
    EXPECT_NE(plat::GetWindowProc(w), own);
    if (ours) {
      EXPECT_EQ(plat::GetWindowProc(w), ours);
    }
    ours = plat::GetWindowProc(w);
    // The saved procedure must be the owner's own each time. If a close left the replacement in
    // place, the next open would save that one and the two would chain.
    EXPECT_EQ(b->OwnerPrevProc, reinterpret_cast<void*>(own));
    // Copied out before the close, as the buffer can no longer be asked afterwards.
    const auto fs = static_cast<plat::WindowHandle>(b->FullScreenWindow);
    b.reset();
    EXPECT_EQ(plat::GetWindowProc(w), own);
    EXPECT_FALSE(plat::IsWindowVisible(fs)) << "hidden at close";
  }
}

TEST(BufferFullScreen, ActivationSavesAndRestoresThePicture) {
  Desktop d({32, 20, false, 640, 400});
  plat::WindowHandle w = d.Window(320, 200);
  plat::WindowHandle other = d.Window(50, 50, 500, 300);
  BufferPtr b(VexlaBufferOpen(w, 3, 320, 200, 0, 0));
  ASSERT_NE(b, nullptr);
  const auto fs = static_cast<plat::WindowHandle>(b->FullScreenWindow);
  plat::InjectActivate(fs);
  EXPECT_EQ(b->Active, 1u);
  EXPECT_EQ(VexlaBufferFocused(b.get()), 1u);
  ASSERT_FALSE(OwnerMessages().empty()) << "the owner hears of every activation change";
  // The low 16 bits of the message's first parameter carry the state: nonzero when activated, zero
  // when deactivated.
  EXPECT_EQ(OwnerMessages().back().window, w);
  EXPECT_NE(OwnerMessages().back().w & 0xFFFF, 0u);

  // 64000 is 320 x 200. Steps of 7 run through all 256 byte values before repeating, so a copy
  // shifted by a few bytes would not match.
  for (uint32_t i = 0; i < 64000; ++i) b->Pixels[i] = static_cast<uint8_t>(i * 7);
  OwnerMessages().clear();
  plat::InjectActivate(other);
  EXPECT_EQ(b->Active, 0u);
  EXPECT_EQ(VexlaBufferFocused(b.get()), 0u);
  ASSERT_FALSE(OwnerMessages().empty());
  EXPECT_EQ(OwnerMessages().back().w & 0xFFFF, 0u);
  for (uint32_t i = 0; i < 64000; ++i) ASSERT_EQ(b->SaveArea[i], static_cast<uint8_t>(i * 7)) << "saved at " << i;
  // Stands for another program drawing on the display meanwhile; without it the restored picture
  // could not be told from one that was never touched.
  std::memset(b->Pixels, 0x55, 64000);
  plat::InjectActivate(fs);
  EXPECT_EQ(b->Active, 1u);
  for (uint32_t i = 0; i < 64000; ++i) ASSERT_EQ(b->Pixels[i], static_cast<uint8_t>(i * 7)) << "restored at " << i;
}

TEST(BufferFullScreen, RestoringTheOwnerFocusesTheDisplay) {
  Desktop d({32});
  plat::WindowHandle w = d.Window(320, 200);
  BufferPtr b(VexlaBufferOpen(w, 2, 320, 200, 0, 0));
  ASSERT_NE(b, nullptr);
  // The low four bits of a system command belong to the system, so the 5 must be masked off before
  // the comparison with SC_RESTORE. The result 0 says that the command was handled and not passed
  // on.
  EXPECT_EQ(plat::SendMessage(w, plat::WM_SYSCOMMAND, plat::SC_RESTORE | 5, 0), 0);
  EXPECT_TRUE(plat::IsIconic(w)) << "the owner stays minimized";
  EXPECT_EQ(plat::GetFocus(), static_cast<plat::WindowHandle>(b->FullScreenWindow));
  plat::SendMessage(w, plat::WM_SETTEXT, 0, reinterpret_cast<plat::LParam>("passed on"));
  char text[32];
  plat::GetWindowText(w, text, sizeof text);
  EXPECT_STREQ(text, "passed on") << "other messages reach the owner's own procedure";
}

/// What the full-screen display shows of a picture W x H at the top left of
/// a 320-wide mode of `modeHeight` rows, on a screen twice that size.
std::vector<uint32_t> ExpectedFullScreen(const Picture& p, uint32_t W, uint32_t H, uint32_t modeHeight) {
  std::vector<uint32_t> out(640 * 2 * size_t{modeHeight});
  for (uint32_t Y = 0; Y < 2 * modeHeight; ++Y)
    for (uint32_t X = 0; X < 640; ++X) {
      const uint32_t x = X / 2, y = Y / 2;
      // Outside the picture the display shows colour 0 of the movie's palette, which need not be
      // black.
      const uint8_t v = x < W && y < H ? p.pixels[y * W + x] : 0;
      out[Y * 640 + X] = uint32_t{p.palette[3 * v]} << 16 | p.palette[3 * v + 1] << 8 | p.palette[3 * v + 2];
    }
  return out;
}

TEST(BufferFullScreen, MoviesOnTheDisplay) {
  for (auto [W, H] : {std::pair{320u, 200u}, std::pair{160u, 96u}}) {
    const auto pictures = ShowableAnimation(W, H, 9, 11);
    auto file = WriteMovie(W, H, pictures);
    ASSERT_NE(file, nullptr);
    for (uint32_t type : {1u, 2u, 3u}) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", " << W << "x" << H);
      const uint32_t mode = type == 1 ? 240 : 200;
      // Twice the mode in both directions, 640 x 480 for type 1 and 640 x 400 for the others, so
      // each picture pixel covers exactly 2 x 2 screen pixels.
      Desktop d({32, 20, false, 640, static_cast<int>(2 * mode)});
      plat::WindowHandle w = d.Window(static_cast<int>(W), static_cast<int>(H));
      MoviePtr m(VexlaOpen(file->path(), OpenNeverSkip, 0));
      BufferPtr b(VexlaBufferOpen(w, type, W, H, 0, 0));
      ASSERT_NE(b, nullptr);
      // No full redraws, as the display takes new palettes itself.
      EXPECT_EQ(PlayInto(m.get(), b.get()), 0);
      EXPECT_EQ(FirstDifference(plat::ScreenRgb(), ExpectedFullScreen(pictures.back(), W, H, mode), 640), "");
    }
  }
}

}  // namespace

// ------------------------------------------------ configured from outside

namespace {

// The desktop and the modules come from the environment: a program of its
// own (buffer_child.cpp), started with each environment, reports the
// buffers it gets.
TEST(BufferEnvironment, DesktopAndModulesFromTheEnvironment) {
  struct Case {
    const char* env;
    const char* report;
  };
  // Free entries follow from the static colours: 256 - 20 = 236 and 256 - 2 = 254. The last row
  // names no desktop and gets 16777216 colours, 2 to the power of 24. Full screen fails only where
  // the display library is absent.
  const Case cases[] = {
      {"VEXLA_DESKTOP=800x600x8", "type=5 name=CreateDIBSection colours=256 size=256 free=236 fullscreen=1"},
      {"VEXLA_DESKTOP=800x600x8 VEXLA_STATIC_COLORS=2", "type=5 name=CreateDIBSection colours=256 size=256 free=254 fullscreen=1"},
      {"VEXLA_DESKTOP=640x480x16 VEXLA_MODULES_ABSENT=GDI32:SetDIBColorTable",
       "type=5 name=WinG colours=65536 size=256 free=256 fullscreen=1"},
      {"VEXLA_DESKTOP=640x480x4 VEXLA_MODULES_ABSENT=gdi32:SetDIBColorTable,WING32.DLL,DISPDIB.DLL",
       "type=4 name=Standard Windows DIBs colours=16 size=16 free=16 fullscreen=0"},
      {"VEXLA_MODULES_ABSENT=GDI32:CreateDIBSection", "type=4 name=Standard Windows DIBs colours=16777216 size=256 free=256 fullscreen=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    const auto r = fixtures::Run(std::string("env VEXLA_BACKEND=headless ") + c.env + " " + VEXLA_BUFFER_CHILD);
    EXPECT_EQ(r.status, 0) << r.out;
    // The newline is part of the text sought, so the last value must match in full; other output
    // around the report line does no harm.
    EXPECT_NE(r.out.find(std::string("REPORT ") + c.report + "\n"), std::string::npos) << r.out;
  }
}

}  // namespace
