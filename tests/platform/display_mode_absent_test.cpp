// VexlaSetSystemRes on a system without the display-settings function
// (VEXLA_MODULES_ABSENT=user32.dll:ChangeDisplaySettingsA, set for this
// program): every mode answers 0 and the screen keeps its mode.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "vexlabuf.h"
#include "platform/gdi.h"
#include "platform/inspect.h"

TEST(DisplayModeAbsent, EveryModeAnswersZero) {
  // As CTest sets it; read at the first module call, which comes now.
  ::setenv("VEXLA_MODULES_ABSENT", "user32.dll:ChangeDisplaySettingsA", 0);
  ASSERT_TRUE(plat::ScreenConfigure(1024, 768, 32));
  for (uint32_t mode : {5u, 0xFFFFFFFFu, 0u, 1u, 2u, 3u, 4u, 0u}) {
    EXPECT_EQ(VexlaSetSystemRes(mode), 0u) << mode;
    EXPECT_EQ(plat::ScreenWidth(), 1024);
    EXPECT_EQ(plat::ScreenHeight(), 768);
  }
}
