// Every exported function of vexla.h, in one place and in one form: a thin
// wrapper that runs the Impl function of the same name (engine/exports.h,
// audio/exports.h) through Guard, so that a failure below (the platform
// layer throws when it cannot allocate) makes it answer the failure value
// its header documents, and no exception reaches a C caller.
#include "audio/exports.h"
#include "engine/exports.h"
#include "platform/guard.h"
#include "platform/dsound.h"

using plat::Guard;
using namespace vexla;

extern "C" {

// ----------------------------------------------------------------- movies

VEXLA_API VexlaMovie* VexlaOpen(const void* name, uint32_t flags, uint32_t extra) noexcept {
  // The result type is spelled out because a bare nullptr would not name VexlaMovie*.
  // VexlaOpenImpl catches what its later steps throw, so that it can release the half-built movie
  // itself; by the time null is answered here nothing is left to free.
  return Guard<VexlaMovie*>(nullptr, [&] { return VexlaOpenImpl(name, flags, extra); });
}
// A null movie is ignored. The Impl runs the sound shutdown in a Guard of its own, because a throw
// caught only out here would skip freeing the record.
VEXLA_API void VexlaClose(VexlaMovie* m) noexcept {
  Guard([&] { VexlaCloseImpl(m); });
}
// The speed is held for the whole library and copied into a movie at open, so a change does not
// reach movies already open.
VEXLA_API uint32_t VexlaSimulate(uint32_t speed) noexcept {
  return Guard(0u, [&] { return VexlaSimulateImpl(speed); });
}
// Answers 1 when the frame is late, even if OpenNeverSkip had it decoded anyway; 0 also covers a
// null movie and one whose reading failed.
VEXLA_API uint32_t VexlaDoFrame(VexlaMovie* m) noexcept {
  return Guard(0u, [&] { return VexlaDoFrameImpl(m); });
}
VEXLA_API void VexlaNextFrame(VexlaMovie* m) noexcept {
  Guard([&] { VexlaNextFrameImpl(m); });
}
// 1 means the frame is not due yet and 0 means go on, so the failure value lets a polling loop end
// instead of spinning.
VEXLA_API uint32_t VexlaWait(VexlaMovie* m) noexcept {
  return Guard(0u, [&] { return VexlaWaitImpl(m); });
}
// Frames count from 1, and 0 is taken as 1; going to the current frame does nothing.
VEXLA_API void VexlaGoto(VexlaMovie* m, uint32_t frame) noexcept {
  Guard([&] { VexlaGotoImpl(m, frame); });
}
// A positive rate comes back as a negative period in 10-microsecond units: 15 gives -(100000 / 15)
// = -6666. Zero and negative codes are kept as they are, and opens with OpenRateOverride use the
// result.
VEXLA_API int32_t VexlaFrameRate(int32_t rate) noexcept {
  return Guard(0, [&] { return VexlaFrameRateImpl(rate); });
}
VEXLA_API void VexlaSummary(VexlaMovie* m, VexlaSummaryData* s) noexcept {
  Guard([&] { VexlaSummaryImpl(m, s); });
}

// ---------------------------------------------------------------- targets

VEXLA_API uint32_t VexlaToBuffer(VexlaMovie* m, int32_t x, int32_t y, int32_t pitch, uint32_t height, void* buffer,
                                 uint32_t bottomUp) noexcept {
  return Guard(0u, [&] { return VexlaToBufferImpl(m, x, y, pitch, height, buffer, bottomUp); });
}
VEXLA_API void VexlaToScreen(VexlaMovie* m, int32_t x, int32_t y, int32_t pitch, const uint16_t* banks,
                             VexlaBankRoutine bankRoutine) noexcept {
  Guard([&] { VexlaToScreenImpl(m, x, y, pitch, banks, bankRoutine); });
}
VEXLA_API uint32_t VexlaToBufferRect(VexlaMovie* m, uint32_t mode) noexcept {
  return Guard(0u, [&] { return VexlaToBufferRectImpl(m, mode); });
}
VEXLA_API void VexlaColorRemap(VexlaMovie* m, const void* palette, uint32_t count, uint32_t layout) noexcept {
  Guard([&] { VexlaColorRemapImpl(m, palette, count, layout); });
}
VEXLA_API void VexlaColorTrans(VexlaMovie* m, const uint8_t* table) noexcept {
  Guard([&] { VexlaColorTransImpl(m, table); });
}

// ------------------------------------------------------------------ sound

VEXLA_API uint32_t VexlaSoundCheck(void) noexcept {
  return Guard(0u, [] { return VexlaSoundCheckImpl(); });
}
VEXLA_API uint32_t VexlaSoundOnOff(VexlaMovie* m, uint32_t on) noexcept {
  return Guard(0u, [&] { return VexlaSoundOnOffImpl(m, on); });
}
VEXLA_API uint32_t VexlaVolumePan(VexlaMovie* m, uint32_t tracks, uint32_t volume, uint32_t pan) noexcept {
  return Guard(0u, [&] { return VexlaVolumePanImpl(m, tracks, volume, pan); });
}
VEXLA_API uint32_t VexlaSoundInTrack(VexlaMovie* m, uint32_t tracks) noexcept {
  return Guard(0u, [&] { return VexlaSoundInTrackImpl(m, tracks); });
}
VEXLA_API uint32_t VexlaGetTrackData(VexlaMovie* m, void* destination, uint32_t track) noexcept {
  return Guard(0u, [&] { return VexlaGetTrackDataImpl(m, destination, track); });
}
VEXLA_API uint8_t VexlaSoundUseWin(void) noexcept {
  // The zero is typed so that it matches the uint8_t result; a plain 0 would be an int.
  return Guard(uint8_t{0}, [] { return VexlaSoundUseWinImpl(); });
}
VEXLA_API uint8_t VexlaSoundUseDirectSound(void* directSound) noexcept {
  return Guard(uint8_t{0}, [&] { return VexlaSoundUseDirectSoundImpl(directSound); });
}
VEXLA_API uint32_t SetDirectSoundHWND(void* window) noexcept {
  // Failure is a sound status here, not 0, because DirectSound codes use 0 for success.
  return Guard(static_cast<uint32_t>(plat::SoundUninitialized), [&] { return SetDirectSoundHWNDImpl(window); });
}
VEXLA_API void TimerFunc(uint32_t timer, uint32_t message, uintptr_t user, uintptr_t reserved1,
                         uintptr_t reserved2) noexcept {
  // There is no result to carry a failure, so it ends here.
  Guard([&] { TimerFuncImpl(timer, message, user, reserved1, reserved2); });
}
VEXLA_API void donemarker(uint32_t timer, uint32_t message, uintptr_t user, uintptr_t reserved1,
                          uintptr_t reserved2) noexcept {
  Guard([&] { donemarkerImpl(timer, message, user, reserved1, reserved2); });
}

}  // extern "C"
