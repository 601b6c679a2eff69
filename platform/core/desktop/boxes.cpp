// Message boxes (printed, recorded for VEXLA_MESSAGES, shown by the
// backend) and what the system says of itself: its metrics and version.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/desktop/desktop.h"
#include "platform/gdi.h"

namespace plat {
using namespace desktop;

namespace {

// The JSON text of a string: printable ASCII and valid UTF-8 as they are,
// every other byte as \u00XX of its Latin-1 meaning.
std::string Json(const std::string& s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    char buf[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      size_t n = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
      if (c >= 0xF5) n = 0;
      bool ok = n > 0 && i + n <= s.size();
      for (size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
      if (ok) {
        out.append(s, i, n);
        i += n - 1;
      } else {
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      }
    }
  }
  return out + "\"";
}

}  // namespace

int MessageBox(WindowHandle owner, const char* text, const char* title, uint32_t type) {
  const std::string t = title ? title : "", x = text ? text : "";
  const bool error = (type & 0xF0) == MB_ICONHAND;
  std::fprintf(stderr, "[%s] %s%s\n", t.c_str(), error ? "error: " : "", x.c_str());
  void* ownerNative = nullptr;
  {
    Lock lock(D().m);
    D().boxes.push_back({t, x, error, owner});
    if (Win* w = Find(owner)) ownerNative = w->native;
  }
  if (const char* file = std::getenv("VEXLA_MESSAGES"); file && *file) {
    const std::string line = "{\"title\": " + Json(t) + ", \"text\": " + Json(x) +
                             ", \"icon\": \"" + (error ? "error" : "none") + "\"}\n";
    std::FILE* f = std::fopen(file, "ab");
    if (!f || std::fwrite(line.data(), 1, line.size(), f) != line.size())
      std::fprintf(stderr, "vexla: cannot append the message box to %s\n", file);
    if (f) std::fclose(f);
    return IDOK;
  }
  B().message_box(ownerNative, x.c_str(), t.c_str(), error);
  return IDOK;
}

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
