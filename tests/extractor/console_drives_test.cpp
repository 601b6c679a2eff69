// The console and drives services of the platform layer, and the parts of
// morbmov that a process run cannot reach.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "extractor/harness.h"
#include "extractor/morbmov.h"
#include "platform/console.h"
#include "platform/drives.h"
#include "platform/inspect.h"

namespace {

using harness::EnvChanges;
using harness::PtyRun;
using harness::TempDir;

// A console writing into a pipe (a log), reading keys from another.
class LogConsole {
 public:
  // The keys go into the pipe before the console is attached, so they are already waiting at the
  // first read. With `closeKeys` the write end is then closed and the reader meets the end of
  // input after the last key; without it the input stays open but idle.
  explicit LogConsole(const std::string& keys = "", bool closeKeys = true) {
    // A constructor cannot use gtest's fatal assertions, so a failed setup ends the process.
    if (::pipe(out_) != 0 || ::pipe(in_) != 0) std::abort();
    ::fcntl(out_[0], F_SETFL, O_NONBLOCK);
    // Nobody reads yet, so the keys must fit into the pipe's buffer or this write would block. A
    // short write counts as a failure too.
    if (::write(in_[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::abort();
    if (closeKeys) {
      ::close(in_[1]);
      // -1 marks the end as closed, and the destructor skips it.
      in_[1] = -1;
    }
    plat::ConsoleUse(in_[0], out_[1]);
  }
  ~LogConsole() {
    // The console must let go of the pipes before they are closed, or it would go on using
    // descriptor numbers that a later open can receive.
    plat::ConsoleUse(STDIN_FILENO, STDOUT_FILENO);
    for (int fd : {out_[0], out_[1], in_[0], in_[1]})
      if (fd >= 0) ::close(fd);
  }
  // What reached the log since the last call.
  std::string Take() {
    // The test holds the write end open, so this pipe never reports an end of file. The
    // non-blocking read end makes `read` return -1 once the pipe is empty, which ends the loop.
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out_[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
  }

 private:
  // In both pairs index 0 is the read end and index 1 the write end, as `pipe` fills them.
  int out_[2] = {-1, -1};
  int in_[2] = {-1, -1};
};

void Write(const std::string& text) { plat::ConsoleWrite(text.data(), text.size()); }

// ------------------------------------------------------------------ console

TEST(ConsoleLog, CursorMovesWorkOnTheLineAndTheFinishedLineIsLogged) {
  LogConsole log;
  plat::ConsoleSetCursor({25, false});
  Write("Bar: [");
  plat::ConsolePos start = plat::ConsoleCursorPos();
  EXPECT_EQ(start.x, 6);
  EXPECT_EQ(start.y, 0);
  Write("     ]");
  EXPECT_EQ(log.Take(), "");  // nothing of an unfinished line
  // The text so far fills columns 0 to 11, with the opening bracket at 5 and the closing one at
  // 11. Going back to column 6 lets the stars replace the blanks at 6, 7 and 8.
  plat::ConsoleMoveCursor(start);
  Write("**");
  plat::ConsoleMoveCursor({start.x + 2, start.y});
  Write("*");
  plat::ConsoleMoveCursor({start.x + 3 + 2, start.y});  // past the bracket: no blank
  // The line is logged whole wherever the cursor stands, so the two blanks and the bracket survive
  // after the three stars.
  Write("\n");
  plat::ConsoleSetCursor({25, true});
  EXPECT_EQ(log.Take(), "Bar: [***  ]\n");
  EXPECT_EQ(plat::ConsoleCursorPos().y, 1);

  // "\r" and "\b" overwrite; a move to a later line ends lines; an earlier
  // line cannot be reached on a log.
  Write("abcdef\rX\b\bYZ");
  plat::ConsoleMoveCursor({2, 3});
  Write("q");
  plat::ConsoleMoveCursor({0, 0});
  Write("!\n");
  EXPECT_EQ(log.Take(), "YZcdef\n\n! q\n");
}

TEST(ConsoleLog, TitleAndCursorAreRecordedAndNothingIsSent) {
  LogConsole log;
  EXPECT_EQ(plat::ConsoleTitle(), "");
  // The escape and bell characters are dropped while the printable rest of the sequence stays in
  // the title.
  plat::ConsoleSetTitle("Working \033]0;x\007");
  EXPECT_EQ(plat::ConsoleTitle(), "Working ]0;x");  // controls never reach a title
  plat::ConsoleSetCursor({100, false});
  EXPECT_EQ(plat::ConsoleCursor().size, 100);
  EXPECT_FALSE(plat::ConsoleCursor().visible);
  plat::ConsoleSetCursor({500, true});
  EXPECT_EQ(plat::ConsoleCursor().size, 100);
  plat::ConsoleRestore();
  EXPECT_EQ(plat::ConsoleTitle(), "");
  // Title and cursor changes have no form in a log, so not a single byte may have reached the
  // pipe.
  EXPECT_EQ(log.Take(), "");
}

TEST(ConsoleLog, KeyWaitShowsThePendingLineAndEndsAtTheEndOfInput) {
  LogConsole log("kQ");
  Write("Press a key...");
  EXPECT_EQ(plat::ConsoleWaitKey(), 'k');
  // A prompt without a line end is normally held back, but the wait has to show it or the user
  // would not know that a key is wanted.
  EXPECT_EQ(log.Take(), "Press a key...");
  Write(" again");
  EXPECT_EQ(plat::ConsoleWaitKey(), 'Q');
  EXPECT_EQ(plat::ConsoleWaitKey(), plat::ConsoleNoKey);
  // The end of input is lasting: asking again gives the same answer and does not block.
  EXPECT_EQ(plat::ConsoleWaitKey(), plat::ConsoleNoKey);
  Write("\n");
  Write("tail");
  plat::ConsoleRestore();  // as at exit
  // The part shown during the earlier wait is not sent twice, and the unfinished "tail" comes out
  // through the restore.
  EXPECT_EQ(log.Take(), " again\ntail");
}

TEST(ConsoleLog, IdleInputIsNoKeyAtOnce) {
  // The write end stays open here, so a wait that simply blocked on the pipe would hang the test.
  LogConsole log("", false);
  EXPECT_EQ(plat::ConsoleWaitKey(), plat::ConsoleNoKey);
}

TEST(ConsoleLog, ClosedInputIsTheEndOfInput) {
  LogConsole log;
  plat::ConsoleUse(-1, -1);
  EXPECT_EQ(plat::ConsoleWaitKey(), plat::ConsoleNoKey);
}

// A child on a terminal that runs `body` with the console on it.
std::unique_ptr<PtyRun> OnTerminal(std::function<int()> body) {
  // The body runs in the child, where a failed expectation would not reach the parent's test
  // result. Bodies therefore report through their return value, which the parent reads as the exit
  // code. The function is captured by copy.
  return std::make_unique<PtyRun>(std::vector<std::string>{}, "", EnvChanges{{"TERM", "xterm"}}, [body] {
    plat::ConsoleUse(STDIN_FILENO, STDOUT_FILENO);
    int code = body();
    plat::ConsoleRestore();  // as at exit (the child ends with _exit)
    return code;
  });
}

TEST(ConsoleTerminal, MovesOnTheLineRenderAsWritten) {
  auto pty = OnTerminal([] {
    Write("abcdef");
    // Trace of the first line: X replaces c in column 2, Y goes to column 10 with blanks in 6 to
    // 9, and ">" replaces a in column 0.
    plat::ConsoleMoveCursor({2, 0});
    Write("X");
    plat::ConsoleMoveCursor({10, 0});
    Write("Y");
    plat::ConsoleMoveCursor({0, 0});
    Write(">");
    plat::ConsoleMoveCursor({40, 0});
    plat::ConsoleMoveCursor({39, 0});
    Write("e\xc3\xa9");  // one column for the two bytes
    plat::ConsoleMoveCursor({38, 0});
    Write("<\n");
    plat::ConsoleMoveCursor({1, 2});
    Write("down\n");
    return 0;
  });
  EXPECT_EQ(pty->Finish().code, 0);
  EXPECT_EQ(harness::Render(pty->Raw()).text, ">bXdef    Y" + std::string(27, ' ') + "<e\xc3\xa9\n\n down\n");
}

TEST(ConsoleTerminal, TitleIsSavedAndPutBack) {
  auto pty = OnTerminal([] {
    std::string saved = plat::ConsoleTitle();
    plat::ConsoleSetTitle("One");
    plat::ConsoleSetTitle("One");
    plat::ConsoleSetTitle("Two");
    // The child has to compare by itself and return 1, as the parent sees only its output and exit
    // code.
    if (plat::ConsoleTitle() != "Two") return 1;
    plat::ConsoleSetTitle(saved.c_str());
    plat::ConsoleSetTitle("Three");  // not put back: done at exit
    return 0;
  });
  EXPECT_EQ(pty->Finish().code, 0);
  harness::Screen screen = harness::Render(pty->Raw());
  // "One" was set twice but appears once, so a title equal to the current one is not sent again.
  // The last entry comes from the restore in `OnTerminal`.
  EXPECT_EQ(screen.titlesSet, (std::vector<std::string>{"One", "Two", "", "Three", ""}));
  EXPECT_EQ(screen.titleStackDepth, 0);
  EXPECT_EQ(screen.text, "");
}

TEST(ConsoleTerminal, DumbTerminalGetsNoEscapes) {
  // `OnTerminal` sets TERM to xterm, so this test starts its child itself.
  auto pty = std::make_unique<PtyRun>(std::vector<std::string>{}, "", EnvChanges{{"TERM", "dumb"}}, [] {
    plat::ConsoleUse(STDIN_FILENO, STDOUT_FILENO);
    plat::ConsoleSetTitle("T");
    plat::ConsoleSetCursor({90, false});
    Write("ab");
    plat::ConsoleMoveCursor({4, 0});
    Write("c\n");
    return 0;
  });
  EXPECT_EQ(pty->Finish().code, 0);
  EXPECT_EQ(pty->Raw().find('\033'), std::string::npos);
  // The move from column 2 to column 4 is made with two blanks, and the terminal's output
  // processing turns "\n" into "\r\n".
  EXPECT_EQ(pty->Raw(), "ab  c\r\n");
}

TEST(ConsoleTerminal, KeyWaitIsRawWithoutEchoAndRestored) {
  auto pty = OnTerminal([] {
    Write("key?");
    int first = plat::ConsoleWaitKey();
    Write("1");
    // The arrow key arrives as three bytes, ESC, "[" and "A". The wait returns the first and drops
    // the others; if they stayed queued, the third wait would return "[" and not "z".
    int second = plat::ConsoleWaitKey();  // an arrow key: one key
    Write("2");
    int third = plat::ConsoleWaitKey();
    // A carriage return must arrive unchanged; a terminal in its usual mode would translate it to
    // "\n".
    return first == '\r' && second == 0x1b && third == 'z' ? 0 : 1;
  });
  ASSERT_TRUE(pty->WaitFor("key?"));
  // A key sent before raw mode is on would be echoed by the terminal and spoil the exact
  // comparison of the output below.
  ASSERT_TRUE(pty->WaitForRawMode());
  pty->Send("\r");
  // The "1" is written after the first wait has returned, so the raw mode awaited next belongs to
  // the second wait.
  ASSERT_TRUE(pty->WaitFor("key?1"));
  ASSERT_TRUE(pty->WaitForRawMode());
  pty->Send("\033[A");
  ASSERT_TRUE(pty->WaitFor("key?12"));
  ASSERT_TRUE(pty->WaitForRawMode());
  pty->Send("z");
  harness::Exit exit = pty->Finish();
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 0);
  EXPECT_EQ(pty->Raw(), "key?12");  // nothing echoed
  EXPECT_EQ(pty->Mode().c_lflag, pty->StartMode().c_lflag);
  EXPECT_EQ(pty->Mode().c_iflag, pty->StartMode().c_iflag);
}

TEST(ConsoleTerminal, FatalSignalGivesTheTerminalBack) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    auto pty = OnTerminal([] {
      plat::ConsoleSetTitle("Busy");
      plat::ConsoleSetCursor({80, false});
      Write("waiting");
      plat::ConsoleWaitKey();
      return 0;
    });
    ASSERT_TRUE(pty->WaitFor("waiting"));
    ASSERT_TRUE(pty->WaitForRawMode());
    // Title, cursor and input mode have all been changed by now, so the signal finds everything
    // that has to be undone.
    pty->Kill(sig);
    harness::Exit exit = pty->Finish();
    // The process must still die of the signal itself and not exit normally, so that its parent
    // learns the true cause.
    EXPECT_FALSE(exit.exited);
    EXPECT_EQ(exit.signal, sig);
    harness::Screen screen = harness::Render(pty->Raw());
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_EQ(screen.cursorShape, 0);
    EXPECT_EQ(screen.titleStackDepth, 0);
    EXPECT_EQ(pty->Mode().c_lflag, pty->StartMode().c_lflag);
  }
}

// Waits until process `pid` is stopped (as /proc shows it).
bool WaitUntilStopped(pid_t pid) {
  // At 1 ms per round this gives up after roughly 30 seconds.
  for (int i = 0; i < 30000; ++i) {
    std::string stat = harness::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may itself contain blanks or a ")", so the last
    // one is searched for. In "12 (a) b) T" the state letter is two characters after it.
    size_t paren = stat.rfind(')');
    if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'T') return true;
    ::usleep(1000);
  }
  return false;
}

TEST(ConsoleTerminal, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  // Ctrl-Z stops the foreground job: the key wait runs in a process group of
  // its own below the session's leader, as under a shell (a leader's own
  // group would be orphaned, and orphans are not stopped).
  auto pty = OnTerminal([] {
    pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      while (::tcgetpgrp(STDIN_FILENO) != ::getpid()) ::usleep(1000);
      plat::ConsoleSetCursor({25, false});
      // The process number lets the test outside find the job, and the semicolon shows that all
      // its digits have arrived.
      plat::ConsolePrintf("waiting %d;", static_cast<int>(::getpid()));
      int key = plat::ConsoleWaitKey();
      plat::ConsoleSetCursor({25, true});
      _exit(key == 'z' ? 0 : 1);
    }
    ::setpgid(job, job);
    ::tcsetpgrp(STDIN_FILENO, job);
    int status = 0;
    // Without WUNTRACED this returns only when the job ends, so the leader waits through the stop
    // and the continue. An interrupted call is repeated.
    while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    // 100 tells a job that was killed from one that got the wrong key, which exits with 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
  });
  ASSERT_TRUE(pty->WaitFor(";"));
  size_t at = pty->Raw().find("waiting ");
  ASSERT_NE(at, std::string::npos);
  // The 8 skips "waiting " and `atoi` ends at the semicolon.
  pid_t job = std::atoi(pty->Raw().c_str() + at + 8);
  ASSERT_GT(job, 0);
  ASSERT_TRUE(pty->WaitForRawMode());
  pty->Send("\032");  // Ctrl-Z
  // The job itself shows the cursor only after its key has come, so this sequence must stem from
  // the stop.
  ASSERT_TRUE(pty->WaitFor("\033[?25h"));
  // Stopped: the shell gets its terminal back as it was.
  ASSERT_TRUE(WaitUntilStopped(job));
  EXPECT_EQ(pty->Mode().c_lflag, pty->StartMode().c_lflag);
  ::kill(job, SIGCONT);
  ASSERT_TRUE(pty->WaitForRawMode());
  // The first hiding of the cursor came from the job's own call; the second occurrence proves that
  // continuing hid it again.
  ASSERT_TRUE(pty->WaitFor("\033[?25l", 2));
  pty->Send("z");
  harness::Exit exit = pty->Finish();
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 0);
  EXPECT_TRUE(harness::Render(pty->Raw()).cursorVisible);
}

