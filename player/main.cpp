// vexlaplw: the windowed movie player.
#include "player/entry.h"

#if defined(_WIN32)
#include <windows.h>

// On Windows the player reads its real command line, as typed or as the
// system passes a file dropped on the program's icon (its name in quotes).
int main() { return player::PlayerMainCommand(player::CommandAfterProgram(GetCommandLineA())); }
#else
int main(int argc, char** argv) { return player::PlayerMain(argc, argv); }
#endif
