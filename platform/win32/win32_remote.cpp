// Windows of other processes, on Windows: the modelled desktop's windows
// are not reachable from another process there (its Unix-domain sockets do
// not exist); the windows of other programs are the system's own, reached
// through its messages by the win32 backend.
#include <string>

#include "platform/remote.h"

namespace plat {
namespace {
constexpr char kReason[] =
    "windows of other processes are not reachable on the modelled desktop on Windows";
}

bool RemoteWindowText(uint32_t, char* text, int max) {
  if (text && max > 0) text[0] = '\0';
  return false;
}

bool RemoteSendMessage(uint32_t, uint32_t, WParam, LParam, LResult* answer) {
  if (answer) *answer = 0;
  return false;
}

bool RemoteSendCopyData(uint32_t, WindowHandle, const CopyData&, LResult* answer) {
  if (answer) *answer = 0;
  return false;
}

bool RemoteListen(std::string* error) {
  if (error) *error = kReason;
  return false;
}

}  // namespace plat
