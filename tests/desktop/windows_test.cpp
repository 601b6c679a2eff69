// Window classes, windows, frames, the z-order, activation and focus, the
// system menu and painting on the headless desktop.
#include <thread>

#include "desktop/desktop_fixture.h"

namespace desktop {
namespace {

using Strings = std::vector<std::string>;

// The first registration below fails because the fixture has already registered "Recorder" by the
// time a test body runs. The steps depend on each other: the class can be unregistered once window
// a is gone, and a second attempt finds nothing to remove.
TEST_F(Desktop, ClassesAreFoundByNameWithoutRegardToCaseAndStayWhileTheirWindowsDo) {
  WindowClass cls;
  cls.proc = Recorder;
  cls.className = "recorder";
  EXPECT_EQ(RegisterClass(cls), 0) << "the name is taken, in another case";
  cls.className = "Other";
  // The name is changed to an unused one first, so the null procedure is the one reason left for
  // the refusal.
  cls.proc = nullptr;
  EXPECT_EQ(RegisterClass(cls), 0) << "a class needs a procedure";

  WindowClass found;
  ASSERT_TRUE(GetClassInfo(nullptr, "RECORDER", &found));
  EXPECT_EQ(found.proc, &Recorder);
  // The name comes back in the spelling that was asked for, not the one it was registered with.
  EXPECT_STREQ(found.className, "RECORDER");
  EXPECT_FALSE(GetClassInfo(nullptr, "Nobody", &found));
  EXPECT_EQ(CreateWindowEx(0, "Nobody", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);

  WindowHandle a = Make("a");
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(UnregisterClass("Recorder", nullptr)) << "a window of it exists";
  DestroyWindow(a);
  EXPECT_TRUE(UnregisterClass("Recorder", nullptr));
  EXPECT_FALSE(GetClassInfo(nullptr, "Recorder", nullptr));
  EXPECT_FALSE(UnregisterClass("Recorder", nullptr));
}

TEST_F(Desktop, ChildWindowsAndUnknownOwnersAreRefused) {
  EXPECT_EQ(Make("c", 0, 0, 0, nullptr, WS_CHILD), nullptr);
  // A destroyed window gives a handle that is not null but stale. Creation has to fail on it
  // rather than treat the new window as unowned.
  WindowHandle a = Make("a");
  DestroyWindow(a);
  EXPECT_EQ(Make("b", 0, 0, 0, a), nullptr) << "the owner is gone";
}

// The five window styles of the player, a 320 × 240 window at (0, 0).
struct StyleCase {
  uint32_t exStyle, style;
  // The window sits at (0, 0), so the offset of the client area on the screen equals the thickness
  // of the frame at the left and top.
  int32_t clientW, clientH, offsetX, offsetY;
};

TEST_F(Desktop, TheFrameOfEachStyleGivesTheClientRectangle) {
  const uint32_t base = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
  // With a caption, the frame takes 3 at each side and 3 + 18 at the top: 320 - 2 * 3 = 314 wide
  // and 240 - 21 - 3 = 216 high. The overlapped style has a border of 4, which gives 320 - 8 = 312
  // and 240 - 22 - 4 = 214.
  const StyleCase cases[] = {
      {WS_EX_DLGMODALFRAME, base | WS_CAPTION, 314, 216, 3, 21},
      {0, base | WS_CAPTION | WS_BORDER, 314, 216, 3, 21},
      {0, base | WS_BORDER, 318, 238, 1, 1},
      {WS_EX_DLGMODALFRAME, base, 314, 234, 3, 3},
      {0, base, 320, 240, 0, 0},
      {0, WS_OVERLAPPEDWINDOW, 312, 214, 4, 22},
  };
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "style " << c.style << " ex " << c.exStyle);
    WindowHandle w = CreateWindowEx(c.exStyle, "Recorder", "w", c.style, 0, 0, 320, 240, nullptr, nullptr,
                                    nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    Rect r{};
    ASSERT_TRUE(GetClientRect(w, &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, c.clientW);
    EXPECT_EQ(r.bottom, c.clientH);
    Point p{0, 0};
    ASSERT_TRUE(ClientToScreen(w, &p));
    EXPECT_EQ(p.x, c.offsetX);
    EXPECT_EQ(p.y, c.offsetY);
    // The same frame, the other way round.
    Rect outer{0, 0, c.clientW, c.clientH};
    // The rectangle starts as the bare client area at the origin and grows outward, so its left
    // and top turn negative. The first case goes from (0, 0, 314, 216) to (-3, -21, 317, 219),
    // again 320 by 240, hence the minus signs in the offset checks.
    ASSERT_TRUE(AdjustWindowRectEx(&outer, c.style, false, c.exStyle));
    EXPECT_EQ(outer.right - outer.left, 320);
    EXPECT_EQ(outer.bottom - outer.top, 240);
    EXPECT_EQ(-outer.left, c.offsetX);
    EXPECT_EQ(-outer.top, c.offsetY);
    DestroyWindow(w);
  }
}

TEST_F(Desktop, MovingAndSizingKeepsTheFrameAndAMinimizedWindowHasNoClientArea) {
  WindowHandle a = Make("a", -7, 5);
  // The size includes the frame: 646 - 6 leaves a client width of 640 and 424 - 24 a height of
  // 400. The right and bottom edges are position plus size, -40 + 646 = 606 and 30 + 424 = 454.
  ASSERT_TRUE(MoveWindow(a, -40, 30, 646, 424, true));
  Rect r{};
  GetWindowRect(a, &r);
  EXPECT_EQ(r.left, -40);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.right, 606);
  EXPECT_EQ(r.bottom, 454);
  GetClientRect(a, &r);
  EXPECT_EQ(r.right, 640);
  EXPECT_EQ(r.bottom, 400);
  // Client (10, 10) becomes (-27, 61) on the screen, and the way back must return the same point
  // even with a negative coordinate.
  Point p{10, 10};
  ClientToScreen(a, &p);
  EXPECT_EQ(p.x, -40 + 3 + 10);
  EXPECT_EQ(p.y, 30 + 21 + 10);
  ScreenToClient(a, &p);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 10);

