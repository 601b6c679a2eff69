// The win32 backend's display modes and modules on the system's own calls,
// under Wine.  Run in a Wine desktop of its own on an X display
// (display_mode.sh: explorer /desktop=NAME,800x600), where a display mode
// resizes the desktop as it would the screen.
//
//   VEXLA_TEST_DESKTOP=WxH       the desktop's own size (the mode to go back to)
//   VEXLA_MODULES_ABSENT=...     the second run: the graphics library
//                                without SetDIBColorTable, and a system
//                                without WING32.DLL (Wine's own switched off)
//   VEXLA_TEST_SYSTEM_WING=1     the third run: a WING32.DLL of the system's
//                                (the test's own, beside the program)
//   VEXLA_TEST_LEAVE_MODE=1      the fourth run: a mode is changed and left
//                                for the end of the process to put back
//   VEXLA_TEST_PALETTE_SCREEN=1  alone, on an 8-bit X screen with a palette
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/buffer.h"
#include "vexlabuf.h"
#include "platform/display.h"
#include "platform/gdi.h"
#include "platform/inspect.h"
#include "platform/module.h"
#include "platform/window.h"
#include "platform/win32/win32.h"
// Windows' macros of these names hide the platform's own.
#undef DefWindowProc
#undef RegisterClass
#undef CreateWindowEx
#undef WS_POPUP
#undef WS_VISIBLE

namespace {

struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Size& s) { return out << s.width << "x" << s.height; }

Size Desktop() {
  Size s;
  const char* env = std::getenv("VEXLA_TEST_DESKTOP");
  if (!env || std::sscanf(env, "%dx%d", &s.width, &s.height) != 2) s = {800, 600};
  return s;
}

// The system's current settings.
Size Settings() {
  DEVMODEA m{};
  m.dmSize = sizeof m;
  if (!::EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &m)) return {};
  return {static_cast<int>(m.dmPelsWidth), static_cast<int>(m.dmPelsHeight)};
}

// The screen's metrics once they agree with `want`, or after 3 s.  (Wine
// updates the metrics of the process that made the change a moment later
// than its settings; Windows does so at once.)
Size Metrics(const Size& want) {
  Size s;
  for (int i = 0; i < 300; ++i) {
    MSG m;
    while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&m);
    s = {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (s == want) break;
    ::Sleep(10);
  }
  return s;
}

Size Model() { return {plat::ScreenWidth(), plat::ScreenHeight()}; }

int g_paletteMessages = 0;  // the desktop's palette messages the owner window got

plat::LResult OwnerProc(plat::WindowHandle w, uint32_t m, plat::WParam wp, plat::LParam lp) {
  if (m == plat::MsgQueryNewPalette || m == plat::MsgPaletteChanged) ++g_paletteMessages;
  return plat::DefWindowProc(w, m, wp, lp);
}

plat::WindowHandle OwnerWindow() {
  static plat::WindowHandle w = [] {
    plat::WindowClass cls;
    cls.proc = OwnerProc;
    cls.className = "VexlaModeTestOwner";
    plat::RegisterClass(cls);
    return plat::CreateWindowEx(0, "VexlaModeTestOwner", "owner", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 64, 64,
                                nullptr, nullptr, nullptr, nullptr);
  }();
  return w;
}

struct Opened {
  uint32_t type = 0;
  std::string name;
};

// Opens a buffer of `type` for a 320 x 200 picture: the type it got and its
// name; type 0 when it could not be opened.
Opened Open(uint32_t type) {
  VexlaBuffer* b = VexlaBufferOpen(OwnerWindow(), type, 320, 200, 0, 0);
  if (!b) return {};
  char name[64] = {};
  VexlaBufferString(name, b->Type);
  Opened o{b->Type, name};
  VexlaBufferClose(b);
  return o;
}

bool SystemHas(const char* module) { return ::GetModuleHandleA(module) != nullptr; }

