// The test API of the core services (platform/inspect.h): the backend
// choice, timers, sound objects and modules.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/core/backends.h"
#include "platform/core/dsound_objects.h"
#include "platform/core/module_state.h"
#include "platform/core/timer_queue.h"
#include "platform/inspect.h"

namespace plat {

// ------------------------------------------------------------ the choice

const char* BackendName() { return CurrentBackend().name; }

// Refuses null, a backend without a name, a name already in the list, and every call after the
// choice was made. The list keeps the pointer itself, so the Backend must live as long as the list
// does.
bool AddBackend(const Backend* backend) {
  if (detail::g_backendChosen || !backend || !backend->name) return false;
  // Names are compared by their text: two different pointers to equal strings still count as a
  // duplicate.
  for (const Backend* b : detail::KnownBackends())
    if (std::string(backend->name) == b->name) return false;
  detail::KnownBackends().push_back(backend);
  return true;
}

// ---------------------------------------------------------------- timers

namespace {
using timers::Queue;
using timers::TheQueue;
}  // namespace

// Answers a copy taken under the queue's lock, so the caller can read it without the lock.
std::vector<uint32_t> TimerPeriodsBegun() {
  Queue& q = TheQueue();
  std::lock_guard guard(q.lock);
  return q.periods;
}

size_t TimerEventCount() {
  Queue& q = TheQueue();
  std::lock_guard guard(q.lock);
  // A one-shot event whose callback is running is added to the live ones unless it was killed; a
  // running periodic event adds nothing. With two live events and a one-shot running, the answer
  // is 3.
  return q.live.size() + (q.running && !q.running->killed && !q.running->periodic ? 1 : 0);
}

// --------------------------------------------------------- sound objects

WindowHandle SoundObjectBoundWindow(SoundObjectHandle handle) {
  // The lock on all sound objects is taken first and held through the handle check; the object's
  // own mutex comes second.
  std::lock_guard guard(detail::g_soundObjects);
  SoundObject* o = CheckHandle<SoundObject>(handle);
  if (!o) return nullptr;
  std::lock_guard lock(o->mu);
  return o->window;
}

// --------------------------------------------------------------- modules

namespace {
using modules::LoadRecord;
using modules::Lock;
using modules::ModuleKey;
using modules::ParseAbsent;
using modules::S;
using modules::State;
}  // namespace

void ModulesSetAbsent(const char* list) {
  State& s = S();
  Lock lock(s.mu);
  s.absentRead = true;
  // A null list falls back to the environment variable, and as that may be unset, ParseAbsent can
  // be handed null.
  ParseAbsent(s, list ? list : std::getenv("VEXLA_MODULES_ABSENT"));
}

std::vector<ModuleLoadRecord> ModuleLoads() {
  State& s = S();
  Lock lock(s.mu);
  std::vector<ModuleLoadRecord> loads;
  for (const LoadRecord& r : s.loads) loads.push_back({r.name, r.errorMode, r.found});
  return loads;
}

// Works in two steps: under the lock it zeroes the uses and collects the modules that had any,
// then it calls their unloaded callbacks with the lock released, so that a callback may use
// functions that take s.mu. The collected pointers point into s.modules, whose elements must stay
// in place until the second loop ends.
void ModulesReset() {
  State& s = S();
  std::vector<Module*> loaded;
  {
    Lock lock(s.mu);
    for (Module& m : s.modules)
      if (m.uses > 0) {
        m.uses = 0;
        while (m.systemUses > 0) modules::ReleaseSystemUse(m);
        loaded.push_back(&m);
      }
    s.loads.clear();
  }
  for (Module* m : loaded)
    if (m->table->unloaded) m->table->unloaded();
}

// Answers 0 both for a module with no uses and for a name not in the table; a null name is looked
// up as an empty one.
int ModuleUses(const char* name) {
  State& s = S();
  Lock lock(s.mu);
  const std::string key = ModuleKey(name ? name : "");
  for (Module& m : s.modules)
    if (key == m.table->name) return m.uses;
  return 0;
}

// --------------------------------------------------------------- console

void ConsoleUse(int inputFd, int outputFd) {
  // The console in use is put back before the new descriptors take its place.
  ConsoleRestore();
  detail::ConsoleStart(inputFd, outputFd);
}

// ---------------------------------------------------------------- drives

std::vector<std::pair<char, std::string>> DiscDrivesIn(const std::string& mountTable) {
  std::vector<std::pair<char, std::string>> out;
  for (const DriveInfo& d : detail::DiscDrivesOfMountTable(mountTable)) out.emplace_back(d.letter, d.directory);
  return out;
}

}  // namespace plat