  ShowWindow(a, SW_SHOW);
  ShowWindow(a, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(a));
  GetClientRect(a, &r);
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(r.bottom, 0);
  // A move while minimized moves the place it comes back to.
  MoveWindow(a, 8, 9, 326, 224, true);
  ShowWindow(a, SW_RESTORE);
  EXPECT_FALSE(IsIconic(a));
  // Both the position and the size given while minimized must take effect now: 326 by 224 less the
  // frame is a client area of 320 by 200.
  GetWindowRect(a, &r);
  EXPECT_EQ(r.left, 8);
  EXPECT_EQ(r.top, 9);
  GetClientRect(a, &r);
  EXPECT_EQ(r.right, 320);
  EXPECT_EQ(r.bottom, 200);
}

TEST_F(Desktop, CreateShowPaintDestroyAndQuitComeInOrder) {
  WindowClass cls;
  cls.className = "Quitting";
  // The lambda captures nothing, so it converts to a plain procedure pointer. It posts the quit
  // message and still passes everything on to Recorder, so WM_DESTROY appears in the log as well.
  cls.proc = [](WindowHandle h, uint32_t m, WParam w, LParam l) -> LResult {
    if (m == WM_DESTROY) PostQuitMessage(7);
    return Recorder(h, m, w, l);
  };
  ASSERT_NE(RegisterClass(cls), 0);
  WindowHandle a = CreateWindowEx(0, "Quitting", "a", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 320, 240,
                                  nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(a, nullptr);
  // SIZE carries the client size and MOVE the client origin on the screen, both without the frame.
  // The whole log is compared, so an extra or reordered message fails too; Take() also has to
  // empty it, or the next comparison would see these lines again.
  EXPECT_EQ(Take(), (Strings{"a NCCREATE", "a CREATE", "a SIZE 0 314x216", "a MOVE 3,21"}));
  EXPECT_FALSE(IsWindowVisible(a));
  EXPECT_FALSE(Pump()) << "nothing to paint while hidden";
  EXPECT_EQ(Take(), Strings{});

  EXPECT_FALSE(ShowWindow(a, SW_SHOW));
  EXPECT_EQ(Take(), (Strings{"a SHOWWINDOW 1", "a POSCHANGING", "a NCACTIVATE 1", "a ACTIVATE 1 -",
                             "a SETFOCUS -", "a QUERYNEWPALETTE", "a POSCHANGED"}));
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a);

  // Showing the window has already made it need painting, yet this later message must come out
  // first. The negative value checks that the sign of the second parameter survives the queue.
  PostMessage(a, 0x2723, 5, -6);
  // The result is false here although messages were handled, just as it was with nothing to do, so
  // the log is what proves that work was done.
  EXPECT_FALSE(Pump());
  EXPECT_EQ(Take(), (Strings{"a 2723 5 -6", "a PAINT", "a ERASEBKGND"})) << "painting after the posted messages";
  EXPECT_FALSE(Pump()) << "painted once";

  // This message is left in the queue on purpose. After the window is destroyed, the first message
  // taken must be the quit message with its exit code 7 and not this one.
  PostMessage(a, WM_USER + 1, 0, 0);
  EXPECT_TRUE(DestroyWindow(a));
  EXPECT_EQ(Take(), (Strings{"a POSCHANGING", "a NCACTIVATE 0", "a ACTIVATE 0 -", "a KILLFOCUS -",
                             "a POSCHANGED", "a DESTROY", "a NCDESTROY"}));
  EXPECT_FALSE(IsWindow(a));
  Message m{};
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT) << "the destroyed window's posted message went with it";
  EXPECT_EQ(m.w, 7u);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) << "the quit message is taken once";
}