bool RunIs(const char* variable) { return std::getenv(variable) && *std::getenv(variable); }

}  // namespace

TEST(Win32DisplayMode, ItsFourModesChangeTheRealScreenAndModeZeroGoesBack) {
  if (RunIs("VEXLA_TEST_PALETTE_SCREEN") || RunIs("VEXLA_MODULES_ABSENT") || RunIs("VEXLA_TEST_SYSTEM_WING") ||
      RunIs("VEXLA_TEST_LEAVE_MODE")) GTEST_SKIP() << "the first run's";
  const Size desktop = Desktop();
  ASSERT_EQ(Settings(), desktop) << "the desktop this test was started in";
  const struct {
    uint32_t mode;
    Size size;
  } cases[] = {{1, {640, 400}}, {4, {1024, 768}}, {2, {640, 480}}, {3, {800, 600}}, {1, {640, 400}}};
  for (const auto& c : cases) {
    EXPECT_EQ(VexlaSetSystemRes(c.mode), 1u) << "mode " << c.mode;
    EXPECT_EQ(Settings(), c.size) << "mode " << c.mode << ": the system's current settings";
    EXPECT_EQ(Metrics(c.size), c.size) << "mode " << c.mode << ": the screen's metrics";
    EXPECT_EQ(Model(), c.size) << "mode " << c.mode << ": the desktop model follows the screen";
  }
  for (uint32_t bad : {5u, 0xFFFFFFFFu}) {
    EXPECT_EQ(VexlaSetSystemRes(bad), 0u) << bad;
    EXPECT_EQ(Settings(), (Size{640, 400})) << "mode " << bad << " changes nothing";
  }
  EXPECT_EQ(VexlaSetSystemRes(0), 1u);
  EXPECT_EQ(Settings(), desktop) << "mode 0 goes back to the desktop's own size";
  EXPECT_EQ(Metrics(desktop), desktop);
  EXPECT_EQ(Model(), desktop);
  EXPECT_EQ(VexlaSetSystemRes(0), 1u) << "mode 0 with nothing changed still succeeds";
  EXPECT_EQ(Settings(), desktop);
}

TEST(Win32Modules, TheAutomaticChoiceTakesTheSystemsDibSectionsAndOurFullScreenDisplayStandsIn) {
  if (RunIs("VEXLA_TEST_PALETTE_SCREEN") || RunIs("VEXLA_MODULES_ABSENT") || RunIs("VEXLA_TEST_SYSTEM_WING") ||
      RunIs("VEXLA_TEST_LEAVE_MODE")) GTEST_SKIP() << "the first run's";
  // A module is there exactly when the system's loader finds one.  (Wine
  // has a WING32.DLL of its own; today's Windows has none.)
  HMODULE systemWing = ::LoadLibraryA("WING32.DLL");
  plat::ModuleHandle wing = plat::ModuleLoad("WING32.DLL");
  EXPECT_EQ(wing != nullptr, systemWing != nullptr);
  if (wing) plat::ModuleFree(wing);
  if (systemWing) ::FreeLibrary(systemWing);
  EXPECT_FALSE(SystemHas("WING32.DLL")) << "every use given back";

  const size_t before = plat::ModuleLoads().size();
  const Opened automatic = Open(BufferAutomatic);
  EXPECT_EQ(automatic.type, 5u);
  EXPECT_EQ(automatic.name, "CreateDIBSection") << "the graphics library has SetDIBColorTable";
  const std::vector<plat::ModuleLoadRecord> loads = plat::ModuleLoads();
  for (size_t i = before; i < loads.size(); ++i)
    EXPECT_NE(loads[i].name, "WING32.DLL") << "WinG is not looked for when the graphics library has DIB sections";

  ASSERT_EQ(::LoadLibraryA("DISPDIB.DLL"), nullptr) << "this system has a DISPDIB.DLL of its own";
  for (uint32_t type : {1u, 2u, 3u}) {
    const Opened fullScreen = Open(type);
    EXPECT_EQ(fullScreen.type, type) << "our own full-screen display stands in";
  }
  EXPECT_FALSE(SystemHas("DISPDIB.DLL"));
}

