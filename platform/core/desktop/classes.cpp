// Window classes: registered by name (without regard to case), each with
// its procedure; a class with windows cannot be unregistered.
#include "platform/core/desktop/desktop.h"

namespace plat {
using namespace desktop;

// Answers the new atom, or 0 when the name is missing or empty, the procedure is null, or the name
// is taken in any mix of case.
uint16_t RegisterClass(const WindowClass& cls) {
  if (!cls.className || !*cls.className || !cls.proc) return 0;
  Lock lock(D().m);
  std::string key = Lower(cls.className);
  if (D().classes.count(key)) return 0;
  auto rec = std::make_unique<ClassRec>();
  rec->cls = cls;
  rec->name = cls.className;
  // The caller's strings may not outlive this call, so the record keeps its own copy of the name
  // and drops both pointers.
  rec->cls.className = nullptr;
  rec->cls.menuName = nullptr;
  rec->atom = D().nextAtom++;
  // After 0xFFFF the 16-bit counter wraps to 0, which means failure to callers, so it starts over
  // at 0xC000.
  if (D().nextAtom == 0) D().nextAtom = 0xC000;
  const uint16_t atom = rec->atom;
  D().classes[key] = std::move(rec);
  return atom;
}

bool UnregisterClass(const char* className, InstanceHandle) {
  Lock lock(D().m);
  auto it = D().classes.find(Lower(className));
  // Windows point to their ClassRec, and erasing frees it, so the count must be 0 first.
  if (it == D().classes.end() || it->second->windows > 0) return false;
  D().classes.erase(it);
  return true;
}

bool GetClassInfo(InstanceHandle, const char* className, WindowClass* cls) {
  Lock lock(D().m);
  auto it = D().classes.find(Lower(className));
  if (it == D().classes.end()) return false;
  if (cls) {
    *cls = it->second->cls;
    // The stored pointer is null, so the caller gets back the name it passed in, in its own
    // spelling.
    cls->className = className;
  }
  return true;
}

}  // namespace plat
