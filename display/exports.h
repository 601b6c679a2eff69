// The work of vexlabuf.h's functions: each exported function
// (display/exports.cpp) is a guarded wrapper over the Impl function of the
// same name, defined beside the logic it uses.
#pragma once

#include <cstdint>

#include "vexlabuf.h"

namespace vexla::display {

// display/buffer.cpp
VexlaBuffer* VexlaBufferOpenImpl(void* window, uint32_t type, uint32_t width, uint32_t height, uint32_t stretchWidth,
                                 uint32_t stretchHeight);
void VexlaBufferCloseImpl(VexlaBuffer* b);
void VexlaBufferClearImpl(VexlaBuffer* b, uint32_t colour);
uint32_t VexlaBufferFocusedImpl(VexlaBuffer* b);
char* VexlaBufferStringImpl(char* text, uint32_t type);
void VexlaBufferNewPaletteImpl(VexlaBuffer* b, const void* palette, uint32_t flags);
uint32_t VexlaBufferSetPaletteImpl(VexlaBuffer* b);
uint32_t VexlaBufferBlitImpl(VexlaBuffer* b, void* context, uint32_t dx, uint32_t dy, uint32_t x, uint32_t y,
                             uint32_t w, uint32_t h);
// display/resolution.cpp
uint32_t VexlaSetSystemResImpl(uint32_t mode);

}  // namespace vexla::display
