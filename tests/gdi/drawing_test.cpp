// Drawing 8-bit pictures into windows: StretchDibits with a colour table of
// palette indices or colours, BitBlt and StretchBlt from DIB sections, on
// screens of every depth, read back as the colours a person sees.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "gdi/gdi_fixture.h"
#include "platform/core/drawing/drawing.h"

namespace {

using gdit::GdiTest;

// The drawing tests build pictures whose bytes follow a formula, copy them with the platform's
// calls, and compare the window, read back as RGB, with a result computed here pixel by pixel.
// Picture supplies the bits and header, PaletteFor the palette and the colour each index should
// show at the depth under test, and Expected the scaling and clipping. A palette is selected and
// realized before drawing and replaced before it is deleted, because the fixture compares the
// counts of live contexts, bitmaps and palettes at the end. Further tests cover when copies are
// presented, which calls are refused, and two stretch routines on random input.
constexpr uint32_t kVga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                               0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

/// An 8-bit picture with rows in either order; Pixel(x, y) counts y from the top.
struct Picture {
  int w, h;
  bool topDown;
  size_t pitch;
  std::vector<uint8_t> bits;
  Picture(int width, int height, bool td) : w(width), h(height), topDown(td) {
    // Rows are rounded up to a multiple of four bytes, as DIB rows must be: width 21 gives (21 +
    // 3) & ~3 = 24, three bytes of padding, while width 16 stays 16.
    pitch = (static_cast<size_t>(w) + 3) & ~size_t{3};
    bits.assign(pitch * static_cast<size_t>(h), 0xEE);  // padding that must never show
    // Neighbours differ by 7 across and 13 down, so a copy that slips by a row or column shows
    // other indices. The cast wraps at 256: pixel (20, 14) is 140 + 182 + 1 = 323, stored as 67.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) At(x, y) = static_cast<uint8_t>(x * 7 + y * 13 + 1);
  }
  // Gives a reference, so tests can also overwrite pixels. In a 21 × 15 picture At(0, 0) is byte 0
  // when top-down and byte 14 * 24 = 336 when bottom-up. Nothing checks the range; callers must
  // keep x and y inside the picture.
  uint8_t& At(int x, int y) { return bits[static_cast<size_t>(topDown ? y : h - 1 - y) * pitch + static_cast<size_t>(x)]; }
  plat::BitmapInfo Info() const {
    plat::BitmapInfo info{};
    info.header.size = 40;
    info.header.width = w;
    // A negative height marks rows stored from the top down. The bits carry no such mark, so this
    // sign must agree with the order At uses.
    info.header.height = topDown ? -h : h;
    info.header.planes = 1;
    info.header.bitCount = 8;
    // The table holds 16-bit palette indices rather than colours, so this header is for
    // DibPalColors; entry i naming palette entry i makes a picture byte its own palette index.
    for (int i = 0; i < 256; ++i) info.indices[i] = static_cast<uint16_t>(i);
    return info;
  }
};

/// The window's expected look after copying the picture's rectangle
/// (sx, sy from the top, sw, sh) to (dx, dy, dw, dh), by the
/// colour-on-colour rule, each pixel p showing color(p); black elsewhere.
template <class Color>
std::vector<uint32_t> Expected(Picture& pic, int cw, int ch, int dx, int dy, int dw, int dh, int sx, int sy, int sw,
                               int sh, Color color) {
  std::vector<uint32_t> out(static_cast<size_t>(cw) * ch, 0);
  for (int j = 0; j < dh; ++j)
    for (int i = 0; i < dw; ++i) {
      int x = dx + i, y = dy + j;
      // The product is widened so that it cannot overflow, and the division truncates. Shrinking
      // 10 columns to 7 takes source columns 0, 1, 2, 4, 5, 7 and 8, so 3, 6 and 9 are dropped;
      // nothing is averaged.
      int u = sx + static_cast<int>(int64_t{i} * sw / dw), v = sy + static_cast<int>(int64_t{j} * sh / dh);
      // Target pixels outside the window are dropped; a source position outside the picture leaves
      // its target black instead of repeating the edge pixel.
      if (x < 0 || y < 0 || x >= cw || y >= ch || u < 0 || v < 0 || u >= pic.w || v >= pic.h) continue;
      out[static_cast<size_t>(y) * cw + x] = color(pic.At(u, v));
    }
  return out;
}

/// The logical palette drawn through on each depth, and what index p shows.
struct DrawSetup {
  // Owned by the test that called PaletteFor, which deletes it once no context has it selected.
  plat::PaletteHandle palette;
  std::vector<uint32_t> shows;  // 256 colours
};

// Call this after the screen is configured: at 8 bits the current system palette goes into both
// the logical palette and the expected colours.
DrawSetup PaletteFor(int bpp) {
  DrawSetup s;
  std::vector<uint32_t> colors = gdit::MovieColors();
  if (bpp == 8) {
    // Entries 0 to 9 and 246 to 255 repeat the system's own, and the 236 between them take the
    // movie colours.
    s.palette = gdit::IdentityPalette(colors, 10, 246);
    // Only the reserved entries of this copy are used below, so it does not matter that the new
    // palette has not been realized yet.
    std::vector<plat::PaletteEntry> sys = gdit::SystemPalette();
    for (int i = 0; i < 256; ++i)
      s.shows.push_back(i < 10 || i >= 246 ? gdit::Rgb(sys[static_cast<size_t>(i)]) : colors[static_cast<size_t>(i)]);
    return s;
  }
  // At 4 bits the palette is limited to the sixteen colours of kVga, repeated, so that the
  // expected colours need no nearest-colour matching: index 37 shows kVga[5], 0x800080.
  if (bpp == 4)
    for (int i = 0; i < 256; ++i) colors[static_cast<size_t>(i)] = kVga[i % 16];
  s.palette = gdit::MakePalette(colors, plat::PaletteNoCollapse);
  // A 16-bit screen loses low bits, so the expectation is reduced the same way: movie colour 0,
  // 0x0B035A, is expected as 0x08005A. The other depths here expect the palette's colours
  // unchanged.
  for (uint32_t c : colors) s.shows.push_back(bpp == 16 ? gdit::Seen565(c) : c);
  return s;
}

// One copy: the target rectangle in the window and the source rectangle in the picture, both
// measured from the top left. The name appears in the trace of a failure.
struct Copy {
  const char* name;
  int dx, dy, dw, dh, sx, sy, sw, sh;  // sy from the top of the picture
};
// Every source rectangle lies inside the 21 × 15 picture. Only the last target leaves the 64 × 48
// window: 30 × 20 at (50, 40) keeps 14 × 8 visible pixels.
constexpr Copy kCopies[] = {
    {"whole, not stretched", 3, 2, 21, 15, 0, 0, 21, 15},
    {"whole, stretched", 5, 4, 50, 37, 0, 0, 21, 15},
    {"part, not stretched", 1, 1, 10, 8, 4, 3, 10, 8},
    {"part, shrunk", 0, 0, 7, 5, 4, 3, 10, 8},
    {"part over the edge", 50, 40, 30, 20, 2, 2, 15, 10},
};

class DepthTest : public GdiTest, public ::testing::WithParamInterface<int> {
 protected:
  /// A 200 × 150 screen of the depth under test with one active 64 × 48
  /// window at (left, top).
  plat::WindowHandle OpenWindow(int left, int top) {
    // Replaces the 1024 × 768, 32-bit screen from the fixture's SetUp, so the contexts and
    // palettes made afterwards belong to the depth under test.
    EXPECT_TRUE(plat::ScreenConfigure(200, 150, GetParam(), 20));
    plat::WindowHandle w = desktop_.Add(left, top, 64, 48);
    desktop_.Activate(w);
    return w;
  }
};

// Runs five copies in both row orders and with both tables, twenty cases a depth, on one window
// and one palette. Each case blacks out the client area first, so the whole window can be compared
// and stray pixels from an earlier case cannot remain.
TEST_P(DepthTest, StretchDibitsThroughTheSelectedPaletteShowsThePicture) {
  plat::WindowHandle w = OpenWindow(10, 10);
  DrawSetup setup = PaletteFor(GetParam());
  for (bool topDown : {false, true})
    for (const Copy& c : kCopies)
      for (bool reversedTable : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (topDown ? ", top-down" : ", bottom-up") + (reversedTable ? ", table reversed" : ""));
        plat::DcHandle dc = plat::GetDc(w);
        // Start from black: a copy of a black picture over the whole client area.
        Picture pic(21, 15, topDown);
        plat::BitmapInfo info = pic.Info();
        // Picture byte p now means palette entry 255 - p. With the identity table alone, a copy
        // that ignored the table would pass unnoticed.
        if (reversedTable)
          for (int i = 0; i < 256; ++i) info.indices[i] = static_cast<uint16_t>(255 - i);
        plat::PaletteHandle old = plat::SelectPalette(dc, setup.palette, false);
        plat::RealizePalette(dc);  // a change of the system palette shows every window again
        // Taken after RealizePalette so that a presentation caused by realizing is not counted;
        // the black fill and the copy together should then add exactly one.
        const uint32_t presents = plat::HeadlessPresented(w).count;
        // In this mode a shrunk copy drops source pixels instead of combining them, which is the
        // rule Expected follows.
        EXPECT_EQ(plat::SetStretchBltMode(dc, plat::StretchColorOnColor) != 0, true);
        {
          // The fill passes DibRgbColors, so its table must hold colours, not indices. A width of
          // 64 needs no padding, hence 64 * 48 bytes.
          plat::BitmapInfo blackInfo = info;
          std::vector<uint8_t> zero(64 * 48, 0);
          blackInfo.header.width = 64;
          blackInfo.header.height = 48;
          for (int i = 0; i < 256; ++i) blackInfo.colors[i] = plat::RgbQuad{0, 0, 0, 0};
          ASSERT_EQ(plat::StretchDibits(dc, 0, 0, 64, 48, 0, 0, 64, 48, zero.data(), &blackInfo, plat::DibRgbColors,
                                        plat::SrcCopy), 48);
        }
        // For rows stored bottom-up the source y is the distance from the picture's bottom to the
        // rectangle's lower edge: sy 3 with 8 rows of 15 becomes 15 - 3 - 8 = 4.
        const int syArg = topDown ? c.sy : pic.h - c.sy - c.sh;  // bottom-up counts from the bottom
        // The result counts source rows, not rows filled: the stretched whole picture answers 15
        // although it covers 37 rows of the window.
        EXPECT_EQ(plat::StretchDibits(dc, c.dx, c.dy, c.dw, c.dh, c.sx, syArg, c.sw, c.sh, pic.bits.data(), &info,
                                      plat::DibPalColors, plat::SrcCopy),
                  c.sh);
        int cw = 0, ch = 0;
        std::vector<uint32_t> seen = plat::WindowClientRgb(w, &cw, &ch);
        ASSERT_EQ(cw, 64);
        ASSERT_EQ(ch, 48);
        auto color = [&](uint8_t p) { return setup.shows[reversedTable ? 255 - p : p]; };
        EXPECT_EQ(seen, Expected(pic, 64, 48, c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh, color));
        plat::SelectPalette(dc, old, false);
        // What was drawn is handed to the window service to show when the
        // context is given back.
        EXPECT_EQ(plat::HeadlessPresented(w).count, presents);
        plat::ReleaseDc(w, dc);
        const plat::PresentedPicture shown = plat::HeadlessPresented(w);
        EXPECT_EQ(shown.count, presents + 1);
        // The presented picture is compared with what was read before the release, so giving the
        // context back must not alter a pixel.
        EXPECT_EQ(shown.pixels, seen);
      }
  EXPECT_TRUE(plat::DeletePalette(setup.palette));
}

