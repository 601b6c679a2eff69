// morbmov as a real process: through pipes and on a terminal, against test
// archives of the full size whose movie ranges hold recognisable bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "extractor/harness.h"
#include "extractor/morbmov.h"

namespace {

using harness::EnvChanges;
using harness::Exists;
using harness::PipeRun;
using harness::PtyRun;
using harness::TempDir;
using morbmov::kMovies;

constexpr int64_t kArchiveSize = 229134202LL + 7777752;

// The byte the test archives hold at `position` inside a movie's range
// (outside them they hold zeros).
uint8_t PatternAt(uint64_t position) {
  return static_cast<uint8_t>((static_cast<uint32_t>(position) * 2654435761u) >> 24 ^ (position >> 20));
}

// A sparse archive of `size` bytes with the pattern in every movie range.
void WriteArchive(const std::string& path, int64_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  std::vector<uint8_t> chunk(1 << 20);
  for (const auto& movie : kMovies) {
    int64_t end = std::min<int64_t>(size, int64_t{movie.offset} + movie.length);
    for (int64_t at = movie.offset; at < end; at += static_cast<int64_t>(chunk.size())) {
      size_t n = static_cast<size_t>(std::min<int64_t>(end - at, static_cast<int64_t>(chunk.size())));
      for (size_t i = 0; i < n; ++i) chunk[i] = PatternAt(static_cast<uint64_t>(at) + i);
      ASSERT_EQ(::pwrite(fd, chunk.data(), n, at), static_cast<ssize_t>(n));
    }
  }
  ::close(fd);
}

// The bar line of a movie copied whole.
std::string FullBar(const std::string& name) {
  std::string padded = name + std::string(13 - name.size(), ' ');
  return "Extracting to " + padded + ": [*************************]\n";
}

const char kHelp[] =
    "Possible keywords:\n"
    "CRST     MORBVIC3  MORBVIC2  MORBVIC1  ABBEY3\n"
    "MORBIA1  RINGMEND  MORBEND   XRAVAGER  XMORBIA\n";
const char kPromptD[] =
    "Please insert your Morbia CD-ROM into drive D:\nand press any key to continue (Q to quit)...";
const char kPromptDE[] =
    "Please insert your Morbia CD-ROM into drive D: or E:\nand press any key to continue (Q to quit)...";
const char kHint[] = "\nYou can now use the VEXLAPLW program to view the movies!";

class Morbmov : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    delete discs_;
    discs_ = nullptr;
  }

  void SetUp() override {
    std::filesystem::create_directory(dir_ / "cwd");
    std::filesystem::create_directory(dir_ / "empty");
    std::filesystem::create_directory(dir_ / "empty2");
  }

  // The two discs, made when first asked for: the full archive, named in
  // lower case as CD file systems often show names, and one that ends
  // 100,000 bytes into XRAVAGER.
  static std::string Full() { return Disc("full", "morbdat.zpk", kArchiveSize); }
  static std::string Short() { return Disc("short", "MORBDAT.ZPK", int64_t{kMovies[5].offset} + 100000); }
  static std::string Disc(const std::string& name, const std::string& file, int64_t size) {
    if (!discs_) discs_ = new TempDir;
    std::string dir = *discs_ / name;
    if (!Exists(dir)) {
      std::filesystem::create_directory(dir);
      WriteArchive(dir + "/" + file, size);
    }
    return dir;
  }
  std::string Cwd() const { return dir_ / "cwd"; }
  std::string Empty() const { return dir_ / "empty"; }
  std::string Empty2() const { return dir_ / "empty2"; }

  PipeRun Run(const std::vector<std::string>& args, const std::string& drives, const std::string& input = "",
              bool keepInputOpen = false) {
    std::vector<std::string> argv{harness::MorbmovPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    return harness::RunPiped(argv, Cwd(), {{"VEXLA_DRIVES", drives}}, input, keepInputOpen);
  }

  std::unique_ptr<PtyRun> Start(const std::vector<std::string>& args, const std::string& drives) {
    std::vector<std::string> argv{harness::MorbmovPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<PtyRun>(argv, Cwd(), EnvChanges{{"VEXLA_DRIVES", drives}, {"TERM", "xterm"}});
  }

  // The output file of row `row` holds exactly that movie's bytes.
  void ExpectCopied(int row) {
    const auto& movie = kMovies[row];
    SCOPED_TRACE(movie.outputName);
    std::string data = harness::ReadFile(Cwd() + "/" + movie.outputName);
    ASSERT_EQ(data.size(), static_cast<size_t>(movie.length));
    for (size_t i = 0; i < data.size(); ++i) {
      if (static_cast<uint8_t>(data[i]) != PatternAt(static_cast<uint64_t>(movie.offset) + i)) {
        FAIL() << "byte " << i << " differs";
      }
    }
  }

  std::vector<std::string> CwdEntries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Cwd())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  static TempDir* discs_;
  TempDir dir_;
};

