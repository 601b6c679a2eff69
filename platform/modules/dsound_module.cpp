// "DSOUND.DLL": the sound buffer library, loaded by name; its one function
// makes the sound object (platform/dsound.h).
#include <type_traits>

#include "platform/core/module_table.h"
#include "platform/dsound.h"

namespace plat::detail {
namespace {

static_assert(std::is_same_v<decltype(&DirectSoundCreate), DirectSoundCreateProc>);

const ModuleFunction kFunctions[] = {
    {"DirectSoundCreate", Proc(&DirectSoundCreate)},
};

}  // namespace

const ModuleTable DSoundModule = {"DSOUND.DLL", false, kFunctions, sizeof kFunctions / sizeof kFunctions[0],
                                  nullptr, nullptr};

}  // namespace plat::detail