// Here the bits live in a DIB section selected into a memory context, and the section's own colour
// table turns bytes into colours. Cases with equal source and target sizes go through BitBlt, the
// others through StretchBlt.
TEST_P(DepthTest, BitBltAndStretchBltFromDibSectionsShowThePicture) {
  const int bpp = GetParam();
  plat::WindowHandle w = OpenWindow(0, 0);
  DrawSetup setup = PaletteFor(bpp);
  // The colour table holds what the palette shows (on true colour: the
  // colours themselves); a person then sees the same.
  std::vector<plat::RgbQuad> table(256);
  for (int i = 0; i < 256; ++i) {
    // At 16 bits the table keeps the full movie colours while setup.shows holds the 5-6-5 ones, so
    // the copy itself has to reduce them. At 4 and 8 bits the table holds exactly what the screen
    // can show.
    uint32_t c = bpp == 8 || bpp == 4 ? setup.shows[static_cast<size_t>(i)] : gdit::MovieColors()[static_cast<size_t>(i)];
    // RgbQuad is filled blue first, so 0x0B035A becomes {0x5A, 0x03, 0x0B, 0}.
    table[static_cast<size_t>(i)] = plat::RgbQuad{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0};
  }
  for (bool topDown : {false, true})
    for (const Copy& c : kCopies) {
      SCOPED_TRACE(std::string(c.name) + (topDown ? ", top-down" : ", bottom-up"));
      plat::DcHandle screen = plat::GetDc(nullptr);
      plat::DcHandle mem = plat::CreateCompatibleDc(screen);
      // The screen context serves only as the model for the memory context and can go back at
      // once.
      plat::ReleaseDc(nullptr, screen);
      Picture pic(21, 15, topDown);
      plat::BitmapInfo info = pic.Info();
      void* bits = nullptr;
      plat::BitmapHandle bmp = plat::CreateDibSection(mem, &info, plat::DibPalColors, &bits, nullptr, 0);
      ASSERT_NE(bmp, nullptr);
      ASSERT_NE(bits, nullptr);
      // The buffer fits without conversion because Picture pads its rows to four bytes and the
      // header states their order: 24 * 15 = 360 bytes, padding included.
      std::memcpy(bits, pic.bits.data(), pic.bits.size());
      // The bitmap must be selected before SetDibColorTable, which works on the section selected
      // into the context; that call then replaces all 256 entries given at creation.
      plat::BitmapHandle previous = plat::SelectBitmap(mem, bmp);
      ASSERT_NE(previous, nullptr);
      EXPECT_EQ(plat::SetDibColorTable(mem, 0, 256, table.data()), 256u);

      plat::DcHandle dc = plat::GetDc(w);
      plat::PaletteHandle old = plat::SelectPalette(dc, setup.palette, false);
      plat::RealizePalette(dc);
      const bool stretched = c.dw != c.sw || c.dh != c.sh;
      if (stretched) EXPECT_TRUE(plat::StretchBlt(dc, c.dx, c.dy, c.dw, c.dh, mem, c.sx, c.sy, c.sw, c.sh, plat::SrcCopy));
      else EXPECT_TRUE(plat::BitBlt(dc, c.dx, c.dy, c.dw, c.dh, mem, c.sx, c.sy, plat::SrcCopy));
      std::vector<uint32_t> seen = plat::WindowClientRgb(w);
      std::vector<uint32_t> want = Expected(pic, 64, 48, c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh,
                                            [&](uint8_t p) { return setup.shows[p]; });
      // Only the copied rectangle is compared: the rest still holds the last case.
      for (int y = std::max(0, c.dy); y < std::min(48, c.dy + c.dh); ++y)
        for (int x = std::max(0, c.dx); x < std::min(64, c.dx + c.dw); ++x)
          if (c.sx + (x - c.dx) * c.sw / c.dw < pic.w && c.sy + (y - c.dy) * c.sh / c.dh < pic.h) {
            // Stops at the first wrong pixel and names it, rather than reporting every pixel of a
            // bad copy.
            ASSERT_EQ(seen[static_cast<size_t>(y) * 64 + x], want[static_cast<size_t>(y) * 64 + x]) << x << "," << y;
          }
      plat::SelectPalette(dc, old, false);
      plat::ReleaseDc(w, dc);
      // The refused deletion must leave the bitmap whole, since the next call still expects its
      // handle back.
      EXPECT_FALSE(plat::DeleteBitmap(bmp));  // still selected
      EXPECT_EQ(plat::SelectBitmap(mem, previous), bmp);
      EXPECT_TRUE(plat::DeleteBitmap(bmp));
      EXPECT_TRUE(plat::DeleteDc(mem));
    }
  EXPECT_TRUE(plat::DeletePalette(setup.palette));
}

