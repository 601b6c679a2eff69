// Every exported function of vexlabuf.h, in one place and in one form: a
// thin wrapper that runs the Impl function of the same name
// (display/exports.h) through Guard, so that a failed allocation in the
// platform layer below makes it answer the failure value its header
// documents, and no exception reaches a C caller.
#include "display/exports.h"
#include "platform/guard.h"

using plat::Guard;
using namespace vexla::display;

extern "C" {

VEXLA_API VexlaBuffer* VexlaBufferOpen(void* window, uint32_t type, uint32_t width, uint32_t height,
                                       uint32_t stretchWidth, uint32_t stretchHeight) noexcept {
  return Guard<VexlaBuffer*>(nullptr,
                             [&] { return VexlaBufferOpenImpl(window, type, width, height, stretchWidth, stretchHeight); });
}
VEXLA_API void VexlaBufferClose(VexlaBuffer* b) noexcept {
  Guard([&] { VexlaBufferCloseImpl(b); });
}
VEXLA_API void VexlaBufferClear(VexlaBuffer* b, uint32_t colour) noexcept {
  Guard([&] { VexlaBufferClearImpl(b, colour); });
}
VEXLA_API uint32_t VexlaBufferFocused(VexlaBuffer* b) noexcept {
  return Guard(0u, [&] { return VexlaBufferFocusedImpl(b); });
}
VEXLA_API char* VexlaBufferString(char* text, uint32_t type) noexcept {
  return Guard<char*>(nullptr, [&] { return VexlaBufferStringImpl(text, type); });
}
VEXLA_API void VexlaBufferNewPalette(VexlaBuffer* b, const void* palette, uint32_t flags) noexcept {
  Guard([&] { VexlaBufferNewPaletteImpl(b, palette, flags); });
}
VEXLA_API uint32_t VexlaBufferSetPalette(VexlaBuffer* b) noexcept {
  return Guard(0u, [&] { return VexlaBufferSetPaletteImpl(b); });
}
VEXLA_API uint32_t VexlaBufferBlit(VexlaBuffer* b, void* context, uint32_t dx, uint32_t dy, uint32_t x, uint32_t y,
                                   uint32_t w, uint32_t h) noexcept {
  return Guard(0u, [&] { return VexlaBufferBlitImpl(b, context, dx, dy, x, y, w, h); });
}
VEXLA_API uint32_t VexlaSetSystemRes(uint32_t mode) noexcept {
  return Guard(0u, [&] { return VexlaSetSystemResImpl(mode); });
}

}  // extern "C"
