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

plat::WindowHandle OwnerWindow() {
  static plat::WindowHandle w = [] {
    plat::WindowClass cls;
    cls.proc = plat::DefWindowProc;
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
  if (RunIs("VEXLA_MODULES_ABSENT") || RunIs("VEXLA_TEST_SYSTEM_WING") ||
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
  if (RunIs("VEXLA_MODULES_ABSENT") || RunIs("VEXLA_TEST_SYSTEM_WING") ||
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
  if (!RunIs("VEXLA_MODULES_ABSENT") || RunIs("VEXLA_TEST_SYSTEM_WING")) GTEST_SKIP() << "the second run's";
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
  if (!RunIs("VEXLA_TEST_SYSTEM_WING")) GTEST_SKIP() << "the third run's";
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
  if (!RunIs("VEXLA_TEST_LEAVE_MODE")) GTEST_SKIP() << "the fourth run's";
  EXPECT_EQ(VexlaSetSystemRes(2), 1u);
  EXPECT_EQ(Settings(), (Size{640, 480}));
  // No mode 0: display_mode.sh looks at the screen after the process.
}