TempDir* Morbmov::discs_ = nullptr;

std::string AllTenBars() {
  std::string bars;
  for (const auto& movie : kMovies) bars += FullBar(movie.outputName);
  return bars;
}

TEST_F(Morbmov, NoArgumentCopiesAllTenThenHintsAndWaits) {
  // The key wait at the end of the input returns at once.
  PipeRun run = Run({}, "D=cdrom:" + Full());
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.out, "\n" + AllTenBars() + "\n10 file(s) copied (66,231,388 bytes)\n" + kHint + "\n");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.exit.exited);
  EXPECT_EQ(run.exit.code, 1);
  for (int row = 0; row < morbmov::kMovieCount; ++row) ExpectCopied(row);
}

TEST_F(Morbmov, OnlyNoWaitKeywordCopiesAllTenWithoutHint) {
  // Any letter case; the input stays open, so a key wait would hang.
  PipeRun run = Run({"/NoGetch"}, "E=cdrom:" + Full(), "", true);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.out, "\n" + AllTenBars() + "\n10 file(s) copied (66,231,388 bytes)\n");
  EXPECT_EQ(run.exit.code, 1);
  for (int row = 0; row < morbmov::kMovieCount; ++row) ExpectCopied(row);
}

TEST_F(Morbmov, KeywordsSelectRowsInTableOrderOnceEach) {
  PipeRun run = Run({"xravager", "crst", "/nogetch", "CRST", "Ringmend"}, "D=cdrom:" + Full(), "", true);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.out, "\n" + FullBar("CRST.VXL") + FullBar("XRAVAGER.VXL") + FullBar("RINGMEND.VXL") +
                         "\n3 file(s) copied (2,988,176 bytes)\n");
  EXPECT_EQ(run.exit.code, 1);
  EXPECT_EQ(CwdEntries(), (std::vector<std::string>{"CRST.VXL", "RINGMEND.VXL", "XRAVAGER.VXL"}));
  ExpectCopied(0);
  ExpectCopied(5);
  ExpectCopied(8);
}

TEST_F(Morbmov, TotalsOfOneSmallMovieAndNoHangOnAnIdleInput) {
  // The input is a pipe left open with nothing in it: nobody will type.
  PipeRun run = Run({"XRAVAGER"}, "D=cdrom:" + Full(), "", true);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.out, "\n" + FullBar("XRAVAGER.VXL") + "\n1 file(s) copied (778,160 bytes)\n" + kHint + "\n");
  EXPECT_EQ(run.exit.code, 1);

  PipeRun prompt = Run({"XRAVAGER"}, "D=cdrom:" + Empty(), "", true);
  ASSERT_FALSE(prompt.timedOut);
  EXPECT_EQ(prompt.out, std::string("\n") + kPromptD);
  EXPECT_EQ(prompt.exit.code, 0);
}

