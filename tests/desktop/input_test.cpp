// Keys: key messages and their characters, the key state, the keys a script
// presses at times of the hand-driven clock, and the close button.
#include <cstdlib>

#include "desktop/desktop_fixture.h"

namespace desktop {
namespace {

using Strings = std::vector<std::string>;

// Fixture with one visible window, "a", whose log is emptied before the test body starts. A test's
// Take() therefore holds only what the test itself caused.
class Keys : public Desktop {
 protected:
  void SetUp() override {
    Desktop::SetUp();
    a = Make("a");
    ShowWindow(a, SW_SHOW);
    // Pump comes before Take: messages queued by showing the window have to be handled first, or
    // they would turn up in the test's own log.
    Pump();
    Take();
  }
  WindowHandle a = nullptr;
};

// One typed character and the exact log lines it must give, in order. Key codes are logged in
// hexadecimal and characters in decimal, so 'a' is "KEYDOWN 41" but "CHAR 97".
struct CharCase {
  char typed;
  Strings messages;
};

// A shifted character is wrapped in its Shift key: 'Q' gives 10 down, 51 down, CHAR 81, 51 up, 10
// up. The character comes right after its own key's press, before the release.
TEST_F(Keys, TypedCharactersBecomeKeyAndCharacterMessages) {
  const CharCase cases[] = {
      {'a', {"a KEYDOWN 41", "a CHAR 97", "a KEYUP 41"}},
      {'Q', {"a KEYDOWN 10", "a KEYDOWN 51", "a CHAR 81", "a KEYUP 51", "a KEYUP 10"}},
      {'.', {"a KEYDOWN BE", "a CHAR 46", "a KEYUP BE"}},
      {' ', {"a KEYDOWN 20", "a CHAR 32", "a KEYUP 20"}},
      {'?', {"a KEYDOWN 10", "a KEYDOWN BF", "a CHAR 63", "a KEYUP BF", "a KEYUP 10"}},
      {'7', {"a KEYDOWN 37", "a CHAR 55", "a KEYUP 37"}},
      {'\t', {"a KEYDOWN 09", "a CHAR 9", "a KEYUP 09"}},
      {'\x1b', {"a KEYDOWN 1B", "a CHAR 27", "a KEYUP 1B"}},
      {'\xE9', {"a CHAR 233"}},  // no key types it
  };
  for (const CharCase& c : cases) {
    // Going through unsigned char makes the trace for '\xE9' read 233, also where char is signed.
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.typed)));
    InjectCharacter(c.typed);
    Pump();
    EXPECT_EQ(Take(), c.messages);
  }
}

TEST_F(Keys, EnterAndControlKeysGiveTheirControlCharacters) {
  InjectKeyDown(VK_RETURN);
  InjectKeyUp(VK_RETURN);
  // With Control held, C (key 43) types character 3, its place in the alphabet, instead of 99 or
  // 67.
  InjectKeyDown(VK_CONTROL);
  InjectKeyDown('C');
  InjectKeyUp('C');
  InjectKeyUp(VK_CONTROL);
  InjectKeyDown(VK_LEFT);  // types nothing
  InjectKeyUp(VK_LEFT);
  Pump();
  EXPECT_EQ(Take(), (Strings{"a KEYDOWN 0D", "a CHAR 13", "a KEYUP 0D", "a KEYDOWN 11", "a KEYDOWN 43", "a CHAR 3",
                             "a KEYUP 43", "a KEYUP 11", "a KEYDOWN 25", "a KEYUP 25"}));
}