TEST_F(Desktop, CreateFailsWhenTheProcedureRefuses) {
  WindowClass cls;
  cls.className = "Refusing";
  // Recorder is called for its log entry and its result is dropped. Returning -1 to WM_CREATE is
  // what makes the creation fail; WM_NCCREATE gets the default answer, so creation reaches that
  // point.
  cls.proc = [](WindowHandle h, uint32_t m, WParam w, LParam l) -> LResult {
    Recorder(h, m, w, l);
    return m == WM_CREATE ? -1 : DefWindowProc(h, m, w, l);
  };
  ASSERT_NE(RegisterClass(cls), 0);
  EXPECT_EQ(CreateWindowEx(0, "Refusing", "r", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
  // SIZE and MOVE are absent, unlike in a successful creation: the refusal stops it before them,
  // and the half-made window still gets both destruction messages.
  EXPECT_EQ(Take(), (Strings{"r NCCREATE", "r CREATE", "r DESTROY", "r NCDESTROY"}));
  EXPECT_TRUE(HeadlessZOrder().empty());
}

TEST_F(Desktop, HandlesAreCheckedAndNamedByNumber) {
  WindowHandle a = Make("a");
  const uint32_t n = WindowNumber(a);
  // A window number keeps the low 22 bits of the process id above 10 bits of its own, so shifting
  // by 10 must give the masked id.
  EXPECT_EQ(n >> 10, GetCurrentProcessId() & 0x3FFFFF);
  EXPECT_EQ(WindowFromNumber(n), a);
  uint32_t process = 0;
  EXPECT_EQ(GetWindowThreadProcessId(a, &process), GetCurrentThreadId());
  EXPECT_EQ(process, GetCurrentProcessId());
  // Flipping bit 10 changes the lowest bit of the process part and leaves the low 10 bits as they
  // were, so a lookup that ignored the process would wrongly find a.
  EXPECT_EQ(WindowFromNumber(n ^ (1u << 10)), nullptr) << "another process's number";
  DestroyWindow(a);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_EQ(WindowFromNumber(n), nullptr);
  EXPECT_EQ(GetWindowThreadProcessId(a, &process), 0u);
  // These are special values for SetWindowPos, not windows, although they have the handle type.
  for (WindowHandle fake : {HWND_TOPMOST, HWND_NOTOPMOST, HWND_BOTTOM})
    EXPECT_FALSE(IsWindow(fake));
  Rect r{};
  EXPECT_FALSE(GetWindowRect(a, &r));
  EXPECT_EQ(SendMessage(a, WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessage(a, WM_USER, 0, 0));
}

TEST_F(Desktop, CaptionsAreSetReadAndFound) {
  WindowHandle a = Make("VexlaPlay");
  WindowHandle b = Make("Vexlar for Windows host");
  ASSERT_TRUE(SetWindowText(a, "VexlaPlay - Frame: 1"));
  char text[64];
  EXPECT_EQ(GetWindowText(a, text, sizeof text), 20);
  EXPECT_STREQ(text, "VexlaPlay - Frame: 1");
  // The room of 19 includes the terminating zero, which leaves 18 characters. The full length, 23,
  // is still reported by GetWindowTextLength.
  EXPECT_EQ(GetWindowText(b, text, 19), 18) << "cut to the room given";
  EXPECT_STREQ(text, "Vexlar for Windows");
  EXPECT_EQ(GetWindowTextLength(b), 23);
  EXPECT_EQ(FindWindow(nullptr, "vexlar for windows host"), b);
  EXPECT_EQ(FindWindow("recorder", nullptr), b) << "the highest in the z-order";
  EXPECT_EQ(FindWindow("Other", nullptr), nullptr);
}

TEST_F(Desktop, TheZOrderKeepsTopmostWindowsAboveAndActivationBringsWindowsUp) {
  WindowHandle a = Make("a"), b = Make("b"), c = Make("c");
  EXPECT_EQ(HeadlessZOrder(), (std::vector<WindowHandle>{c, b, a})) << "new windows go on top";
  // SW_SHOWNA shows without activating, so the order stays as created and there is no active
  // window yet.
  for (WindowHandle w : {a, b, c}) ShowWindow(w, SW_SHOWNA);
  EXPECT_EQ(GetActiveWindow(), nullptr);

  ASSERT_TRUE(SetWindowPos(a, HWND_TOPMOST, 0, 0, 1280, 1024, SWP_SHOWWINDOW | SWP_NOACTIVATE));
  EXPECT_EQ(GetWindowLongPtr(a, GWL_EXSTYLE) & WS_EX_TOPMOST, static_cast<intptr_t>(WS_EX_TOPMOST));
  EXPECT_EQ(GetTopWindow(nullptr), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), c);
  EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetWindow(b, GW_HWNDPREV), c);

  SetActiveWindow(b);
  EXPECT_EQ(HeadlessZOrder(), (std::vector<WindowHandle>{a, b, c})) << "b rises, but not above the topmost a";
  // The zeros for position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE. HWND_TOP
  // lifts c above b but still leaves it below the topmost a.
  SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(HeadlessZOrder(), (std::vector<WindowHandle>{a, c, b}));
  // Losing the topmost state puts a at the head of the ordinary windows, so the list looks the
  // same as before. The next call can then move it to the very bottom.
  SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(HeadlessZOrder(), (std::vector<WindowHandle>{a, c, b}));
  SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(HeadlessZOrder(), (std::vector<WindowHandle>{c, b, a}));
  SetWindowPos(c, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(HeadlessZOrder(), (std::vector<WindowHandle>{b, c, a})) << "c behind b";
  EXPECT_EQ(GetActiveWindow(), b) << "no SWP_NOACTIVATE change activated anything";
}

TEST_F(Desktop, ActivationMovesBetweenWindowsWithMessagesToBoth) {
  WindowHandle a = Make("a"), b = Make("b");
  ShowWindow(a, SW_SHOW);
  ShowWindow(b, SW_SHOWNA);
  Take();
  InjectActivate(b);
  // The old window is told first, then the new one, and the focus moves after both activation
  // steps. The last word of a line names the other window involved.
  EXPECT_EQ(Take(), (Strings{"a NCACTIVATE 0", "a ACTIVATE 0 b", "b NCACTIVATE 1", "b ACTIVATE 1 a",
                             "a KILLFOCUS b", "b SETFOCUS a", "b QUERYNEWPALETTE"}));
  EXPECT_EQ(GetFocus(), b);
  EXPECT_EQ(GetForegroundWindow(), b);

  // Giving the focus to another window activates it.
  EXPECT_EQ(SetFocus(a), b);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a);
  Take();

  // Hiding the active window activates the next one; minimizing leaves the focus nowhere.
  ShowWindow(a, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), b);
  ShowWindow(b, SW_MINIMIZE);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  Strings log = Take();
  // The log is searched for one line instead of being compared whole, because the activation
  // messages around it are not the point here. SIZE 1 means minimized and SIZE 0 restored.
  EXPECT_NE(std::find(log.begin(), log.end(), "b SIZE 1 0x0"), log.end());
  ShowWindow(b, SW_RESTORE);
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), b);
  log = Take();
  EXPECT_NE(std::find(log.begin(), log.end(), "b SIZE 0 314x216"), log.end());
}

