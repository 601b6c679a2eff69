// VexlaSoundUseDirectSound when DSOUND.DLL is absent (VEXLA_MODULES_ABSENT,
// set for this program): nothing is installed, and the first movie with
// sound plays through the waveOut driver.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "audio/dsound.h"
#include "driver_movies.h"
#include "platform/inspect.h"
#include "platform/module.h"

using namespace soundtest;

TEST(DirectSoundAbsent, FallsBackToWaveOut) {
  // As CTest sets it; read at the first module call, which comes now.
  ::setenv("VEXLA_MODULES_ABSENT", "DSOUND.DLL", 0);
  plat::ClockSet(1000);
  EXPECT_EQ(VexlaSoundUseDirectSound(nullptr), 0);
  EXPECT_FALSE(vexla::DriverInstalled());
  bool tried = false;
  for (const plat::ModuleLoadRecord& r : plat::ModuleLoads()) {
    if (r.name != "DSOUND.DLL") continue;
    tried = true;
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.errorMode, plat::ErrorModeNoOpenFileErrorBox) << "no error box for the load";
  }
  EXPECT_TRUE(tried);
  EXPECT_EQ(plat::SetErrorMode(0), 0u) << "the error mode is restored";

  DriverMovie movie = TwoTrackMovie(20);
  fixtures::TempFile file(vexla::writer::AssembleMovie(movie.raw));
  const size_t devices = plat::HeadlessWaveDeviceCount();
  MoviePtr m(VexlaOpen(file.path(), OpenTrack0 | OpenTrack1 | OpenWholeFile, 0));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(vexla::InstalledDriver().DriverOpenTrack, vexla::WaveOutDriver().DriverOpenTrack);
  PlayToTheEnd(m.get());
  m.reset();
  EXPECT_EQ(plat::HeadlessSoundBufferCount(), 0u);
  ASSERT_EQ(plat::HeadlessWaveDeviceCount(), devices + 2);
  EXPECT_EQ(WithoutSilence(plat::HeadlessWaveDeviceInfo(devices).played, 0x80), movie.track[0]);
  EXPECT_EQ(WithoutSilence(plat::HeadlessWaveDeviceInfo(devices + 1).played, 0), movie.track[1]);

  // Once a driver is installed the call fails, yet the object given to it
  // becomes the program's.
  auto* object = reinterpret_cast<plat::SoundObjectHandle>(uintptr_t{0x1000});
  EXPECT_EQ(VexlaSoundUseDirectSound(object), 0);
  EXPECT_EQ(vexla::DsObject(), object);
  VexlaSoundUseDirectSound(nullptr);
}
