// The command line: switches, file names, the usage text, the Linux and
// Windows entries.
#include <gtest/gtest.h>

#include <fstream>

#include "player/entry.h"
#include "player/options.h"
#include "player/player.h"
#include "player/player_fixture.h"

namespace {

using player::PlayerOptions;

// Checks how the player turns a command line into options and file names, mostly with tables that
// pair an input with its exact result. The functions under test largely work on the string they
// are given: ReadSwitches takes the switches out and leaves the file list, and TakeNextFileName
// then takes one name at a time off that list. The tests therefore hand over a copy of each row.
// The entry test creates real files, because the form in which an argument comes back depends on
// what exists on disk. The last test covers the Windows side, where the program's name has to be
// cut off first.
struct SwitchCase {
  const char* command;
  // What ReadSwitches must return. Several of the rejected texts are also run in run_test.cpp,
  // where they lead to the usage box and no frame.
  bool accepted;
  const char* left;  // the file list that remains
  // Null in the rejected rows, whose options are not examined, so the loop tests it before the
  // call.
  std::function<void(const PlayerOptions&)> check;
};

TEST(Switches, ReadAsThePlayerReadsThem) {
  // The rows pin the odd corners of the numbers. /L alone gives 0xFFFFFFFF, and /L0 gives 1.
  // /F-1500 and /F-2 are multiplied by 100, while -1501 and -1 stay as typed. /W65576 leaves 40,
  // because the width keeps 16 bits: 65576 - 65536 = 40.
  const std::vector<SwitchCase> cases = {
      {"/l3 a", true, "a", [](auto& o) { EXPECT_EQ(o.loopCount, 3u); }},
      {"/L3 a", true, "a", [](auto& o) { EXPECT_EQ(o.loopCount, 3u); }},
      {"/L a", true, "a", [](auto& o) { EXPECT_EQ(o.loopCount, 0xFFFFFFFFu); }},
      {"/L0 a", true, "a", [](auto& o) { EXPECT_EQ(o.loopCount, 1u); }},
      {"a", true, "a", [](auto& o) {
         EXPECT_EQ(o.loopCount, 1u);
         // Seven one bits from bit 13 up stand when /T is absent. /T replaces them and keeps the
         // low seven bits of its number: /T133 gives 133 - 128 = 5, the same as /T5.
         EXPECT_EQ(o.openFlags, 127u << 13);
         // Also the result of /F-1, so that switch leaves bit 0x80 clear just as no switch does.
         // /F and /F0 store 0 and set the bit.
         EXPECT_EQ(o.frameRate, -1);
         EXPECT_EQ(o.windowX, -1);
         EXPECT_EQ(o.extra, -1);
         // The type when no /V is given, and also for a number out of range such as /V5. The
         // switch's number is not the type: /V2 gives 3, or 2 together with /B.
         EXPECT_EQ(o.bufferType, 0u);
       }},
      {"/L-2 a", true, "a", [](auto& o) { EXPECT_EQ(o.loopCount, 0xFFFFFFFEu); }},
      {"/F a", true, "a", [](auto& o) { EXPECT_EQ(o.frameRate, 0); EXPECT_TRUE(o.openFlags & 0x80u); }},
      {"/F0 a", true, "a", [](auto& o) { EXPECT_EQ(o.frameRate, 0); EXPECT_TRUE(o.openFlags & 0x80u); }},
      {"/F-1 a", true, "a", [](auto& o) { EXPECT_EQ(o.frameRate, -1); EXPECT_FALSE(o.openFlags & 0x80u); }},
      {"/F-1500 a", true, "a", [](auto& o) { EXPECT_EQ(o.frameRate, -150000); }},
      {"/F-1501 a", true, "a", [](auto& o) { EXPECT_EQ(o.frameRate, -1501); }},
      {"/F-2 a", true, "a", [](auto& o) { EXPECT_EQ(o.frameRate, -200); }},
      {"/F20 a", true, "a", [](auto& o) { EXPECT_EQ(o.frameRate, 20); EXPECT_TRUE(o.openFlags & 0x80u); }},
      {"/T5 a", true, "a", [](auto& o) { EXPECT_EQ(o.openFlags, 5u << 13); }},
      {"/T0 a", true, "a", [](auto& o) { EXPECT_EQ(o.openFlags, 0u); }},
      {"/T133 a", true, "a", [](auto& o) { EXPECT_EQ(o.openFlags, 5u << 13); }},
      {"/P /P a", false, "/P a", nullptr},
      {"/P5 a", false, "/P5 a", nullptr},
      {"/Q", false, "", nullptr},
      {"", false, "", nullptr},
      {"/S/P movie", true, "movie", [](auto& o) { EXPECT_TRUE(o.showSummary); EXPECT_TRUE(o.openFlags & 0x200u); }},
      {"/O /V1 a", true, "a", [](auto& o) { EXPECT_EQ(o.bufferType, 4u); EXPECT_TRUE(o.soundOnly); }},
      {"/V1 a", true, "a", [](auto& o) { EXPECT_EQ(o.bufferType, 1u); }},
      {"/V2 a", true, "a", [](auto& o) { EXPECT_EQ(o.bufferType, 3u); }},
      {"/V2 /B a", true, "a", [](auto& o) { EXPECT_EQ(o.bufferType, 2u); }},
      {"/B a", true, "a", [](auto& o) { EXPECT_EQ(o.bufferType, 0u); }},
      {"/V3 a", true, "a", [](auto& o) { EXPECT_EQ(o.bufferType, 4u); }},
      {"/V4 a", true, "a", [](auto& o) { EXPECT_EQ(o.bufferType, 5u); }},
      {"/V5 a", true, "a", [](auto& o) { EXPECT_EQ(o.bufferType, 0u); }},
      {"/I3 a", true, "a", [](auto& o) { EXPECT_EQ(o.windowStyle, 3); }},
      {"/I5 a", true, "a", [](auto& o) { EXPECT_EQ(o.windowStyle, 0); }},
      {"/A1 a", true, "a", [](auto& o) { EXPECT_EQ(o.openFlags & 0x300000u, 0x100000u); }},
      {"/A3 a", true, "a", [](auto& o) { EXPECT_EQ(o.openFlags & 0x300000u, 0x300000u); }},
      {"/A4 a", true, "a", [](auto& o) { EXPECT_EQ(o.openFlags & 0x300000u, 0u); }},
      {"/W65576 /H400 a", true, "a", [](auto& o) { EXPECT_EQ(o.stretchWidth, 40u); EXPECT_EQ(o.stretchHeight, 400u); }},
      {"/M5000 a", true, "a", [](auto& o) { EXPECT_EQ(o.readSpeed, 5000); EXPECT_TRUE(o.openFlags & 0x800u); }},
      {"/X10 /Y-20 a", true, "a", [](auto& o) { EXPECT_EQ(o.windowX, 10); EXPECT_EQ(o.windowY, -20); }},
      {"/X4294967306 a", true, "a", [](auto& o) { EXPECT_EQ(o.windowX, 10); }},  // wraps in 32 bits
      {"/U7 /N /G /C /K /Q /J /R /Z a", true, "a", [](auto& o) {
         EXPECT_EQ(o.lockMask, 7);
         // The switches add their bits to openFlags rather than replace one another, so 0x400 and
         // 0x100 must both survive the rest of the text.
         EXPECT_TRUE(o.openFlags & 0x400u);
         EXPECT_TRUE(o.openFlags & 0x100u);
         EXPECT_TRUE(o.keepBuffer && o.clearEachFrame && o.frameInCaption && o.playWithoutFocus && o.noRemap &&
                     o.directSound);
       }},
      {"a /E65536 b", true, "a  b", [](auto& o) { EXPECT_EQ(o.extra, 65536); }},
      {"/D2 a", true, "a", [](auto& o) { EXPECT_EQ(o.displayMode, 2); }},
      {"/Y a", false, "/Y a", nullptr},  // a number switch without its number
      {"c:\\films/intro", false, "c:\\films/intro", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // ReadSwitches changes its argument, so it gets a copy. The new PlayerOptions on the next line
    // keeps one row's values out of the next row.
    std::string text = c.command;
    PlayerOptions o;
    EXPECT_EQ(player::ReadSwitches(text, o), c.accepted);
    // Blanks at the ends are dropped before the comparison, but those inside count: taking /E65536
    // out of "a /E65536 b" leaves both blanks around it.
    player::TrimBlanks(text);
    EXPECT_EQ(text, c.left);
    if (c.check) c.check(o);
  }
}

TEST(FileNames, SplitAsTheListReads) {
  struct Case {
    const char* list;
    std::vector<std::string> names;
  };
  // A comma separates names when it stands between blanks; inside a.vxl,b.vxl it belongs to the
  // name. A quote that is not closed stays part of the name, and that name runs to the end.
  const std::vector<Case> cases = {
      {"a.vxl , b.vxl", {"a.vxl", "b.vxl"}},
      {"a.vxl,b.vxl", {"a.vxl,b.vxl"}},
      {"\"my film\" intro", {"my film", "intro"}},
      {"\"open quote", {"\"open quote"}},
      {"  one   two  ", {"one", "two"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    std::string list = c.list, name;
    std::vector<std::string> got;
    // An empty name marks the end of the list. Each call also shortens the list, which is what
    // brings the loop to its end.
    for (player::TakeNextFileName(list, name); !name.empty(); player::TakeNextFileName(list, name)) got.push_back(name);
    EXPECT_EQ(got, c.names);
  }
}

TEST(FileNames, DefaultExtension) {
  // Just a dot in the last part of the path counts as an extension, so films.old\intro still gets
  // one. A dot at the very end counts too, and "intro." stays as it is.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"c:\\films\\intro", "c:\\films\\intro.Vxl"},
      {"c:\\films.old\\intro", "c:\\films.old\\intro.Vxl"},
      {"intro.", "intro."},
      {"intro.vxl", "intro.vxl"},
      {"c:intro", "c:intro.Vxl"},
      {"my film", "my film.Vxl"},
  };
  // The pair is copied, not bound by reference, so the function can change the name although the
  // table is const.
  for (auto [in, want] : cases) {
    player::AddDefaultExtension(in);
    EXPECT_EQ(in, want);
  }
}

TEST(FileNames, TrimBlanksTakesControlCharactersToo) {
  std::string t = "\t\r\n  name \x01\x1f";
  player::TrimBlanks(t);
  EXPECT_EQ(t, "name");
}

TEST(Usage, TwentyEightLinesWithTabs) {
  const std::string text = player::UsageText();
  // Starts at 1 because the last line has no line end: 28 lines hold 27 pairs of \r\n.
  size_t lines = 1;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 28u);
  // With position 0, rfind can match at the start alone, which makes this a test of how the text
  // begins.
  EXPECT_EQ(text.rfind("  SYNTAX: VexlaPly <Vexla1 Vexla2...> [/Switches]\r\n  Switches:\r\n    /P  \t- Preload the entire Vexlar animation.", 0), 0u);
  EXPECT_NE(text.find("\r\n    /I# \t- Window style: 1=thin border, 2=thin, no caption, 3=no caption, 4=nothing.\r\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("    /V##\t- Video type: 1=320x240, 2=320x200, 3=Standard, 4=DIBSection."));
  EXPECT_EQ(player::UsageTitle().rfind("VexlaPlay  V 3.0c - ", 0), 0u);
}

TEST(Window, ClassNameFromTheInstance) {
  // The last four letters spell the low 16 bits, four bits to a letter from A for 0 to P for 15:
  // 0x1234 gives BCDE. Higher bits are dropped, so 0x400000 gives AAAA.
  EXPECT_EQ(player::ClassNameFor(0x1234), "ZUBDWBCDE");
  EXPECT_EQ(player::ClassNameFor(0x400000), "ZUBDWAAAA");
  EXPECT_EQ(player::ClassNameFor(0xFFFF), "ZUBDWPPPP");
}

TEST(Entry, ExistingFilesInTheSystemsForm) {
  playertest::TempDir dir;
  // The unnamed stream closes at the end of its statement, so the file is on disk before
  // CommandArgument looks for it.
  std::ofstream(dir.path() + "/Intro.VXL") << "x";
  std::ofstream(dir.path() + "/my film.vxl") << "x";
  std::ofstream(dir.path() + "/plain") << "x";
  auto sys = [](std::string s) {
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  };
  EXPECT_EQ(player::CommandArgument(dir.path() + "/intro"), sys(dir.path() + "/intro"));  // with .Vxl, any case
  EXPECT_EQ(player::CommandArgument(dir.path() + "/plain"), sys(dir.path() + "/plain"));
  // A name with a blank comes back in quotes, so that splitting the joined text later keeps it
  // whole.
  EXPECT_EQ(player::CommandArgument(dir.path() + "/my film"), "\"" + sys(dir.path() + "/my film") + "\"");
  EXPECT_EQ(player::CommandArgument("/S"), "/S");
  // Text that names no existing file passes unchanged, slashes included. That is also how /S stays
  // a switch.
  EXPECT_EQ(player::CommandArgument(dir.path() + "/missing"), dir.path() + "/missing");
  EXPECT_EQ(player::CommandText({"/S", dir.path() + "/plain", "/L2"}), "/S " + sys(dir.path() + "/plain") + " /L2");
}

}  // namespace

// The arguments of a Windows command line, as GetCommandLine gives it: the
// program's name (quoted or not) and the blanks after it taken off, the rest
// as typed.
TEST(WindowsCommandLine, ArgumentsFollowTheProgramName) {
  // A quoted program name ends at its closing quote, even with no blank after it. A quote left
  // open swallows the whole line. Blanks behind the arguments are kept.
  const struct {
    const char* line;
    const char* arguments;
  } cases[] = {
      {"vexlaplw.exe /L intro.vxl", "/L intro.vxl"},
      {"vexlaplw  \t /L  a.vxl  ", "/L  a.vxl  "},
      {"\"C:\\Program Files\\Vexla\\vexlaplw.exe\" /D", "/D"},
      {"\"C:\\Vexla\\vexlaplw.exe\" \"C:\\My Movies\\a.vxl\"", "\"C:\\My Movies\\a.vxl\""},
      {"\"C:\\Vexla\\vexla plw.exe\"\"x.vxl\"", "\"x.vxl\""},
      {"vexlaplw.exe", ""},
      {"\"C:\\unclosed quote", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(player::CommandAfterProgram(c.line), c.arguments) << c.line;
  EXPECT_EQ(player::CommandAfterProgram(nullptr), "");
}
