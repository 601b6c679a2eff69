// Typed handles: a handle is checked against the registry before anything
// reads through it, so a closed, foreign or wrong-kind handle is refused.
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/handle_registry.h"
#include "platform/inspect.h"
#include "platform/wave.h"

namespace {

// Registers objects by hand and looks them up again, then offers a closed wave device to the wave
// calls. Thing and Other differ only in kKind, so a lookup that asks for the other type tests the
// kind alone. AddHandle makes an object findable by its address and by the identifier it returns,
// until HandleRemove. The tests own their objects and remove them from the registry before they
// are freed.
struct Thing : plat::HandleObject {
  static constexpr plat::HandleKind kKind = plat::HandleKind::Window;
};
struct Other : plat::HandleObject {
  static constexpr plat::HandleKind kKind = plat::HandleKind::Palette;
};

TEST(Handles, OnlyLiveHandlesOfTheirOwnKindPass) {
  auto a = std::make_unique<Thing>();
  auto b = std::make_unique<Thing>();
  const uint32_t ida = plat::AddHandle(a.get());
  const uint32_t idb = plat::AddHandle(b.get());
  EXPECT_NE(ida, 0u);
  EXPECT_NE(ida, idb);
  EXPECT_EQ(plat::CheckHandle<Thing>(a.get()), a.get());
  EXPECT_EQ(plat::CheckHandleId<Thing>(idb), b.get());
  EXPECT_EQ(plat::CheckHandle<Other>(a.get()), nullptr);  // the wrong kind
  EXPECT_EQ(plat::CheckHandleId<Other>(ida), nullptr);
  // A plain int has no handle data to look at, so the refusal has to come from its address being
  // unknown.
  int local = 0;
  EXPECT_EQ(plat::CheckHandle<Thing>(&local), nullptr);  // never registered
  EXPECT_EQ(plat::CheckHandle<Thing>(nullptr), nullptr);
  plat::HandleRemove(a.get());
  // The object is still allocated here; it is refused because it left the registry, not because
  // its memory is gone.
  EXPECT_EQ(plat::CheckHandle<Thing>(a.get()), nullptr);
  EXPECT_EQ(plat::CheckHandleId<Thing>(ida), nullptr);
  // Identifiers are not given again.
  const uint32_t again = plat::AddHandle(a.get());
  // The same address registered again gets a new identifier, so a kept copy of the old one cannot
  // come to name the new registration.
  EXPECT_NE(again, ida);
  plat::HandleRemove(a.get());
  plat::HandleRemove(b.get());
  plat::HandleRemove(b.get());  // twice: nothing
}

TEST(Handles, WaveCallsRefuseAHandleThatNamesNoOpenDevice) {
  const plat::WaveFormat format = plat::PcmFormat(11025, false, false);
  plat::WaveHandle dev = nullptr;
  ASSERT_EQ(plat::WaveOutOpen(&dev, plat::WaveMapper, &format), plat::WaveOk);
  uint8_t pcm[16] = {};
  plat::WaveHeader h{};
  h.data = pcm;
  h.bufferLength = sizeof pcm;
  // The header passes on the open device, so the refusals further down are due to the handle and
  // not to the header.
  EXPECT_EQ(plat::WaveOutPrepareHeader(dev, &h), plat::WaveOk);
  EXPECT_EQ(plat::WaveOutUnprepareHeader(dev, &h), plat::WaveOk);
  ASSERT_EQ(plat::WaveOutClose(dev), plat::WaveOk);

  // The closed device, and a pointer that never was one.
  Thing notADevice;
  // dev still holds its old value after the close. The Thing derives from HandleObject but was
  // never added, so having the right base is not enough.
  for (plat::WaveHandle bad : {dev, reinterpret_cast<plat::WaveHandle>(&notADevice)}) {
    uint32_t id = 0;
    EXPECT_EQ(plat::WaveOutPrepareHeader(bad, &h), plat::WaveInvalidHandle);
    EXPECT_EQ(plat::WaveOutWrite(bad, &h), plat::WaveInvalidHandle);
    EXPECT_EQ(plat::WaveOutReset(bad), plat::WaveInvalidHandle);
    EXPECT_EQ(plat::WaveOutGetId(bad, &id), plat::WaveInvalidHandle);
    // Closing is refused like the other calls, so a second close of the same device reports an
    // invalid handle.
    EXPECT_EQ(plat::WaveOutClose(bad), plat::WaveInvalidHandle);
  }
}

}  // namespace
