// Messages for a window number that names a window of this process: they
// never cross, on any system (platform/core/remote_rules.h).
#include "platform/core/remote_rules.h"

namespace plat::remote {

bool SendHere(uint32_t number, uint32_t message, WParam w, LParam l, LResult* answer) {
  WindowHandle local = WindowFromNumber(number);
  if (!local) return false;
  const LResult r = SendMessage(local, message, w, l);
  if (answer) *answer = r;
  return true;
}

bool SendCopyDataHere(uint32_t number, WindowHandle from, const CopyData& data, LResult* answer) {
  return SendHere(number, WM_COPYDATA, reinterpret_cast<WParam>(from), reinterpret_cast<LParam>(&data), answer);
}

}  // namespace plat::remote
