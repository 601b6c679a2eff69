// The headless backend's tables (headless/*.cpp), for its record.
#pragma once

#include "platform/backend.h"

namespace plat {
extern const FileOps HeadlessFiles;
extern const WaveOps HeadlessWave;
extern const DSoundOps HeadlessDSound;
extern const DisplayOps HeadlessDisplay;
extern const VideoMemoryOps HeadlessVideoMemory;
extern const WindowOps HeadlessWindow;
}  // namespace plat