TEST_F(Desktop, OwnedWindowsGoFirstAndTheOwnerIsActivatedWhenOneCloses) {
  WindowHandle owner = Make("owner");
  WindowHandle full = Make("full", 0, 0, 0, owner, WS_POPUP);
  WindowHandle other = Make("other");
  for (WindowHandle w : {owner, other, full}) ShowWindow(w, SW_SHOW);
  EXPECT_EQ(GetWindow(full, GW_OWNER), owner);
  // other was shown after owner, so raising owner must carry full along for it to remain at the
  // front.
  SetActiveWindow(owner);
  EXPECT_EQ(HeadlessZOrder().front(), full) << "owned windows stay above their owner";
  SetActiveWindow(full);
  DestroyWindow(full);
  EXPECT_EQ(GetActiveWindow(), owner) << "not the other window above it";
  full = Make("full", 0, 0, 0, owner, WS_POPUP);
  Take();
  DestroyWindow(owner);
  Strings log = Take();
  // Gives the position of a line in the log, or the size of the log when the line is missing. That
  // is why the second comparison below is needed: without it, a missing "owner DESTROY" would
  // still count as coming after "full DESTROY".
  auto at = [&](const char* line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
  EXPECT_LT(at("full DESTROY"), at("owner DESTROY"));
  EXPECT_LT(at("owner DESTROY"), static_cast<ptrdiff_t>(log.size()));
  EXPECT_FALSE(IsWindow(full));
}

TEST_F(Desktop, TheSystemMenuGreysItemsByPositionAndGreyedItemsCannotBePicked) {
  EXPECT_EQ(GetSystemMenu(Make("bare", 0, 0, 0, nullptr, WS_POPUP), false), nullptr);
  WindowHandle a = Make("a");
  ShowWindow(a, SW_SHOW);
  MenuHandle menu = GetSystemMenu(a, false);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(GetMenuItemCount(menu), 7);
  // The 0 at position 5 is the separator, which has no command of its own.
  const uint32_t ids[] = {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(GetMenuItemID(menu, i), ids[i]);
  // The player's start: restore, size and maximize greyed.
  EXPECT_EQ(EnableMenuItem(menu, 0, MF_BYPOSITION | MF_GRAYED), static_cast<int32_t>(MF_ENABLED));
  // EnableMenuItem returns the state the item had before the call. Greying position 0 therefore
  // answers enabled the first time and greyed when it is repeated below.
  EXPECT_EQ(EnableMenuItem(menu, 1, MF_BYPOSITION | MF_ENABLED), static_cast<int32_t>(MF_ENABLED));
  EnableMenuItem(menu, 2, MF_BYPOSITION | MF_GRAYED);
  EnableMenuItem(menu, 3, MF_BYPOSITION | MF_ENABLED);
  EnableMenuItem(menu, 4, MF_BYPOSITION | MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(menu, 0, MF_BYPOSITION | MF_GRAYED), static_cast<int32_t>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(menu, SC_MAXIMIZE, MF_BYCOMMAND), static_cast<int32_t>(MF_GRAYED));
  // -1 means that there is no such item: position 9 lies past the seven items, and no item carries
  // the command 0x1234.
  EXPECT_EQ(EnableMenuItem(menu, 9, MF_BYPOSITION | MF_GRAYED), -1);
  EXPECT_EQ(EnableMenuItem(menu, 0x1234, MF_BYCOMMAND), -1);

  Take();
  EXPECT_FALSE(InjectSystemMenu(a, 0)) << "restore is greyed";
  EXPECT_FALSE(InjectSystemMenu(a, 5)) << "the separator";
  EXPECT_TRUE(InjectSystemMenu(a, 3));
  Pump();
  EXPECT_TRUE(IsIconic(a));
  Strings log = Take();
  ASSERT_FALSE(log.empty());
  // F020 is SC_MINIMIZE, the command at position 3. It must head the log, so the window hears of
  // the command before the messages that minimizing causes.
  EXPECT_EQ(log.front(), "a SYSCOMMAND F020");

  EnableMenuItem(menu, 0, MF_BYPOSITION | MF_ENABLED);
  EnableMenuItem(menu, 3, MF_BYPOSITION | MF_GRAYED);
  EXPECT_FALSE(InjectSystemMenu(a, 3));
  EXPECT_TRUE(InjectSystemMenu(a, 0));
  Pump();
  EXPECT_FALSE(IsIconic(a));
  EXPECT_EQ(GetActiveWindow(), a);

  // Passing true resets the menu to its defaults. The handle fetched earlier is read again
  // afterwards, so it must stay valid across the reset.
  GetSystemMenu(a, true);
  EXPECT_EQ(GetMenuState(menu, 3, MF_BYPOSITION), static_cast<int32_t>(MF_ENABLED)) << "reverted";
  DestroyWindow(a);
  EXPECT_EQ(GetMenuState(menu, 3, MF_BYPOSITION), -1) << "the menu went with its window";
}

TEST_F(Desktop, InvalidRegionsGrowUntilPaintedAndOnlyShownWindowsArePainted) {
  WindowHandle a = Make("a", 0, 0, 0, nullptr, WS_POPUP);
  Take();
  InvalidateRect(a, nullptr, false);
  EXPECT_FALSE(Pump()) << "hidden";
  EXPECT_EQ(Take(), Strings{});
  ShowWindow(a, SW_SHOWNA);
  // Clears whatever showing the window left to paint, so that the bounds checked below come from
  // the two rectangles alone.
  ValidateRect(a, nullptr);
  Rect r{};
  EXPECT_FALSE(GetUpdateRect(a, &r, false));

  // The region kept is the rectangle around both: left 10, top 5, right 400, bottom 50. The right
  // edge is then cut to 320, the client width of this frameless window.
  const Rect one{10, 20, 30, 40}, two{100, 5, 400, 50};
  InvalidateRect(a, &one, false);
  InvalidateRect(a, &two, false);
  ASSERT_TRUE(GetUpdateRect(a, &r, false));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 5);
  EXPECT_EQ(r.right, 320) << "cut to the client area";
  EXPECT_EQ(r.bottom, 50);

  PaintStruct seen{};
  // A lambda with captures could not become a window procedure, so the paint data travels through
  // a static pointer. It has to be set before the first WM_PAINT arrives, and it points at a local
  // of this test.
  static PaintStruct* out;
  out = &seen;
  SetWindowProc(a, [](WindowHandle h, uint32_t m, WParam w, LParam l) -> LResult {
    if (m != WM_PAINT) return Recorder(h, m, w, l);
    Log().push_back("painting");
    BeginPaint(h, out);
    EndPaint(h, out);
    return 0;
  });
  Take();
  Pump();
  EXPECT_EQ(Take(), Strings{"painting"}) << "no erasing asked for";
  EXPECT_EQ(seen.paint.left, 10);
  EXPECT_EQ(seen.paint.right, 320);
  EXPECT_FALSE(seen.erase);

  // UpdateWindow paints at once; a resize with repainting invalidates the whole.
  ASSERT_TRUE(MoveWindow(a, 0, 0, 200, 100, true));
  EXPECT_TRUE(GetUpdateRect(a, &r, false));
  UpdateWindow(a);
  // "painting" comes before ERASEBKGND because the procedure logs it first and the erase message
  // is sent from within BeginPaint.
  EXPECT_EQ(Take(), (Strings{"a POSCHANGING", "a POSCHANGED", "a SIZE 0 200x100", "painting", "a ERASEBKGND"}));
  EXPECT_EQ(seen.paint.right, 200);
  EXPECT_TRUE(seen.erase) << "the recorder's default erase handling did not erase";
  MoveWindow(a, 0, 0, 300, 100, false);
  EXPECT_FALSE(GetUpdateRect(a, &r, false)) << "asked not to repaint";

  // A procedure that never validates does not get WM_PAINT forever.
  SetWindowProc(a, [](WindowHandle, uint32_t, WParam, LParam) -> LResult { return 0; });
  // This procedure returns 0 without calling BeginPaint, so the region is not cleared by the
  // window itself. Pump() must still come to an end and leave nothing to paint.
  InvalidateRect(a, nullptr, true);
  EXPECT_FALSE(Pump());
  EXPECT_FALSE(GetUpdateRect(a, &r, false));

  ShowWindow(a, SW_MINIMIZE);
  InvalidateRect(a, nullptr, true);
  Message m{};
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) << "nothing to paint while minimized";
}

