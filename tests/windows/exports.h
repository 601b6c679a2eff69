/* The 33 exports of vexla.dll and vexlaplw.exe, for the test programs that
 * take them by name from the module, and the types of the movie functions
 * they call through. */
#ifndef VEXLA_TEST_EXPORTS_H
#define VEXLA_TEST_EXPORTS_H

#include "vexla.h"

/* Every exported name, in the order of the library's export list. */
static const char *const kExports[] = {
    "VexlaOpen", "VexlaClose", "VexlaSimulate", "VexlaDoFrame", "VexlaNextFrame", "VexlaWait",
    "VexlaGoto", "VexlaFrameRate", "VexlaSummary", "VexlaToBuffer", "VexlaToScreen",
    "VexlaToBufferRect", "VexlaColorRemap", "VexlaColorTrans", "VexlaSoundCheck", "VexlaSoundOnOff",
    "VexlaVolumePan", "VexlaSoundInTrack", "VexlaGetTrackData", "VexlaSoundUseWin",
    "VexlaSoundUseDirectSound", "SetDirectSoundHWND", "TimerFunc", "donemarker", "VexlaBufferOpen",
    "VexlaBufferClose", "VexlaBufferClear", "VexlaBufferFocused", "VexlaBufferString",
    "VexlaBufferNewPalette", "VexlaBufferSetPalette", "VexlaBufferBlit", "VexlaSetSystemRes"};
#define EXPORT_COUNT (sizeof kExports / sizeof kExports[0])

/* Any function, as taken from the module; called through its own type. */
typedef void (*AnyFn)(void);
typedef VexlaMovie *(*OpenFn)(const void *, uint32_t, uint32_t);
typedef void (*CloseFn)(VexlaMovie *);
typedef uint32_t (*DoFrameFn)(VexlaMovie *);
typedef void (*NextFrameFn)(VexlaMovie *);
typedef uint32_t (*ToBufferFn)(VexlaMovie *, int32_t, int32_t, int32_t, uint32_t, void *, uint32_t);
typedef uint32_t (*ToBufferRectFn)(VexlaMovie *, uint32_t);

#endif
