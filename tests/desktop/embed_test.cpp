// The C interface for programs that embed the library (vexlawin.h).
#include "vexlawin.h"

#include "desktop/desktop_fixture.h"

namespace desktop {
namespace {

TEST_F(Desktop, AnEmbeddingWindowIsCentredReadsItsKeysAndReportsTheCloseButton) {
  EXPECT_EQ(VexlaWindowCreate("x", 0, 10), nullptr);
  EXPECT_EQ(VexlaWindowCreate("x", 10, 20000), nullptr);
  VexlaWindow w = VexlaWindowCreate("Game", 320, 200);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(GetActiveWindow(), w);
  Rect r{};
  GetClientRect(w, &r);
  EXPECT_EQ(r.right, 320);
  EXPECT_EQ(r.bottom, 200);
  Point p{0, 0};
  ClientToScreen(w, &p);
  EXPECT_EQ(p.x, (ScreenWidth() - 320) / 2);
  EXPECT_EQ(p.y, (ScreenHeight() - 200) / 2);
  char title[16];
  GetWindowText(w, title, sizeof title);
  EXPECT_STREQ(title, "Game");

  EXPECT_EQ(VexlaWindowPump(w), 1);
  EXPECT_EQ(VexlaWindowReadKey(w), 0);
  InjectCharacter('x');
  InjectKeyDown(VK_LEFT);
  InjectKeyUp(VK_LEFT);
  InjectKeyDown(VK_RETURN);
  InjectKeyDown(VK_SHIFT);  // a modifier alone is no key press
  EXPECT_EQ(VexlaWindowPump(w), 1);
  EXPECT_EQ(VexlaWindowReadKey(w), 'x');
  EXPECT_EQ(VexlaWindowReadKey(w), VEXLA_KEY_LEFT);
  EXPECT_EQ(VexlaWindowReadKey(w), 13);
  EXPECT_EQ(VexlaWindowReadKey(w), 0);
  InjectKeyUp(VK_SHIFT);

  // Waiting with nothing to do gives the time up (the hand-driven clock moves
  // on by it); a key that arrives is read after the wait.
  VexlaWindowPump(w);
  const uint32_t before = ClockMs();
  EXPECT_EQ(VexlaWindowWait(w, 5), 1);
  EXPECT_EQ(ClockMs() - before, 5u);
  InjectCharacter('y');
  EXPECT_EQ(VexlaWindowWait(w, 5), 1);
  EXPECT_EQ(VexlaWindowReadKey(w), 'y');

  for (int i = 0; i < 70; ++i) InjectCharacter('k');
  VexlaWindowPump(w);
  int kept = 0;
  while (VexlaWindowReadKey(w)) ++kept;
  EXPECT_EQ(kept, 64) << "the oldest 64 are kept";

  PostQuitMessage(3);
  InjectClose(w);
  EXPECT_EQ(VexlaWindowPump(w), 0);
  EXPECT_TRUE(IsWindow(w)) << "the program decides";
  Message m{};
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) << "the program's quit message is left for it";
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.w, 3u);
  VexlaWindowDestroy(w);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(VexlaWindowPump(w), 0);
  EXPECT_EQ(VexlaWindowReadKey(w), 0);
  VexlaWindowDestroy(nullptr);
  EXPECT_EQ(VexlaWindowAdoptSdl(nullptr), nullptr);
}

TEST_F(Desktop, AdoptingAnSdlWindowNeedsTheSdlBackend) {
  int fake = 0;
  EXPECT_EQ(VexlaWindowAdoptSdl(&fake), nullptr) << "headless";
}

}  // namespace
}  // namespace desktop
