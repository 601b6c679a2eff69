// Drawing: the screen, device contexts, bitmaps, palettes and the copies of
// 8-bit pictures to windows.
//
// The screen has a size and a pixel format: 4 bits (the fixed 16 colours of
// the standard VGA palette), 8 bits (a 256-entry system palette with static
// colours at both ends, changed by realizing logical palettes), or 16, 24 or
// 32 bits of true colour (16 bits is 5-6-5).  Every window's client area is a
// surface in the screen's format: system-palette indices on 4- and 8-bit
// screens, colours otherwise.  What a person sees is the surface read through
// the system palette as it stands now, so realizing a new palette on an 8-bit
// screen changes how every window looks.
//
// The screen is configured by VEXLA_DESKTOP=WIDTHxHEIGHTxBPP (default
// 1024x768x32) and VEXLA_STATIC_COLORS=N (the reserved colours of an 8-bit
// screen, an even number from 2 to 20, default 20: N/2 at each end) on the
// headless backend, and by ScreenConfigure (platform/inspect.h)
// in tests.  On the SDL backend the desktop is true colour at the size of the
// real screen.
//
// Stretching (StretchDibits, StretchBlt) uses one rule in every stretch mode,
// the colour-on-colour rule: destination pixel d of a span of D pixels copied
// from a span of S source pixels takes source pixel floor(d × S ÷ D) (64-bit
// integers), in both directions.  Shrinking drops whole rows and columns;
// growing repeats them.  Nothing is blended.
//
// All calls are made on the thread that owns the windows concerned.  Handles
// are checked: a handle that was never made, or was deleted, is refused (the
// call answers 0, false or null and changes nothing).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/handle_types.h"
#include "platform/platform.h"

