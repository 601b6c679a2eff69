// "GDI32": the graphics library's functions that programs look up by name.
#include <type_traits>

#include "platform/core/module_table.h"
#include "platform/gdi.h"

namespace plat::detail {
namespace {

static_assert(std::is_same_v<decltype(&CreateDibSection), CreateDibSectionProc>);
static_assert(std::is_same_v<decltype(&SetDibColorTable), SetDibColorTableProc>);

const ModuleFunction kFunctions[] = {
    {"CreateDIBSection", Proc(&CreateDibSection)},
    {"SetDIBColorTable", Proc(&SetDibColorTable)},
};

}  // namespace

const ModuleTable Gdi32Module = {"GDI32.DLL", true, kFunctions, sizeof kFunctions / sizeof kFunctions[0],
                                 nullptr, nullptr};

}  // namespace plat::detail