TEST_F(Keys, AltAndF10GiveSystemKeysAndAltF4Closes) {
  InjectKeyDown(VK_F10);
  InjectKeyUp(VK_F10);
  Pump();
  EXPECT_EQ(Take(), (Strings{"a SYSKEYDOWN 79", "a SYSKEYUP 79"}));

  // The context bit (29) tells that Alt is down.
  static LParam context;
  SetWindowProc(a, [](WindowHandle h, uint32_t m, WParam w, LParam l) -> LResult {
    if (m == WM_SYSKEYDOWN && w == 'X') context = l;
    return Recorder(h, m, w, l);
  });
  // Alt is not released again in this test: the log below has no release of key 12, and the F4
  // further down counts as Alt+F4 because Alt is still held.
  InjectKeyDown(VK_MENU);
  InjectKeyDown('X');
  InjectKeyUp('X');
  Pump();
  EXPECT_EQ(Take(), (Strings{"a SYSKEYDOWN 12", "a SYSKEYDOWN 58", "a SYSCHAR 120", "a SYSKEYUP 58"}));
  EXPECT_TRUE(context & (1 << 29));
  EXPECT_FALSE(context & (1 << 30)) << "the key was up before";
  // Function key codes are consecutive, so F1 + 3 is F4.
  InjectKeyDown(VK_F1 + 3);
  Pump();
  EXPECT_FALSE(IsWindow(a)) << "Alt+F4 closed the window";
}

TEST_F(Keys, TheAsynchronousStateIsTheKeyNowAndTheSynchronousOneFollowsTheMessages) {
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
  InjectKeyDown(VK_SHIFT);
  // Bit 0x8000 says the key is down. The lowest bit says it was pressed since the last call, and
  // reading clears it; this call uses up the Shift press, so the call after the release gives 0.
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0x8000) << "at once";
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0) << "not yet taken from the queue";
  Pump();
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0x8000);
  InjectKeyUp(VK_SHIFT);
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0) << "up now, and the press was read before";
  InjectKeyDown('K');
  InjectKeyUp('K');
  // This press was not looked at while K was down, so the first call reports it as 1 and the
  // second has nothing left to report.
  EXPECT_EQ(GetAsyncKeyState('K'), 1) << "pressed since the last look, up now";
  EXPECT_EQ(GetAsyncKeyState('K'), 0);
  // 300 lies beyond the 256 virtual key codes and reads as a key that is up.
  EXPECT_EQ(GetAsyncKeyState(300), 0);
}

TEST_F(Keys, KeysWithoutFocusGoToTheActiveWindowAsSystemKeys) {
  // A minimized window can be active without having the keyboard focus, which is the state this
  // test needs; the two asserts make sure of it before a key is pressed.
  ShowWindow(a, SW_MINIMIZE);
  InjectActivate(a);
  ASSERT_EQ(GetActiveWindow(), a);
  ASSERT_EQ(GetFocus(), nullptr);
  Take();
  InjectKeyDown(VK_RETURN);
  Pump();
  EXPECT_EQ(Take(), (Strings{"a SYSKEYDOWN 0D", "a SYSCHAR 13"}));
}

TEST_F(Keys, TheCloseButtonSendsTheCloseCommand) {
  SetWindowProc(a, [](WindowHandle h, uint32_t m, WParam w, LParam l) -> LResult {
    if (m == WM_CLOSE) {
      // Returning without calling Recorder keeps WM_CLOSE from the default handling, so the window
      // survives the first click.
      Log().push_back("a CLOSE kept");
      return 0;
    }
    return Recorder(h, m, w, l);
  });
  InjectClose(a);
  Pump();
  EXPECT_EQ(Take(), (Strings{"a SYSCOMMAND F060", "a CLOSE kept"}));
  EXPECT_TRUE(IsWindow(a));
  SetWindowProc(a, Recorder);
  InjectClose(a);
  Pump();
  EXPECT_FALSE(IsWindow(a)) << "the default handling destroys it";
}

