// vexla-host's player on Windows: CreateProcess with this program's own
// standard handles, and the process handle watched.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>

#include "host_process.h"

namespace host {
namespace {

/// One argument of a command line as the player reads it: in double quotes
/// when it holds a blank or is empty (the player's names take no escapes).
std::string Quoted(const std::string& a) {
  if (!a.empty() && a.find_first_of(" \t") == std::string::npos) return a;
  return "\"" + a + "\"";
}

std::string SystemReason(DWORD error) {
  char text[256] = {};
  const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                   text, sizeof text - 1, nullptr);
  std::string reason(text, n);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) reason.pop_back();
  return reason.empty() ? "error " + std::to_string(error) : reason;
}

}  // namespace

std::string PlayerBesideMe() {
  char self[MAX_PATH + 1] = {};
  const DWORD n = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
  if (n > 0 && n < MAX_PATH) {
    std::string path(self, n);
    path = path.substr(0, path.find_last_of("\\/") + 1) + "vexlaplw.exe";
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return path;
  }
  return "vexlaplw.exe";
}

// The number must be the handle of a real window: with no desktop to make
// windows on, the window is the layer's alone and no other program finds it.
bool Reachable(uint32_t number, std::string* error) {
  HWND hwnd = reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int32_t>(number)));
  if (number != 0 && ::IsWindow(hwnd)) return true;
  if (error) *error = "the system made no real window for it (no desktop?)";
  return false;
}

int RunPlayer(const std::string& player, const std::vector<std::string>& argv, void (*serve)()) {
  std::string command;
  for (const std::string& a : argv) command += (command.empty() ? "" : " ") + Quoted(a);
  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;  // the player writes where this program does
  start.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  start.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  std::string line = command;  // CreateProcessA may write into the command line
  std::fflush(stdout);
  // With no path, the system searches for the program (the folder of this
  // program, the current one, PATH) as for a name typed at a prompt.
  const bool path = player.find_first_of("\\/:") != std::string::npos;
  if (!::CreateProcessA(path ? player.c_str() : nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &start, &child)) {
    std::fprintf(stderr, "vexla-host: cannot start %s: %s\n", player.c_str(), SystemReason(::GetLastError()).c_str());
    return -1;
  }
  ::CloseHandle(child.hThread);
  while (::WaitForSingleObject(child.hProcess, 0) == WAIT_TIMEOUT) serve();
  DWORD code = 1;
  if (!::GetExitCodeProcess(child.hProcess, &code)) code = 1;
  ::CloseHandle(child.hProcess);
  return static_cast<int>(code);
}

}  // namespace host
