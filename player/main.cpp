// vexlaplw: the windowed movie player.
#include "player/entry.h"

int main(int argc, char** argv) { return player::PlayerMain(argc, argv); }
