// The public header compiles on its own as C++.
#include "vexla.h"

static_assert(sizeof(VexlaSummaryData) == 21 * sizeof(uint32_t));
static_assert(OpenTrack0 == VexlaTrackFlag(0) && OpenTrack6 == 0x80000u);

int main() { return VexlaSimulate(0) == 0 ? 0 : 1; }
