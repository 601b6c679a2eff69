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
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/remote.h"
#include "platform/window.h"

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

std::string PlayerBesideMe() {
  char self[PATH_MAX] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string dir(self, static_cast<size_t>(n));
    dir = dir.substr(0, dir.rfind('/') + 1);
    for (const char* rel : {"vexlaplw", "../../player/vexlaplw"}) {
      const std::string path = dir + rel;
      if (::access(path.c_str(), X_OK) == 0) return path;
    }
  }
  return "vexlaplw";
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
  if (player.empty()) player = PlayerBesideMe();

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
  const std::string handle = "/#" + std::to_string(plat::WindowNumber(window));

  std::vector<char*> childArgv;
  childArgv.push_back(player.data());
  childArgv.push_back(const_cast<char*>(handle.c_str()));
  for (auto& a : args) childArgv.push_back(a.data());
  childArgv.push_back(nullptr);
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child < 0) return 2;
  if (child == 0) {
    ::execvp(player.c_str(), childArgv.data());
    std::fprintf(stderr, "vexla-host: cannot start %s\n", player.c_str());
    ::_exit(127);
  }
  int status = 0;
  for (;;) {
    plat::Message m;
    while (plat::PeekMessage(&m, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessage(&m);
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    plat::WaitMessageTimeout(20);
  }
  // Messages that came in while the player was ending.
  plat::Message m;
  while (plat::PeekMessage(&m, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessage(&m);
  plat::DestroyWindow(window);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
