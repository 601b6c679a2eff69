// The public C interface of vexlawin.h: windows for programs that embed the
// library, over the windows service.
#include <deque>
#include <mutex>
#include <unordered_map>

#include "vexlawin.h"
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

void AddKey(WindowHandle h, int key) {
  std::lock_guard<std::mutex> lock(g_m);
  auto it = Windows().find(HandleValue(h));
  if (it != Windows().end() && it->second.keys.size() < kMaxKeys) it->second.keys.push_back(key);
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

WindowHandle Track(WindowHandle h) {
  if (!h) return h;
  std::lock_guard<std::mutex> lock(g_m);
  Windows()[HandleValue(h)] = Embedded{};
  return h;
}

}  // namespace
}  // namespace plat

using namespace plat;

extern "C" {

PLAT_API VexlaWindow VexlaWindowCreate(const char* title, int width, int height) {
  if (width < 1 || width > 16384 || height < 1 || height > 16384 || !EnsureClass()) return nullptr;
  const uint32_t style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  Rect r{0, 0, width, height};
  AdjustWindowRectEx(&r, style, false, 0);
  const int32_t x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2 + r.left;
  const int32_t y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2 + r.top;
  WindowHandle h = CreateWindowEx(0, kClassName, title ? title : "", style, x, y, r.right - r.left,
                                  r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
  if (!h) return nullptr;
  Track(h);
  ShowWindow(h, SW_SHOW);
  UpdateWindow(h);
  return h;
}

PLAT_API int VexlaWindowPump(VexlaWindow window) {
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

PLAT_API int VexlaWindowWait(VexlaWindow window, unsigned milliseconds) {
  WaitMessageTimeout(milliseconds);
  return VexlaWindowPump(window);
}

PLAT_API int VexlaWindowReadKey(VexlaWindow window) {
  std::lock_guard<std::mutex> lock(g_m);
  auto it = Windows().find(HandleValue(window));
  if (it == Windows().end() || it->second.keys.empty()) return 0;
  const int key = it->second.keys.front();
  it->second.keys.pop_front();
  return key;
}

PLAT_API VexlaWindow VexlaWindowAdoptSdl(void* sdlWindow) {
  return Track(AdoptSdlWindow(sdlWindow, EmbedProc));
}

PLAT_API void VexlaWindowDestroy(VexlaWindow window) {
  if (!window) return;
  DestroyWindow(window);
  std::lock_guard<std::mutex> lock(g_m);
  Windows().erase(HandleValue(window));
}

}  // extern "C"
