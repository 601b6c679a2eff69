// Opening and stepping at the edges: movies placed where their offsets no
// longer fit, and other cases found by reading the engine against its rules.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "vexla.h"
#include "platform/platform.h"
#include "platform/inspect.h"
#include "support/fixtures.h"

using namespace vexla::writer;
using fixtures::PlainMovie;

namespace {

// Writes `bytes` at `at` into a sparse scratch file and returns it open for
// reading, positioned at `at`; -1 when the file system cannot hold it.
int SparseMovieAt(const std::vector<uint8_t>& bytes, int64_t at, std::string* path) {
  char name[] = "/tmp/vexla-audit-XXXXXX";
  int fd = ::mkstemp(name);
  if (fd < 0) return -1;
  *path = name;
  bool ok = ::pwrite(fd, bytes.data(), bytes.size(), at) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  if (!ok) return -1;
  fd = ::open(name, O_RDONLY);
  if (fd >= 0 && ::lseek(fd, at, SEEK_SET) != at) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// A movie whose header starts below 4 GiB but whose records lie beyond it
// cannot be positioned with the format's 32-bit offsets: it is refused
// rather than played from the wrong place after the first wrap.
TEST(Audit, MovieReachingPast32BitOffsetsIsRefused) {
  RawMovie raw = PlainMovie(std::vector<uint32_t>(3000, 100));
  std::vector<uint8_t> bytes = AssembleMovie(raw);
  // The tables end just below the 4 GiB mark and the trees cross it.
  const int64_t at = (int64_t{1} << 32) - 104 - 5 * 3000 - 4;
  ASSERT_GT(raw.trees.size(), 4u);
  std::string path;
  int fd = SparseMovieAt(bytes, at, &path);
  if (fd < 0) {
    if (!path.empty()) ::unlink(path.c_str());
    GTEST_SKIP() << "no room for a sparse file past 4 GiB";
  }
  for (uint32_t flags : {0u, uint32_t{OpenWholeFile}}) {
    ::lseek(fd, at, SEEK_SET);
    VexlaMovie* m = VexlaOpen(reinterpret_cast<const void*>(intptr_t{fd}), OpenHandle | flags, 0);
    EXPECT_EQ(m, nullptr) << "flags " << flags;
    VexlaClose(m);
  }
  ::close(fd);
  ::unlink(path.c_str());
}

// Tables that themselves reach past 4 GiB (a frame count of 2^30 needs 5 GiB
// of them) are refused from the header alone, before gigabytes are taken
// for them and read.
TEST(Audit, TablesPast32BitOffsetsAreRefusedFromTheHeader) {
  std::vector<uint8_t> bytes = AssembleMovie(PlainMovie({100}));
  const uint32_t frames = 1u << 30;
  std::memcpy(&bytes[12], &frames, 4);
  std::string path;
  int fd = SparseMovieAt(bytes, 0, &path);
  bool room = fd >= 0 && ::truncate(path.c_str(), 104 + 5 * int64_t{frames} + 4096) == 0;
  if (fd >= 0) ::close(fd);
  if (!room) {
    if (!path.empty()) ::unlink(path.c_str());
    GTEST_SKIP() << "no room for a sparse file of 5 GiB";
  }
  plat::FileRecordReads(true);
  EXPECT_EQ(VexlaOpen(path.c_str(), 0, 0), nullptr);
  size_t count = 0;
  plat::RecordedReads(&count);
  plat::FileRecordReads(false);
  EXPECT_EQ(count, 1u);  // the header, and nothing more
  ::unlink(path.c_str());
}
