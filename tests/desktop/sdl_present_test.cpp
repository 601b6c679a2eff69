// A real window under an X server (the test runs inside
// tests/support/xvfb.sh): pictures presented to it are on the screen, pixel
// for pixel, as a screenshot of the whole screen shows them; the full-screen display shows its picture
// letterboxed with square pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "vexlawin.h"
#include "platform/window.h"

namespace {

using namespace plat;

// A screenshot as tightly packed rows of three bytes per pixel, top row first. Width 0 marks one
// that could not be taken; its pixels must not be read.
struct Shot {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // Answers 0xRRGGBB, the same layout Pattern uses, so the two compare directly. The point must
  // lie inside the picture, as nothing is checked here: in a shot 640 wide, (1, 2) begins at byte
  // (2 * 640 + 1) * 3 = 3843.
  uint32_t At(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
};

// The whole screen as a person sees it, through ImageMagick's import.
Shot Screenshot() {
  Shot s;
  FILE* p = popen("import -window root -depth 8 ppm:- 2>/dev/null", "r");
  if (!p) return s;
  int maxval = 0;
  // A maximum of 255 means one byte per colour. The fgetc takes the single white-space byte that
  // ends the header; left in place, it would shift every pixel by one byte.
  if (std::fscanf(p, "P6 %d %d %d", &s.width, &s.height, &maxval) == 3 && maxval == 255 && std::fgetc(p) != EOF) {
    s.rgb.resize(static_cast<size_t>(s.width) * s.height * 3);
    if (std::fread(s.rgb.data(), 1, s.rgb.size(), p) != s.rgb.size()) s.rgb.clear();
  }
  pclose(p);
  // The header may have been read and the pixels not. Clearing both sizes lets callers test the
  // width alone.
  if (s.rgb.empty()) s.width = s.height = 0;
  return s;
}

// Empties the queue without waiting. Translating comes before dispatching because it makes the
// character messages out of the key messages.
void Pump() {
  Message m{};
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

// Red follows x, green follows y and blue mixes both, so a picture shifted by a single pixel or
// with swapped colours does not match. (0, 0) is 0x070100 and (1, 0) is 0x0A0101. The top byte
// stays 0, as in Shot::At.
uint32_t Pattern(int x, int y) {
  return (static_cast<uint32_t>((x * 3 + 7) & 0xFF) << 16) | (static_cast<uint32_t>((y * 5 + 1) & 0xFF) << 8) |
         static_cast<uint32_t>((x ^ y) & 0xFF);
}

void Register(const char* name, WindowProc proc) {
  WindowClass cls;
  cls.proc = proc;
  cls.className = name;
  RegisterClass(cls);
}

// Handles messages until `done` (the X server and SDL take their time), for a second at most.
template <class Done>
void PumpUntil(Done done) {
  // At most 100 rounds of up to 10 milliseconds. Running out of rounds is not reported, so callers
  // check their condition again afterwards.
  for (int i = 0; i < 100 && !done(); ++i) {
    Pump();
    WaitMessageTimeout(10);
  }
}

// Presents until a screenshot shows what `matches` wants (the X server draws
// on its own time), and answers the last screenshot.
template <class Check>
Shot ShowAndLook(WindowHandle w, const std::vector<uint32_t>& picture, int width, int height, Check matches) {
  Shot shot;
  // Each attempt presents anew. After 50 the last screenshot is answered whether it matches or
  // not, and it may be empty, so callers check its size before reading pixels.
  for (int attempt = 0; attempt < 50; ++attempt) {
    Pump();
    // The last argument is the length of a row in pixels; these pictures have no gap between rows,
    // so it equals the width.
    PresentWindow(w, picture.data(), width, height, width);
    WaitMessageTimeout(20);
    shot = Screenshot();
    // The width is tested first because `matches` reads pixels, which an empty screenshot does not
    // have.
    if (shot.width && matches(shot)) break;
  }
  return shot;
}

LResult Proc(WindowHandle h, uint32_t m, WParam w, LParam l) { return DefWindowProc(h, m, w, l); }

class SdlWindow : public ::testing::Test {
 protected:
  // Registers the class once for the whole suite. Tests that need to record messages register a
  // class of their own.
  static void SetUpTestSuite() { Register("Shown", Proc); }
};

TEST_F(SdlWindow, APresentedPictureIsOnTheScreenPixelForPixel) {
  // A window without a frame: its client area is its rectangle.
  WindowHandle w = CreateWindowEx(0, "Shown", "present", WS_POPUP, 40, 30, 64, 48, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr) << "no window: is there an X server?";
  ShowWindow(w, SW_SHOW);
  std::vector<uint32_t> picture(64 * 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) picture[static_cast<size_t>(y) * 64 + x] = Pattern(x, y);
  // Two opposite corners are enough to tell that the picture has arrived; every pixel is compared
  // further down.
  const Shot shot = ShowAndLook(w, picture, 64, 48, [](const Shot& s) {
    return s.At(40, 30) == Pattern(0, 0) && s.At(40 + 63, 30 + 47) == Pattern(63, 47);
  });
  // 104 is 40 + 64 and 78 is 30 + 48: the window must lie wholly inside the screenshot before its
  // pixels are read.
  ASSERT_GE(shot.width, 104);
  ASSERT_GE(shot.height, 78);
  // Counts every wrong pixel but describes only the first five, as the count goes up only where
  // the colours differ.
  int wrong = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      if (shot.At(40 + x, 30 + y) != Pattern(x, y) && wrong++ < 5)
        ADD_FAILURE() << "at " << x << "," << y << std::hex << ": " << shot.At(40 + x, 30 + y) << " not "
                      << Pattern(x, y);
  EXPECT_EQ(wrong, 0);
  EXPECT_NE(shot.At(39, 30), Pattern(0, 0)) << "nothing left of the window";
  DestroyWindow(w);
}

TEST_F(SdlWindow, APresentOfAnAreaChangesThatAreaAlone) {
  WindowHandle w = CreateWindowEx(0, "Shown", "area", WS_POPUP, 40, 30, 64, 48, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  ShowWindow(w, SW_SHOW);
  std::vector<uint32_t> first(64 * 48), second(64 * 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      first[static_cast<size_t>(y) * 64 + x] = Pattern(x, y);
      // Flipping all 24 colour bits makes each pixel differ from the first picture, so a stray
      // update shows wherever it lands.
      second[static_cast<size_t>(y) * 64 + x] = Pattern(x, y) ^ 0xFFFFFF;
    }
  // The first picture has to be on the screen before the partial present, or there would be
  // nothing known to compare outside the area.
  ShowAndLook(w, first, 64, 48, [](const Shot& s) { return s.At(40 + 63, 30 + 47) == Pattern(63, 47); });
  // The second picture differs everywhere, but only the area (10, 5) to
  // (40, 25) is said to have changed: that is all that may reach the screen.
  const Rect area{10, 5, 40, 25};
  auto inArea = [&](int x, int y) { return x >= area.left && x < area.right && y >= area.top && y < area.bottom; };
  Shot shot;
  // A loop of its own, because ShowAndLook presents the whole picture and would overwrite the
  // outside too.
  for (int attempt = 0; attempt < 50; ++attempt) {
    Pump();
    // The whole second picture is handed over with its full row length; only `area` limits what
    // may change.
    PresentWindowArea(w, second.data(), 64, 48, 64, area);
    WaitMessageTimeout(20);
    shot = Screenshot();
    if (shot.width && shot.At(40 + 39, 30 + 24) == (Pattern(39, 24) ^ 0xFFFFFF)) break;
  }
  ASSERT_GE(shot.width, 104);
  int wrong = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint32_t want = inArea(x, y) ? Pattern(x, y) ^ 0xFFFFFF : Pattern(x, y);
      if (shot.At(40 + x, 30 + y) != want && wrong++ < 5)
        ADD_FAILURE() << "at " << x << "," << y << std::hex << ": " << shot.At(40 + x, 30 + y) << " not " << want;
    }
  EXPECT_EQ(wrong, 0);
  DestroyWindow(w);
}

TEST_F(SdlWindow, TheFullScreenDisplayScalesItsPictureWithSquarePixelsAndBlackBars) {
  WindowHandle w = CreateWindowEx(WS_EX_TOPMOST, "Shown", "", WS_POPUP, 0, 0, 32, 32, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  SetWindowFullScreen(w, true);
  ShowWindow(w, SW_SHOW);
  std::vector<uint32_t> picture(320 * 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) picture[static_cast<size_t>(y) * 320 + x] = Pattern(x, y);
  // The screen is 640 × 480: the picture doubles to 640 × 400, 40 rows of black above and below.
  const Shot shot = ShowAndLook(w, picture, 320, 200, [](const Shot& s) {
    // Screen pixel (1, 41) is the lower right quarter of the doubled pixel (0, 0), and (639, 439)
    // that of (319, 199). The width is compared first so that a smaller screenshot is not read
    // beyond its rows.
    return s.width == 640 && s.At(1, 41) == Pattern(0, 0) && s.At(639, 439) == Pattern(319, 199);
  });
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);
  int wrong = 0;
  // A step of 3 checks a ninth of the pixels and, being odd, still lands on both halves of the
  // doubled ones.
  for (int y = 0; y < 480; y += 3)
    for (int x = 0; x < 640; x += 3) {
      // Rows 40 to 439 hold the picture. Screen (63, 45), for example, must show picture pixel
      // (31, 2).
      const uint32_t want = (y < 40 || y >= 440) ? 0 : Pattern(x / 2, (y - 40) / 2);
      if (shot.At(x, y) != want && wrong++ < 5)
        ADD_FAILURE() << "at " << x << "," << y << std::hex << ": " << shot.At(x, y) << " not " << want;
    }
  EXPECT_EQ(wrong, 0);
  DestroyWindow(w);
}

// Where KeyProc writes. It points at a vector local to the test, so it must be set before a window
// of that class exists, and the window must be gone before the vector is.
std::vector<std::string>* g_keys;

LResult KeyProc(WindowHandle h, uint32_t m, WParam w, LParam l) {
  char buf[32];
  // Releases and WM_SYSCHAR are not recorded, which is why Alt+F9 leaves only its two presses in
  // the expected list.
  if (m == WM_KEYDOWN || m == WM_CHAR || m == WM_SYSKEYDOWN) {
    std::snprintf(buf, sizeof buf, "%s %02X", m == WM_KEYDOWN ? "down" : m == WM_CHAR ? "char" : "sysdown",
                  static_cast<unsigned>(w));
    g_keys->push_back(buf);
  }
  return DefWindowProc(h, m, w, l);
}

TEST_F(SdlWindow, KeysTypedIntoTheWindowArriveAsKeyAndCharacterMessages) {
  std::vector<std::string> keys;
  g_keys = &keys;
  Register("Typed", KeyProc);
  WindowHandle w = CreateWindowEx(0, "Typed", "keys", WS_POPUP, 100, 100, 64, 64, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  ShowWindow(w, SW_SHOW);
  // The X server sends typed keys to the window with the focus, so typing waits until this window
  // has it.
  PumpUntil([&] { return GetFocus() == w; });
  ASSERT_EQ(GetFocus(), w);
  // A person types: a, Shift+A, the full stop, Enter, F5 and Alt+F9, through the X server.
  ASSERT_EQ(std::system("xdotool key --delay 5 a shift+a period Return F5 alt+F9"), 0);
  // Codes and characters are both in hexadecimal here. Shift and Alt appear as presses of their
  // own (10 and 12), and F5 (74) gives no character.
  const std::vector<std::string> want = {"down 41", "char 61", "down 10", "down 41", "char 41", "down BE", "char 2E",
                                         "down 0D", "char 0D", "down 74", "sysdown 12", "sysdown 78"};
  PumpUntil([&] { return keys.size() >= want.size(); });
  EXPECT_EQ(keys, want);
  DestroyWindow(w);
}

// The X window of a title, as xdotool finds it.
unsigned long XWindowNamed(const char* title) {
  // The anchors demand the whole title, and --sync waits until such a window exists. The title
  // lands inside shell quotes and a regular expression, so it should be plain words.
  const std::string command = std::string("xdotool search --sync --name '^") + title + "$' 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  unsigned long id = 0;
  if (p) {
    // 0 stands for no window found; the callers assert against it.
    if (std::fscanf(p, "%lu", &id) != 1) id = 0;
    pclose(p);
  }
  return id;
}

// What a window manager does for its buttons: the close button asks the
// window to close itself; minimizing marks it hidden.
void ManagerCloses(unsigned long window) {
  // A separate connection to the X server, so the message comes from outside SDL as a window
  // manager's would.
  Display* d = XOpenDisplay(nullptr);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the X server delivers the event to the client that created the
  // window.
  XSendEvent(d, window, False, NoEventMask, &e);
  // Closing the connection also flushes it; until then the event may still sit in Xlib's output
  // buffer.
  XCloseDisplay(d);
}

void ManagerSetsHidden(unsigned long window, bool hidden) {
  Display* d = XOpenDisplay(nullptr);
  Atom state = XInternAtom(d, "_NET_WM_STATE", False);
  Atom value = XInternAtom(d, "_NET_WM_STATE_HIDDEN", False);
  // Replaces the whole state list with one entry or with none; zero entries is how the window
  // stops being hidden.
  XChangeProperty(d, window, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value),
                  hidden ? 1 : 0);
  XCloseDisplay(d);
}

// Where CommandProc writes; the rules are those of g_keys.
std::vector<std::string>* g_commands;

LResult CommandProc(WindowHandle h, uint32_t m, WParam w, LParam l) {
  char buf[32];
  if (m == WM_SYSCOMMAND || m == WM_CLOSE) {
    // "close" has no conversion in it, so the extra argument is ignored.
    std::snprintf(buf, sizeof buf, m == WM_CLOSE ? "close" : "command %04X", static_cast<unsigned>(w));
    g_commands->push_back(buf);
  }
  // Kept from the default handling so that the window outlives the close button and can be
  // minimized next.
  if (m == WM_CLOSE) return 0;  // the program decides
  return DefWindowProc(h, m, w, l);
}

TEST_F(SdlWindow, TheWindowManagersButtonsBecomeSystemCommands) {
  std::vector<std::string> commands;
  g_commands = &commands;
  Register("Managed", CommandProc);
  WindowHandle w = CreateWindowEx(0, "Managed", "managed window", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                  300, 200, 100, 80, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  ShowWindow(w, SW_SHOW);
  Pump();
  const unsigned long x = XWindowNamed("managed window");
  ASSERT_NE(x, 0ul);
  // Waits for at least `n` recorded commands. The list is cleared before each further step, so the
  // count starts from zero again.
  auto pumpUntil = [&](size_t n) { PumpUntil([&] { return commands.size() >= n; }); };
  ManagerCloses(x);
  // Two entries, because the close command reaches the default handling, which then sends
  // WM_CLOSE.
  pumpUntil(2);
  EXPECT_EQ(commands, (std::vector<std::string>{"command F060", "close"}));
  EXPECT_TRUE(IsWindow(w));

  commands.clear();
  ManagerSetsHidden(x, true);
  pumpUntil(1);
  // F020 is the minimize command and F120 the restore command. CommandProc passes both on, and the
  // window's iconic state follows.
  EXPECT_EQ(commands, std::vector<std::string>{"command F020"});
  EXPECT_TRUE(IsIconic(w));

  commands.clear();
  ManagerSetsHidden(x, false);
  pumpUntil(1);
  EXPECT_EQ(commands, std::vector<std::string>{"command F120"});
  EXPECT_FALSE(IsIconic(w));
  DestroyWindow(w);
}

TEST_F(SdlWindow, TheInputFocusMovingToAnotherWindowActivatesIt) {
  WindowHandle a = CreateWindowEx(0, "Shown", "focus a", WS_POPUP, 10, 300, 50, 50, nullptr, nullptr, nullptr, nullptr);
  WindowHandle b = CreateWindowEx(0, "Shown", "focus b", WS_POPUP, 100, 300, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // b is shown first so that a, shown last, starts out active and the later change to b can be
  // seen.
  ShowWindow(b, SW_SHOW);
  ShowWindow(a, SW_SHOW);
  PumpUntil([&] { return GetActiveWindow() == a && GetFocus() == a; });
  ASSERT_EQ(GetActiveWindow(), a);
  const unsigned long xb = XWindowNamed("focus b");
  ASSERT_NE(xb, 0ul);
  // The focus is moved through the X server and not by a call of the layer, which must notice the
  // change by itself.
  ASSERT_EQ(std::system(("xdotool windowfocus --sync " + std::to_string(xb)).c_str()), 0);
  PumpUntil([&] { return GetActiveWindow() == b; });
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), b);
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST_F(SdlWindow, AMessageBoxWaitsForThePersonToCloseIt) {
  // Someone comes along, finds the box by its title and presses Enter.
  ASSERT_EQ(std::system("(xdotool search --sync --name '^Vexla box test$' windowfocus --sync key Return) "
                        ">/dev/null 2>&1 &"),
            0);
  // This test wants the box itself on the screen, so no messages file may be named in the
  // environment.
  unsetenv("VEXLA_MESSAGES");
  testing::internal::CaptureStderr();
  // Blocks until the box is closed. The helper that presses Enter was therefore started in the
  // background beforehand.
  EXPECT_EQ(MessageBox(nullptr, " Error opening graphics buffer.", "Vexla box test", MB_OK | MB_ICONERROR), IDOK);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error opening graphics buffer."), std::string::npos);
  EXPECT_EQ(err.find("cannot be shown"), std::string::npos) << err;
}

TEST_F(SdlWindow, AWindowTheProgramMadeShowsPicturesAndKeepsItsEvents) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* own = SDL_CreateWindow("game", 200, 100, 80, 60, SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS);
  ASSERT_NE(own, nullptr) << SDL_GetError();
  VexlaWindow w = VexlaWindowAdoptSdl(own);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(VexlaWindowAdoptSdl(own), nullptr) << "taken in once";
  Rect r{};
  ASSERT_TRUE(GetClientRect(w, &r));
  EXPECT_EQ(r.right, 80);
  EXPECT_EQ(r.bottom, 60);
  char title[8];
  GetWindowText(w, title, sizeof title);
  EXPECT_STREQ(title, "game");

  SDL_Event mine{};
  // SDL hands out an event number that nobody else uses, so the event can be recognised later.
  mine.type = SDL_RegisterEvents(1);
  mine.user.code = 42;
  // Pushed before the layer handles any messages, so it lies in the queue through all the pumping
  // that follows.
  SDL_PushEvent(&mine);
  std::vector<uint32_t> picture(80 * 60);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) picture[static_cast<size_t>(y) * 80 + x] = Pattern(x, y);
  const Shot shot = ShowAndLook(w, picture, 80, 60, [](const Shot& s) {
    return s.At(200, 100) == Pattern(0, 0) && s.At(279, 159) == Pattern(79, 59);
  });
  // 280 is 200 + 80, the window's right edge; a narrower screenshot could not be compared.
  ASSERT_GE(shot.width, 280);
  int wrong = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) wrong += shot.At(200 + x, 100 + y) != Pattern(x, y);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(VexlaWindowPump(w), 1);

  // The loop below empties SDL's whole queue and remembers whether the event was among what it
  // held.
  bool found = false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) found = found || (e.type == mine.type && e.user.code == 42);
  EXPECT_TRUE(found) << "the program's own event is still in SDL's queue";

  // The layer lets go first and the program destroys its SDL window afterwards; the check between
  // the two relies on SDL giving 0 as the number of a window it does not know.
  VexlaWindowDestroy(w);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(SDL_GetWindowID(own) != 0, true) << "the SDL window is still the program's";
  SDL_DestroyWindow(own);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