namespace plat {

// Handles: DcHandle (platform/handle_types.h) names a device context, the
// screen's, a window's or a memory one.
struct BitmapTag;
/// A bitmap: a DIB section, or the stock 1 × 1 bitmap of a memory context.
using BitmapHandle = BitmapTag*;
struct PaletteTag;
/// A logical palette.
using PaletteHandle = PaletteTag*;

// ------------------------------------------------------------ records

/// A colour-table entry of a device-independent bitmap: blue, green, red, 0.
struct RgbQuad {
  uint8_t blue, green, red, reserved;
};
static_assert(sizeof(RgbQuad) == 4);

/// A palette entry: red, green, blue and the PaletteEntry flags.
struct PaletteEntry {
  uint8_t red, green, blue, flags;
};
static_assert(sizeof(PaletteEntry) == 4);

/// Palette-entry flags.
inline constexpr uint8_t PaletteReserved = 0x01;    ///< kept out of other palettes' matches
inline constexpr uint8_t PaletteExplicit = 0x02;    ///< low 16 bits name a system entry
inline constexpr uint8_t PaletteNoCollapse = 0x04;  ///< takes a free system entry of its own

/// The version every logical palette carries.
inline constexpr uint16_t LogPaletteVersion = 0x300;

/// A logical palette as it is handed to CreatePalette: `count` (1 to 256)
/// entries are used.
struct LogPalette {
  uint16_t version;  ///< LogPaletteVersion
  uint16_t count;
  PaletteEntry entries[256];
};

/// The 40-byte header of a device-independent bitmap.  A positive height
/// means rows stored bottom-up (the last row of the picture first), a
/// negative one top-down.  Rows are `width` pixels padded to 4 bytes.
struct BitmapInfoHeader {
  uint32_t size;  ///< 40
  int32_t width;
  int32_t height;
  uint16_t planes;    ///< 1
  uint16_t bitCount;  ///< 8 (the only depth drawn)
  uint32_t compression;  ///< BitmapRgb (no compression)
  uint32_t sizeImage;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t clrUsed;  ///< colour-table entries; 0 means 256
  uint32_t clrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

inline constexpr uint32_t BitmapRgb = 0;  ///< no compression

/// A header followed by its colour table: 256 colours (DibRgbColors) or 256
/// 16-bit indices into the logical palette selected into the target
/// (DibPalColors).  1064 bytes, whichever form is used.
struct BitmapInfo {
  BitmapInfoHeader header;
  union {
    RgbQuad colors[256];
    uint16_t indices[256];
  };
};
static_assert(sizeof(BitmapInfo) == 1064);

/// How a colour table is to be read.
inline constexpr uint32_t DibRgbColors = 0;
inline constexpr uint32_t DibPalColors = 1;

/// The raster operation of the copies: the source as it is.  It is the only
/// one supported; any other is refused.
inline constexpr uint32_t SrcCopy = 0x00CC0020;

/// Stretch modes (SetStretchBltMode).  All of them copy by the
/// colour-on-colour rule described at the top of this header.
inline constexpr int StretchBlackOnWhite = 1;
inline constexpr int StretchWhiteOnBlack = 2;
inline constexpr int StretchColorOnColor = 3;  ///< deletes eliminated lines
inline constexpr int StretchHalftone = 4;

/// Device-capability indices (GetDeviceCaps).
enum DeviceCap : int {
  CapHorzRes = 8,        ///< width in pixels
  CapVertRes = 10,       ///< height in pixels
  CapBitsPixel = 12,     ///< bits per pixel: 4, 8, 16, 24 or 32
  CapPlanes = 14,        ///< colour planes: 1
  CapNumColors = 24,     ///< 8 bits: the static colours; 4 bits: 16; else -1
  CapRasterCaps = 38,    ///< RasterCap bits
  CapSizePalette = 104,  ///< entries of the system palette (8 bits: 256; else 0)
  CapNumReserved = 106,  ///< reserved (static) system-palette entries (8 bits)
  CapColorRes = 108,     ///< bits of colour resolution of the palette (18 on 8 bits)
};
/// RasterCaps bit: the screen is palettized (8 bits only).
inline constexpr int RasterCapPalette = 0x0100;
/// RasterCaps bits always present: bit-block copies and stretching.
inline constexpr int RasterCapBitBlt = 0x0001;
inline constexpr int RasterCapStretchBlt = 0x0800;
inline constexpr int RasterCapStretchDib = 0x2000;
inline constexpr int RasterCapDiBits = 0x0080;

/// System-palette use (Get/SetSystemPaletteUse).
inline constexpr uint32_t SysPalError = 0;
inline constexpr uint32_t SysPalStatic = 1;    ///< the static colours at both ends
inline constexpr uint32_t SysPalNoStatic = 2;  ///< only black (entry 0) and white (255)

/// Window messages sent by palette realization.
inline constexpr uint32_t MsgQueryNewPalette = 0x030F;
inline constexpr uint32_t MsgPaletteChanged = 0x0311;  ///< word parameter: the window that changed it

// -------------------------------------------------------------- screen

/// The screen's size in pixels and its bits per pixel.
PLAT_API int ScreenWidth();
PLAT_API int ScreenHeight();
PLAT_API int ScreenBitsPerPixel();

// ------------------------------------------------------ device contexts

/// The device context of a window's client area, or of the whole screen for
/// a null window.  Release it with ReleaseDc.  Null for an unknown window.
PLAT_API DcHandle GetDc(WindowHandle window);
/// Releases a context of GetDc (its palette and stretch mode go with it).
/// Answers 1 when released, 0 otherwise.
PLAT_API int ReleaseDc(WindowHandle window, DcHandle dc);
/// True when `dc` is a live device context of the layer (a handle that
/// another graphics system made, a real one of the program's, is not).
PLAT_API bool IsDc(DcHandle dc);
/// A memory context compatible with `dc` (or with the screen for null),
/// holding the stock 1 × 1 bitmap.
PLAT_API DcHandle CreateCompatibleDc(DcHandle dc);
/// Deletes a memory context (the bitmap selected into it is not deleted).
PLAT_API bool DeleteDc(DcHandle dc);
/// A device capability of the screen the context draws on; 0 for an
/// unknown context or index.
PLAT_API int GetDeviceCaps(DcHandle dc, int index);

// ---------------------------------------------------------------- bitmaps

/// Selects a bitmap into a memory context; answers the bitmap it held, or
/// null when the context is not a memory context, the bitmap is unknown or
/// already selected into another context.
PLAT_API BitmapHandle SelectBitmap(DcHandle dc, BitmapHandle bitmap);
/// Deletes a bitmap that no context holds (the stock bitmap is never
/// deleted; true is answered for it).
PLAT_API bool DeleteBitmap(BitmapHandle bitmap);
/// An 8-bit DIB section: a bitmap whose bits the caller writes.  With
/// DibPalColors the colour table is taken from the logical palette selected
/// into `dc` (index i of the table naming palette entry i; indices past the
/// palette give its entry 0), with DibRgbColors from info's colours.
/// `*bits` receives the rows (bottom-up or top-down as the header's height
/// says, width padded to 4 bytes), zeroed.  `section` must be null.  Null on
/// any failure (`*bits` then null too).
PLAT_API BitmapHandle CreateDibSection(DcHandle dc, const BitmapInfo* info, uint32_t usage, void** bits,
                                  void* section, uint32_t offset);
/// Sets entries [start, start + count) of the colour table of the DIB section
/// selected into memory context `dc`; answers the number of entries set.
PLAT_API uint32_t SetDibColorTable(DcHandle dc, uint32_t start, uint32_t count, const RgbQuad* colors);

// -------------------------------------------------------------- palettes

/// A logical palette; null for a bad version or count.
PLAT_API PaletteHandle CreatePalette(const LogPalette* palette);
/// The stock palette every context starts with: the 20 static colours.
PLAT_API PaletteHandle DefaultPalette();
/// Selects a palette into a context.  A foreground palette (forceBackground
/// false) is realized as the foreground palette when the context's window
/// is the active window (the screen's context always counts as active);
/// otherwise, and for a forced background, it is realized in the
/// background.  Answers the palette the context held, or null on failure.
PLAT_API PaletteHandle SelectPalette(DcHandle dc, PaletteHandle palette, bool forceBackground);
/// Realizes the context's palette in the system palette and answers the
/// number of system-palette entries whose colour changed (0 on screens that
/// are not palettized).
///
/// In the foreground the palette takes the free (non-static) entries first:
/// entries with PaletteNoCollapse or PaletteReserved each take a free system
/// entry of their own, in the order of the palette, from the lowest free
/// entry up; other entries use a system entry of the same colour when there
/// is one (a static colour, or one this palette placed already) and otherwise
/// take a free one; PaletteExplicit entries name a system entry.  When the
/// free entries run out the rest map to the nearest colour.  In the
/// background a palette may use only free entries that the foreground
/// palette did not take.  When a realization changed the system palette,
/// MsgPaletteChanged is sent to every top-level window, with the window of
/// the context as word parameter.
PLAT_API uint32_t RealizePalette(DcHandle dc);
/// Deletes a palette that no context holds (the default palette is never
/// deleted; true is answered for it).
PLAT_API bool DeletePalette(PaletteHandle palette);

/// The system palette's use: SysPalStatic or SysPalNoStatic (SysPalError on
/// screens that are not palettized, or for a bad context).
PLAT_API uint32_t GetSystemPaletteUse(DcHandle dc);
/// Switches the use; answers the previous one, SysPalError on failure.
/// Going to the no-static use frees all entries but 0 (black) and 255
/// (white); going back puts the static colours back.
PLAT_API uint32_t SetSystemPaletteUse(DcHandle dc, uint32_t use);
/// Copies system-palette entries (flags 0); answers the number copied.  On a
/// 4-bit screen the 16 fixed colours; nothing on true-colour screens.
PLAT_API uint32_t GetSystemPaletteEntries(DcHandle dc, uint32_t start, uint32_t count,
                                          PaletteEntry* entries);

// --------------------------------------------------------------- drawing

/// Sets the context's stretch mode; answers the previous one (0 on failure).
PLAT_API int SetStretchBltMode(DcHandle dc, int mode);

/// Copies a rectangle of an 8-bit device-independent bitmap to a window or
/// screen context, stretching it from (sw × sh) to (dw × dh) by the rule
/// above.  For a bottom-up bitmap `sy` counts rows from the bottom row of the
/// bitmap; for a top-down one from the top.  With DibPalColors the colour
/// table holds indices into the context's selected palette, with
/// DibRgbColors colours (shown as the nearest colour of the realized palette
/// on a palettized screen).  Parts outside the bitmap or the surface are not
/// drawn.  Answers the number of source rows copied, 0 when nothing was done
/// (bad arguments, a context that is not a window's or the screen's,
/// widths or heights that are not positive, a depth other than 8).
PLAT_API int StretchDibits(DcHandle dc, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                           const void* bits, const BitmapInfo* info, uint32_t usage, uint32_t rop);

/// Copies a rectangle of the bitmap of memory context `source` to a window
/// or screen context, through the bitmap's colour table.  False when nothing
/// was done.
PLAT_API bool BitBlt(DcHandle dc, int x, int y, int w, int h, DcHandle source, int sx, int sy, uint32_t rop);
/// As BitBlt, stretched from (sw × sh) to (w × h) by the rule above.
PLAT_API bool StretchBlt(DcHandle dc, int x, int y, int w, int h, DcHandle source, int sx, int sy, int sw,
                         int sh, uint32_t rop);

}  // namespace plat
