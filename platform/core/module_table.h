// The static table of one module: its name and its functions.  A module of
// the platform layer defines one and adds one line to the list in
// platform/core/module.cpp.
#pragma once

#include <cstddef>

#include "platform/module.h"

namespace plat::detail {

struct ModuleFunction {
  const char* name;
  ModuleProc proc;
};

struct ModuleTable {
  const char* name;  ///< upper case, with its extension ("WING32.DLL")
  bool system;       ///< always loaded, never unloaded
  const ModuleFunction* functions;
  size_t count;
  void (*loaded)();    ///< after the first load (null: nothing)
  void (*unloaded)();  ///< after the last free (null: nothing)
};

extern const ModuleTable Gdi32Module;
extern const ModuleTable WinGModule;
extern const ModuleTable DisplayDibModule;
extern const ModuleTable DSoundModule;
extern const ModuleTable User32Module;

template <typename F>
ModuleProc Proc(F f) {
  return reinterpret_cast<ModuleProc>(f);
}

}  // namespace plat::detail