// ------------------------------------------------------------------- drives

class Drives : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("VEXLA_DRIVES")) saved_ = old;
  }
  void TearDown() override {
    if (saved_)
      ::setenv("VEXLA_DRIVES", saved_->c_str(), 1);
    else
      ::unsetenv("VEXLA_DRIVES");
  }
  // Empty optional means the variable was not set. That differs from an empty value: unset gives
  // the mounted discs, while an empty value gives no drives at all.
  std::optional<std::string> saved_;
  TempDir dir_;
};

TEST_F(Drives, TheVariableReplacesTheMap) {
  std::string list = "d=CDROM:/srv/one,E=fixed:/srv/two,f=Removable:/srv/three,G=floppy:/x,H:/y,I=cdrom:,,"
                     "J=cdrom,D=cdrom:/srv/one,again";
  ::setenv("VEXLA_DRIVES", list.c_str(), 1);
  // Bad entries are reported when the list is first looked up, so the capture has to surround the
  // first query after setting the variable.
  testing::internal::CaptureStderr();
  EXPECT_EQ(plat::DriveTypeOf("D:\\"), plat::DriveType::CdRom);
  std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_EQ(plat::DriveRoot('D'), "/srv/one");
  EXPECT_EQ(plat::DriveTypeOf("e:/"), plat::DriveType::Fixed);
  EXPECT_EQ(plat::DriveTypeOf("F:"), plat::DriveType::Removable);
  EXPECT_EQ(plat::DriveRoot('f'), "/srv/three");
  // The first four letters have faulty entries and C has none. The remaining strings are not a
  // plain drive root, so even D, which exists, gives no type there.
  for (const char* root : {"G:\\", "H:\\", "I:\\", "J:\\", "C:\\", "D:\\x", "D", "", "1:\\"})
    EXPECT_EQ(plat::DriveTypeOf(root), plat::DriveType::NoRootDir) << root;
  EXPECT_EQ(plat::DriveTypeOf(nullptr), plat::DriveType::NoRootDir);
  EXPECT_FALSE(plat::DriveRoot('G'));
  for (const char* bad : {"\"G=floppy:/x\"", "\"H:/y\"", "\"I=cdrom:\"", "\"J=cdrom\"", "\"again\""})
    EXPECT_NE(warnings.find(bad), std::string::npos) << bad << " in " << warnings;
  // Each bad value is reported once.
  testing::internal::CaptureStderr();
  plat::DriveTypeOf("D:\\");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  ::setenv("VEXLA_DRIVES", "", 1);
  for (char letter = 'A'; letter <= 'Z'; ++letter) EXPECT_FALSE(plat::DriveRoot(letter));
}