TEST(Win32Modules, WithoutDibColorTablesAndWithoutWinGTheChoiceFallsToPlainDibs) {
  if (RunIs("VEXLA_TEST_PALETTE_SCREEN") || !RunIs("VEXLA_MODULES_ABSENT") || RunIs("VEXLA_TEST_SYSTEM_WING")) GTEST_SKIP() << "the second run's";
  const Opened automatic = Open(BufferAutomatic);
  EXPECT_EQ(automatic.type, 4u);
  EXPECT_EQ(automatic.name, "Standard Windows DIBs");
  bool tried = false;
  for (const plat::ModuleLoadRecord& r : plat::ModuleLoads())
    if (r.name == "WING32.DLL") {
      tried = true;
      EXPECT_FALSE(r.found);
      EXPECT_TRUE(r.errorMode & plat::ErrorModeNoOpenFileErrorBox) << "with the file-error box off";
    }
  EXPECT_TRUE(tried) << "WING32.DLL is looked for when SetDIBColorTable is missing";
}

TEST(Win32Modules, ASystemWinGIsLoadedByTheSystemsLoaderAndFreedAgain) {
  if (RunIs("VEXLA_TEST_PALETTE_SCREEN") || !RunIs("VEXLA_TEST_SYSTEM_WING")) GTEST_SKIP() << "the third run's";
  ASSERT_FALSE(SystemHas("WING32.DLL"));
  const Opened automatic = Open(BufferAutomatic);
  EXPECT_EQ(automatic.type, 5u);
  EXPECT_EQ(automatic.name, "WinG") << "the system's module is found and its six functions are there";
  HMODULE wing = ::GetModuleHandleA("WING32.DLL");
  ASSERT_NE(wing, nullptr) << "loaded by the system's loader, and kept for the run";
  char path[MAX_PATH] = {}, program[MAX_PATH] = {};
  ::GetModuleFileNameA(wing, path, MAX_PATH);
  ::GetModuleFileNameA(nullptr, program, MAX_PATH);
  const auto folder = [](std::string p) { return p.substr(0, p.find_last_of('\\')); };
  EXPECT_EQ(folder(path), folder(program)) << path << ": not the test's own, beside the program";
  vexla::display::FreeWinG();
  EXPECT_FALSE(SystemHas("WING32.DLL")) << "given back to the system when WinG is freed";
}

TEST(Win32DisplayMode, AModeLeftChangedIsPutBackWhenTheProcessEnds) {
  if (RunIs("VEXLA_TEST_PALETTE_SCREEN") || !RunIs("VEXLA_TEST_LEAVE_MODE")) GTEST_SKIP() << "the fourth run's";
  EXPECT_EQ(VexlaSetSystemRes(2), 1u);
  EXPECT_EQ(Settings(), (Size{640, 480}));
  // No mode 0: display_mode.sh looks at the screen after the process.
}

