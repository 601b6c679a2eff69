// The platform's files (Windows-style names, case-folded lookup, drives, the
// read seam) and the headless backend's hand-driven clock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/platform.h"
#include "platform/inspect.h"

namespace fs = std::filesystem;

namespace {

class TempTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vexla-files-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "Movies" / "Intro");
    // The names on disk mix letter cases on purpose, so that a lookup has to fold case in both
    // directions. Each stream is a temporary that closes at the end of its statement, so the
    // content is written before a test reads it.
    std::ofstream(root_ / "Movies" / "Intro" / "Part1.Vxl") << "0123456789";
    std::ofstream(root_ / "lower.vxl") << "abc";
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

// A single read of up to 64 bytes is enough, as the files hold 10 and 3 bytes.
std::string ReadAll(const std::string& name) {
  plat::FileHandle f = plat::FileOpenRead(name.c_str());
  if (f == plat::InvalidFile) return "<none>";
  char buf[64];
  int64_t n = plat::FileRead(f, buf, sizeof buf);
  plat::FileClose(f);
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

TEST_F(TempTree, NamesAreMatchedAsTheSystemWritesThem) {
  const std::string r = root_.string();
  struct Case {
    std::string name, content;
  } cases[] = {
      {r + "/Movies/Intro/Part1.Vxl", "0123456789"},
      {r + "\\Movies\\Intro\\Part1.Vxl", "0123456789"},  // backslashes
      {r + "/MOVIES/intro/PART1.VXL", "0123456789"},     // letter case of every component
      {r + "\\movies/INTRO\\part1.vxl", "0123456789"},
      {r + "/LOWER.VXL", "abc"},
      {r + "/lower.vxl.Vxl", "<none>"},
      {r + "/Movies", "<none>"},  // a folder is not a file to read
      {r + "/missing/part1.vxl", "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAll(c.name), c.content) << c.name;
}

TEST_F(TempTree, DriveLettersNameTheirDirectories) {
  ::setenv("VEXLA_DRIVES", ("D=cdrom:" + root_.string()).c_str(), 1);
  // The part after the drive is looked up below root_ with the same folding of case and
  // backslashes as a full path.
  EXPECT_EQ(ReadAll("D:\\MOVIES\\INTRO\\PART1.VXL"), "0123456789");
  EXPECT_EQ(ReadAll("d:/lower.vxl"), "abc");
  EXPECT_EQ(ReadAll("E:\\lower.vxl"), "<none>");  // no such drive
  ::unsetenv("VEXLA_DRIVES");
}

TEST_F(TempTree, ReadSeamCutsReadsShortAndFailsOpens) {
  const std::string name = (root_ / "Movies" / "Intro" / "Part1.Vxl").string();
  plat::FileHandle f = plat::FileOpenRead(name.c_str());
  ASSERT_NE(f, plat::InvalidFile);
  EXPECT_EQ(plat::FileSize(f), 10);
  EXPECT_EQ(plat::FileSeek(f, 2, plat::SeekFrom::Begin), 2);
  // The limit counts bytes over several reads, not per read: the first gets 3 of the 8 asked for,
  // the second none.
  plat::FileSetReadLimit(3);
  char buf[16];
  EXPECT_EQ(plat::FileRead(f, buf, 8), 3);
  EXPECT_EQ(plat::FileRead(f, buf, 8), 0);
  plat::FileSetReadLimit(-1);
  // With the limit lifted, reading goes on where it stopped: 2 + 3 = 5, which leaves 5 of the 10
  // bytes.
  EXPECT_EQ(plat::FileRead(f, buf, 8), 5);
  EXPECT_EQ(plat::FilePosition(f), 10);
  plat::FileClose(f);

  // One failure is used up by the next open, so the second open of the same name succeeds.
  plat::FileFailOpens(1);
  EXPECT_EQ(plat::FileOpenRead(name.c_str()), plat::InvalidFile);
  f = plat::FileOpenRead(name.c_str());
  EXPECT_NE(f, plat::InvalidFile);
  plat::FileClose(f);
  // A bad handle answers -1, distinct from the 0 of a read that has nothing left to give.
  EXPECT_EQ(plat::FileRead(plat::InvalidFile, buf, 1), -1);
}

TEST(Clock, HeadlessClockMovesOnlyWhenTold) {
  // The checks below need a clock that is moved by hand, so another backend ends the test here.
  ASSERT_STREQ(plat::BackendName(), "headless");
  plat::ClockSet(5000);
  EXPECT_EQ(plat::ClockMs(), 5000u);
  EXPECT_EQ(plat::ClockMs(), 5000u);
  plat::ClockAdvance(25);
  EXPECT_EQ(plat::ClockMs(), 5025u);
  // Stepping on each read lets polling loops finish.
  plat::ClockSetStep(2);
  uint64_t before = plat::ClockReads();
  uint32_t start = plat::ClockMs();
  // A read answers first and steps afterwards: start is 5025, the polls see 5027, 5029 and so on,
  // and 5125 ends the loop.
  while (plat::ClockMs() - start < 100) {
  }
  EXPECT_EQ(plat::ClockReads() - before, 51u);  // start, then 50 polls of 2 ms
  plat::ClockSetStep(0);
  // The clock wraps at 32 bits.
  plat::ClockSet(0xFFFFFFFEu);
  // 0xFFFFFFFE plus 3 passes 2^32 and leaves 1.
  plat::ClockAdvance(3);
  EXPECT_EQ(plat::ClockMs(), 1u);
  plat::ClockSet(1000);
}

TEST(Clock, AForgottenClockStillEndsABusyWait) {
  plat::ClockSet(7000);
  uint32_t start = plat::ClockMs();
  uint64_t polls = 0;
  while (plat::ClockMs() - start < 1000) ++polls;  // a one-second busy wait
  // The bounds fix both sides: the clock holds out for many reads before the wait ends, yet the
  // whole second passes in fewer than 102000 polls.
  EXPECT_GE(polls, 100000u);
  EXPECT_LT(polls, 102000u);
  plat::ClockSet(1000);
  EXPECT_EQ(plat::ClockMs(), 1000u);  // moved by a test: frozen again
  EXPECT_EQ(plat::ClockMs(), 1000u);
}
