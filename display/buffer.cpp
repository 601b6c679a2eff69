// The display buffer: an 8-bit picture tied to a window, with five ways of
// putting it on the screen.
//
//   1, 2  the full-screen display of "DISPDIB.DLL", sent a copy of the
//         picture at every blit;
//   3     the same display, the decoder writing its display memory directly;
//   4     a plain device-independent bitmap in our memory, StretchDibits;
//   5     a DIB section (the "GDI32" functions, or WinG) whose bits are the
//         pixels, copied with BitBlt / StretchBlt.
#include "display/buffer.h"

#include <cstring>

#include "display/geometry.h"
#include "display/palette.h"
#include "common/alloc.h"
#include "display/exports.h"
#include "platform/gdi.h"
#include "platform/module.h"
#include "platform/window.h"

namespace vexla::display {
namespace {

using plat::BitmapInfo;
using WindowRef = plat::WindowHandle;
using DcRef = plat::DcHandle;

constexpr uint32_t kDisplayMemoryBytes = 64000;
constexpr uint32_t kOwnerActivation = 0x5A78;  // sent to the owner at every activation change

/// The process's screen state: filled by the first open, kept for the run.
struct ScreenState {
  bool filled = false;
  uint32_t screenColors = 0;
  uint32_t paletteCap = 0;      // screen colours capped at 256
  uint32_t staticPerEnd = 0;    // static colours at each end of a 256-colour palette
  BitmapInfo shared{};          // the shared bitmap description: header and indices 0-255

  // The BufferDibSection probe.
  bool dibProbed = false;
  bool dibSections = false;     // both "GDI32" functions found: they are in use
  plat::CreateDibSectionProc createDibSection = nullptr;
  plat::SetDibColorTableProc setDibColorTable = nullptr;
  uintptr_t wingState = 0;      // 0 not probed, 1 no WinG, else loaded
  plat::ModuleHandle wing = nullptr;
  plat::WinGCreateDcProc wingCreateDc = nullptr;
  plat::WinGCreateBitmapProc wingCreateBitmap = nullptr;
  plat::WinGBitBltProc wingBitBlt = nullptr;
  plat::WinGStretchBltProc wingStretchBlt = nullptr;
  plat::WinGRecommendDibFormatProc wingRecommend = nullptr;
  plat::WinGSetDibColorTableProc wingSetDibColorTable = nullptr;