TEST_F(Morbmov, UnrecognisedKeywordStopsEverything) {
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  const Case cases[] = {
      {{"crst", "foo"}, "FOO"},
      {{"Foo.vxl", "crst"}, "FOO.VXL"},
      {{"/nogetch", "/q"}, "/Q"},
      {{"-h"}, "-H"},
      {{""}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    // Nothing is opened: not even a missing drive is noticed; no key wait.
    PipeRun run = Run(c.args, "D=cdrom:" + Full(), "", true);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.out, "\nUnrecognized keyword: " + c.named + "\n" + kHelp);
    EXPECT_TRUE(run.exit.exited);
    EXPECT_EQ(run.exit.code, 0);
    EXPECT_TRUE(CwdEntries().empty());
  }
}

TEST_F(Morbmov, NoCdRomDrive) {
  // An archive on drives of other types is not looked for.
  for (const std::string& drives : {std::string(), "C=fixed:" + Full() + ",F=removable:" + Full()}) {
    SCOPED_TRACE(drives);
    PipeRun run = Run({"crst"}, drives, "", true);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.out, "\nNo CD-ROM device was detected!\n");
    EXPECT_EQ(run.exit.code, 0);
    EXPECT_TRUE(CwdEntries().empty());
  }
}

TEST_F(Morbmov, DriveMapMistakesAreReportedUnderItsOwnName) {
  // A malformed entry and a relative directory are both left out, each
  // said once on the standard error in morbmov's name; the good entry works.
  PipeRun run = Run({"crst", "/nogetch"}, "D=floppy:/x,E=cdrom:relative/dir,F=cdrom:" + Full(), "", true);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.err,
            "morbmov: VEXLA_DRIVES: ignoring \"D=floppy:/x\" (expected LETTER=TYPE:DIRECTORY, TYPE cdrom, fixed or "
            "removable)\n"
            "morbmov: VEXLA_DRIVES: ignoring \"E=cdrom:relative/dir\": the directory must be absolute (begin with "
            "/)\n");
  EXPECT_EQ(run.exit.code, 1);
  ExpectCopied(0);
}

TEST_F(Morbmov, PromptRepeatsOnKeysAndEndOfInputQuits) {
  // Two keys: the drive is tried three times; then the input ends, which
  // answers as Q (the prompt would otherwise repeat for ever).
  PipeRun run = Run({"crst"}, "D=cdrom:" + Empty(), "x\r");
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.out, std::string("\n") + kPromptD + "\n" + kPromptD + "\n" + kPromptD);
  EXPECT_EQ(run.exit.code, 0);

  for (const std::string key : {"q", "Q"}) {
    PipeRun quit = Run({}, "D=cdrom:" + Empty(), key + "x", true);
    ASSERT_FALSE(quit.timedOut);
    EXPECT_EQ(quit.out, std::string("\n") + kPromptD);
    EXPECT_EQ(quit.exit.code, 0);
  }
}

TEST_F(Morbmov, SeveralDrivePromptNamesEveryDrive) {
  PipeRun run = Run({"/nogetch", "/NOGETCH"}, "D=cdrom:" + Empty() + ",C=fixed:" + Full() + ",G=cdrom:" +
                                                   Empty() + ",E=cdrom:" + Empty2(), "q");
  EXPECT_EQ(run.out,
            "\nPlease insert your Morbia CD-ROM into drive D: E: or G:\n"
            "and press any key to continue (Q to quit)...");
  EXPECT_EQ(run.exit.code, 0);
}

TEST_F(Morbmov, NoWaitTwiceSelectsNothing) {
  // The drives are still searched; nothing is copied, no totals, no wait.
  PipeRun run = Run({"/nogetch", "/NOGETCH"}, "D=cdrom:" + Full(), "", true);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.out, "\n");
  EXPECT_EQ(run.exit.code, 0);
}