// Each depth becomes a separate test named after it, such as 8bit, so one depth can be run alone.
INSTANTIATE_TEST_SUITE_P(Depths, DepthTest, ::testing::Values(4, 8, 16, 24, 32),
                         [](const auto& info) { return std::to_string(info.param) + "bit"; });

// The display buffer's stretched blit: a 320 × 200 picture shown at
// 640 × 400, the rectangle (16, 8, 32, 16) lands at (32, 16) with size
// 64 × 32, its source rows starting 176 rows above the bottom.
TEST_F(GdiTest, StretchedRectangleOfABottomUpPictureLandsWhereTheBufferSaysAndNowhereElse) {
  plat::WindowHandle w = desktop_.Add(0, 0, 640, 400);
  desktop_.Activate(w);
  // This test stays on the fixture's 32-bit screen, so the movie colours come back exactly,
  // without PaletteFor.
  Picture pic(320, 200, false);
  plat::BitmapInfo info = pic.Info();
  plat::PaletteHandle pal = gdit::MakePalette(gdit::MovieColors(), plat::PaletteNoCollapse);
  plat::DcHandle dc = plat::GetDc(w);
  plat::SelectPalette(dc, pal, false);
  plat::RealizePalette(dc);
  plat::SetStretchBltMode(dc, plat::StretchColorOnColor);
  EXPECT_EQ(plat::StretchDibits(dc, 32, 16, 64, 32, 16, 200 - 8 - 16, 32, 16, pic.bits.data(), &info,
                                plat::DibPalColors, plat::SrcCopy), 16);
  std::vector<uint32_t> seen = plat::WindowClientRgb(w);
  const std::vector<uint32_t> colors = gdit::MovieColors();
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x) {
      const bool inside = x >= 32 && x < 96 && y >= 16 && y < 48;
      // Each source pixel fills a 2 × 2 block: target (95, 47) takes (16 + 63 / 2, 8 + 31 / 2) =
      // (47, 23), the last pixel of the source rectangle.
      const uint32_t want = inside ? colors[pic.At(16 + (x - 32) / 2, 8 + (y - 16) / 2)] : 0;
      ASSERT_EQ(seen[static_cast<size_t>(y) * 640 + x], want) << x << "," << y;
    }
  // The palette selected earlier was not kept, so the default one takes its place; pal must be out
  // of the context before it is deleted.
  plat::SelectPalette(dc, plat::DefaultPalette(), false);
  plat::ReleaseDc(w, dc);
  EXPECT_TRUE(plat::DeletePalette(pal));
}

