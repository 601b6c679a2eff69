// The fixture of the window tests: a clean headless desktop per test and a
// window procedure that writes down the messages its windows get.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/inspect.h"
#include "platform/core/handle_registry.h"
#include "platform/gdi.h"
#include "platform/window.h"

namespace desktop {

using namespace plat;

/// What the recording procedure saw, one line per message, e.g. "a SIZE 314x216".
inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

/// The short names of the windows, for the log (set from the title at WM_NCCREATE).
inline std::map<WindowHandle, std::string>& Names() {
  static std::map<WindowHandle, std::string> names;
  return names;
}

inline std::string NameOf(WindowHandle h) {
  auto it = Names().find(h);
  return it == Names().end() ? (h ? "?" : "-") : it->second;
}

inline std::string Describe(WindowHandle h, uint32_t m, WParam w, LParam l) {
  char buf[96];
  const std::string n = NameOf(h);
  const unsigned lo = static_cast<unsigned>(l & 0xFFFF), hi = static_cast<unsigned>((l >> 16) & 0xFFFF);
  switch (m) {
    case WM_NCCREATE: return n + " NCCREATE";
    case WM_CREATE: return n + " CREATE";
    case WM_DESTROY: return n + " DESTROY";
    case WM_NCDESTROY: return n + " NCDESTROY";
    case WM_SIZE: std::snprintf(buf, sizeof buf, " SIZE %u %ux%u", static_cast<unsigned>(w), lo, hi); return n + buf;
    case WM_MOVE:
      std::snprintf(buf, sizeof buf, " MOVE %d,%d", static_cast<int16_t>(lo), static_cast<int16_t>(hi));
      return n + buf;
    case WM_SHOWWINDOW: return n + " SHOWWINDOW " + std::to_string(w);
    case WM_WINDOWPOSCHANGING: return n + " POSCHANGING";
    case WM_WINDOWPOSCHANGED: return n + " POSCHANGED";
    case WM_NCACTIVATE: return n + " NCACTIVATE " + std::to_string(w);
    case WM_ACTIVATE:
      std::snprintf(buf, sizeof buf, " ACTIVATE %u%s ", static_cast<unsigned>(w & 0xFFFF), (w >> 16) ? " min" : "");
      return n + buf + NameOf(reinterpret_cast<WindowHandle>(l));
    case WM_SETFOCUS: return n + " SETFOCUS " + NameOf(reinterpret_cast<WindowHandle>(w));
    case WM_KILLFOCUS: return n + " KILLFOCUS " + NameOf(reinterpret_cast<WindowHandle>(w));
    case WM_PAINT: return n + " PAINT";
    case WM_ERASEBKGND: return n + " ERASEBKGND";
    case WM_CLOSE: return n + " CLOSE";
    case WM_SYSCOMMAND: std::snprintf(buf, sizeof buf, " SYSCOMMAND %04X", static_cast<unsigned>(w)); return n + buf;
    case WM_KEYDOWN: std::snprintf(buf, sizeof buf, " KEYDOWN %02X", static_cast<unsigned>(w)); return n + buf;
    case WM_KEYUP: std::snprintf(buf, sizeof buf, " KEYUP %02X", static_cast<unsigned>(w)); return n + buf;
    case WM_SYSKEYDOWN: std::snprintf(buf, sizeof buf, " SYSKEYDOWN %02X", static_cast<unsigned>(w)); return n + buf;
    case WM_SYSKEYUP: std::snprintf(buf, sizeof buf, " SYSKEYUP %02X", static_cast<unsigned>(w)); return n + buf;
    case WM_CHAR: std::snprintf(buf, sizeof buf, " CHAR %u", static_cast<unsigned>(w)); return n + buf;
    case WM_SYSCHAR: std::snprintf(buf, sizeof buf, " SYSCHAR %u", static_cast<unsigned>(w)); return n + buf;
    case WM_QUERYNEWPALETTE: return n + " QUERYNEWPALETTE";
    default:
      std::snprintf(buf, sizeof buf, " %04X %llu %lld", m, static_cast<unsigned long long>(w),
                    static_cast<long long>(l));
      return n + buf;
  }
}

/// Writes each message down (not the caption queries), then the default handling.
inline LResult Recorder(WindowHandle h, uint32_t m, WParam w, LParam l) {
  if (m == WM_NCCREATE) Names()[h] = reinterpret_cast<const CreateParams*>(l)->title;
  if (m != WM_GETTEXT && m != WM_GETTEXTLENGTH && m != WM_NCHITTEST) Log().push_back(Describe(h, m, w, l));
  return DefWindowProc(h, m, w, l);
}

/// Takes and handles every waiting message (translated), as a program's pump does;
/// answers whether WM_QUIT was among them.
inline bool Pump() {
  Message m{};
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) return true;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  return false;
}

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessWindowsReset();
    Log().clear();
    Names().clear();
    WindowClass cls;
    cls.proc = Recorder;
    cls.className = "Recorder";
    ASSERT_NE(RegisterClass(cls), 0);
  }
  void TearDown() override {
    HeadlessWindowsReset();
    EXPECT_EQ(HandleCount(HandleKind::Window), 0u) << "a window handle outlived its window";
    EXPECT_EQ(HandleCount(HandleKind::Menu), 0u);
  }

  /// A pop-up window with a caption and system menu, 320 × 240 at (x, y).
  static WindowHandle Make(const char* name, int32_t x = 0, int32_t y = 0, uint32_t exStyle = 0,
                           WindowHandle owner = nullptr,
                           uint32_t style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX) {
    return CreateWindowEx(exStyle, "Recorder", name, style, x, y, 320, 240, owner, nullptr, nullptr, nullptr);
  }

  /// The log since the last call, and a fresh start.
  static std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(Log());
    return out;
  }
};

}  // namespace desktop
