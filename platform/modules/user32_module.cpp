// "USER32.DLL": the window system's functions that programs look up by name
// (the display-settings function, platform/display.h).  A system module,
// always loaded.
#include <type_traits>

#include "platform/core/module_table.h"
#include "platform/display.h"

namespace plat::detail {
namespace {

static_assert(std::is_same_v<decltype(&ChangeDisplaySettings), ChangeDisplaySettingsProc>);

const ModuleFunction kFunctions[] = {
    {"ChangeDisplaySettingsA", Proc(&ChangeDisplaySettings)},
};

}  // namespace

const ModuleTable User32Module = {"USER32.DLL", true, kFunctions, sizeof kFunctions / sizeof kFunctions[0],
                                  nullptr, nullptr};

}  // namespace plat::detail
