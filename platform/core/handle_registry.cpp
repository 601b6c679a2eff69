// The handle registry: live objects by address and by identifier.
#include "platform/core/handle_registry.h"

#include <cstddef>
#include <mutex>
#include <unordered_map>

namespace plat {
namespace {

// Two maps index the same records, one by address and one by identifier, and both change under one
// lock, so callers find a record in both or in neither. HandleAdd fills in the kind and
// identifier, HandleRemove takes the record out again, and the lookups answer only when the stored
// kind matches. The pointer a caller passes to a lookup is just a map key; the record is read
// through the stored pointer once the key is found.
struct Registry {
  std::mutex lock;
  std::unordered_map<const void*, HandleObject*> byAddress;
  std::unordered_map<uint32_t, HandleObject*> byId;
  uint32_t lastId = 0;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // lives as long as the process
  return *registry;
}

}  // namespace

uint32_t HandleAdd(HandleObject* object, HandleKind kind) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.lock);
  // After 0xFFFFFFFF the counter wraps to 0, which is skipped, as is an identifier still held by a
  // live object.
  do {
    ++r.lastId;
  } while (r.lastId == 0 || r.byId.count(r.lastId));  // 0 is no handle
  object->kind = kind;
  object->id = r.lastId;
  r.byAddress[object] = object;
  try {  // a failed allocation leaves the object unregistered, not half
    r.byId[object->id] = object;
  } catch (...) {
    r.byAddress.erase(object);
    object->id = 0;
    throw;
  }
  return object->id;
}

void HandleRemove(HandleObject* object) {
  if (!object) return;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.lock);
  auto it = r.byAddress.find(object);
  if (it == r.byAddress.end()) return;
  // The map key comes from the record itself, so id may be cleared only after this.
  r.byId.erase(object->id);
  r.byAddress.erase(it);
  object->id = 0;
}

HandleObject* HandleFind(const void* handle, HandleKind kind) {
  if (!handle) return nullptr;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.lock);
  auto it = r.byAddress.find(handle);
  return it != r.byAddress.end() && it->second->kind == kind ? it->second : nullptr;
}

HandleObject* HandleFromId(uint32_t id, HandleKind kind) {
  if (id == 0) return nullptr;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.lock);
  auto it = r.byId.find(id);
  return it != r.byId.end() && it->second->kind == kind ? it->second : nullptr;
}

size_t HandleCount(HandleKind kind) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.lock);
  size_t n = 0;
  for (const auto& [address, object] : r.byAddress) n += object->kind == kind;
  return n;
}

}  // namespace plat
