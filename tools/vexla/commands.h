// The commands of the vexla tool.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "vexla.h"

namespace cli {

using Args = std::vector<std::string>;

int Info(const Args& args);
int Dump(const Args& args);

/// Opens a movie for a command, or prints why it cannot and returns null.
VexlaMovie* OpenForCommand(const std::string& path, uint32_t flags, uint32_t extra = 0xFFFFFFFFu);

/// Shown height: twice the stored rows in the interlaced and doubled modes
/// (the engine has already doubled Height then).
inline uint32_t ShownHeight(const VexlaMovie* m) { return m->Height; }

}  // namespace cli
