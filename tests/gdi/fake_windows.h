// A small stand-in for the window service, for the drawing tests: windows
// with a client rectangle on the screen, shown or not, in z-order, one of
// them active, each with an optional procedure, and a record of the
// messages sent and the pictures presented.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/gdi_link.h"

namespace fake {

struct Sent {
  uint32_t message;
  uintptr_t w;
  intptr_t l;
};

struct FakeWindow {
  plat::detail::GdiRect client{};
  bool shown = true;
  plat::detail::GdiWindowProc proc = nullptr;
  std::vector<Sent> sent;
  std::vector<uint32_t> presented;  // the last picture presented
  int presentedW = 0, presentedH = 0, presents = 0;
};

struct Desktop {
  std::vector<std::unique_ptr<FakeWindow>> windows;  // z-order: front is the top
  FakeWindow* active = nullptr;
  std::map<std::string, plat::detail::GdiWindowProc> classes;
  std::vector<std::pair<bool, FakeWindow*>> fullScreen;
  plat::detail::GdiWindowLink previous_{};  // the window service's, put back at the end

  static Desktop*& Current() {
    static Desktop* d = nullptr;
    return d;
  }
  static FakeWindow* Of(plat::WindowHandle w) {
    Desktop* d = Current();
    if (!d) return nullptr;
    for (auto& f : d->windows)
      if (reinterpret_cast<plat::WindowHandle>(f.get()) == w) return f.get();
    return nullptr;
  }
  static plat::WindowHandle Handle(FakeWindow* f) { return reinterpret_cast<plat::WindowHandle>(f); }

  Desktop() {
    Current() = this;
    plat::detail::GdiWindowLink link{};
    link.client_rect = [](plat::WindowHandle w, plat::detail::GdiRect* r) {
      FakeWindow* f = Of(w);
      if (f) *r = f->client;
      return f != nullptr;
    };
    link.is_shown = [](plat::WindowHandle w) {
      FakeWindow* f = Of(w);
      return f && f->shown;
    };
    link.top_level = [](plat::WindowHandle* out, size_t max) {
      Desktop* d = Current();
      for (size_t i = 0; i < d->windows.size() && i < max; ++i) out[i] = Handle(d->windows[i].get());
      return d->windows.size();
    };
    link.top_level_of = [](plat::WindowHandle w) { return w; };
    link.active = [] { return Current()->active ? Handle(Current()->active) : nullptr; };
    link.send = [](plat::WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
      FakeWindow* f = Of(w);
      if (!f) return 0;
      f->sent.push_back(Sent{m, wp, lp});
      return f->proc ? f->proc(w, m, wp, lp) : 0;
    };
    link.default_proc = [](plat::WindowHandle, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; };
    link.register_class = [](const char* name, plat::detail::GdiWindowProc proc) {
      return Current()->classes.emplace(name, proc).second;
    };
    link.unregister_class = [](const char* name) { Current()->classes.erase(name); };
    link.set_full_screen = [](plat::WindowHandle w, bool on) { Current()->fullScreen.emplace_back(on, Of(w)); };
    link.present = [](plat::WindowHandle w, const uint32_t* rgb, int width, int height,
                      const plat::detail::GdiRect&) {
      FakeWindow* f = Of(w);
      if (!f) return;
      f->presented.assign(rgb, rgb + static_cast<size_t>(width) * height);
      f->presentedW = width;
      f->presentedH = height;
      ++f->presents;
    };
    previous_ = plat::detail::SetGdiWindowLink(link);
  }
  ~Desktop() {
    plat::detail::SetGdiWindowLink(previous_);
    Current() = nullptr;
  }

  /// A window at the bottom of the z-order (or the top with `top`).
  plat::WindowHandle Add(int left, int top, int width, int height, bool onTop = false) {
    auto f = std::make_unique<FakeWindow>();
    f->client = plat::detail::GdiRect{left, top, left + width, top + height};
    FakeWindow* raw = f.get();
    if (onTop) windows.insert(windows.begin(), std::move(f));
    else windows.push_back(std::move(f));
    return Handle(raw);
  }
  void Remove(plat::WindowHandle w) {
    FakeWindow* f = Of(w);
    if (active == f) active = nullptr;
    windows.erase(std::remove_if(windows.begin(), windows.end(), [f](auto& p) { return p.get() == f; }),
                  windows.end());
  }
  void Activate(plat::WindowHandle w) { active = Of(w); }
};

}  // namespace fake
