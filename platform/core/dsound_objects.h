// Inside the sound-buffer service: the sound object its handles point to
// (platform/core/dsound.cpp; its test API reads it too).
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/core/handle_registry.h"
#include "platform/dsound.h"
#include "platform/window.h"

namespace plat {

struct SoundObject : HandleObject {
  static constexpr HandleKind kKind = HandleKind::SoundObject;
  std::mutex mu;
  uint32_t refs = 1;
  WindowHandle window = nullptr;
  uint32_t level = 0;  // 0 until a cooperative level is set
};

namespace detail {
/// Registry guard: a handle is checked and its object's lock taken without
/// a release freeing the object in between.
extern std::mutex g_soundObjects;
}  // namespace detail

}  // namespace plat
