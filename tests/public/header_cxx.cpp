// The public header compiles on its own as C++, and every function it
// declares is noexcept there, so that no C++ caller need expect an exception.
#include "vexla.h"

static_assert(sizeof(VexlaSummaryData) == 21 * sizeof(uint32_t));
static_assert(OpenTrack0 == VexlaTrackFlag(0) && OpenTrack6 == 0x80000u);

namespace {
VexlaMovie* const m = nullptr;
static_assert(noexcept(VexlaOpen(nullptr, 0, 0)) && noexcept(VexlaClose(m)) && noexcept(VexlaSimulate(0)));
static_assert(noexcept(VexlaDoFrame(m)) && noexcept(VexlaNextFrame(m)) && noexcept(VexlaWait(m)) &&
              noexcept(VexlaGoto(m, 0)) && noexcept(VexlaFrameRate(0)) && noexcept(VexlaSummary(m, nullptr)));
static_assert(noexcept(VexlaToBuffer(m, 0, 0, 0, 0, nullptr, 0)) &&
              noexcept(VexlaToScreen(m, 0, 0, 0, nullptr, nullptr)) && noexcept(VexlaToBufferRect(m, 0)) &&
              noexcept(VexlaColorRemap(m, nullptr, 0, 0)) && noexcept(VexlaColorTrans(m, nullptr)));
static_assert(noexcept(VexlaSoundCheck()) && noexcept(VexlaSoundOnOff(m, 0)) && noexcept(VexlaVolumePan(m, 0, 0, 0)) &&
              noexcept(VexlaSoundInTrack(m, 0)) && noexcept(VexlaGetTrackData(m, nullptr, 0)) &&
              noexcept(VexlaSoundUseWin()) && noexcept(VexlaSoundUseDirectSound(nullptr)) &&
              noexcept(SetDirectSoundHWND(nullptr)) && noexcept(TimerFunc(0, 0, 0, 0, 0)) &&
              noexcept(donemarker(0, 0, 0, 0, 0)));
}  // namespace

int main() { return VexlaSimulate(0) == 0 ? 0 : 1; }