TEST_F(Desktop, ScriptedKeysArePressedAtTheirTimesAfterTheFirstWindowIsShown) {
  std::string error;
  // Items are "milliseconds:key", parted by commas. In "400:,," the first comma is the key and the
  // second the separator. Close at 900 stands before Enter at 600 on purpose: the times decide,
  // not the order in the text.
  ASSERT_TRUE(HeadlessSetKeyScript("100:a,250:space,250:.,400:,,900:close,600:enter", &error)) << error;
  WindowHandle a = Make("a");
  const uint32_t start = ClockMs();
  ClockAdvance(5000);  // the times count from the first window shown, not from the script
  ShowWindow(a, SW_SHOW);
  const uint32_t shown = ClockMs();
  EXPECT_GE(shown - start, 5000u);
  Pump();
  Take();

  // Sets the clock to `ms` after the window was shown and answers only the character and system
  // command lines this brought; key presses and releases are dropped.
  auto charsAt = [&](uint32_t ms) {
    ClockSet(shown + ms);
    Pump();
    Strings chars;
    for (const std::string& line : Take())
      if (line.find("CHAR") != std::string::npos || line.find("SYSCOMMAND") != std::string::npos) chars.push_back(line);
    return chars;
  };
  EXPECT_EQ(charsAt(99), Strings{});
  EXPECT_EQ(charsAt(100), Strings{"a CHAR 97"});
  // The clock jumps from 100 to 300 here, so both keys due at 250 arrive together, in the order of
  // the script.
  EXPECT_EQ(charsAt(300), (Strings{"a CHAR 32", "a CHAR 46"}));
  EXPECT_EQ(charsAt(400), Strings{"a CHAR 44"});

  // Waiting stops at the next key's time.
  Message m{};
  // The clock stands at 400. A full wait would end at 10400, but Enter is due at 600 and ends it
  // there; the next wait ends at 900 in the same way.
  EXPECT_TRUE(WaitMessageTimeout(10000));
  EXPECT_EQ(ClockMs() - shown, 600u);
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_KEYDOWN);
  EXPECT_EQ(m.w, VK_RETURN);
  Pump();
  Take();
  EXPECT_TRUE(WaitMessageTimeout(10000));
  EXPECT_EQ(ClockMs() - shown, 900u);
  Pump();
  EXPECT_FALSE(IsWindow(a)) << "closed by its close button";
}

TEST_F(Desktop, ScriptsThatCannotBeReadAreRefusedOrSkipped) {
  std::string error;
  // In turn: no key part, a time that is no number, an empty key, an unknown key name, a negative
  // time, a function key that is not known, and a time too large for 32 bits.
  for (const char* bad : {"100", "x:a", "100:", "100:nokey", "-5:a", "100:f13", "99999999999:a"}) {
    EXPECT_FALSE(HeadlessSetKeyScript(bad, &error)) << bad;
    EXPECT_NE(error.find("cannot read the item"), std::string::npos) << error;
  }
  ASSERT_TRUE(HeadlessSetKeyScript("0:F1,0:esc,0:PgDn", &error)) << error;

  // VEXLA_KEYS itself: what cannot be read is reported and skipped.
  setenv("VEXLA_KEYS", "10:z,bad,20:esc", 1);
  testing::internal::CaptureStderr();
  // A null script makes the call read VEXLA_KEYS, so the variable has to be set before it; it is
  // removed afterwards to keep it out of later tests.
  HeadlessSetKeyScript(nullptr, nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("VEXLA_KEYS");
  EXPECT_NE(err.find("VEXLA_KEYS: cannot read the item \"bad\""), std::string::npos) << err;
  WindowHandle a = Make("a");
  ShowWindow(a, SW_SHOW);
  Pump();
  Take();
  // Twenty milliseconds make both readable items due, z at 10 and Escape at 20, which shows that
  // the bad item between them did not end the reading.
  ClockAdvance(20);
  Pump();
  Strings log = Take();
  EXPECT_NE(std::find(log.begin(), log.end(), "a CHAR 122"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "a CHAR 27"), log.end());
}

}  // namespace
}  // namespace desktop
