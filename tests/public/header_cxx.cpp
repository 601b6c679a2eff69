// The public headers compile on their own as C++, and every function they
// declare is noexcept there, so that no C++ caller need expect an exception.
#include "vexlabuf.h"
#include "vexla.h"
#include "vexlawin.h"

#include <cstddef>
#include <cstring>

// Nearly all the checking here happens at compile time: structure sizes, offsets and constants
// first, then the noexcept promise of the functions, grouped by header. A declaration that loses
// noexcept stops the build. Only main runs, making a few real calls so that the program must also
// link with the library.
static_assert(sizeof(VexlaSummaryData) == 21 * sizeof(uint32_t));
static_assert(OpenTrack0 == VexlaTrackFlag(0) && OpenTrack6 == 0x80000u);
static_assert(offsetof(VexlaBuffer, Palette) == 15 * sizeof(uint32_t));
// 15 fields of 4 bytes and a 1024-byte palette put this at 1084, the same offset the C test
// expects.
static_assert(offsetof(VexlaBuffer, PaletteType) == 15 * sizeof(uint32_t) + 1024);
static_assert(PaletteBufferLayout == 6 && BufferRedrawn == 256);

namespace {
// A null pointer is enough, since noexcept never evaluates its operand: none of the calls below is
// made.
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
VexlaBuffer* const b = nullptr;
static_assert(noexcept(VexlaBufferOpen(nullptr, 0, 0, 0, 0, 0)) && noexcept(VexlaBufferClose(b)) &&
              noexcept(VexlaBufferClear(b, 0)) && noexcept(VexlaBufferFocused(b)) &&
              noexcept(VexlaBufferString(nullptr, 0)) && noexcept(VexlaBufferNewPalette(b, nullptr, 0)) &&
              noexcept(VexlaBufferSetPalette(b)) && noexcept(VexlaBufferBlit(b, nullptr, 0, 0, 0, 0, 0, 0)) &&
              noexcept(VexlaSetSystemRes(0)));
// The handle type accepts nullptr itself, so it takes no asterisk, unlike m and b.
VexlaWindow const w = nullptr;
static_assert(noexcept(VexlaWindowCreate(nullptr, 0, 0)) && noexcept(VexlaWindowPump(w)) &&
              noexcept(VexlaWindowWait(w, 0)) && noexcept(VexlaWindowReadKey(w)) &&
              noexcept(VexlaWindowAdoptSdl(nullptr)) && noexcept(VexlaWindowDestroy(w)));
}  // namespace

int main() {
  char text[32];
  // The result must point just past the 21 characters written, so the caller can go on appending
  // there.
  if (VexlaBufferString(text, BufferDib) != text + std::strlen("Standard Windows DIBs")) return 2;
  VexlaBufferClose(nullptr);
  return VexlaSimulate(0) == 0 ? 0 : 1;
}
