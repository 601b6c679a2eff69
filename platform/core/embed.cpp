// The public C interface of vexlawin.h: windows for programs that embed the
// library, over the windows service.  Each exported function (at the end) is
// a thin guarded wrapper over its Impl function.
#include <deque>
#include <mutex>
#include <unordered_map>

#include "vexlawin.h"
#include "platform/guard.h"
#include "platform/window.h"

namespace plat {
namespace {

constexpr const char* kClassName = "VexlaEmbedWindow";
constexpr size_t kMaxKeys = 64;

struct Embedded {
  std::deque<int> keys;
  bool closeAsked = false;
};

std::mutex g_m;
std::unordered_map<uint32_t, Embedded>& Windows() {
  static auto* windows = new std::unordered_map<uint32_t, Embedded>;
  return *windows;
}

// A key the queue has no room for, or no memory for, is dropped: a window
// procedure does not fail.
void AddKey(WindowHandle h, int key) {
  std::lock_guard<std::mutex> lock(g_m);
  auto it = Windows().find(HandleValue(h));
  if (it == Windows().end() || it->second.keys.size() >= kMaxKeys) return;
  try {
    it->second.keys.push_back(key);
  } catch (...) {
  }
}

LResult EmbedProc(WindowHandle h, uint32_t message, WParam w, LParam l) {
  switch (message) {
    case WM_CHAR:
      if (w & 0xFF) AddKey(h, static_cast<int>(w & 0xFF));
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      const uint32_t vk = static_cast<uint32_t>(w & 0xFF);
      const bool modifier = vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == 0x14;
      if (!modifier && !KeyToCharacter(vk, GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0,
                                               GetKeyState(0x14) & 1))
        AddKey(h, VEXLA_KEY_VIRTUAL + static_cast<int>(vk));
      return DefWindowProc(h, message, w, l);
    }
    case WM_CLOSE: {
      std::lock_guard<std::mutex> lock(g_m);
      auto it = Windows().find(HandleValue(h));
      if (it != Windows().end()) it->second.closeAsked = true;
      return 0;
    }
    default:
      return DefWindowProc(h, message, w, l);
  }
}

bool EnsureClass() {
  if (GetClassInfo(nullptr, kClassName, nullptr)) return true;
  WindowClass cls;
  cls.proc = EmbedProc;
  cls.className = kClassName;
  return RegisterClass(cls) != 0;
}

void Forget(WindowHandle h) {
  std::lock_guard<std::mutex> lock(g_m);
  Windows().erase(HandleValue(h));
}

// Takes a window that has just been made (or adopted) into the table and
// runs `rest` on it; when either fails, the window is destroyed (an adopted
// one forgotten) before the failure goes on, so that a failed call leaves no
// window behind.
template <typename F>
WindowHandle Track(WindowHandle h, F&& rest) {
  if (!h) return h;
  try {
    {
      std::lock_guard<std::mutex> lock(g_m);
      Windows()[HandleValue(h)] = Embedded{};
    }
    rest();
  } catch (...) {
    Forget(h);
    DestroyWindow(h);
    throw;
  }
  return h;
}

// The work of each exported function.

VexlaWindow VexlaWindowCreateImpl(const char* title, int width, int height) {
  if (width < 1 || width > 16384 || height < 1 || height > 16384 || !EnsureClass()) return nullptr;
  const uint32_t style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  Rect r{0, 0, width, height};
  AdjustWindowRectEx(&r, style, false, 0);
  const int32_t x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2 + r.left;
  const int32_t y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2 + r.top;
  WindowHandle h = CreateWindowEx(0, kClassName, title ? title : "", style, x, y, r.right - r.left,
                                  r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
  return Track(h, [h] {
    ShowWindow(h, SW_SHOW);
    UpdateWindow(h);
  });
}

int VexlaWindowPumpImpl(VexlaWindow window) {
  Message m{};
  bool quit = false;
  int code = 0;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {  // not ours: leave it for the program's own loop
      quit = true;
      code = static_cast<int>(m.w);
      break;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  if (quit) PostQuitMessage(code);
  if (!IsWindow(window)) return 0;
  std::lock_guard<std::mutex> lock(g_m);
  auto it = Windows().find(HandleValue(window));
  return it != Windows().end() && !it->second.closeAsked ? 1 : 0;
}

int VexlaWindowWaitImpl(VexlaWindow window, unsigned milliseconds) {
  WaitMessageTimeout(milliseconds);
  return VexlaWindowPumpImpl(window);
}

int VexlaWindowReadKeyImpl(VexlaWindow window) {
  std::lock_guard<std::mutex> lock(g_m);
  auto it = Windows().find(HandleValue(window));
  if (it == Windows().end() || it->second.keys.empty()) return 0;
  const int key = it->second.keys.front();
  it->second.keys.pop_front();
  return key;
}

VexlaWindow VexlaWindowAdoptSdlImpl(void* sdlWindow) {
  return Track(AdoptSdlWindow(sdlWindow, EmbedProc), [] {});
}

void VexlaWindowDestroyImpl(VexlaWindow window) {
  if (!window) return;
  Forget(window);
  DestroyWindow(window);
}

}  // namespace
}  // namespace plat

// The exported functions: each runs its work through Guard, so that a failed
// allocation in the platform layer below makes it answer its failure value.
extern "C" {

PLAT_API VexlaWindow VexlaWindowCreate(const char* title, int width, int height) VEXLA_NOEXCEPT {
  return plat::Guard<VexlaWindow>(nullptr, [&] { return plat::VexlaWindowCreateImpl(title, width, height); });
}
PLAT_API int VexlaWindowPump(VexlaWindow window) VEXLA_NOEXCEPT {
  return plat::Guard(0, [&] { return plat::VexlaWindowPumpImpl(window); });
}
PLAT_API int VexlaWindowWait(VexlaWindow window, unsigned milliseconds) VEXLA_NOEXCEPT {
  return plat::Guard(0, [&] { return plat::VexlaWindowWaitImpl(window, milliseconds); });
}
PLAT_API int VexlaWindowReadKey(VexlaWindow window) VEXLA_NOEXCEPT {
  return plat::Guard(0, [&] { return plat::VexlaWindowReadKeyImpl(window); });
}
PLAT_API VexlaWindow VexlaWindowAdoptSdl(void* sdlWindow) VEXLA_NOEXCEPT {
  return plat::Guard<VexlaWindow>(nullptr, [&] { return plat::VexlaWindowAdoptSdlImpl(sdlWindow); });
}
PLAT_API void VexlaWindowDestroy(VexlaWindow window) VEXLA_NOEXCEPT {
  plat::Guard([&] { plat::VexlaWindowDestroyImpl(window); });
}

}  // extern "C"
