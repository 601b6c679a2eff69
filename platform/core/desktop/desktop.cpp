// The desktop's state and what every part of the window service reads of a
// window: the threads it belongs to, its frame and its client area.
#if defined(_WIN32)
#include <processthreadsapi.h>
#else
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <cctype>

#include "platform/core/desktop/desktop.h"
#include "platform/core/desktop/for_drawing.h"

namespace plat {
using namespace desktop;

namespace desktop {

Desktop& D() {
  static Desktop* d = [] {
    auto* desktop = new Desktop;  // lives to the very end: windows may go at exit
    detail::GdiDesktopStarted();
    return desktop;
  }();
  return *d;
}

uint32_t ThisThread() {
#if defined(_WIN32)
  thread_local uint32_t id = static_cast<uint32_t>(::GetCurrentThreadId());
#else
  thread_local uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
#endif
  return id;
}

#if defined(_WIN32)
uint32_t ThisProcess() { return static_cast<uint32_t>(::GetCurrentProcessId()); }
#else
uint32_t ThisProcess() { return static_cast<uint32_t>(getpid()); }
#endif

std::string Lower(const char* s) {
  std::string r = s ? s : "";
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

bool SameText(const std::string& a, const char* b) { return Lower(a.c_str()) == Lower(b); }

// The queue is made before it is entered, so that a failed allocation leaves
// no empty entry behind.
Queue& QueueOf(uint32_t thread) {
  if (auto it = D().queues.find(thread); it != D().queues.end()) return *it->second;
  auto q = std::make_unique<Queue>();
  return *(D().queues[thread] = std::move(q));
}

Frame FrameOf(uint32_t style, uint32_t exStyle) {
  int32_t f = 0;
  if (style & WS_THICKFRAME)
    f = kThickFrame;
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    f = kDialogFrame;
  else if (style & WS_BORDER)
    f = kBorder;
  const int32_t caption = (style & WS_CAPTION) == WS_CAPTION ? kCaption : 0;
  return {f, f + caption};
}

Frame FrameOf(const Win& w) {
  return w.fullScreen ? Frame{0, 0} : FrameOf(w.style, w.exStyle);
}

// The client area in screen coordinates (empty while minimized).
Rect ClientOnScreen(const Win& w) {
  if (w.Minimized()) return {w.rect.left, w.rect.top, w.rect.left, w.rect.top};
  const Frame f = FrameOf(w);
  Rect r{w.rect.left + f.side, w.rect.top + f.top, w.rect.right - f.side, w.rect.bottom - f.side};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

detail::NativeState StateOf(const Win& w) {
  detail::NativeState s;
  s.client = ClientOnScreen(w);
  if (w.Minimized()) {  // the native window keeps its size while minimized
    const Frame f = FrameOf(w);
    s.client = {w.restore.left + f.side, w.restore.top + f.top, w.restore.right - f.side,
                w.restore.bottom - f.side};
  }
  s.title = w.title;
  s.visible = w.Visible();
  s.minimized = w.Minimized();
  s.decorated = (w.style & (WS_CAPTION | WS_BORDER | WS_THICKFRAME)) || (w.exStyle & WS_EX_DLGMODALFRAME);
  s.topmost = w.Topmost();
  s.fullScreen = w.fullScreen;
  return s;
}

void Wake(uint32_t thread) {
  QueueOf(thread).cv.notify_all();
  if (thread != ThisThread()) B().wake();
}

// Notes the time the first window of the program was shown.
void MarkShown() {
  if (D().shown) return;
  D().shown = true;
  D().firstShown = ClockMs();
}

}  // namespace desktop

}  // namespace plat
