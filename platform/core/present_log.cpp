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
  std::string complainedAbout;  // the file said to be unwritable ("" none)
  std::map<WindowHandle, int64_t> frames;
};

Log& L() {
  static Log* log = new Log;  // presents may come at exit
  return *log;
}

// The file VEXLA_PRESENT_LOG names now ("" none).  The file is opened for
// each line and closed after it, so that nothing holds it open between
// presents: a program (or a test) may move or remove it once a movie ends,
// which Windows refuses for an open file.
std::string LogPath() {
  const char* env = std::getenv("VEXLA_PRESENT_LOG");
  return env ? env : "";
}

// Says once per file name that it cannot be written.  Called with the lock.
void ComplainLocked(Log& l, const std::string& path) {
  if (l.complainedAbout == path) return;
  std::perror(("vexla: VEXLA_PRESENT_LOG: cannot write " + path).c_str());
  l.complainedAbout = path;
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
  const std::string path = LogPath();
  if (path.empty()) return;
  // The clock is read only when there is a log: on the headless backend a
  // read counts (and may move a stepping clock).
  const uint32_t now = ClockMs();
  Log& l = L();
  std::lock_guard lock(l.mu);
  char line[160];
  int n = std::snprintf(line, sizeof line, "{\"ms\":%u,\"window\":%ju,\"rect\":[%d,%d,%d,%d]", now,
                        static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(window)), changed.left, changed.top,
                        changed.right - changed.left, changed.bottom - changed.top);
  if (auto it = l.frames.find(window); it != l.frames.end())
    n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), ",\"frame\":%jd", static_cast<intmax_t>(it->second));
  n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "}\n");
  std::FILE* f = std::fopen(path.c_str(), "a");
  if (!f) {
    ComplainLocked(l, path);
    return;
  }
  const bool written = std::fwrite(line, 1, static_cast<size_t>(n), f) == static_cast<size_t>(n);
  if (std::fclose(f) != 0 || !written) ComplainLocked(l, path);
}

void ForgetPresentFrame(WindowHandle window) {
  Log& l = L();
  std::lock_guard lock(l.mu);
  l.frames.erase(window);
}

}  // namespace detail
}  // namespace plat
