// Message boxes (printed, recorded for VEXLA_MESSAGES, shown by the
// backend) and what the system says of itself: its metrics and version.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/desktop/desktop.h"
#include "platform/json.h"
#include "platform/gdi.h"
#include "platform/remote.h"

namespace plat {
using namespace desktop;

namespace {

// A box owned by a window of this process, or by `foreign`, the number of
// another process's window.
int ShowBox(WindowHandle owner, uint32_t foreign, const char* text, const char* title, uint32_t type) {
  const std::string t = title ? title : "", x = text ? text : "";
  // Only the icon bits of type are compared, so button flags in the low four bits make no
  // difference.
  const bool error = (type & 0xF0) == MB_ICONHAND;
  std::fprintf(stderr, "[%s] %s%s\n", t.c_str(), error ? "error: " : "", x.c_str());
  void* ownerNative = nullptr;
  {
    // The record is added and the owner's native pointer read under the lock, which ends with this
    // block because the backend is called further down.
    Lock lock(D().m);
    D().boxes.push_back({t, x, error, owner});
    if (Win* w = Find(owner)) ownerNative = w->native;
  }
  // With a file named here the backend is never asked to show the box: one JSON object is appended
  // as a line, and the answer is IDOK at once, even if the write failed.
  if (const char* file = std::getenv("VEXLA_MESSAGES"); file && *file) {
    const std::string line = "{\"title\": " + JsonString(t) + ", \"text\": " + JsonString(x) +
                             ", \"icon\": \"" + (error ? "error" : "none") + "\"}\n";
    std::FILE* f = std::fopen(file, "ab");
    if (!f || std::fwrite(line.data(), 1, line.size(), f) != line.size())
      std::fprintf(stderr, "vexla: cannot append the message box to %s\n", file);
    if (f) std::fclose(f);
    return IDOK;
  }
  // The other process's number counts only when there is no owner here. A number of 0 ends in the
  // plain call below with no native owner.
  if (foreign && !owner)
    B().message_box_for(foreign, x.c_str(), t.c_str(), error);
  else
    B().message_box(ownerNative, x.c_str(), t.c_str(), error);
  return IDOK;
}

}  // namespace

int MessageBox(WindowHandle owner, const char* text, const char* title, uint32_t type) {
  return ShowBox(owner, 0, text, title, type);
}

int RemoteMessageBox(uint32_t ownerNumber, const char* text, const char* title, uint32_t type) {
  return ShowBox(nullptr, ownerNumber, text, title, type);
}

// Horizontal and vertical frame metrics share one value, since a frame is equally thick on each
// side. An index not listed gives 0.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return ScreenWidth();
    case SM_CYSCREEN: return ScreenHeight();
    case SM_CYCAPTION: return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER: return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return kDialogFrame;
    case SM_CXFRAME:
    case SM_CYFRAME: return kThickFrame;
    default: return 0;
  }
}

uint32_t GetVersion() {
  Lock lock(D().m);
  return D().version;
}

}  // namespace plat