TEST_F(Drives, DefaultMapIsTheMountedDiscs) {
  ::unsetenv("VEXLA_DRIVES");
  // Whatever this machine has mounted: CD-ROM drives only, from D, no gaps.
  std::string mounts = harness::ReadFile("/proc/self/mounts");
  int discs = 0;
  // Each round takes the text between two blanks, and the increment moves past the first of them.
  // In "/dev/sr0 /mnt iso9660 ro" the second round yields "iso9660". Blanks inside a mount point
  // are written as \040 in this table and cannot split a field.
  for (size_t at = 0; (at = mounts.find(' ', at)) != std::string::npos; ++at) {
    size_t end = mounts.find(' ', at + 1);
    if (end == std::string::npos) break;
    std::string type = mounts.substr(at + 1, end - at - 1);
    discs += type == "iso9660" || type == "udf";
  }
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    char root[] = "A:\\";
    root[0] = letter;
    // With two discs mounted, D and E are expected as CD-ROM drives and every other letter as
    // missing.
    bool expected = letter >= 'D' && letter < 'D' + discs;
    EXPECT_EQ(plat::DriveTypeOf(root), expected ? plat::DriveType::CdRom : plat::DriveType::NoRootDir) << root;
  }
}

TEST_F(Drives, DiscsOfTheMountTable) {
  std::string table =
      "/dev/vda / ext4 rw,relatime 0 0\n"
      "/dev/sr0 /media/user/MORBIA\\040DISC iso9660 ro,nosuid 0 0\n"
      "proc /proc proc rw 0 0\n"
      "/dev/loop3 /srv/images/dvd udf ro 0 0\n"
      "/dev/sr0 /media/user/MORBIA\\040DISC iso9660 ro 0 0\n"  // mounted again: one drive
      "/dev/sdb1 /media/stick vfat rw 0 0\n"
      "/dev/loop4 /mnt/tab\\011and\\134slash iso9660 ro 0 0";  // no line end
  using Entry = std::pair<char, std::string>;
  // The octal escapes of the table are decoded: \040 is a blank, \011 a tab and \134 a backslash.
  // Letters are given in table order to the discs alone, without a gap for the other file systems.
  EXPECT_EQ(plat::DiscDrivesIn(table), (std::vector<Entry>{{'D', "/media/user/MORBIA DISC"},
                                                           {'E', "/srv/images/dvd"},
                                                           {'F', "/mnt/tab\tand\\slash"}}));
  std::string many;
  // All 30 lines name the same device but different mount points, and each still gets a drive of
  // its own until the letters run out. Index 0 is D, so index 22 is Z.
  for (int i = 0; i < 30; ++i) many += "/dev/loop /mnt/" + std::to_string(i) + " iso9660 ro 0 0\n";
  auto drives = plat::DiscDrivesIn(many);
  ASSERT_EQ(drives.size(), 23u);  // D to Z
  EXPECT_EQ(drives.back(), Entry('Z', "/mnt/22"));
  EXPECT_TRUE(plat::DiscDrivesIn("").empty());
}

