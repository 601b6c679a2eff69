// Modules looked up by name: libraries of functions that a program finds at
// run time, each present or absent by configuration.
//
// Every module is a static table of named functions inside the platform
// layer.  "GDI32" (CreateDIBSection, SetDIBColorTable) and "USER32" are
// system modules, always loaded; "WING32.DLL" is our bitmap library and
// "DISPDIB.DLL" our full-screen display, both loaded on request.  Module
// names are matched without regard to case, and a name without an extension
// gets ".DLL" ("gdi32" is "GDI32.DLL"); function names are matched exactly.
//
// VEXLA_MODULES_ABSENT=ITEM,... (and ModulesSetAbsent in
// platform/inspect.h) makes modules or single functions
// missing: ITEM is MODULE ("WING32.DLL") or MODULE:FUNCTION
// ("GDI32:CreateDIBSection"), matched without regard to case.
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "platform/platform.h"

namespace plat {

// A loaded module is named by a ModuleHandle (platform/handle_types.h).

/// A function found in a module; cast it to the function's own type (the
/// *Proc types below).
using ModuleProc = void (*)();

/// Loads a module (or counts one more use of a loaded one); null when it is
/// absent.  A handle is an address, so it is always 32 or more as a number.
PLAT_API ModuleHandle ModuleLoad(const char* name);
/// The handle of a module that is loaded already (system modules always
/// are), without counting a use; null otherwise.
PLAT_API ModuleHandle ModuleFind(const char* name);
/// Looks up a function; null when the module has none of that name, or the
/// function is absent by configuration.
PLAT_API ModuleProc ModuleSymbol(ModuleHandle module, const char* function);
/// Counts one use less; the last one unloads the module (what it
/// registered, such as a window class, goes with it).  False for an unknown
/// handle.  System modules are never unloaded.
PLAT_API bool ModuleFree(ModuleHandle module);
/// Loads a module as a program would be started: with a command tail and a
/// show command.  Answers the module's handle as a number (32 or more) on
/// success, 2 (file not found) when it is absent.
PLAT_API uintptr_t ModuleRun(const char* name, const char* commandTail, int show);

/// The error mode: which failures the system reports in a box of its own.
inline constexpr uint32_t ErrorModeFailCriticalErrors = 0x0001;
inline constexpr uint32_t ErrorModeNoOpenFileErrorBox = 0x8000;
/// Sets the process's error mode and answers the previous one.  A load of an
/// absent module while ErrorModeNoOpenFileErrorBox is clear would show the
/// file-error box; here it is written to standard error instead.
PLAT_API uint32_t SetErrorMode(uint32_t mode);

// ------------------------------------------------- the functions by name

/// "GDI32"
using CreateDibSectionProc = BitmapHandle (*)(DcHandle, const BitmapInfo*, uint32_t, void**, void*, uint32_t);
using SetDibColorTableProc = uint32_t (*)(DcHandle, uint32_t, uint32_t, const RgbQuad*);

/// "WING32.DLL": DIB bitmaps the program writes, copied to windows.
///   WinGCreateDC()                     a memory context, or null
///   WinGRecommendDIBFormat(info)       fills the header with the 8-bit
///                                      format to use (height -1: top-down)
///   WinGCreateBitmap(dc, info, &bits)  a DIB section of info's header (its
///                                      colour table is read as colours)
///   WinGSetDIBColorTable(dc, start, count, colors)
///   WinGBitBlt(dst, x, y, w, h, src, sx, sy)
///   WinGStretchBlt(dst, x, y, w, h, src, sx, sy, sw, sh)  colour on colour
using WinGCreateDcProc = DcHandle (*)();
using WinGRecommendDibFormatProc = bool (*)(BitmapInfo*);
using WinGCreateBitmapProc = BitmapHandle (*)(DcHandle, const BitmapInfo*, void**);
using WinGSetDibColorTableProc = uint32_t (*)(DcHandle, uint32_t, uint32_t, const RgbQuad*);
using WinGBitBltProc = bool (*)(DcHandle, int, int, int, int, DcHandle, int, int);
using WinGStretchBltProc = bool (*)(DcHandle, int, int, int, int, DcHandle, int, int, int, int);

/// "DISPDIB.DLL": the full-screen display.  Loading it registers the window
/// class "DisplayDibWindow".  A window of that class, once given a format,
/// covers the whole screen and shows a 320-pixel-wide 8-bit picture, scaled
/// to the screen with square pixels and letterboxed in black.  It is driven
/// by messages sent to it (word parameter 0, long parameter the address of a
/// CopyData record, platform/window.h, for the data messages):
///   WM_COPYDATA, DispDibFormat240/200: a BitmapInfo header (width at most
///       320, height at most 240 or 200) followed by 256 indices; the picture
///       is made black and the display shows it;
///   WM_COPYDATA, DispDibPalette240/200: the header followed by 256 colours
///       (blue, green, red, 0); the display shows them;
///   WM_COPYDATA, DispDibDraw: the picture's rows, bottom-up, of the width
///       and height of the last format, each padded to 4 bytes;
///   DispDibLeave: the display stops showing the picture.
/// The display memory of a 320 x 200 format is 64000 bytes, row 0 first,
/// which the display shows as it is written: DisplayDibMemory answers its
/// address.  A draw message at 320 x 200 writes it too.  Answers of the
/// messages: 1 when understood, else 0.
inline constexpr const char* DisplayDibClass = "DisplayDibWindow";
inline constexpr uint32_t DispDibFormat240 = 0x8AD50400;
inline constexpr uint32_t DispDibFormat200 = 0x8AD10400;
inline constexpr uint32_t DispDibPalette240 = 0x8AC50400;
inline constexpr uint32_t DispDibPalette200 = 0x8AC10400;
inline constexpr uint32_t DispDibDraw = 0x0A500401;
inline constexpr uint32_t DispDibLeave = 0x0402;
inline constexpr uint32_t DispDibMemoryBytes = 64000;
using DisplayDibMemoryProc = uint8_t* (*)();

}  // namespace plat
