// The module operations of a backend (see platform/backend.h).
//
// Modules are looked up by name in static tables of the core (one per
// module, each function present or absent by configuration); a backend has
// a say where the machine has modules of its own: whether a module is
// there (the system's loader decides), whether one of its functions is,
// and which function a lookup answers.  The functions that do the work are
// the platform's own (the tables'), over the desktop that the backend
// shows, except where a backend answers one of its own that takes the
// system's call (a display mode, say).  Default for every entry: the
// core's tables alone.
#pragma once

#include "platform/module.h"

namespace plat {

struct ModuleOps {
  /// Loads the system's own module of that name (upper case, with its
  /// extension, "WING32.DLL") for one use, or takes the system module's
  /// handle (`system`: a module that is always loaded); answers the
  /// system's handle, null when the system has no such module.  Default:
  /// null.
  void* (*load)(const char* name, bool system) = nullptr;
  /// Ends one use of a handle that `load` answered (not for system modules).
  void (*free)(void* loaded) = nullptr;
  /// Whether the platform's own table is offered under a name for which
  /// `load` found nothing.  Default: true for every table.
  bool (*own_when_missing)(const char* name) = nullptr;
  /// The function a lookup of `function` in the module `name` answers:
  /// `own` (the table's), one of the backend's own of the same type, or null
  /// when the system's module `loaded` (null when the table stands in
  /// alone) has no function of that name.  Default: `own`.
  ModuleProc (*function)(const char* name, void* loaded, const char* function, ModuleProc own) = nullptr;
};

void FillDefaults(ModuleOps& ops);

}  // namespace plat
