// Modules by name: each a static table of functions, loaded with a count of
// uses, present or absent by configuration (VEXLA_MODULES_ABSENT) and, on a
// backend whose system has modules of its own, by what the system's loader
// finds (platform/module_backend.h).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/core/handle_registry.h"
#include "platform/core/module_table.h"
#include "platform/core/module_state.h"
#include "platform/module.h"

namespace plat {

// The modules there are: one line each.
namespace {
const detail::ModuleTable* const kTables[] = {
    &detail::Gdi32Module,
    &detail::WinGModule,
    &detail::DisplayDibModule,
    &detail::DSoundModule,
    &detail::User32Module,
};
constexpr size_t kTableCount = sizeof kTables / sizeof kTables[0];
}  // namespace

namespace {
void* NoSystemModule(const char*, bool) { return nullptr; }
void NoFree(void*) {}
bool OwnAlways(const char*) { return true; }
ModuleProc OwnFunction(const char*, void*, const char*, ModuleProc own) { return own; }
}  // namespace

void FillDefaults(ModuleOps& ops) {
  if (!ops.load) ops.load = NoSystemModule;
  if (!ops.free) ops.free = NoFree;
  if (!ops.own_when_missing) ops.own_when_missing = OwnAlways;
  if (!ops.function) ops.function = OwnFunction;
}

namespace modules {

static_assert(kTableCount == kModuleCount);

State::State() {
  for (size_t i = 0; i < kModuleCount; ++i) {
    modules[i].table = kTables[i];
    AddHandle(&modules[i]);
  }
}

State& S() {
  static State* s = new State;
  return *s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A module name as the tables hold it: upper case, ".DLL" when it has no
// extension of its own.
std::string ModuleKey(const std::string& name) {
  std::string key = Upper(name);
  const size_t slash = key.find_last_of("\\/");
  if (slash != std::string::npos) key.erase(0, slash + 1);
  if (key.find('.') == std::string::npos) key += ".DLL";
  return key;
}

void ParseAbsent(State& s, const char* list) {
  s.absent.clear();
  std::string all = list ? list : "";
  size_t start = 0;
  while (start < all.size()) {
    size_t comma = all.find(',', start);
    if (comma == std::string::npos) comma = all.size();
    std::string item = all.substr(start, comma - start);
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (!item.empty()) {
      const size_t colon = item.find(':');
      Absent a;
      a.module = ModuleKey(item.substr(0, colon));
      if (colon != std::string::npos) a.function = Upper(item.substr(colon + 1));
      if (colon == std::string::npos || !a.function.empty()) s.absent.push_back(a);
    }
    start = comma + 1;
  }
}

void ReleaseSystemUse(Module& m) {
  if (m.systemUses > 0) {
    --m.systemUses;
    CurrentBackend().module->free(m.loaded);
  }
  if (m.systemUses == 0) m.loaded = nullptr;
}

}  // namespace modules

namespace {

using namespace modules;

State& Ready() {
  State& s = S();
  if (!s.absentRead) {
    s.absentRead = true;
    ParseAbsent(s, std::getenv("VEXLA_MODULES_ABSENT"));
  }
  return s;
}

bool IsAbsent(const State& s, const std::string& key, const char* function) {
  const std::string f = function ? Upper(function) : std::string();
  for (const Absent& a : s.absent)
    if (a.module == key && (a.function.empty() || (function && a.function == f))) return true;
  return false;
}

const ModuleOps& Ops() { return *CurrentBackend().module; }

Module* Lookup(State& s, const char* name) {
  if (!name) return nullptr;
  const std::string key = ModuleKey(name);
  if (IsAbsent(s, key, nullptr)) return nullptr;
  for (Module& m : s.modules)
    if (key == m.table->name) {
      // A system module is there when the system has it (asked once).
      if (m.table->system && !m.systemAsked) {
        m.systemAsked = true;
        m.loaded = Ops().load(m.table->name, true);
        m.missing = !m.loaded && !Ops().own_when_missing(m.table->name);
      }
      return m.missing ? nullptr : &m;
    }
  return nullptr;
}

// One more use of a loadable module: the system's own module of its name
// when the system has one (each use counted by the system too), else the
// table alone where it may stand in; false when neither is there.
bool Use(Module& m) {
  void* loaded = Ops().load(m.table->name, false);
  if (!loaded && !Ops().own_when_missing(m.table->name)) return false;
  if (loaded) {
    m.loaded = loaded;
    ++m.systemUses;
  }
  ++m.uses;
  return true;
}

ModuleHandle ToHandle(Module* m) { return reinterpret_cast<ModuleHandle>(m); }

// Loads by name; records the load and the error mode in force.
Module* Load(const char* name) {
  State& s = S();
  Module* m = nullptr;
  bool first = false;
  {
    Lock lock(s.mu);
    Ready();
    m = Lookup(s, name);
    if (m && !m->table->system && !Use(*m)) m = nullptr;
    s.loads.push_back(LoadRecord{name ? name : "", s.errorMode, m != nullptr});
    if (!m) {
      if (!(s.errorMode & ErrorModeNoOpenFileErrorBox))
        std::fprintf(stderr, "vexla: the module %s cannot be found\n", name ? name : "(none)");
      return nullptr;
    }
    first = m->uses == 1 && !m->table->system;
  }
  if (first && m->table->loaded) m->table->loaded();
  return m;
}

}  // namespace

ModuleHandle ModuleLoad(const char* name) { return ToHandle(Load(name)); }

ModuleHandle ModuleFind(const char* name) {
  State& s = S();
  Lock lock(s.mu);
  Ready();
  Module* m = Lookup(s, name);
  return m && (m->table->system || m->uses > 0) ? ToHandle(m) : nullptr;
}

ModuleProc ModuleSymbol(ModuleHandle handle, const char* function) {
  State& s = S();
  Module* module = CheckHandle<Module>(handle);
  Lock lock(s.mu);
  Ready();
  if (!function || !module || (!module->table->system && module->uses == 0)) return nullptr;
  if (IsAbsent(s, module->table->name, function)) return nullptr;
  for (size_t i = 0; i < module->table->count; ++i)
    if (std::strcmp(module->table->functions[i].name, function) == 0)
      return Ops().function(module->table->name, module->loaded, function, module->table->functions[i].proc);
  return nullptr;
}

bool ModuleFree(ModuleHandle handle) {
  State& s = S();
  Module* module = CheckHandle<Module>(handle);
  bool last = false;
  {
    Lock lock(s.mu);
    if (!module) return false;
    if (module->table->system) return true;
    if (module->uses == 0) return false;
    last = --module->uses == 0;
    ReleaseSystemUse(*module);
  }
  if (last && module->table->unloaded) module->table->unloaded();
  return true;
}

uintptr_t ModuleRun(const char* name, const char* commandTail, int show) {
  (void)commandTail;
  (void)show;
  Module* m = Load(name);
  return m ? reinterpret_cast<uintptr_t>(m) : 2;
}

uint32_t SetErrorMode(uint32_t mode) {
  State& s = S();
  Lock lock(s.mu);
  const uint32_t old = s.errorMode;
  s.errorMode = mode;
  return old;
}

}  // namespace plat