TEST_F(Morbmov, FirstDriveHoldingTheArchiveIsUsed) {
  // D holds the short archive and E the full one: D is tried first, and the
  // path in the message is the system's form of the name opened.
  PipeRun run = Run({"XRAVAGER", "/NOGETCH"}, "E=cdrom:" + Full() + ",D=cdrom:" + Short());
  EXPECT_EQ(run.out,
            "\nExtracting to XRAVAGER.VXL : [***                      ]\n"
            "Premature EOF in D:\\MORBDAT.ZPK! Length too long?\n");
  EXPECT_EQ(run.exit.code, 0);
}

TEST_F(Morbmov, ArchiveTooShortFailsThoseRowsOnly) {
  PipeRun run = Run({"abbey3", "xravager", "crst", "/nogetch"}, "D=cdrom:" + Empty() + ",E=cdrom:" + Short());
  EXPECT_EQ(run.out,
            "\n" + FullBar("CRST.VXL") +
                "Extracting to XRAVAGER.VXL : [***                      ]\n"
                "Premature EOF in E:\\MORBDAT.ZPK! Length too long?\n"
                "Extracting to ABBEY3.VXL   : [                         ]\n"
                "Premature EOF in E:\\MORBDAT.ZPK! Length too long?\n"
                "\n1 file(s) copied (1,507,772 bytes)\n");
  EXPECT_EQ(run.exit.code, 1);
  EXPECT_EQ(CwdEntries(), std::vector<std::string>{"CRST.VXL"});
  ExpectCopied(0);
}

TEST_F(Morbmov, NothingCopiedWaitsForKeyWithoutTotals) {
  PipeRun run = Run({"ABBEY3"}, "D=cdrom:" + Short(), "k");
  EXPECT_EQ(run.out,
            "\nExtracting to ABBEY3.VXL   : [                         ]\n"
            "Premature EOF in D:\\MORBDAT.ZPK! Length too long?\n");
  EXPECT_EQ(run.exit.code, 0);
}

TEST_F(Morbmov, OutputThatCannotBeCreatedOrWritten) {
  // A directory of the output's name cannot be opened for writing (as root a
  // read-only file still can); it is left as it was.  A file that takes no
  // bytes fails at the first chunk, and the link made for it is removed.
  std::filesystem::create_directory(Cwd() + "/CRST.VXL");
  ASSERT_EQ(::symlink("/dev/full", (Cwd() + "/XRAVAGER.VXL").c_str()), 0);
  PipeRun run = Run({"crst", "xravager", "ringmend", "/nogetch"}, "D=cdrom:" + Full());
  EXPECT_EQ(run.out,
            "\nError opening CRST.VXL for writing!\n"
            "Is a directory\n"
            "Extracting to XRAVAGER.VXL : [                         ]\n"
            "Error writing to XRAVAGER.VXL!\n"
            "No space left on device\n" +
                FullBar("RINGMEND.VXL") + "\n1 file(s) copied (702,244 bytes)\n");
  EXPECT_EQ(run.exit.code, 1);
  EXPECT_TRUE(std::filesystem::is_directory(Cwd() + "/CRST.VXL"));
  EXPECT_FALSE(Exists(Cwd() + "/XRAVAGER.VXL"));
  ExpectCopied(8);
}

TEST_F(Morbmov, ReadOnlyOutputIsKept) {
  // Root writes a read-only file all the same, unless it runs without the
  // capability that lets it (setpriv drops it for the program).
  std::vector<std::string> prefix;
  if (::geteuid() == 0) {
    if (::access("/usr/bin/setpriv", X_OK) != 0)
      GTEST_SKIP() << "running as root, which may write a read-only file, and setpriv (util-linux), which would "
                      "drop that right, is missing";
    prefix = {"/usr/bin/setpriv", "--inh-caps=-dac_override", "--bounding-set=-dac_override"};
  }
  std::string path = Cwd() + "/CRST.VXL";
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("mine", f);
    std::fclose(f);
  }
  ::chmod(path.c_str(), 0444);
  std::vector<std::string> argv = prefix;
  argv.push_back(harness::MorbmovPath());
  argv.insert(argv.end(), {"crst", "/nogetch"});
  PipeRun run = harness::RunPiped(argv, Cwd(), {{"VEXLA_DRIVES", "D=cdrom:" + Full()}}, "");
  EXPECT_EQ(run.out, "\nError opening CRST.VXL for writing!\nPermission denied\n");
  EXPECT_EQ(harness::ReadFile(path), "mine");
}

