// vexla-host's player on Linux: fork and exec, waitpid.
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "host_process.h"

namespace host {

// Finds the player, forks and execs it, and polls for its end while the caller's callback runs.
// The polling loop has no pause of its own, so serve has to handle what came in and also wait a
// little. The player's exit code becomes the result, or 1 when a signal ended it.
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

// The window is offered through the layer's own sockets (RemoteListen).
bool Reachable(uint32_t number, std::string*) { return number != 0; }

int RunPlayer(const std::string& player, const std::vector<std::string>& argv, void (*serve)()) {
  std::vector<std::string> args = argv;
  std::vector<char*> childArgv;
  for (auto& a : args) childArgv.push_back(a.data());
  childArgv.push_back(nullptr);
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("vexla-host: cannot start the player");
    return -1;
  }
  if (child == 0) {
    ::execvp(player.c_str(), childArgv.data());
    // Reached in the child when exec failed. _exit leaves without flushing stdio buffers copied
    // from the parent or running its exit handlers.
    std::fprintf(stderr, "vexla-host: cannot start %s\n", player.c_str());
    ::_exit(127);
  }
  int status = 0;
  for (;;) {
    if (::waitpid(child, &status, WNOHANG) == child) break;
    serve();
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace host
