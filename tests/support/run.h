// Running a program as a user does, from the tests: through the shell, with
// what it writes captured.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace fixtures {

struct RunResult {
  int status;       ///< the exit status; -1 when the program did not exit normally
  std::string out;  ///< standard output and standard error, as written
};

/// Runs `command` through the shell with its standard error joined to its
/// standard output, and waits for it.
inline RunResult Run(const std::string& command) {
  std::string cmd = command + " 2>&1";
  RunResult r{-1, ""};
  FILE* p = ::popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

}  // namespace fixtures