TEST_F(Morbmov, ExistingOutputIsOverwritten) {
  {
    std::FILE* f = std::fopen((Cwd() + "/RINGMEND.VXL").c_str(), "w");
    std::fputs(std::string(2000000, 'x').c_str(), f);
    std::fclose(f);
  }
  PipeRun run = Run({"ringmend", "/nogetch"}, "D=cdrom:" + Full());
  EXPECT_EQ(run.exit.code, 1);
  ExpectCopied(8);
}

// ------------------------------------------------------------ on a terminal

TEST_F(Morbmov, TerminalShowsTheSameTextAndIsGivenBack) {
  auto pty = Start({"crst", "xravager"}, "D=cdrom:" + Full());
  ASSERT_TRUE(pty->WaitFor("view the movies!"));
  ASSERT_TRUE(pty->WaitForRawMode());
  pty->Send("x");
  harness::Exit exit = pty->Finish();
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 1);
  harness::Screen screen = harness::Render(pty->Raw());
  EXPECT_EQ(screen.text, "\n" + FullBar("CRST.VXL") + FullBar("XRAVAGER.VXL") +
                             "\n2 file(s) copied (2,285,932 bytes)\n" + kHint + "\n");
  // The bar was drawn with the cursor hidden, and its title set; both are
  // given back, as is the terminal's mode.
  EXPECT_NE(pty->Raw().find("\033[?25l"), std::string::npos);
  EXPECT_TRUE(screen.cursorVisible);
  EXPECT_EQ(screen.titlesSet.front(), "Morbmov v1.1 -- ported by the vexla project");
  EXPECT_EQ(screen.titleStackDepth, 0);
  EXPECT_EQ(screen.cursorShapeChanges, 0);
  EXPECT_EQ(pty->Mode().c_lflag, pty->StartMode().c_lflag);
  EXPECT_EQ(pty->Mode().c_iflag, pty->StartMode().c_iflag);
  ExpectCopied(0);
  ExpectCopied(5);
}

TEST_F(Morbmov, TerminalBarDrawsEachStarOnce) {
  auto pty = Start({"morbvic3", "/nogetch"}, "D=cdrom:" + Full());
  harness::Exit exit = pty->Finish();
  EXPECT_EQ(exit.code, 1);
  const std::string& raw = pty->Raw();
  size_t head = raw.find("Extracting to MORBVIC3.VXL : [                         ]");
  ASSERT_NE(head, std::string::npos);
  // Each star is written once, where it belongs: the cursor goes back to
  // the bar's first cell once, and from there on stands after the last star;
  // the move past the bracket before the line ends is left out.
  std::string bar = raw.substr(head, raw.find('\n', head) + 1 - head);
  EXPECT_EQ(std::count(bar.begin(), bar.end(), '*'), 25);
  EXPECT_TRUE(bar.ends_with("]" + std::string(26, '\b') + std::string(25, '*') + "\r\n")) << bar;
  EXPECT_EQ(harness::Render(raw).text, "\n" + FullBar("MORBVIC3.VXL") + "\n1 file(s) copied (13,074,996 bytes)\n");
}

TEST_F(Morbmov, PlainTerminalGetsTheTextAndBackspacesOnly) {
  // With TERM unset nothing but the text goes out, and the bar's stars go in
  // place with backspaces; the terminal turns each "\n" into "\r\n".
  std::vector<std::string> argv{harness::MorbmovPath(), "xravager", "/nogetch"};
  PtyRun pty(argv, Cwd(), EnvChanges{{"VEXLA_DRIVES", "D=cdrom:" + Full()}, {"TERM", std::nullopt}});
  EXPECT_EQ(pty.Finish().code, 1);
  EXPECT_EQ(pty.Raw(), "\r\nExtracting to XRAVAGER.VXL : [                         ]" + std::string(26, '\b') +
                           std::string(25, '*') + "\r\n\r\n1 file(s) copied (778,160 bytes)\r\n");
}