TEST_F(Drives, FullPathNameGivesTheSystemsForm) {
  struct Case {
    const char* name;
    const char* full;
  };
  // Names with a drive get an upper-case letter and backslashes, but keep the case of the rest and
  // a trailing separator. ".." stops at the root, so "E:..\\..\\x" becomes "E:\\x". A name without
  // a drive keeps its slashes.
  const Case cases[] = {
      {"D:\\MORBDAT.ZPK", "D:\\MORBDAT.ZPK"},
      {"d:/morbdat.zpk", "D:\\morbdat.zpk"},
      {"D:\\a\\.\\b\\..\\\\MORBDAT.ZPK", "D:\\a\\MORBDAT.ZPK"},
      {"E:..\\..\\x", "E:\\x"},
      {"E:data\\", "E:\\data\\"},
      {"Z:", "Z:\\"},
      {"/a//b/../c", "/a/c"},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::FullPathName(c.name), c.full) << c.name;
  EXPECT_EQ(plat::FullPathName("x/y"), std::filesystem::current_path().string() + "/x/y");
  EXPECT_FALSE(plat::FullPathName(""));
  EXPECT_FALSE(plat::FullPathName(nullptr));
}

TEST_F(Drives, StreamsOpenNamesOnDrivesWithoutRegardToCase) {
  std::filesystem::create_directories(dir_ / "disc/Movies");
  {
    std::FILE* f = std::fopen((dir_ / "disc/Movies/morbdat.zpk").c_str(), "w");
    std::fputs("archive", f);
    std::fclose(f);
  }
  // Opening a FIFO for reading normally blocks until a writer comes, so a plain open would hang
  // the last check of this test.
  ASSERT_EQ(::mkfifo((dir_ / "disc/PIPE").c_str(), 0600), 0);
  ::setenv("VEXLA_DRIVES", ("D=cdrom:" + (dir_ / "disc")).c_str(), 1);

  std::FILE* f = plat::FileStreamOpen("d:\\MOVIES\\MORBDAT.ZPK", "rb");
  ASSERT_NE(f, nullptr);
  char text[16] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, f), 7u);
  EXPECT_STREQ(text, "archive");
  std::fclose(f);

  // Cleared so that the value checked below can only come from the failed open.
  errno = 0;
  EXPECT_EQ(plat::FileStreamOpen("E:\\MOVIES\\MORBDAT.ZPK", "rb"), nullptr);  // no drive E
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(plat::FileStreamOpen("D:\\NONE.ZPK", "rb"), nullptr);
  // On Linux `fopen` can open a directory for reading and fails only at the first read, so the
  // refusal has to be made by the service.
  EXPECT_EQ(plat::FileStreamOpen("D:\\MOVIES", "rb"), nullptr);  // a directory
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(plat::FileStreamOpen("D:\\pipe", "rb"), nullptr);  // a FIFO: no wait for a writer
}

