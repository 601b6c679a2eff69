// The typed handles of the desktop services.  Each kind of handle is a
// pointer to its own type, complete only inside its service's core, so that
// one kind cannot be passed where another is expected; the cores check every
// handle through the registry of platform/core/handle_registry.h before they use it.  The windows and
// messages service (platform/window.h) and the drawing and module services
// (platform/gdi.h, platform/module.h) share these declarations.
#pragma once

#include <cstdint>

#include "vexlawin.h"

namespace plat {

/// A window (the C type of vexlawin.h; WindowNumber gives the
/// number that names it on a command line).
using WindowHandle = ::VexlaWindow;
/// A menu (here only the system menu of a window).
struct MenuTag;
using MenuHandle = MenuTag*;
/// A device context (platform/gdi.h).
struct DeviceContextTag;
using DcHandle = DeviceContextTag*;
/// A loaded module or program instance (platform/module.h); a window class
/// and a window belong to one.
struct ModuleTag;
using ModuleHandle = ModuleTag*;
using InstanceHandle = ModuleHandle;

/// The number a handle stands for, and back.
template <class Handle>
inline uint32_t HandleValue(Handle h) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h));
}
template <class Handle>
inline Handle HandleFromValue(uint32_t value) {
  return reinterpret_cast<Handle>(static_cast<uintptr_t>(value));
}

}  // namespace plat
