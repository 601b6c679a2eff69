// The child program of BufferEnvironment.DesktopAndModulesFromTheEnvironment
// (buffer_test.cpp): on the desktop and with the modules that its
// environment describes, it opens an automatic and a full-screen buffer and
// prints what it got.  A program of its own, so that the test list holds no
// test that only a parent may run.
#include <cstdio>

#include "desktop.h"

int main() {
  plat::WindowClass cls;
  cls.proc = desktop::PlainProc;
  cls.className = "VexlaChildOwner";
  plat::RegisterClass(cls);
  plat::WindowHandle w = plat::CreateWindowEx(0, "VexlaChildOwner", "child", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0,
                                              64, 64, nullptr, nullptr, nullptr, nullptr);
  desktop::BufferPtr b(VexlaBufferOpen(w, BufferAutomatic, 64, 64, 0, 0));
  if (!b) {
    std::printf("no automatic buffer\n");
    return 1;
  }
  char name[40];
  VexlaBufferString(name, b->Type);
  desktop::BufferPtr fs(VexlaBufferOpen(w, BufferFullScreen200, 64, 64, 0, 0));
  std::printf("REPORT type=%u name=%s colours=%u size=%u free=%u fullscreen=%d\n", b->Type, name, b->ScreenColors,
              b->PaletteSize, b->FreeEntries, fs != nullptr);
  return 0;
}
