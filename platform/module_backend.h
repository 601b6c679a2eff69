// The module operations of a backend (see platform/backend.h).
//
// Modules are looked up by name in static tables of the core (one per
// module, each function present or absent by configuration); a backend has
// a say only where a module needs something of the machine.  Default for
// every entry: the core's tables alone.
#pragma once

namespace plat {

struct ModuleOps {
  // Entries come with the modules service.
};

inline void FillDefaults(ModuleOps&) {}

}  // namespace plat
