// "WING32.DLL": our bitmap library.  Its bitmaps are 8-bit DIB sections whose
// bits the program writes, held by memory contexts and copied to windows
// through the drawing service, scaled by the colour-on-colour rule.  The
// recommended format is top-down.
#include <cstring>
#include <type_traits>

#include "platform/core/module_table.h"
#include "platform/gdi.h"

namespace plat::detail {
namespace {

// Adapts the drawing service to the functions that a program looks up by name in the table at the
// end. A program makes a memory context, asks for the recommended header, creates a bitmap from it
// and copies from that context to a window. The wrappers keep no state; they pass their arguments
// on and fill in those that the drawing service needs and these signatures leave out, such as the
// copy operation.
DcHandle WinGCreateDC() { return CreateCompatibleDc(nullptr); }

// Writes the header alone, so a colour table behind it stays as the caller left it. Width 1 and
// height -1 carry the row order, not a size: for 320 by 200 top-down a program sets 320 and -200.
bool WinGRecommendDIBFormat(BitmapInfo* info) {
  if (!info) return false;
  std::memset(&info->header, 0, sizeof info->header);
  info->header.size = sizeof(BitmapInfoHeader);
  info->header.width = 1;
  info->header.height = -1;  // rows stored top-down
  info->header.planes = 1;
  info->header.bitCount = 8;
  info->header.compression = BitmapRgb;
  return true;
}

BitmapHandle WinGCreateBitmap(DcHandle dc, const BitmapInfo* info, void** bits) {
  if (!dc) return nullptr;
  return CreateDibSection(dc, info, DibRgbColors, bits, nullptr, 0);
}

uint32_t WinGSetDIBColorTable(DcHandle dc, uint32_t start, uint32_t count, const RgbQuad* colors) {
  return SetDibColorTable(dc, start, count, colors);
}

bool WinGBitBlt(DcHandle dst, int x, int y, int w, int h, DcHandle src, int sx, int sy) {
  return BitBlt(dst, x, y, w, h, src, sx, sy, SrcCopy);
}

bool WinGStretchBlt(DcHandle dst, int x, int y, int w, int h, DcHandle src, int sx, int sy, int sw, int sh) {
  return StretchBlt(dst, x, y, w, h, src, sx, sy, sw, sh, SrcCopy);
}

// These stop the build when a signature here drifts from the pointer type that callers cast to.
static_assert(std::is_same_v<decltype(&WinGCreateDC), WinGCreateDcProc>);
static_assert(std::is_same_v<decltype(&WinGRecommendDIBFormat), WinGRecommendDibFormatProc>);
static_assert(std::is_same_v<decltype(&WinGCreateBitmap), WinGCreateBitmapProc>);
static_assert(std::is_same_v<decltype(&WinGSetDIBColorTable), WinGSetDibColorTableProc>);
static_assert(std::is_same_v<decltype(&WinGBitBlt), WinGBitBltProc>);
static_assert(std::is_same_v<decltype(&WinGStretchBlt), WinGStretchBltProc>);

const ModuleFunction kFunctions[] = {
    {"WinGCreateDC", Proc(&WinGCreateDC)},
    {"WinGCreateBitmap", Proc(&WinGCreateBitmap)},
    {"WinGBitBlt", Proc(&WinGBitBlt)},
    {"WinGStretchBlt", Proc(&WinGStretchBlt)},
    {"WinGRecommendDIBFormat", Proc(&WinGRecommendDIBFormat)},
    {"WinGSetDIBColorTable", Proc(&WinGSetDIBColorTable)},
};

}  // namespace

const ModuleTable WinGModule = {"WING32.DLL", false, kFunctions, sizeof kFunctions / sizeof kFunctions[0],
                                nullptr, nullptr};

}  // namespace plat::detail
