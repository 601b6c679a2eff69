// Modules on Windows: whether a module is there is the system loader's
// answer (LoadLibrary, GetProcAddress, FreeLibrary); the functions handed
// out are the platform's own, which draw on the desktop that the backend
// shows in real windows, except the display-settings function of
// "USER32.DLL", which changes the real screen (win32_display.cpp).
//
//   GDI32.DLL, USER32.DLL  the system's modules: a function is there when
//                          the system's module exports it;
//   WING32.DLL, DSOUND.DLL there when the system's loader finds a module of
//                          that name (today's Windows has no WING32.DLL:
//                          the display buffer then takes the system's DIB
//                          sections);
//   DISPDIB.DLL            a module of the system of that name is loaded
//                          when there is one; when there is none, the
//                          platform's own full-screen display stands in
//                          under that name, so that the full-screen buffer
//                          types work (VEXLA_MODULES_ABSENT=DISPDIB.DLL
//                          takes it away).
#include <cstring>

#include "platform/display.h"
#include "platform/module_backend.h"
#include "platform/win32/win32.h"

namespace plat {

int32_t Win32ChangeDisplaySettings(const DisplayMode* mode, uint32_t flags);  // win32_display.cpp

namespace {

bool Same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

void* LoadSystemModule(const char* name, bool system) {
  // No box of the system's for a module it cannot find: the caller says so
  // in its own way.
  DWORD old = 0;
  ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old);
  HMODULE m = system ? ::GetModuleHandleA(name) : nullptr;
  if (!m) m = ::LoadLibraryA(name);  // a system module stays loaded for the run
  ::SetThreadErrorMode(old, nullptr);
  return reinterpret_cast<void*>(m);
}

void FreeSystemModule(void* loaded) { ::FreeLibrary(static_cast<HMODULE>(loaded)); }

bool OwnWhenMissing(const char* name) { return Same(name, "DISPDIB.DLL"); }

ModuleProc Function(const char* name, void* loaded, const char* function, ModuleProc own) {
  if (!loaded) return own;  // the platform's own module, standing in
  if (!::GetProcAddress(static_cast<HMODULE>(loaded), function)) return nullptr;
  if (Same(name, "USER32.DLL") && Same(function, "ChangeDisplaySettingsA"))
    return reinterpret_cast<ModuleProc>(&Win32ChangeDisplaySettings);
  return own;
}

}  // namespace

extern const ModuleOps Win32Module = {
    .load = LoadSystemModule, .free = FreeSystemModule, .own_when_missing = OwnWhenMissing, .function = Function};

}  // namespace plat
