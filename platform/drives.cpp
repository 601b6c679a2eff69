// Drives: which directory a drive letter stands for.
#include "platform/platform.h"

namespace plat {

std::optional<std::string> DriveRoot(char) { return std::nullopt; }

}  // namespace plat