TEST_F(Desktop, APositionChangeCanBeAlteredByTheWindow) {
  // As the player keeps its client area's left edge on a multiple of 4.
  WindowHandle a = Make("a");
  SetWindowProc(a, [](WindowHandle h, uint32_t m, WParam w, LParam l) -> LResult {
    if (m == WM_WINDOWPOSCHANGING) {
      auto* pos = reinterpret_cast<WindowPos*>(l);
      // The frame is 3 wide, so the client edge is at x + 3. Adding 1 and clearing the low two
      // bits puts it on a multiple of 4, and taking 3 off gives the window position again: 10
      // becomes (14 & ~3) - 3 = 9, client edge 12; -9 becomes -11, client edge -8. With SWP_NOMOVE
      // the x is not in use and is left alone.
      if (!(pos->flags & SWP_NOMOVE)) pos->x = ((pos->x + 3 + 1) & ~3) - 3;
    }
    return DefWindowProc(h, m, w, l);
  });
  for (int x : {0, 1, 2, 5, 10, -9}) {
    MoveWindow(a, x, 7, 320, 240, true);
    Point p{0, 0};
    ClientToScreen(a, &p);
    EXPECT_EQ(p.x % 4, 0) << x;
    EXPECT_EQ(p.y, 7 + 21);
  }
  // Takes the branch where the procedure leaves the position alone; the new size must still be
  // applied.
  SetWindowPos(a, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
  Rect r{};
  GetWindowRect(a, &r);
  EXPECT_EQ(r.right - r.left, 100);
}

TEST_F(Desktop, PresentedPicturesAreKeptAsShown) {
  WindowHandle a = Make("a");
  std::vector<uint32_t> pixels(8 * 3, 0xDEAD00);  // 2 rows of 3 in a stride of 8, then a last row
  // The pixels beyond the third in each row keep the filler value, so a stride read wrongly would
  // show up in the picture.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) pixels[static_cast<size_t>(y) * 8 + x] = static_cast<uint32_t>(0x010203 * (y * 3 + x + 1));
  PresentWindow(a, pixels.data(), 3, 3, 8);
  PresentWindow(a, pixels.data(), 3, 3, 2);  // a stride below the width is refused
  PresentedPicture p = HeadlessPresented(a);
  EXPECT_EQ(p.count, 1u);
  ASSERT_EQ(p.width, 3);
  ASSERT_EQ(p.height, 3);
  // The kept picture is packed without the stride: the first pixel of the second row, at index 8
  // in the source, is at index 3 here with the value 0x04080C.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(p.pixels[static_cast<size_t>(i)], static_cast<uint32_t>(0x010203 * (i + 1)));
  EXPECT_FALSE(IsWindowFullScreen(a));
  SetWindowFullScreen(a, true);
  EXPECT_TRUE(IsWindowFullScreen(a));
  Rect r{};
  GetClientRect(a, &r);
  // The same window would have a client width of 314 with its frame.
  EXPECT_EQ(r.right, 320) << "the full-screen display has no frame";
}

TEST_F(Desktop, TheScreenSizeAndSystemVersion) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), ScreenWidth());
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), ScreenHeight());
  // This height is part of the frame sizes tested above: 3 + 18 = 21 and 4 + 18 = 22.
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 18);
  // The low byte is the major version, and a clear top bit marks the NT family. The value set
  // below has that bit on and must come back whole.
  EXPECT_EQ(GetVersion() & 0xFF, 4u);
  EXPECT_EQ(GetVersion() & 0x80000000u, 0u);
  HeadlessSetVersion(0x80000003u);
  EXPECT_EQ(GetVersion(), 0x80000003u);
}

}  // namespace
}  // namespace desktop
