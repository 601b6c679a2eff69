// The work of vexla.h's sound functions: each exported function
// (engine/exports.cpp) is a guarded wrapper over the Impl function of the
// same name, defined beside the logic it uses.
#pragma once

#include <cstdint>

#include "vexla.h"

namespace vexla {

// audio/tracks.cpp
uint32_t VexlaSoundCheckImpl();
uint32_t VexlaSoundOnOffImpl(VexlaMovie* m, uint32_t on);
uint32_t VexlaVolumePanImpl(VexlaMovie* m, uint32_t tracks, uint32_t volume, uint32_t pan);
uint32_t VexlaSoundInTrackImpl(VexlaMovie* m, uint32_t tracks);
uint32_t VexlaGetTrackDataImpl(VexlaMovie* m, void* destination, uint32_t track);
// audio/waveout.cpp
uint8_t VexlaSoundUseWinImpl();
// audio/dsound.cpp
uint8_t VexlaSoundUseDirectSoundImpl(void* directSound);
uint32_t SetDirectSoundHWNDImpl(void* window);
void TimerFuncImpl(uint32_t timer, uint32_t message, uintptr_t user, uintptr_t reserved1, uintptr_t reserved2);
void donemarkerImpl(uint32_t timer, uint32_t message, uintptr_t user, uintptr_t reserved1, uintptr_t reserved2);

}  // namespace vexla
