// Typed handles, checked in one place.
//
// Every object a platform service hands out (a wave device, a timer, and
// later a window, a device context, a palette, a sound buffer) is a record
// deriving from HandleObject, with a `static constexpr HandleKind kKind`.
// Its handle is a pointer to that record (`WaveDevice*`, `Window*`, ...); the
// service's core registers the record when it is made (HandleAdd), checks
// every handle a caller passes (CheckHandle) before it touches the record or
// gives it to a backend, and unregisters it before it is freed
// (HandleRemove).  A check never reads through the pointer it checks: a
// stale, foreign or wrong-kind handle is refused without touching memory.
// Each registered object also has a 32-bit identifier, unique in the
// process and never reused, for services whose handles are numbers (timer
// identifiers): HandleFromId.
//
// The registry is the platform layer's own (exported only from its test
// build, for the registry's tests).  It is shared by all threads (one lock, held only for the
// lookup).  Keeping an object alive while it is used is its service's part:
// a service that can close an object on one thread while another uses it
// locks for that itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace plat {

enum class HandleKind : uint8_t {
  None = 0,
  WaveDevice,
  Timer,
  Window,
  DeviceContext,
  Bitmap,
  Palette,
  Module,
  SoundObject,
  SoundBuffer,
  Menu,
};

/// The part of every handle object that the registry owns.
struct HandleObject {
  HandleKind kind = HandleKind::None;
  uint32_t id = 0;  ///< set by HandleAdd; 0 while not registered
};

/// Registers `object` as a live handle of `kind`; returns its identifier.
PLAT_INSPECT uint32_t HandleAdd(HandleObject* object, HandleKind kind);
/// Unregisters `object` (nothing when it is not registered).
PLAT_INSPECT void HandleRemove(HandleObject* object);
/// `handle` if it is a live handle of `kind`, else null.
PLAT_INSPECT HandleObject* HandleFind(const void* handle, HandleKind kind);
/// The live object of `kind` with identifier `id`, else null.
PLAT_INSPECT HandleObject* HandleFromId(uint32_t id, HandleKind kind);
/// Live handles of `kind` (for leak checks).
PLAT_INSPECT size_t HandleCount(HandleKind kind);

/// The live object of type T that `handle` names, or null.
template <class T>
T* CheckHandle(const void* handle) {
  return static_cast<T*>(HandleFind(handle, T::kKind));
}

/// The live object of type T with identifier `id`, or null.
template <class T>
T* CheckHandleId(uint32_t id) {
  return static_cast<T*>(HandleFromId(id, T::kKind));
}

/// Registers a new object of type T (its kind from T::kKind).
template <class T>
uint32_t AddHandle(T* object) {
  return HandleAdd(object, T::kKind);
}

}  // namespace plat
