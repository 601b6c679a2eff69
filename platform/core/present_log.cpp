// The present log (present_log.h).
#include "platform/core/present_log.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/platform.h"

namespace plat {
namespace {

struct Log {
  std::mutex mu;
  std::string path;          // the file open now ("" none)
  std::FILE* file = nullptr;
  bool complained = false;
  std::map<WindowHandle, int64_t> frames;
};

Log& L() {
  static Log* log = new Log;  // presents may come at exit
  return *log;
}

// The file VEXLA_PRESENT_LOG names now, opened for appending; null when
// none is named or it cannot be written (said once).  Called with the lock.
std::FILE* FileLocked(Log& l) {
  const char* env = std::getenv("VEXLA_PRESENT_LOG");
  const std::string want = env ? env : "";
  if (want != l.path) {
    if (l.file) std::fclose(l.file);
    l.file = nullptr;
    l.path = want;
    l.complained = false;
    if (!want.empty()) l.file = std::fopen(want.c_str(), "a");
    if (!want.empty() && !l.file) {
      std::perror(("vexla: VEXLA_PRESENT_LOG: cannot write " + want).c_str());
      l.complained = true;
    }
  }
  return l.file;
}

}  // namespace

void SetPresentFrame(WindowHandle window, int64_t frame) {
  Log& l = L();
  std::lock_guard lock(l.mu);
  if (frame < 0)
    l.frames.erase(window);
  else
    l.frames[window] = frame;
}

namespace detail {

void LogPresent(WindowHandle window, const Rect& changed) {
  Log& l = L();
  {
    std::lock_guard lock(l.mu);
    if (!FileLocked(l)) return;
  }
  // The clock is read only when there is a log: on the headless backend a
  // read counts (and may move a stepping clock).
  const uint32_t now = ClockMs();
  std::lock_guard lock(l.mu);
  std::FILE* f = FileLocked(l);
  if (!f) return;
  char line[160];
  int n = std::snprintf(line, sizeof line, "{\"ms\":%u,\"window\":%ju,\"rect\":[%d,%d,%d,%d]", now,
                        static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(window)), changed.left, changed.top,
                        changed.right - changed.left, changed.bottom - changed.top);
  if (auto it = l.frames.find(window); it != l.frames.end())
    n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), ",\"frame\":%jd", static_cast<intmax_t>(it->second));
  n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "}\n");
  if (std::fwrite(line, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n) || std::fflush(f) != 0) {
    if (!l.complained) std::perror(("vexla: VEXLA_PRESENT_LOG: cannot write " + l.path).c_str());
    l.complained = true;
  }
}

void ForgetPresentFrame(WindowHandle window) {
  Log& l = L();
  std::lock_guard lock(l.mu);
  l.frames.erase(window);
}

}  // namespace detail
}  // namespace plat