TEST_F(Morbmov, TerminalPromptRetriesBothDrivesUntilTheDiscComes) {
  auto pty = Start({"xravager"}, "D=cdrom:" + Empty() + ",E=cdrom:" + Empty2());
  ASSERT_TRUE(pty->WaitFor("(Q to quit)..."));
  ASSERT_TRUE(pty->WaitForRawMode());
  pty->Send("n");
  ASSERT_TRUE(pty->WaitFor("(Q to quit)...", 2));
  ASSERT_TRUE(pty->WaitForRawMode());
  // The disc arrives on E; the next key finds it.
  ASSERT_EQ(::symlink((Full() + "/morbdat.zpk").c_str(), (Empty2() + "/MorbDat.Zpk").c_str()), 0);
  pty->Send(" ");
  ASSERT_TRUE(pty->WaitFor("view the movies!"));
  ASSERT_TRUE(pty->WaitForRawMode());
  pty->Send("\r");
  harness::Exit exit = pty->Finish();
  EXPECT_EQ(exit.code, 1);
  EXPECT_EQ(harness::Render(pty->Raw()).text, std::string("\n") + kPromptDE + "\n" + kPromptDE + "\n" +
                                                  FullBar("XRAVAGER.VXL") +
                                                  "\n1 file(s) copied (778,160 bytes)\n" + kHint + "\n");
  ExpectCopied(5);
}

TEST_F(Morbmov, TerminalQuitAtThePrompt) {
  for (const std::string key : {"q", "Q"}) {
    auto pty = Start({}, "D=cdrom:" + Empty());
    ASSERT_TRUE(pty->WaitFor("(Q to quit)..."));
    ASSERT_TRUE(pty->WaitForRawMode());
    pty->Send(key);
    harness::Exit exit = pty->Finish();
    EXPECT_TRUE(exit.exited);
    EXPECT_EQ(exit.code, 0);
    harness::Screen screen = harness::Render(pty->Raw());
    EXPECT_EQ(screen.text, std::string("\n") + kPromptD);
    EXPECT_EQ(screen.titleStackDepth, 0);
    EXPECT_EQ(pty->Mode().c_lflag, pty->StartMode().c_lflag);
  }
}

TEST_F(Morbmov, TerminalGivenBackAfterSignals) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* waitText;
    int signal;
    bool typed;  // Ctrl-C typed on the terminal, or the signal sent
  };
  const Case cases[] = {
      {"Ctrl-C at the prompt", {}, "(Q to quit)...", SIGINT, true},
      {"SIGTERM at the closing key wait", {"xravager"}, "view the movies!", SIGTERM, false},
      {"SIGHUP at the prompt", {}, "(Q to quit)...", SIGHUP, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pty = Start(c.args, "D=cdrom:" + (c.args.empty() ? Empty() : Full()));
    ASSERT_TRUE(pty->WaitFor(c.waitText));
    ASSERT_TRUE(pty->WaitForRawMode());
    if (c.typed)
      pty->Send("\003");
    else
      pty->Kill(c.signal);
    harness::Exit exit = pty->Finish();
    EXPECT_FALSE(exit.exited);
    EXPECT_EQ(exit.signal, c.signal);
    harness::Screen screen = harness::Render(pty->Raw());
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_EQ(screen.titleStackDepth, 0);
    EXPECT_EQ(pty->Mode().c_lflag, pty->StartMode().c_lflag);
    EXPECT_EQ(pty->Mode().c_iflag, pty->StartMode().c_iflag);
  }
}

}  // namespace