  // The full-screen display: its memory (the module gives its address) and
  // the buffer whose window procedures are in place.
  uint8_t* displayMemory = nullptr;
  VexlaBuffer* fullScreen = nullptr;
};
ScreenState g_screen;

/// The layer's window for the owner window the caller gave (which may be a
/// real window of the system's, taken in by VexlaBufferOpen).
WindowRef Owner(const VexlaBuffer* b) { return plat::CallerWindow(b->Window); }

/// Gives back the owner window's use unless it was kept.
struct HeldWindow {
  void* window;
  bool kept = false;
  explicit HeldWindow(void* w) : window(w) {}
  HeldWindow(const HeldWindow&) = delete;
  HeldWindow& operator=(const HeldWindow&) = delete;
  ~HeldWindow() {
    if (kept) return;
    try {
      plat::LetGoCallerWindow(window);
    } catch (...) {  // nothing is left to undo that could fail
    }
  }
};

void WriteIndices(BitmapInfo& info) {
  std::memset(info.colors, 0, sizeof info.colors);
  for (uint16_t i = 0; i < 256; ++i) info.indices[i] = i;
}

/// An 8-bit header: width = pitch, the given height, 1 plane, no compression.
void FillHeader(plat::BitmapInfoHeader& h, uint32_t pitch, int32_t height) {
  h = {};
  h.size = sizeof h;
  h.width = static_cast<int32_t>(pitch);
  h.height = height;
  h.planes = 1;
  h.bitCount = 8;
  h.compression = plat::BitmapRgb;
}

plat::PaletteHandle MakeLogicalPalette(const PaletteEntry* entries, uint32_t count) {
  plat::LogPalette lp{};
  lp.version = plat::LogPaletteVersion;
  lp.count = static_cast<uint16_t>(count);
  static_assert(sizeof(PaletteEntry) == sizeof(plat::PaletteEntry));
  std::memcpy(lp.entries, entries, sizeof(PaletteEntry) * count);
  return plat::CreatePalette(&lp);
}

void FillScreenState() {
  ScreenState& s = g_screen;
  DcRef dc = plat::GetDc(nullptr);
  int bits = plat::GetDeviceCaps(dc, plat::CapBitsPixel) * plat::GetDeviceCaps(dc, plat::CapPlanes);
  if (bits < 0) bits = 0;
  if (bits > 24) bits = 24;
  s.screenColors = 1u << bits;
  s.paletteCap = s.screenColors < 256 ? s.screenColors : 256;
  const int reserved = plat::GetDeviceCaps(dc, plat::CapNumColors);
  s.staticPerEnd = s.screenColors == 256 && reserved > 0 ? static_cast<uint32_t>(reserved / 2) : 0;
  s.shared = {};
  WriteIndices(s.shared);

  // Flush the system palette: 256 black no-collapse entries realized in the
  // background take every free entry, so that no colour of an earlier
  // program lingers there.
  PaletteEntry black[256];
  for (auto& e : black) e = {0, 0, 0, kNoCollapse};
  if (plat::PaletteHandle flush = MakeLogicalPalette(black, 256)) {
    plat::PaletteHandle old = plat::SelectPalette(dc, flush, true);
    plat::RealizePalette(dc);
    plat::SelectPalette(dc, old, true);
    plat::DeletePalette(flush);
  }
  plat::ReleaseDc(nullptr, dc);
  s.filled = true;
}

/// Finds the DIB-section functions of "GDI32", or else WinG (once a process).
void ProbeDibSections() {
  ScreenState& s = g_screen;
  if (s.dibProbed) return;
  s.dibProbed = true;
  const uint32_t oldMode = plat::SetErrorMode(plat::ErrorModeNoOpenFileErrorBox);
  const uint32_t version = plat::GetVersion();
  const bool win32s = (version & 0x80000000u) && (version & 0xFF) == 3;
  if (!win32s) {
    plat::ModuleHandle gdi = plat::ModuleFind("GDI32");
    s.setDibColorTable = reinterpret_cast<plat::SetDibColorTableProc>(plat::ModuleSymbol(gdi, "SetDIBColorTable"));
    s.createDibSection = reinterpret_cast<plat::CreateDibSectionProc>(plat::ModuleSymbol(gdi, "CreateDIBSection"));
  }
  s.dibSections = s.setDibColorTable && s.createDibSection;
  s.wingState = 1;
  if (!s.setDibColorTable) {
    if (plat::ModuleHandle wing = plat::ModuleLoad("WING32.DLL")) {
      auto find = [wing](const char* name) { return plat::ModuleSymbol(wing, name); };
      s.wingCreateDc = reinterpret_cast<plat::WinGCreateDcProc>(find("WinGCreateDC"));
      s.wingCreateBitmap = reinterpret_cast<plat::WinGCreateBitmapProc>(find("WinGCreateBitmap"));
      s.wingBitBlt = reinterpret_cast<plat::WinGBitBltProc>(find("WinGBitBlt"));
      s.wingStretchBlt = reinterpret_cast<plat::WinGStretchBltProc>(find("WinGStretchBlt"));
      s.wingRecommend = reinterpret_cast<plat::WinGRecommendDibFormatProc>(find("WinGRecommendDIBFormat"));
      s.wingSetDibColorTable = reinterpret_cast<plat::WinGSetDibColorTableProc>(find("WinGSetDIBColorTable"));
      // A WinG that lacks one of its functions cannot be called safely:
      // it counts as not there.
      if (s.wingCreateDc && s.wingCreateBitmap && s.wingBitBlt && s.wingStretchBlt && s.wingRecommend &&
          s.wingSetDibColorTable) {
        s.wing = wing;
        s.wingState = reinterpret_cast<uintptr_t>(wing);
      } else {
        plat::ModuleFree(wing);
      }
    }
  }
  plat::SetErrorMode(oldMode);
}

bool DibSectionsAvailable(void*) {
  ProbeDibSections();
  return g_screen.dibSections || g_screen.wing;
}

/// Loads the full-screen display (at every test of a full-screen type).
bool ProbeDisplayDib(void*) {
  const uint32_t oldMode = plat::SetErrorMode(plat::ErrorModeNoOpenFileErrorBox);
  const uintptr_t loaded = plat::ModuleRun("DISPDIB.DLL", "", plat::SW_HIDE);
  plat::SetErrorMode(oldMode);
  if (loaded < 32) return false;
  plat::WindowClass cls;
  if (!plat::GetClassInfo(nullptr, plat::DisplayDibClass, &cls)) return false;
  auto memory = reinterpret_cast<plat::DisplayDibMemoryProc>(
      plat::ModuleSymbol(plat::ModuleFind("DISPDIB.DLL"), "DisplayDibMemory"));
  g_screen.displayMemory = memory ? memory() : nullptr;
  return true;
}

void SendCopyData(WindowRef window, uintptr_t kind, const void* data, uint32_t bytes) {
  plat::CopyData record{kind, bytes, data};
  plat::SendMessage(window, plat::WM_COPYDATA, 0, reinterpret_cast<plat::LParam>(&record));
}

/// Sends the whole picture of a BufferFullScreen240 or BufferFullScreen200 buffer to its display.
void SendFullScreenPicture(VexlaBuffer* b) {
  FillHeader(g_screen.shared.header, b->Pitch, static_cast<int32_t>(b->Height));
  SendCopyData(reinterpret_cast<WindowRef>(b->FullScreenWindow), plat::DispDibDraw, b->Pixels,
               b->Pitch * b->Height);
}

/// Loads a BufferDibSection bitmap's colour table from the buffer's palette.
void LoadColorTable(VexlaBuffer* b) {
  const auto* colors = reinterpret_cast<const plat::RgbQuad*>(b->Palette);
  auto* dc = reinterpret_cast<DcRef>(b->MemoryDC);
  if (g_screen.dibSections)
    g_screen.setDibColorTable(dc, 0, b->PaletteSize, colors);
  else if (g_screen.wing)
    g_screen.wingSetDibColorTable(dc, 0, b->PaletteSize, colors);
}

template <class Proc>
void* ProcField(Proc proc) {
  return reinterpret_cast<void*>(proc);
}
template <class Proc>
Proc FieldProc(void* field) {
  return reinterpret_cast<Proc>(field);
}

plat::LResult FullScreenWindowProc(WindowRef window, uint32_t message, plat::WParam w, plat::LParam l) {
  VexlaBuffer* b = g_screen.fullScreen;
  if (!b) return plat::DefWindowProc(window, message, w, l);
  const auto previous = FieldProc<plat::WindowProc>(b->FullScreenPrevProc);
  if (message != plat::WM_ACTIVATE) return plat::CallWindowProc(previous, window, message, w, l);
  plat::SendMessage(Owner(b), kOwnerActivation, w & 0xFFFF, l);
  if (w & 0xFFFF) {
    b->Active = 1;
    const plat::LResult answer = plat::CallWindowProc(previous, window, message, w, l);
    if (b->Type == BufferFullScreenMem)
      std::memcpy(b->Pixels, b->SaveArea, kDisplayMemoryBytes);
    else
      SendFullScreenPicture(b);
    return answer;
  }
  b->Active = 0;
  if (b->Type == BufferFullScreenMem) std::memcpy(b->SaveArea, b->Pixels, kDisplayMemoryBytes);
  return plat::CallWindowProc(previous, window, message, w, l);
}

plat::LResult OwnerSubclassProc(WindowRef window, uint32_t message, plat::WParam w, plat::LParam l) {
  VexlaBuffer* b = g_screen.fullScreen;
  if (!b) return plat::DefWindowProc(window, message, w, l);
  // Restoring the owner hands the focus to the full-screen display instead:
  // the owner stays minimized while the display is up.
  if (message == plat::WM_SYSCOMMAND && (w & 0xFFF0) == plat::SC_RESTORE) {
    plat::SetFocus(reinterpret_cast<WindowRef>(b->FullScreenWindow));
    return 0;
  }
  return plat::CallWindowProc(FieldProc<plat::WindowProc>(b->OwnerPrevProc), window, message, w, l);
}

/// Makes the memory context and the bitmap of a BufferDibSection buffer.
bool OpenDibSection(VexlaBuffer* b) {
  ScreenState& s = g_screen;
  BitmapInfo info{};
  WriteIndices(info);
  if (s.dibSections) {
    FillHeader(info.header, b->Pitch, 1);
  } else {
    s.wingRecommend(&info);
  }
  const int32_t sign = info.header.height < 0 ? -1 : 1;
  b->BottomUp = sign > 0 ? 1 : 0;
  info.header.width = static_cast<int32_t>(b->Pitch);
  info.header.height = sign * static_cast<int32_t>(b->Height);

  DcRef dc = nullptr;
  if (s.dibSections) {
    DcRef screen = plat::GetDc(nullptr);
    dc = plat::CreateCompatibleDc(screen);
    plat::ReleaseDc(nullptr, screen);
  } else {
    dc = s.wingCreateDc();
  }
  if (!dc) return false;
  void* bits = nullptr;
  plat::BitmapHandle bitmap = s.dibSections
                             ? s.createDibSection(dc, &info, plat::DibPalColors, &bits, nullptr, 0)
                             : s.wingCreateBitmap(dc, &info, &bits);
  if (!bitmap || !bits) {
    if (bitmap) plat::DeleteBitmap(bitmap);
    plat::DeleteDc(dc);
    return false;
  }
  b->MemoryDC = dc;
  b->Bitmap = bitmap;
  b->Pixels = static_cast<uint8_t*>(bits);
  b->PreviousBitmap = plat::SelectBitmap(dc, bitmap);
  return true;
}

/// The full-screen window of the three full-screen types, its procedures and its format.
bool OpenFullScreenWindow(VexlaBuffer* b, WindowRef owner) {
  auto instance = reinterpret_cast<plat::InstanceHandle>(plat::GetWindowLongPtr(owner, plat::GWL_HINSTANCE));
  WindowRef fs = plat::CreateWindowEx(0, plat::DisplayDibClass, "", plat::WS_POPUP, 0, 0, 32, 32, owner,
                                      nullptr, instance, nullptr);
  if (!fs) return false;
  b->FullScreenWindow = fs;
  g_screen.fullScreen = b;
  b->FullScreenPrevProc = ProcField(plat::SetWindowProc(fs, FullScreenWindowProc));
  b->OwnerPrevProc = ProcField(plat::SetWindowProc(owner, OwnerSubclassProc));
  FillHeader(g_screen.shared.header, b->Pitch, static_cast<int32_t>(b->Height));
  SendCopyData(fs, b->Type == BufferFullScreen240 ? plat::DispDibFormat240 : plat::DispDibFormat200, &g_screen.shared,
               sizeof(BitmapInfo));
  plat::ShowWindow(owner, plat::SW_MINIMIZE);
  plat::SetWindowPos(fs, plat::HWND_TOPMOST, 0, 0, 1280, 1024, plat::SWP_SHOWWINDOW);
  return true;
}

}  // namespace

void MakePaletteHandle(VexlaBuffer* b) {
  if (!b) return;
  PaletteEntry entries[256];
  BufferPaletteEntries(*b, entries);
  b->PaletteHandle = MakeLogicalPalette(entries, b->PaletteSize);
  if (b->Type == BufferDibSection) LoadColorTable(b);
}

void SendFullScreenPalette(VexlaBuffer* b) {
  if (!b || !b->FullScreenWindow) return;
  BitmapInfo& shared = g_screen.shared;
  std::memcpy(shared.colors, b->Palette, sizeof shared.colors);
  SendCopyData(reinterpret_cast<WindowRef>(b->FullScreenWindow),
               b->Type == BufferFullScreen240 ? plat::DispDibPalette240 : plat::DispDibPalette200, &shared, sizeof(BitmapInfo));
  WriteIndices(shared);
}

bool WinGLoaded() { return g_screen.wing != nullptr; }

void FreeWinG() {
  ScreenState& s = g_screen;
  if (!s.wing) return;
  plat::ModuleFree(s.wing);
  s.wing = nullptr;
  s.wingState = 0;
  s.dibProbed = false;
}

void ResetScreenState() {
  FreeWinG();
  g_screen = ScreenState{};
}

VexlaBuffer* VexlaBufferOpenImpl(void* window, uint32_t type, uint32_t width, uint32_t height, uint32_t stretchWidth,
                                 uint32_t stretchHeight) {
  // The field keeps the caller's handle; a real window of the program is
  // taken into the layer for as long as the buffer lives (and let go again
  // when the open fails).
  WindowRef owner = plat::TakeCallerWindow(window);
  if (!owner) owner = static_cast<WindowRef>(window);  // no window: refused where it is used
  HeldWindow hold{window};
  ScreenState& s = g_screen;
  if (!s.filled) FillScreenState();
  DcRef screen = plat::GetDc(nullptr);
  const uint32_t reserved = plat::GetSystemPaletteUse(screen) == plat::SysPalNoStatic ? 1 : s.staticPerEnd;
  plat::ReleaseDc(nullptr, screen);

  const OpenGeometry g = MakeOpenGeometry(width, height, stretchWidth, stretchHeight);
  const uint32_t chosen = ChooseType(type & 0xFFFF, g, {DibSectionsAvailable, ProbeDisplayDib, nullptr});
  if (chosen == 0) return nullptr;
  if (chosen == BufferFullScreenMem && !s.displayMemory) return nullptr;

  auto* b = static_cast<VexlaBuffer*>(AllocBlock(sizeof(VexlaBuffer)));
  if (!b) return nullptr;
  b->Type = chosen;
  b->Width = g.width;
  b->Height = g.height;
  b->Pitch = (g.width + 3) & ~3u;
  b->ScreenColors = s.screenColors;
  b->Stretched = g.stretched;
  b->DisplayWidth = g.displayWidth;
  b->DisplayHeight = g.displayHeight;
  b->PaletteType = PaletteBufferLayout;

  bool made = true;
  switch (chosen) {
    case BufferFullScreen240:
    case BufferFullScreen200:
      b->PaletteSize = 256;
      b->FreeEnd = 256;
      b->RectMode = 1;
      b->FullScreen = 1;
      if (chosen == BufferFullScreen240 && b->Height <= 200) b->Height = 204;
      b->Pixels = static_cast<uint8_t*>(AllocBlock(size_t{b->Height} * b->Pitch));
      made = b->Pixels != nullptr;
      b->BottomUp = 1;
      break;
    case BufferFullScreenMem:
      b->PaletteSize = 256;
      b->FreeEnd = 256;
      b->RectMode = 2;
      b->FullScreen = 1;
      b->Width = b->Pitch = 320;
      b->Height = 200;
      b->Pixels = s.displayMemory;
      b->SaveArea = static_cast<uint8_t*>(AllocBlock(kDisplayMemoryBytes));
      made = b->SaveArea != nullptr;
      break;
    case BufferDib:
      b->PaletteSize = s.paletteCap;
      b->FirstFree = reserved;
      b->FreeEnd = s.paletteCap - reserved;
      b->RectMode = 1;
      b->Pixels = static_cast<uint8_t*>(AllocBlock(size_t{b->Height} * b->Pitch));
      made = b->Pixels != nullptr;
      b->BottomUp = 1;
      break;
    default:  // BufferDibSection
      b->PaletteSize = s.paletteCap;
      b->FirstFree = reserved;
      b->FreeEnd = s.paletteCap - reserved;
      b->RectMode = g.notQuarter ? 1 : 0;
      made = OpenDibSection(b);
      break;
  }
  if (!made) {
    if (b->Type != BufferFullScreenMem && b->Type != BufferDibSection) FreeBlock(b->Pixels);
    FreeBlock(b->SaveArea);
    FreeBlock(b);
    return nullptr;
  }
  b->FreeEntries = b->FreeEnd - b->FirstFree;
  if (b->Type != BufferFullScreenMem) VexlaBufferClearImpl(b, 0);

  if (s.screenColors <= 256) {
    plat::PaletteEntry entries[256] = {};
    DcRef dc = plat::GetDc(nullptr);
    plat::GetSystemPaletteEntries(dc, 0, b->PaletteSize, entries);
    plat::ReleaseDc(nullptr, dc);
    for (uint32_t i = 0; i < b->PaletteSize; ++i) {
      b->Palette[4 * i] = entries[i].blue;
      b->Palette[4 * i + 1] = entries[i].green;
      b->Palette[4 * i + 2] = entries[i].red;
      b->Palette[4 * i + 3] = 0;
    }
  }

  b->Window = window;
  hold.kept = true;
  if (!b->FullScreen) return b;
  if (!OpenFullScreenWindow(b, owner)) {
    hold.kept = false;
    FreeBlock(b->Type == BufferFullScreenMem ? b->SaveArea : b->Pixels);
    FreeBlock(b);
    return nullptr;
  }
  return b;
}

void VexlaBufferCloseImpl(VexlaBuffer* b) {
  if (!b) return;
  if (b->FullScreen) {
    FreeBlock(b->Type == BufferFullScreenMem ? b->SaveArea : b->Pixels);
    auto fs = static_cast<WindowRef>(b->FullScreenWindow);
    plat::SetWindowProc(fs, FieldProc<plat::WindowProc>(b->FullScreenPrevProc));
    plat::SetWindowProc(Owner(b), FieldProc<plat::WindowProc>(b->OwnerPrevProc));
    if (g_screen.fullScreen == b) g_screen.fullScreen = nullptr;
    plat::ShowWindow(fs, plat::SW_HIDE);
    plat::SendMessage(fs, plat::DispDibLeave, 0, 0);
  } else if (b->Type == BufferDib) {
    FreeBlock(b->Pixels);
  } else {
    auto* dc = static_cast<DcRef>(b->MemoryDC);
    plat::SelectBitmap(dc, static_cast<plat::BitmapHandle>(b->PreviousBitmap));
    plat::DeleteBitmap(static_cast<plat::BitmapHandle>(b->Bitmap));
    plat::DeleteDc(dc);
  }
  if (b->PaletteHandle) plat::DeletePalette(static_cast<plat::PaletteHandle>(b->PaletteHandle));
  plat::LetGoCallerWindow(b->Window);
  FreeBlock(b);
}

void VexlaBufferClearImpl(VexlaBuffer* b, uint32_t colour) {
  if (!b || !b->Pixels) return;
  for (uint32_t row = 0; row < b->Height; ++row)
    std::memset(b->Pixels + size_t{row} * b->Pitch, static_cast<uint8_t>(colour), b->Width);
}

uint32_t VexlaBufferFocusedImpl(VexlaBuffer* b) {
  if (!b) return 0;
  if (b->FullScreen) return b->Active;
  return plat::GetFocus() == Owner(b) ? 1 : 0;
}

char* VexlaBufferStringImpl(char* text, uint32_t type) {
  static const char* const kNames[] = {"Automatic", "Full screen 320x240", "Full screen 320x200",
                                       "Full screen 320x200", "Standard Windows DIBs"};
  if (!text) return nullptr;
  const char* name = type < BufferDibSection ? kNames[type] : g_screen.dibSections ? "CreateDIBSection" : "WinG";
  const size_t n = std::strlen(name);
  std::memcpy(text, name, n + 1);
  return text + n;
}

void VexlaBufferNewPaletteImpl(VexlaBuffer* b, const void* palette, uint32_t flags) {
  if (!b) return;
  b->Drawn = 1;
  if (b->PaletteSize < 256 || !palette) return;
  PaletteEntry logical[256];
  MergeMoviePalette(*b, static_cast<const uint8_t*>(palette), flags, logical);
  if (b->FullScreen) {
    SendFullScreenPalette(b);
    return;
  }
  if (b->PaletteHandle) plat::DeletePalette(static_cast<plat::PaletteHandle>(b->PaletteHandle));
  b->PaletteHandle = MakeLogicalPalette(logical, b->PaletteSize);
  if (b->Type == BufferDibSection) LoadColorTable(b);
  if (b->ScreenColors > 256) b->RedrawPending = 1;
}

uint32_t VexlaBufferSetPaletteImpl(VexlaBuffer* b) {
  if (!b || b->FullScreen) return 0;
  if (!b->PaletteHandle) MakePaletteHandle(b);
  auto owner = Owner(b);
  DcRef dc = plat::GetDc(owner);
  plat::PaletteHandle old = plat::SelectPalette(dc, static_cast<plat::PaletteHandle>(b->PaletteHandle), false);
  const uint32_t changed = plat::RealizePalette(dc);
  if (b->Drawn) plat::InvalidateRect(owner, nullptr, false);
  plat::SelectPalette(dc, old, false);
  plat::ReleaseDc(owner, dc);
  return changed;
}

uint32_t VexlaBufferBlitImpl(VexlaBuffer* b, void* context, uint32_t dx, uint32_t dy, uint32_t x, uint32_t y,
                             uint32_t w, uint32_t h) {
  if (!b) return 0;
  b->Drawn = 1;
  if (b->FullScreen) {
    if (b->Type != BufferFullScreenMem) SendFullScreenPicture(b);
    return 0;
  }
  auto owner = Owner(b);
  auto* dc = static_cast<DcRef>(context);
  // The program's own context of a real window taken in (the one its paint
  // message got from the system) is no context of the layer's: the picture
  // goes through the owner window's own, as the system's would show it.
  if (dc && owner != static_cast<WindowRef>(b->Window) && !plat::IsDc(dc)) dc = nullptr;
  bool release = false;
  if (!dc) {
    dc = plat::GetDc(owner);
    release = true;
  }
  if (!b->PaletteHandle) MakePaletteHandle(b);
  auto* palette = static_cast<plat::PaletteHandle>(b->PaletteHandle);
  plat::PaletteHandle old = plat::SelectPalette(dc, palette, false);
  plat::RealizePalette(dc);

  dx &= 0xFFFF, dy &= 0xFFFF, x &= 0xFFFF, y &= 0xFFFF, w &= 0xFFFF, h &= 0xFFFF;
  uint32_t answer = 0;
  if (b->RedrawPending) {
    answer = BufferRedrawn;
    if (!release) {
      // The caller's context may be clipped to a part of the window (a paint
      // context): draw through the window's own.
      plat::SelectPalette(dc, old, false);
      dc = plat::GetDc(owner);
      release = true;
      old = plat::SelectPalette(dc, palette, false);
      plat::RealizePalette(dc);
    }
    x = 0, y = 0, w = b->Width, h = b->Height;
    b->RedrawPending = 0;
  }
  // Only the part of the rectangle that lies in the buffer is read.
  if (x >= b->Width || y >= b->Height) w = h = 0;
  if (w > b->Width - x) w = b->Width - x;
  if (h > b->Height - y) h = b->Height - y;

  if (w != 0 && h != 0) {
    const ScreenRect r = ScaleRect(b->Width, b->Height, b->DisplayWidth, b->DisplayHeight, dx, dy, x, y, w, h);
    const auto X = static_cast<int>(r.x), Y = static_cast<int>(r.y), W = static_cast<int>(r.w),
               H = static_cast<int>(r.h);
    const auto ix = static_cast<int>(x), iy = static_cast<int>(y), iw = static_cast<int>(w),
               ih = static_cast<int>(h);
    if (b->Type == BufferDib) {
      FillHeader(g_screen.shared.header, b->Pitch, static_cast<int32_t>(b->Height));
      plat::SetStretchBltMode(dc, plat::StretchColorOnColor);
      plat::StretchDibits(dc, X, Y, W, H, ix, static_cast<int>(b->Height) - iy - ih, iw, ih, b->Pixels,
                          &g_screen.shared, plat::DibPalColors, plat::SrcCopy);
    } else {
      auto* memory = static_cast<DcRef>(b->MemoryDC);
      const int ux = static_cast<int>((dx + x) & 0xFFFF), uy = static_cast<int>((dy + y) & 0xFFFF);
      if (g_screen.dibSections) {
        if (b->Stretched)
          plat::StretchBlt(dc, X, Y, W, H, memory, ix, iy, iw, ih, plat::SrcCopy);
        else
          plat::BitBlt(dc, ux, uy, iw, ih, memory, ix, iy, plat::SrcCopy);
      } else if (b->Stretched) {
        g_screen.wingStretchBlt(dc, X, Y, W, H, memory, ix, iy, iw, ih);
      } else {
        g_screen.wingBitBlt(dc, ux, uy, iw, ih, memory, ix, iy);
      }
    }
  }
  plat::SelectPalette(dc, old, false);
  if (release) plat::ReleaseDc(owner, dc);
  return answer;
}

}  // namespace vexla::display