// Copies into a window are shown together: once when the context is given
// back, or, while a program keeps it, when the thread looks for messages.
TEST_F(GdiTest, CopiesArePresentedOnceWhenTheContextGoesBackOrTheThreadLooksForMessages) {
  plat::WindowHandle w = desktop_.Add(0, 0, 64, 48);
  desktop_.Activate(w);
  Picture pic(16, 16, false);
  plat::BitmapInfo info = pic.Info();
  plat::PaletteHandle pal = gdit::MakePalette(gdit::MovieColors(), plat::PaletteNoCollapse);
  // The first round presents by releasing the context, the second by emptying the message queue
  // while the context is still held.
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "context kept" : "context given back");
    plat::DcHandle dc = plat::GetDc(w);
    plat::SelectPalette(dc, pal, false);
    plat::RealizePalette(dc);
    const uint32_t before = plat::HeadlessPresented(w).count;
    // Two separate blocks, at (0, 0) and (40, 20), have to arrive in one presentation.
    for (int at : {0, 40})
      EXPECT_EQ(plat::StretchDibits(dc, at, at / 2, 16, 16, 0, 0, 16, 16, pic.bits.data(), &info, plat::DibPalColors,
                                    plat::SrcCopy), 16);
    EXPECT_EQ(plat::HeadlessPresented(w).count, before) << "nothing is shown while the copies go on";
    plat::Message m{};
    if (keep) {
      while (plat::PeekMessage(&m, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessage(&m);
      EXPECT_EQ(plat::HeadlessPresented(w).count, before + 1);
    }
    plat::SelectPalette(dc, plat::DefaultPalette(), false);
    plat::ReleaseDc(w, dc);
    const plat::PresentedPicture shown = plat::HeadlessPresented(w);
    // In the kept round the count had already reached this value, so releasing a context with
    // nothing drawn since must not present again.
    EXPECT_EQ(shown.count, before + 1);
    EXPECT_EQ(shown.pixels, plat::WindowClientRgb(w));
    while (plat::PeekMessage(&m, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessage(&m);
    EXPECT_EQ(plat::HeadlessPresented(w).count, before + 1) << "nothing new to show";
  }
  EXPECT_TRUE(plat::DeletePalette(pal));
}

// On a palettized screen the window holds system-palette entries: when
// another palette takes the system palette, what was drawn looks different.
TEST_F(GdiTest, PalettizedWindowShowsThroughTheSystemPaletteAsItStandsNow) {
  ASSERT_TRUE(plat::ScreenConfigure(200, 150, 8, 20));
  plat::WindowHandle w = desktop_.Add(0, 0, 16, 1);
  desktop_.Activate(w);
  std::vector<uint32_t> first(256, 0), second(256, 0);
  // The two tables share no colour: the first varies red beside a fixed blue of 0x20, the second
  // has green only. Entry 17 is 0x100020 in one and 0x003100 in the other.
  for (int i = 0; i < 256; ++i) {
    first[static_cast<size_t>(i)] = 0x100000u * static_cast<uint32_t>(i % 16) + 0x20;
    second[static_cast<size_t>(i)] = 0x000100u * static_cast<uint32_t>(i % 16) + 0x3000;
  }
  plat::PaletteHandle a = gdit::IdentityPalette(first, 10, 246);
  plat::PaletteHandle b = gdit::IdentityPalette(second, 10, 246);
  plat::DcHandle dc = plat::GetDc(w);
  plat::SelectPalette(dc, a, false);
  plat::RealizePalette(dc);
  Picture pic(16, 1, false);
  // Indices 16 to 31 lie inside the range 10 to 245 that both palettes fill from their tables, and
  // they take all sixteen shades.
  for (int x = 0; x < 16; ++x) pic.At(x, 0) = static_cast<uint8_t>(16 + x);
  plat::BitmapInfo info = pic.Info();
  plat::StretchDibits(dc, 0, 0, 16, 1, 0, 0, 16, 1, pic.bits.data(), &info, plat::DibPalColors, plat::SrcCopy);
  std::vector<uint32_t> seen = plat::WindowClientRgb(w);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(seen[static_cast<size_t>(x)], first[static_cast<size_t>(16 + x)]);
  plat::SelectPalette(dc, b, false);
  // A count above zero shows that entries of b were mapped into the system palette.
  EXPECT_GT(plat::RealizePalette(dc), 0u);
  seen = plat::WindowClientRgb(w);  // nothing drawn since
  // The window still holds entries 16 to 31; only their colours changed, so pixel 1 goes from
  // 0x100020 to 0x003100.
  for (int x = 0; x < 16; ++x) EXPECT_EQ(seen[static_cast<size_t>(x)], second[static_cast<size_t>(16 + x)]);
  plat::SelectPalette(dc, plat::DefaultPalette(), false);
  plat::ReleaseDc(w, dc);
  EXPECT_TRUE(plat::DeletePalette(a));
  EXPECT_TRUE(plat::DeletePalette(b));
}

// Each table case spoils one argument or header field of an otherwise good call, so a refusal can
// be traced to it. The window is read once, after all the refused copies, and must still be black.
TEST_F(GdiTest, BadCopiesDrawNothing) {
  plat::WindowHandle w = desktop_.Add(0, 0, 8, 8);
  Picture pic(8, 8, false);
  plat::BitmapInfo info = pic.Info();
  plat::DcHandle dc = plat::GetDc(w);
  plat::DcHandle mem = plat::CreateCompatibleDc(dc);
  struct Case {
    const char* name;
    plat::BitmapInfo info;
    int dw, sw;
    uint32_t usage, rop;
  };
  plat::BitmapInfo fourBit = info, compressed = info, zeroWidth = info;
  fourBit.header.bitCount = 4;
  compressed.header.compression = 1;
  zeroWidth.header.width = 0;
  const Case cases[] = {{"4 bits", fourBit, 8, 8, plat::DibPalColors, plat::SrcCopy},
                        {"compressed", compressed, 8, 8, plat::DibPalColors, plat::SrcCopy},
                        {"zero width", zeroWidth, 8, 8, plat::DibPalColors, plat::SrcCopy},
                        {"negative width", info, -8, 8, plat::DibPalColors, plat::SrcCopy},
                        {"zero source", info, 8, 0, plat::DibPalColors, plat::SrcCopy},
                        {"usage 2", info, 8, 8, 2, plat::SrcCopy},
                        {"other operation", info, 8, 8, plat::DibPalColors, 0x00EE0086}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plat::StretchDibits(dc, 0, 0, c.dw, 8, 0, 0, c.sw, 8, pic.bits.data(), &c.info, c.usage, c.rop), 0);
  }
  EXPECT_EQ(plat::StretchDibits(dc, 0, 0, 8, 8, 0, 0, 8, 8, nullptr, &info, plat::DibPalColors, plat::SrcCopy), 0);
  // The arguments are otherwise valid; the memory context as target is what gets this call
  // refused.
  EXPECT_EQ(plat::StretchDibits(mem, 0, 0, 8, 8, 0, 0, 8, 8, pic.bits.data(), &info, plat::DibPalColors, plat::SrcCopy), 0);
  EXPECT_FALSE(plat::BitBlt(dc, 0, 0, 8, 8, dc, 0, 0, plat::SrcCopy));  // the source must be a memory context
  EXPECT_EQ(plat::WindowClientRgb(w), std::vector<uint32_t>(64, 0));
  // A non-null start value, never dereferenced, so that the null found afterwards proves the
  // failed call cleared the pointer.
  void* bits = reinterpret_cast<void*>(1);
  EXPECT_EQ(plat::CreateDibSection(mem, &fourBit, plat::DibRgbColors, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
  plat::BitmapInfo huge = info;
  // 65536 * 65536 bytes is 2^32, which becomes 0 in 32-bit arithmetic; a size worked out too
  // narrowly would look tiny and let the call succeed.
  huge.header.width = 65536;
  huge.header.height = 65536;
  EXPECT_EQ(plat::CreateDibSection(mem, &huge, plat::DibRgbColors, &bits, nullptr, 0), nullptr);
  EXPECT_TRUE(plat::DeleteDc(mem));
  plat::ReleaseDc(w, dc);
}

// The fast copy gives what the plain pixel-by-pixel form gives, clipped on
// every side, stretched and shrunk, for both row orders.
TEST(StretchPicture, FastFormMatchesThePlainForm) {
  // The fixed seed repeats the same rounds on each run with the same standard library, so a
  // reported round number can be reached again.
  std::mt19937 rng(20261218);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  uint32_t lut[256];
  for (uint32_t i = 0; i < 256; ++i) lut[i] = i * 0x010203u + 7;
  for (int round = 0; round < 3000; ++round) {
    const int pw = pick(1, 40), ph = pick(1, 30);
    const size_t pitch = (static_cast<size_t>(pw) + 3) & ~size_t{3};
    std::vector<uint8_t> bits(pitch * static_cast<size_t>(ph));
    // Padding bytes get random values too, so a read past the end of a row tends to show up as a
    // difference.
    for (uint8_t& b : bits) b = static_cast<uint8_t>(pick(0, 255));
    const plat::detail::PictureView pic{bits.data(), pw, ph, pitch, pick(0, 1) == 1};
    const int tw = pick(1, 50), th = pick(1, 40);
    // Both targets start as 1, which lut never holds since its smallest entry is 7; a pixel
    // written by only one form therefore stands out.
    std::vector<uint32_t> fast(static_cast<size_t>(tw) * th, 1), plain = fast;
    // Offsets run below zero and past the target, so some rounds clip on a side and some miss
    // entirely, as with dx 50 on a target at most 50 wide. Sizes start at 1, so empty rectangles
    // are not tried here.
    const int dx = pick(-30, 50), dy = pick(-30, 40), dw = pick(1, 90), dh = pick(1, 70);
    const int sx = pick(-10, 45), sy = pick(-10, 35), sw = pick(1, 50), sh = pick(1, 40);
    plat::detail::StretchPicture({fast.data(), tw, th}, dx, dy, dw, dh, pic, sx, sy, sw, sh, lut);
    plat::detail::StretchPictureReference({plain.data(), tw, th}, dx, dy, dw, dh, pic, sx, sy, sw, sh, lut);
    ASSERT_EQ(fast, plain) << "round " << round;
  }
}

}  // namespace
