// The work of vexla.h's movie functions: each exported function
// (engine/exports.cpp) is a guarded wrapper over the Impl function of the
// same name, defined beside the logic it uses.
#pragma once

#include <cstdint>

#include "vexla.h"

namespace vexla {

// engine/open.cpp
VexlaMovie* VexlaOpenImpl(const void* name, uint32_t flags, uint32_t extra);
void VexlaCloseImpl(VexlaMovie* m);
uint32_t VexlaSimulateImpl(uint32_t speed);
// engine/frames.cpp
uint32_t VexlaDoFrameImpl(VexlaMovie* m);
void VexlaNextFrameImpl(VexlaMovie* m);
uint32_t VexlaWaitImpl(VexlaMovie* m);
void VexlaGotoImpl(VexlaMovie* m, uint32_t frame);
int32_t VexlaFrameRateImpl(int32_t rate);
// engine/summary.cpp
void VexlaSummaryImpl(VexlaMovie* m, VexlaSummaryData* s);
// engine/target.cpp, engine/screen.cpp, engine/rects.cpp
uint32_t VexlaToBufferImpl(VexlaMovie* m, int32_t x, int32_t y, int32_t pitch, uint32_t height, void* buffer,
                           uint32_t bottomUp);
void VexlaToScreenImpl(VexlaMovie* m, int32_t x, int32_t y, int32_t pitch, const uint16_t* banks,
                       VexlaBankRoutine bankRoutine);
uint32_t VexlaToBufferRectImpl(VexlaMovie* m, uint32_t mode);
// engine/remap.cpp
void VexlaColorRemapImpl(VexlaMovie* m, const void* palette, uint32_t count, uint32_t layout);
void VexlaColorTransImpl(VexlaMovie* m, const uint8_t* table);

}  // namespace vexla
