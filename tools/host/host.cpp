// vexla-host [--refuse] [--player PATH] [PLAYER ARGUMENTS...]
//
// Owns a hidden window titled "Vexlar for Windows" and starts the player
// (by default the vexlaplw beside this program, else the one on PATH) with
// "/#NUMBER" and the arguments.  It answers the player's 0x2723 with 0x2323
// (with --refuse it answers 0, so the player shows its own boxes and sends
// the version message at the end), prints what it receives, one line each:
//   handshake 0x2723 answered 0x2323
//   copydata kind 0x1234 bytes N text "..."
// and exits with the player's exit code.
//
// On Windows the window is a real one of the system's (its number is its
// handle) and the player is started with CreateProcess; elsewhere with fork
// and exec.  Only finding, starting and watching the player differ
// (host_process_win32.cpp, host_process_posix.cpp).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/remote.h"
#include "platform/window.h"
#include "host_process.h"

namespace {

bool g_refuse = false;

plat::LResult HostProc(plat::WindowHandle w, uint32_t message, plat::WParam wp, plat::LParam lp) {
  if (message == 0x2723) {
    const plat::LResult answer = g_refuse ? 0 : 0x2323;
    std::printf("handshake 0x2723 answered 0x%llX\n", static_cast<unsigned long long>(answer));
    std::fflush(stdout);
    return answer;
  }
  if (message == plat::WM_COPYDATA && lp) {
    const auto* cd = reinterpret_cast<const plat::CopyData*>(lp);
    const char* data = static_cast<const char*>(cd->data);
    const size_t n = data ? strnlen(data, cd->bytes) : 0;
    std::printf("copydata kind 0x%llX bytes %u text \"%.*s\"\n", static_cast<unsigned long long>(cd->kind), cd->bytes,
                static_cast<int>(n), data ? data : "");
    std::fflush(stdout);
    return 1;
  }
  return plat::DefWindowProc(w, message, wp, lp);
}

/// Takes the messages that came in (the player's sends among them) and
/// waits a little for more.
void Serve() {
  plat::Message m;
  while (plat::PeekMessage(&m, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessage(&m);
  plat::WaitMessageTimeout(20);
}

}  // namespace

int main(int argc, char** argv) {
  std::string player;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--refuse") {
      g_refuse = true;
    } else if (a == "--player" && i + 1 < argc) {
      player = argv[++i];
    } else {
      args.push_back(a);
    }
  }
  if (player.empty()) player = host::PlayerBesideMe();

  plat::WindowClass cls;
  cls.proc = HostProc;
  cls.className = "VexlarHost";
  if (!plat::RegisterClass(cls)) {
    std::fprintf(stderr, "vexla-host: cannot register the window class\n");
    return 2;
  }
  plat::WindowHandle window = plat::CreateWindowEx(0, "VexlarHost", "Vexlar for Windows", plat::WS_POPUP, 0, 0, 64, 64,
                                                   nullptr, nullptr, nullptr, nullptr);
  std::string error;
  if (!window || !plat::RemoteListen(&error)) {
    std::fprintf(stderr, "vexla-host: cannot offer the window to other programs: %s\n", error.c_str());
    return 2;
  }
  const uint32_t number = plat::WindowNumber(window);
  if (!host::Reachable(number, &error)) {
    std::fprintf(stderr, "vexla-host: cannot offer the window to other programs: %s\n", error.c_str());
    return 2;
  }
  const std::string handle = "/#" + std::to_string(number);

  std::vector<std::string> childArgv{player, handle};
  childArgv.insert(childArgv.end(), args.begin(), args.end());
  std::fflush(stdout);
  const int code = host::RunPlayer(player, childArgv, Serve);
  plat::Message m;  // messages that came in while the player was ending
  while (plat::PeekMessage(&m, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessage(&m);
  plat::DestroyWindow(window);
  return code < 0 ? 2 : code;
}
