// What vexla-host does differently on each system: finding, starting and
// watching the player (host_process_posix.cpp, host_process_win32.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

/// The player beside this program (in the build, also where the build puts
/// it), else the player's bare name for the system to find.
std::string PlayerBesideMe();
/// Whether other programs reach the window by the number; the reason in
/// `error` when not.
bool Reachable(uint32_t number, std::string* error);
/// Starts `player` with the arguments `argv` (argv[0] its name), calls
/// `serve` until it ends and answers its exit code; -1, with the reason
/// printed, when it cannot be started.
int RunPlayer(const std::string& player, const std::vector<std::string>& argv, void (*serve)());

}  // namespace host