// ------------------------------------------------------------ the extractor

TEST(Extractor, TotalsForms) {
  struct Case {
    int16_t count;
    int32_t bytes;
    const char* text;
  };
  // The sizes lie on both sides of each new comma. Later groups keep their zeros: 1007 is "1,007"
  // and 1002003 is "1,002,003".
  const Case cases[] = {
      {1, 0, "\n1 file(s) copied (0 bytes)\n"},
      {1, 999, "\n1 file(s) copied (999 bytes)\n"},
      {1, 1000, "\n1 file(s) copied (1,000 bytes)\n"},
      {2, 1007, "\n2 file(s) copied (1,007 bytes)\n"},
      {1, 778160, "\n1 file(s) copied (778,160 bytes)\n"},
      {1, 999999, "\n1 file(s) copied (999,999 bytes)\n"},
      {1, 1000000, "\n1 file(s) copied (1,000,000 bytes)\n"},
      {3, 1002003, "\n3 file(s) copied (1,002,003 bytes)\n"},
      {10, 66231388, "\n10 file(s) copied (66,231,388 bytes)\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(morbmov::TotalsText(c.count, c.bytes), c.text) << c.bytes;
}

TEST(Extractor, ParseKeywords) {
  struct Case {
    std::vector<std::string> args;
    bool valid;
    bool noWait;
    std::string selected;  // one digit per row
  };
  // No argument, or a single "/nogetch", selects all ten movies. With more arguments only the
  // named ones are taken, so "/nogetch" given twice selects none. A name given twice stays
  // selected, and an unknown keyword does not keep a later "/nogetch" from counting.
  const Case cases[] = {
      {{}, true, false, "1111111111"},
      {{"/nogetch"}, true, true, "1111111111"},
      {{"/NOGETCH", "/nogetch"}, true, true, "0000000000"},
      {{"morbend", "CRST", "crst"}, true, false, "1000000001"},
      {{"/NoGetch", "xmorbia"}, true, true, "0000100000"},
      {{"abbey3", "nope", "/nogetch"}, false, true, ""},
  };
  for (const auto& c : cases) {
    LogConsole log;
    std::vector<std::string> args{"morbmov"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which are upper-cased in place; `args` must
    // not grow or be reassigned after this.
    for (auto& a : args) argv.push_back(a.data());
    morbmov::MovieSelection selection;
    bool noWait = false;
    bool valid = morbmov::ParseKeywords(static_cast<int>(argv.size()), argv.data(), selection, noWait);
    EXPECT_EQ(valid, c.valid);
    EXPECT_EQ(noWait, c.noWait);
    if (valid) {
      std::string selected;
      for (auto flag : selection.flags) selected += static_cast<char>('0' + flag);
      EXPECT_EQ(selected, c.selected);
      EXPECT_EQ(log.Take(), "");
    } else {
      EXPECT_EQ(log.Take(), "Unrecognized keyword: NOPE\n");
    }
    // Starts at 1 because the program name in argv[0] is left as it was.
    for (size_t i = 1; i < args.size(); ++i)
      for (char ch : args[i]) EXPECT_FALSE(ch >= 'a' && ch <= 'z') << args[i];  // upper-cased in place
  }
}

TEST(Extractor, ArchiveWhoseFullPathIsTooLongStaysOpenUnderItsName) {
  TempDir dir;
  std::string name = "D:";
  std::string real = dir.path();
  // Each level has 56 characters, well within the usual limit for one file name. With "D:", five
  // separators and "\\morbdat.zpk" the whole name comes to 299.
  for (int i = 0; i < 5; ++i) {
    std::string part = "level" + std::to_string(i) + std::string(50, 'x');
    name += "\\" + part;
    real += "/" + part;
  }
  std::filesystem::create_directories(real);
  {
    std::FILE* f = std::fopen((real + "/morbdat.zpk").c_str(), "w");
    std::fputs("0123456789", f);
    std::fclose(f);
  }
  name += "\\morbdat.zpk";
  // Guards the premise: if the limit were raised above this length, the test would no longer reach
  // the case it is about.
  ASSERT_GE(name.size(), morbmov::kFullPathLimit);
  std::optional<std::string> saved;
  if (const char* old = std::getenv("VEXLA_DRIVES")) saved = old;
  ::setenv("VEXLA_DRIVES", ("D=cdrom:" + dir.path()).c_str(), 1);
  {
    LogConsole log;
    morbmov::ArchiveFile archive;
    // The message about the path is only a warning: the open succeeds, and the path falls back to
    // the upper-cased name it was given.
    EXPECT_TRUE(archive.OpenArchive(name.c_str(), "rb"));
    std::string upper = name;
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(log.Take(), "Invalid path: " + upper + "\n");
    EXPECT_TRUE(archive.IsOpen());
    EXPECT_EQ(archive.Path(), upper);
    // A later open that fails leaves nothing open.
    EXPECT_FALSE(archive.OpenArchive("D:\\NONE.ZPK", "rb"));
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_EQ(archive.Path(), "");
    // Without an open archive a copy reports failure.
    EXPECT_FALSE(archive.CopyMovie("OUT.VXL", 0, 10, true));
  }
  if (saved)
    ::setenv("VEXLA_DRIVES", saved->c_str(), 1);
  else
    ::unsetenv("VEXLA_DRIVES");
}

TEST(Extractor, ReadErrorFailsThatMovieOnly) {
  // The archive is this process's own memory: where nothing is mapped a read
  // fails with an I/O error; XRAVAGER's range is mapped and holds a pattern
  // (with a chunk more, as the last read of a movie goes past its end).
  if (::access("/proc/self/mem", R_OK) != 0) GTEST_SKIP() << "no /proc/self/mem here";
  const auto& movie = morbmov::kMovies[5];
  uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  // A fixed mapping must start on a page boundary, so the offset is rounded down: with pages of
  // 4096 bytes, 10000 becomes 8192. The size below is rounded up to whole pages in the same way.
  uintptr_t start = static_cast<uintptr_t>(movie.offset) / page * page;
  size_t size =
      (static_cast<uintptr_t>(movie.offset) + movie.length + morbmov::kChunkSize - start + page - 1) / page * page;
  void* at = ::mmap(reinterpret_cast<void*>(start), size, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  // The kernel refuses a range that is in use, and kernels that do not know the flag may map
  // somewhere else. Comparing with `start` catches both, and a mapping at the wrong place is
  // released before the skip.
  if (at != reinterpret_cast<void*>(start)) {
    if (at != MAP_FAILED) ::munmap(at, size);
    GTEST_SKIP() << "the addresses of the movie are taken in this process";
  }
  auto* bytes = reinterpret_cast<uint8_t*>(movie.offset);
  // The product alone repeats every 256 bytes. The shifted term adds 1 for each 512 bytes (byte 0
  // is 0, byte 512 is 1), so data copied from a wrong place shows up as a difference.
  for (int32_t i = 0; i < movie.length; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 9));

  TempDir dir;
  std::filesystem::create_directory(dir / "disc");
  ASSERT_EQ(::symlink("/proc/self/mem", (dir / "disc/MORBDAT.ZPK").c_str()), 0);
  std::filesystem::create_directory(dir / "out");
  std::optional<std::string> saved;
  if (const char* old = std::getenv("VEXLA_DRIVES")) saved = old;
  ::setenv("VEXLA_DRIVES", ("D=cdrom:" + (dir / "disc")).c_str(), 1);
  auto home = std::filesystem::current_path();
  // Movies are written to the current directory, so the test moves into a temporary one and must
  // go back before that is removed.
  std::filesystem::current_path(dir / "out");
  {
    LogConsole log;
    morbmov::ArchiveFile archive;
    ASSERT_TRUE(morbmov::FindArchive(archive));
    morbmov::MovieSelection selection;
    selection.flags[0] = 1;
    selection.flags[5] = 1;
    int16_t count = 0;
    int32_t total = 0;
    morbmov::CopySelectedMovies(archive, selection, count, total);
    // The first movie fails before any progress is drawn, so its bar stays empty and its line is
    // ended before the error text. The loop then goes on to the next selected movie.
    EXPECT_EQ(log.Take(),
              "Extracting to CRST.VXL     : [                         ]\n"
              "Error reading from D:\\MORBDAT.ZPK!\n"
              "Input/output error\n"
              "Extracting to XRAVAGER.VXL : [*************************]\n");
    // Only the finished movie enters the count and the byte total.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(total, movie.length);
  }
  // The failed movie must not leave a partial file. This and the read below use relative names, so
  // they have to come before the directory is changed back.
  EXPECT_FALSE(harness::Exists("CRST.VXL"));
  std::string copy = harness::ReadFile("XRAVAGER.VXL");
  std::filesystem::current_path(home);
  ::munmap(at, size);
  if (saved)
    ::setenv("VEXLA_DRIVES", saved->c_str(), 1);
  else
    ::unsetenv("VEXLA_DRIVES");
  // Compared only after the mapping, directory and variable are put back, because a fatal
  // assertion leaves the test at once.
  ASSERT_EQ(copy.size(), static_cast<size_t>(movie.length));
  for (int32_t i = 0; i < movie.length; ++i)
    ASSERT_EQ(static_cast<uint8_t>(copy[i]), static_cast<uint8_t>(i * 7 + (i >> 9))) << i;
}

}  // namespace