// On a screen of 256 colours with a palette (Xvfb's 8-bit PseudoColor
// screen, which Wine reports with RC_PALETTE, 256 entries and 20 reserved):
// the desktop is 8-bit with 20 static colours, a buffer has 236 entries for
// the movie, and the real window draws through a real logical palette that
// holds the desktop's system palette, the movie's colours realized into it.
// What the X screen then shows is not compared: under Wine on Xvfb it shows
// the 20 static colours only, whatever palette is realized (measured with a
// plain user32 program: not one of 4096 pixels of a realized palette came
// out right, while GDI's system palette reported the colours).
TEST(Win32PaletteScreen, TheRealWindowDrawsThroughARealPaletteOfTheDesktopsColours) {
  if (!RunIs("VEXLA_TEST_PALETTE_SCREEN")) GTEST_SKIP() << "on an 8-bit screen only";
  HDC screen = ::GetDC(nullptr);
  ASSERT_TRUE(::GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) << "the X screen has no palette";
  EXPECT_EQ(::GetDeviceCaps(screen, NUMRESERVED), 20);
  ::ReleaseDC(nullptr, screen);
  EXPECT_EQ(plat::ScreenBitsPerPixel(), 8);
  plat::DcHandle modelScreen = plat::GetDc(nullptr);
  EXPECT_EQ(plat::GetDeviceCaps(modelScreen, plat::CapNumReserved), 20);
  plat::ReleaseDc(nullptr, modelScreen);

  VexlaBuffer* b = VexlaBufferOpen(OwnerWindow(), BufferAutomatic, 64, 64, 0, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->FreeEntries, 236u);
  // Colours no static colour has (every component 3 modulo 4).
  uint8_t movie[256][3];
  for (int i = 0; i < 256; ++i) {
    movie[i][0] = static_cast<uint8_t>((i * 4 + 3) & 0xFF);
    movie[i][1] = static_cast<uint8_t>((255 - i * 4) | 3);
    movie[i][2] = static_cast<uint8_t>((i * 28 + 3) | 3);
  }
  g_paletteMessages = 0;
  VexlaBufferNewPalette(b, &movie[0][0], 0);
  for (uint32_t y = 0; y < b->Height; ++y)
    for (uint32_t x = 0; x < b->Width; ++x)
      static_cast<uint8_t*>(b->Pixels)[y * b->Pitch + x] = static_cast<uint8_t>(10 + (y * 64 + x) % 236);
  VexlaBufferBlit(b, nullptr, 0, 0, 0, 0, 64, 64);
  for (int i = 0; i < 20; ++i) {
    MSG m;
    while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&m);
    ::Sleep(10);
  }

  HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(plat::WindowNumber(OwnerWindow())));
  ASSERT_TRUE(::IsWindow(hwnd)) << "the owner window has a real window";
  HDC dc = ::GetDC(hwnd);  // the class's own context: what was drawn with stays selected
  HPALETTE real = static_cast<HPALETTE>(::GetCurrentObject(dc, OBJ_PAL));
  ASSERT_NE(real, ::GetStockObject(DEFAULT_PALETTE)) << "the window draws through the default palette";
  PALETTEENTRY entries[256] = {};
  ASSERT_EQ(::GetPaletteEntries(real, 0, 256, entries), 256u);
  plat::DcHandle modelDc = plat::GetDc(nullptr);
  plat::PaletteEntry system[256] = {};
  ASSERT_EQ(plat::GetSystemPaletteEntries(modelDc, 0, 256, system), 256u);
  plat::ReleaseDc(nullptr, modelDc);
  int movieColours = 0;
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(entries[i].peRed, system[i].red) << i;
    EXPECT_EQ(entries[i].peGreen, system[i].green) << i;
    EXPECT_EQ(entries[i].peBlue, system[i].blue) << i;
    for (int j = 10; j < 246; ++j)
      if (entries[i].peRed == movie[j][0] && entries[i].peGreen == movie[j][1] && entries[i].peBlue == movie[j][2]) {
        ++movieColours;
        break;
      }
  }
  EXPECT_EQ(movieColours, 236) << "the movie's colours, realized into the desktop's system palette";
  ::ReleaseDC(hwnd, dc);

  // The real palette messages reach the desktop's window as its own.
  const int before = g_paletteMessages;
  EXPECT_EQ(::SendMessageW(hwnd, WM_QUERYNEWPALETTE, 0, 0), TRUE);
  ::SendMessageW(hwnd, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(::GetDesktopWindow()), 0);
  EXPECT_EQ(g_paletteMessages, before + 2);
  VexlaBufferClose(b);
}
