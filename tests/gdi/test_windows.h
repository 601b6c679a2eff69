// Real windows of the headless desktop for the drawing tests: pop-up windows
// without a frame (the client area is the whole window) where a test puts
// them, shown or not, on top of the z-order or at its bottom, and a record
// of the palette messages each was sent.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/gdi.h"
#include "platform/inspect.h"
#include "platform/window.h"

namespace gdit {

struct SentMessage {
  uint32_t message;
  uintptr_t w;
  intptr_t l;
};

class Windows {
 public:
  Windows() {
    plat::HeadlessWindowsReset();
    plat::WindowClass cls;
    cls.proc = Proc;
    cls.className = kClass;
    EXPECT_NE(plat::RegisterClass(cls), 0);
    Sent().clear();
  }
  ~Windows() { Clear(); }

  /// Destroys the windows made here as a program does (the drawing service
  /// drops their surfaces), then whatever else is on the desktop.
  void Clear() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) plat::DestroyWindow(*it);
    made_.clear();
    Sent().clear();
    plat::HeadlessWindowsReset();
  }

  /// A window whose client area is (left, top, width, height) on the screen,
  /// at the bottom of the z-order (or the top with `onTop`), not active.
  plat::WindowHandle Add(int left, int top, int width, int height, bool onTop = false, bool shown = true,
                         const char* className = kClass) {
    plat::WindowHandle w = plat::CreateWindowEx(0, className, "", plat::WS_POPUP, left, top, width, height,
                                                nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(w, nullptr);
    plat::SetWindowPos(w, onTop ? plat::HWND_TOP : plat::HWND_BOTTOM, 0, 0, 0, 0,
                       plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOACTIVATE | (shown ? plat::SWP_SHOWWINDOW : 0));
    made_.push_back(w);
    return w;
  }
  void Remove(plat::WindowHandle w) {
    plat::DestroyWindow(w);
    made_.erase(std::remove(made_.begin(), made_.end(), w), made_.end());
  }
  /// Activates the window; what activating sent (MsgQueryNewPalette) is
  /// forgotten, so that Of() holds what came after.
  void Activate(plat::WindowHandle w) {
    plat::SetActiveWindow(w);
    Sent().clear();
  }
  /// The palette messages the window was sent, oldest first.
  static std::vector<SentMessage> Of(plat::WindowHandle w) { return Sent()[w]; }

 private:
  static constexpr const char* kClass = "DrawingTestWindow";
  static std::map<plat::WindowHandle, std::vector<SentMessage>>& Sent() {
    static std::map<plat::WindowHandle, std::vector<SentMessage>> sent;
    return sent;
  }
  static plat::LResult Proc(plat::WindowHandle w, uint32_t m, plat::WParam wp, plat::LParam lp) {
    if (m == plat::MsgPaletteChanged || m == plat::MsgQueryNewPalette) Sent()[w].push_back({m, wp, lp});
    return plat::DefWindowProc(w, m, wp, lp);
  }
  std::vector<plat::WindowHandle> made_;
};

}  // namespace gdit
