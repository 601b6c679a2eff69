// Inside the module service: the modules there are, what is made absent,
// and the loads made (platform/core/module.cpp; its test API reads it too).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/handle_registry.h"
#include "platform/core/module_table.h"

namespace plat {

struct Module : HandleObject {
  static constexpr HandleKind kKind = HandleKind::Module;
  const detail::ModuleTable* table = nullptr;
  int uses = 0;
  // The system's own module of the name, when the backend's system has one
  // (platform/module_backend.h): its handle, and the uses it counts.  A
  // system module is asked for once; `missing` when the system lacks it.
  void* loaded = nullptr;
  int systemUses = 0;
  bool systemAsked = false;
  bool missing = false;
};

namespace modules {

inline constexpr size_t kModuleCount = 5;  // the tables of platform/core/module.cpp

struct Absent {
  std::string module, function;  // function empty: the whole module
};

/// One load (ModuleLoad or ModuleRun) and the error mode in force.
struct LoadRecord {
  std::string name;
  uint32_t errorMode;
  bool found;
};

struct State {
  std::recursive_mutex mu;
  Module modules[kModuleCount];
  bool absentRead = false;
  std::vector<Absent> absent;
  uint32_t errorMode = 0;
  std::vector<LoadRecord> loads;
  State();
};

/// The state (made on first use, never freed).
State& S();
using Lock = std::lock_guard<std::recursive_mutex>;
std::string Upper(std::string s);
/// A module name as the tables hold it: upper case, ".DLL" when it has no
/// extension of its own.
std::string ModuleKey(const std::string& name);
/// Makes the modules and functions of a VEXLA_MODULES_ABSENT list absent
/// (lock held).
void ParseAbsent(State& s, const char* list);
/// Gives the system back one use of its own module (lock held).
void ReleaseSystemUse(Module& m);

}  // namespace modules
}  // namespace plat
