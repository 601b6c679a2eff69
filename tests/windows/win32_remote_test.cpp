// Windows of other programs on the win32 backend, with the system's own
// windows (under Xvfb: Wine makes no window without a display).  A window
// of ours is numbered by its real window's handle; a window that is not ours
// (made here with user32 alone, as another program makes it) is read and
// sent to through the system, with the same messages crossing as on Linux;
// and what the system delivers to our real window reaches our procedure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/remote.h"
#include "platform/window.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// The platform layer's functions of these names (windows.h makes them
// macros); the message and style names are the system's values.
#undef RegisterClass
#undef CreateWindowEx
#undef DefWindowProc

namespace {

HWND Real(uint32_t number) { return reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int32_t>(number))); }
uint32_t Number(HWND hwnd) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)); }

// The window of "another program": what its procedure was sent.
struct Seen {
  ULONG_PTR kind = 0;
  std::string data;
  WPARAM from = 0;
} g_other;

LRESULT CALLBACK OtherProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_USER + 5) return 0x2323;
  if (message == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
    g_other.kind = cds->dwData;
    g_other.data.assign(static_cast<const char*>(cds->lpData), cds->cbData);
    g_other.from = w;
    return 1;
  }
  return DefWindowProcA(hwnd, message, w, l);
}

// Our window: what the desktop's procedure was handed.
struct Ours {
  uint32_t message = 0;
  uintptr_t kind = 0;
  std::string data;
} g_ours;

plat::LResult OurProc(plat::WindowHandle w, uint32_t message, plat::WParam wp, plat::LParam lp) {
  if (message == 0x2723) {
    g_ours.message = message;
    return 0x2323;
  }
  if (message == WM_COPYDATA) {
    const auto* cd = reinterpret_cast<const plat::CopyData*>(lp);
    g_ours.kind = cd->kind;
    g_ours.data.assign(static_cast<const char*>(cd->data), cd->bytes);
    return 7;
  }
  return plat::DefWindowProc(w, message, wp, lp);
}

TEST(Win32Remote, OurWindowIsNumberedByItsRealWindow) {
  plat::WindowClass cls;
  cls.proc = OurProc;
  cls.className = "RemoteOurs";
  ASSERT_NE(plat::RegisterClass(cls), 0);
  plat::WindowHandle ours = plat::CreateWindowEx(0, "RemoteOurs", "Vexlar for Windows", WS_POPUP, 0, 0, 64, 64,
                                                 nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(ours, nullptr);
  const uint32_t number = plat::WindowNumber(ours);
  HWND real = Real(number);
  ASSERT_TRUE(IsWindow(real)) << "no real window: is there a display?";
  EXPECT_FALSE(IsWindowVisible(real)) << "a hidden window stays hidden";
  EXPECT_EQ(plat::WindowFromNumber(number), ours);
  char title[32] = {};
  GetWindowTextA(real, title, sizeof title);
  EXPECT_STREQ(title, "Vexlar for Windows") << "the title other programs read";

  // What the system delivers to the real window reaches our procedure.
  EXPECT_EQ(SendMessageW(real, 0x2723, 0, 0), 0x2323);
  EXPECT_EQ(g_ours.message, 0x2723u);
  char text[] = "version text";
  COPYDATASTRUCT cds{0x1234, sizeof text, text};
  EXPECT_EQ(SendMessageW(real, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 7);
  EXPECT_EQ(g_ours.kind, 0x1234u);
  EXPECT_EQ(g_ours.data, std::string(text, sizeof text));
  plat::DestroyWindow(ours);
  EXPECT_EQ(plat::WindowFromNumber(number), nullptr);
}

TEST(Win32Remote, AnotherProgramsWindowIsReachedThroughTheSystem) {
  WNDCLASSA c{};
  c.lpfnWndProc = OtherProc;
  c.hInstance = GetModuleHandleA(nullptr);
  c.lpszClassName = "RemoteOther";
  ASSERT_NE(RegisterClassA(&c), 0);
  HWND other = CreateWindowExA(0, "RemoteOther", "Somebody else", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               c.hInstance, nullptr);
  ASSERT_NE(other, nullptr) << "no real window: is there a display?";
  const uint32_t number = Number(other);
  EXPECT_EQ(plat::WindowFromNumber(number), nullptr) << "not a window of the desktop's";

  char title[8] = {};
  ASSERT_TRUE(plat::RemoteWindowText(number, title, sizeof title));
  EXPECT_STREQ(title, "Somebod") << "at most max - 1 characters";

  // Which messages cross: numbers only, as on Linux.
  struct Case {
    uint32_t message;
    bool crosses;
  };
  for (const Case& k : {Case{WM_USER + 5, true}, Case{WM_SETTEXT, false}, Case{WM_GETTEXT, false},
                        Case{WM_NULL, true}}) {
    plat::LResult answer = 99;
    EXPECT_EQ(plat::RemoteSendMessage(number, k.message, 0, 0, &answer), k.crosses) << "message " << k.message;
    if (!k.crosses) {
      EXPECT_EQ(answer, 0);
    } else if (k.message == WM_USER + 5) {
      EXPECT_EQ(answer, 0x2323);
    }
  }
  char title2[32] = {};
  GetWindowTextA(other, title2, sizeof title2);
  EXPECT_STREQ(title2, "Somebody else") << "WM_SETTEXT did not cross";

  // WM_COPYDATA with its data, and the sender's real window.
  plat::WindowClass cls;
  cls.proc = plat::DefWindowProc;
  cls.className = "RemoteSender";
  ASSERT_NE(plat::RegisterClass(cls), 0);
  plat::WindowHandle sender = plat::CreateWindowEx(0, "RemoteSender", "", WS_POPUP, 0, 0, 8, 8, nullptr,
                                                   nullptr, nullptr, nullptr);
  ASSERT_NE(sender, nullptr);
  const char data[] = "VexlaPlay - V3.0c";
  plat::CopyData cd{0x1234, sizeof data, data};
  plat::LResult answer = 0;
  ASSERT_TRUE(plat::RemoteSendCopyData(number, sender, cd, &answer));
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(g_other.kind, 0x1234u);
  EXPECT_EQ(g_other.data, std::string(data, sizeof data));
  EXPECT_EQ(g_other.from, reinterpret_cast<WPARAM>(Real(plat::WindowNumber(sender))));
  plat::DestroyWindow(sender);

  DestroyWindow(other);
  EXPECT_FALSE(plat::RemoteWindowText(number, title, sizeof title)) << "a window that is gone";
  EXPECT_FALSE(plat::RemoteSendMessage(number, WM_USER + 5, 0, 0, &answer));
}

}  // namespace
