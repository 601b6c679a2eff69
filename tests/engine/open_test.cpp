// Opening movies: refusals, buffering choices, memory figures, read
// alignment, positioning through the ring, short reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "common/alloc.h"
#include "vexla.h"
#include "video/longcodes.h"
#include "platform/platform.h"
#include "platform/inspect.h"
#include "support/fixtures.h"

using namespace vexla::writer;
using fixtures::PlainMovie;
using fixtures::TempFile;

namespace {

using fixtures::MoviePtr;

// The default for `extra`, all bits set, is the "-1" that leaves the ring size to the engine; 0
// asks for the smallest ring.
MoviePtr Open(const TempFile& f, uint32_t flags = 0, uint32_t extra = 0xFFFFFFFFu) {
  return MoviePtr(VexlaOpen(f.path(), flags, extra));
}

// The bytes of record `i` of `raw`.
std::vector<uint8_t> RecordOf(const RawMovie& raw, uint32_t i) {
  // Records lie end to end in file order, so a record starts at the sum of the sizes before it.
  // The size_t start value keeps that sum from being added up in a narrower type.
  size_t at = std::accumulate(raw.sizeTable.begin(), raw.sizeTable.begin() + i, size_t{0});
  return {raw.records.begin() + at, raw.records.begin() + at + raw.sizeTable[i]};
}

// Copies the record as the engine presents it now, with its length taken from the size table, so
// that it can be compared with RecordOf after any kind of step or jump.
std::vector<uint8_t> Current(const VexlaMovie* m) {
  return {m->CurrentRecord, m->CurrentRecord + m->SizeTable[m->FrameIndex]};
}

}  // namespace

TEST(Open, RefusesWhatIsNoPlayableMovie) {
  RawMovie good = PlainMovie({100, 200, 300});
  std::vector<uint8_t> bytes = AssembleMovie(good);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  auto wrongMagic = bytes;
  wrongMagic[3] = '3';
  cases.push_back({"another magic", wrongMagic});
  cases.push_back({"shorter than the header", {bytes.begin(), bytes.begin() + 60}});
  // Behind the 104 bytes of header come four bytes of size and one of type per frame. Three frames
  // need 15 bytes, so 10 end inside the size table, and 15 + 2 in the next case end inside the
  // trees.
  cases.push_back({"tables cut short", {bytes.begin(), bytes.begin() + 104 + 10}});
  cases.push_back({"trees cut short", {bytes.begin(), bytes.begin() + 104 + 15 + 2}});
  cases.push_back({"records past the end", {bytes.begin(), bytes.end() - 1}});
  RawMovie none = PlainMovie({});
  cases.push_back({"no frame at all", AssembleMovie(none)});
  RawMovie huge = good;
  // Added up in 32 bits, 100 + 0xFFFFFFF0 + 300 comes to only 384, which would seem to fit in the
  // file. The sum must therefore be checked for overflow.
  huge.sizeTable[1] = 0xFFFFFFF0u;
  cases.push_back({"a size that overflows", AssembleMovie(huge)});
  RawMovie bigTrees = good;
  bigTrees.header.treeSize[2] = 16u << 20;
  cases.push_back({"a tree set of 16 MiB", AssembleMovie(bigTrees)});

  for (const auto& c : cases) {
    TempFile f(c.bytes);
    // Both ways of buffering must refuse the movie, since they read the records differently.
    for (uint32_t flags : {0u, uint32_t{OpenWholeFile}}) {
      EXPECT_EQ(VexlaOpen(f.path(), flags, 0), nullptr) << c.what;
    }
  }
  EXPECT_EQ(VexlaOpen(nullptr, 0, 0), nullptr);
  EXPECT_EQ(VexlaOpen("/nonexistent/x.vxl", 0, 0), nullptr);
  // With OpenHandle the first argument carries the handle's value and is not a pointer to follow;
  // -1 is no open file.
  EXPECT_EQ(VexlaOpen(reinterpret_cast<const void*>(intptr_t{-1}), OpenHandle, 0), nullptr);

  // The unchanged bytes must open, which shows that each refusal above comes from its one
  // alteration.
  TempFile ok(bytes);
  EXPECT_NE(Open(ok), nullptr);
}

TEST(Open, FailedAllocationsLeaveNothingBehind) {
  TempFile f(AssembleMovie(PlainMovie(std::vector<uint32_t>(40, 1000))));
  for (int after = 0; after < 6; ++after) {
    // Lets `after` allocations succeed and fails the next one, so the six rounds break off the
    // opening at six successive points. The hook must be disarmed before any other opening.
    vexla::AllocFailAfter(after, 1);
    EXPECT_EQ(VexlaOpen(f.path(), 0, 0), nullptr) << "allocation " << after;
    vexla::AllocFailAfter(0, 0);
  }
  EXPECT_NE(Open(f, 0, 0), nullptr);
}

TEST(Open, RingSizesAndTheWholeFileRule) {
  // extra = -1, no timing, 40000 bytes of records: 12288 limited to 10000,
  // raised back to 12288; four fifths of 40000 is more, so it streams.
  {
    TempFile f(AssembleMovie(PlainMovie(std::vector<uint32_t>(40, 1000), false, 0)));
    auto m = Open(f);
    ASSERT_NE(m, nullptr);
    // The limit of 10000 is a quarter of the 40000 bytes of records, and rounding it up to whole
    // blocks of 4096 gives three of them.
    EXPECT_EQ(m->RingSize, 12288u);
    EXPECT_EQ(m->EffectiveFlags & OpenWholeFile, 0u);
    // When streaming, the record buffer holds a single record; for a movie read whole, as below,
    // it holds all of them.
    EXPECT_EQ(m->RecordBufferSize, 1000u);
  }
  // extra = 0: the smallest ring.
  {
    TempFile f(AssembleMovie(PlainMovie(std::vector<uint32_t>(40, 1000))));
    auto m = Open(f, 0, 0);
    EXPECT_EQ(m->RingSize, 8192u);
  }
  // A movie of at most 5/4 of the ring is read whole, as if asked.
  {
    TempFile f(AssembleMovie(PlainMovie(std::vector<uint32_t>(10, 1024))));  // 10240 * 4/5 = 8192
    auto m = Open(f, OpenTrack0, 0);
    EXPECT_EQ(m->RingSize, 0u);
    EXPECT_NE(m->EffectiveFlags & OpenWholeFile, 0u);
    EXPECT_EQ(m->EffectiveFlags & OpenTrack0, 0u);  // no track of that number
    EXPECT_EQ(m->SyncTrack, -1);
    EXPECT_EQ(m->RecordBufferSize, 10240u);
    // Nothing is left to read once the records are in memory, so the file the engine opened itself
    // is closed at once.
    EXPECT_EQ(m->File, VexlaInvalidHandle);
  }
  // A given size is rounded up to 4096.
  {
    TempFile f(AssembleMovie(PlainMovie(std::vector<uint32_t>(40, 1000))));
    auto m = Open(f, 0, 9000);
    EXPECT_EQ(m->RingSize, 12288u);
  }
}

TEST(Open, HighestOneSecondRate) {
  // Period 6667: F = 100000 / 6667 = 14 frames in one second.  N <= F: the
  // total.  N = F + 1: nothing compared.
  std::vector<uint32_t> sizes(14, 100);
  // Fourteen frames just fill one second, so the rate is the total: 13 * 100 + 500 = 1800.
  sizes[3] = 500;
  {
    TempFile f(AssembleMovie(PlainMovie(sizes)));
    auto m = Open(f);
    EXPECT_EQ(m->HighestRate, 1800u);
    EXPECT_EQ(m->HighestRateFrame, 0u);
    EXPECT_EQ(m->AverageRecordSize, 1800u / 14);
  }
  // With 15 frames the windows compared would run from 1 to 15 - 14 - 1 = 0, which is none, so the
  // figure stays 0.
  sizes.push_back(100);
  {
    TempFile f(AssembleMovie(PlainMovie(sizes)));
    auto m = Open(f);
    EXPECT_EQ(m->HighestRate, 0u);
    EXPECT_EQ(m->HighestRateFrame, 0u);
  }
  // Windows 1 .. N - F - 1 are compared; a later equal window does not win,
  // the first and the last window never count.
  std::vector<uint32_t> more(40, 100);
  more[0] = 9000;    // only in window 0
  more[39] = 9000;   // only in the last window (26)
  more[20] = 700;    // windows 7 to 20
  TempFile f(AssembleMovie(PlainMovie(more)));
  auto m = Open(f);
  // Window 7 is the first to include frame 20 and wins over its equals up to window 20. The two
  // records of 9000 would show if an end window were counted.
  EXPECT_EQ(m->HighestRate, 13 * 100u + 700u);
  EXPECT_EQ(m->HighestRateFrame, 7u);
}

TEST(Open, MemoryFiguresAsCounted) {
  for (bool whole : {false, true}) {
    RawMovie raw = PlainMovie(std::vector<uint32_t>(30, 2000));
    TempFile f(AssembleMovie(raw));
    auto m = Open(f, whole ? OpenWholeFile : 0, 0);
    ASSERT_NE(m, nullptr);
    const uint64_t n = 30, tds = raw.trees.size();
    const uint64_t trees = 29800 + raw.header.treeSize[0] + raw.header.treeSize[1] + raw.header.treeSize[2] +
                           raw.header.treeSize[3];
    // The working space for building the trees is the tree data plus 4096, rounded up to a
    // multiple of 4, and at least 8192.
    const uint64_t scratch = std::max<uint64_t>((tds + 4099) & ~uint64_t{3}, 8192);
    const uint64_t peakTrees = 1200 + 5 * n + 4 + trees + scratch;
    // Giving back the working space subtracts its plain size, not the rounded or raised one, so
    // the difference stays in the total. For 100 bytes of tree data 8192 are added and 4196
    // subtracted, leaving 3996.
    uint64_t total = peakTrees - (tds + 4096);
    // Reading whole takes all 30 * 2000 bytes of records. Streaming takes the ring with 4096 bytes
    // more and a buffer for one record.
    total += whole ? 60000 + 8 : (8192 + 4096) + 2000 + 8;
    EXPECT_EQ(m->MemoryTotal, total) << whole;
    EXPECT_EQ(m->MemoryHighest, std::max(total, peakTrees)) << whole;
    uint8_t buffer[16 * 8];
    VexlaToBuffer(m.get(), 0, 0, 16, 8, buffer, 0);
    // In whole numbers 16 * 8 / 256 is 0, so the target adds just 64 bytes. Passing a null buffer
    // releases it, returns that amount and restores the earlier total.
    EXPECT_EQ(m->MemoryTotal, total + 16 * 8 / 256 + 64);
    EXPECT_EQ(VexlaToBuffer(m.get(), 0, 0, 16, 8, nullptr, 0), 16u * 8 / 256 + 64);
    EXPECT_EQ(m->MemoryTotal, total);
  }
}

TEST(Open, StreamsAlignedReadsFromAMovieInsideALargerFile) {
  std::vector<uint32_t> sizes;
  // Record 20 is 46282 bytes long, far more than the ring of 8192, so it has to be put together
  // from several fills.
  for (int i = 0; i < 50; ++i) sizes.push_back(300 + 997 * (i % 7) + (i == 20 ? 40000 : 0));
  RawMovie raw = PlainMovie(sizes);
  // The foreign bytes in front make file positions differ from offsets within the movie; alignment
  // must follow the file position.
  std::vector<uint8_t> prefix(100, 0xEE);
  TempFile f(AssembleMovie(raw), prefix);
  int fd = ::open(f.path(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::lseek(fd, 100, SEEK_SET);

  plat::FileRecordReads(true);
  VexlaMovie* m = VexlaOpen(reinterpret_cast<const void*>(intptr_t{fd}), OpenHandle, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->RingSize, 8192u);
  const uint32_t first = 100 + 104 + 5 * 50 + static_cast<uint32_t>(raw.trees.size());
  EXPECT_EQ(m->FirstRecordOffset, first);
  for (uint32_t i = 0; i < 50; ++i) {
    ASSERT_EQ(Current(m), RecordOf(raw, i)) << "record " << i;
    VexlaNextFrame(m);
    // A varying number of idle waits, 0 to 3, leaves the ring filled to different levels before
    // each step.
    for (uint32_t k = 0; k < i % 4; ++k) VexlaWait(m);  // idle reads of 4096
  }
  EXPECT_EQ(m->FrameIndex, 0u);  // wrapped
  EXPECT_EQ(Current(m), RecordOf(raw, 0));

  size_t count = 0;
  const plat::FileReadRecord* reads = plat::RecordedReads(&count);
  ASSERT_GE(count, 5u);
  // Header, size table, type table, trees, then the read that aligns.
  EXPECT_EQ(reads[0].asked, 104u);
  EXPECT_EQ(reads[4].position, first);
  // The first read of records goes only as far as the next multiple of 4096, so that later ones
  // can start there: from position 1000 it would ask for 3096 bytes.
  EXPECT_EQ(reads[4].asked, 4096 - first % 4096);
  const int64_t end = static_cast<int64_t>(first + raw.records.size());
  for (size_t i = 5; i < count; ++i) {
    if (reads[i].position >= end) {  // at the end of the file: nothing more to align
      EXPECT_EQ(reads[i].got, 0);
      continue;
    }
    // This has to be tested before the alignment checks, because the first record itself need not
    // lie on a multiple of 4096.
    if (reads[i].position == first) {  // the wrap to frame 0 aligns again
      EXPECT_EQ(reads[i].asked, 4096 - first % 4096);
      continue;
    }
    EXPECT_EQ(reads[i].position % 4096, 0) << "read " << i;
    EXPECT_EQ(reads[i].asked % 4096, 0u) << "read " << i;
    EXPECT_LE(reads[i].asked, 16384u) << "read " << i;
    // A read may come up short only by reaching the end of the movie.
    if (reads[i].got != reads[i].asked) {
      EXPECT_GE(reads[i].position + reads[i].got, end);
    }
  }
  plat::FileRecordReads(false);
  VexlaClose(m);
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR) >= 0, true);  // the caller's handle stays open
  ::close(fd);
}

TEST(Open, PositionsAnywhereThroughTheRing) {
  std::vector<uint32_t> sizes;
  for (int i = 0; i < 60; ++i) sizes.push_back(200 + (i * 7919) % 5000);
  // The last of the 60 sizes belongs to the ring record, so FrameIndex may run up to 59.
  RawMovie raw = PlainMovie(sizes, true);
  TempFile f(AssembleMovie(raw));
  for (uint32_t flags : {0u, uint32_t{OpenWholeFile}, uint32_t{OpenFillRing}}) {
    auto m = Open(f, flags, 0);
    ASSERT_NE(m, nullptr);
    // A fixed seed makes the same jumps on each run, so a failure can be repeated. Every third
    // step jumps; the others go on by one frame and give the ring a chance to read ahead.
    uint32_t seed = 12345;
    for (int step = 0; step < 200; ++step) {
      seed = seed * 1103515245 + 12345;
      uint32_t target = (seed >> 8) % 62;  // 0 .. 61, beyond the ring record too
      if (step % 3 == 0) {
        VexlaGoto(m.get(), target);
      } else {
        VexlaNextFrame(m.get());
        VexlaWait(m.get());
      }
      ASSERT_LT(m->FrameIndex, 60u);
      ASSERT_EQ(Current(m.get()), RecordOf(raw, m->FrameIndex)) << "flags " << flags << " step " << step;
    }
    EXPECT_EQ(m->ReadFailed, 0u);
  }
}

TEST(Open, OwnMemoryByNameAndByHandle) {
  TempFile f(AssembleMovie(PlainMovie({500, 600})));
  alignas(16) static uint8_t memory[sizeof(VexlaMovie)];
  // With OpenOwnMemory the block first carries the file name, or the handle below, and is then
  // overwritten by the movie itself, so the caller cannot expect the name to survive.
  std::strcpy(reinterpret_cast<char*>(memory), f.path());
  VexlaMovie* m = VexlaOpen(memory, OpenOwnMemory, 0xFFFFFFFFu);
  ASSERT_EQ(static_cast<void*>(m), static_cast<void*>(memory));
  EXPECT_EQ(m->FrameCount, 2u);
  // The 1200 bytes of the movie structure are counted even though the caller provides them.
  EXPECT_EQ(m->MemoryHighest >= 1200u, true);
  VexlaClose(m);  // clears, does not free

  int fd = ::open(f.path(), O_RDONLY);
  VexlaHandle h = fd;
  std::memcpy(memory, &h, sizeof h);
  m = VexlaOpen(memory, OpenOwnMemory | OpenHandle, 0xFFFFFFFFu);
  ASSERT_EQ(static_cast<void*>(m), static_cast<void*>(memory));
  EXPECT_EQ(m->Width, 16u);
  VexlaClose(m);
  EXPECT_EQ(::close(fd), 0);  // still ours to close
}

TEST(Open, ShortReadsMarkTheMovieFailed) {
  RawMovie raw = PlainMovie(std::vector<uint32_t>(30, 3000));
  std::vector<uint8_t> bytes = AssembleMovie(raw);
  TempFile f(bytes);
  // The bytes in front of the records. The limit of 5000 beyond them lets the first record of 3000
  // through and cuts the second.
  const int64_t head = 104 + 5 * 30 + static_cast<int64_t>(raw.trees.size());

  // Whole file: the records come up short.
  plat::FileSetReadLimit(head + 5000);
  auto whole = Open(f, OpenWholeFile);
  plat::FileSetReadLimit(-1);
  // Short records do not make the opening fail; the movie is returned with ReadFailed set, and
  // callers must look at that.
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->ReadFailed, 1u);
  uint8_t buffer[16 * 8] = {};
  VexlaToBuffer(whole.get(), 0, 0, 16, 8, buffer, 0);
  EXPECT_EQ(VexlaDoFrame(whole.get()), 0u);
  // A failed movie reports its frame as due, so a loop that waits for 0 does not hang, but nothing
  // is decoded or counted.
  EXPECT_EQ(VexlaWait(whole.get()), 0u);
  EXPECT_EQ(whole->FramesDone, 0u);

  // Streaming: the file fails in the middle.
  auto m = Open(f, 0, 0);
  ASSERT_NE(m, nullptr);
  plat::FileSetReadLimit(20000);
  // The bound of 40 steps ends the loop even if the failure never gets noticed.
  for (int i = 0; i < 40 && !m->ReadFailed; ++i) VexlaNextFrame(m.get());
  plat::FileSetReadLimit(-1);
  EXPECT_EQ(m->ReadFailed, 1u);
  uint32_t at = m->FrameIndex;
  VexlaNextFrame(m.get());
  EXPECT_EQ(m->FrameIndex, at + 1);  // only counts on
  VexlaGoto(m.get(), 1);
  // After a failure a jump leaves the position alone, whereas a step still moves the index on.
  EXPECT_EQ(m->FrameIndex, at + 1);
}

TEST(Open, SimulatedSpeedThrottlesReads) {
  TempFile f(AssembleMovie(PlainMovie({30000, 30000, 30000, 30000, 30000, 30000})));
  VexlaSimulate(150000);
  // The clock must move by itself here, as nothing in the test can advance it while the opening
  // waits for its throttled reads. Step and speed are both reset before the first assertion.
  plat::ClockSetStep(1);
  auto m = Open(f, OpenSimulate | OpenWholeFile);
  plat::ClockSetStep(0);
  VexlaSimulate(0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->SimulatedSpeed, 150000u);
  // 180000 bytes at 150000 per second take at least 1200 ms; header, tables and trees come on top.
  EXPECT_GE(m->OpenReadTime, 180000u * 1000 / 150000);  // the records alone
  EXPECT_GE(m->OpenTime, m->OpenReadTime);
}

TEST(Open, IdleReadsStopAtTheEndOfTheFile) {
  TempFile f(AssembleMovie(PlainMovie(std::vector<uint32_t>(12, 3000))));
  auto m = Open(f, 0, 0);
  ASSERT_NE(m, nullptr);
  plat::FileRecordReads(true);
  for (int i = 0; i < 11; ++i) {
    VexlaNextFrame(m.get());
    // Fifty waits per frame are far more than the ring can use, so any needless reading at the end
    // of the file would be recorded many times over.
    for (int k = 0; k < 50; ++k) VexlaWait(m.get());
  }
  size_t count = 0;
  const plat::FileReadRecord* reads = plat::RecordedReads(&count);
  int atEnd = 0;
  for (size_t i = 0; i < count; ++i) atEnd += reads[i].got < reads[i].asked;
  EXPECT_EQ(atEnd, 1);  // the read that met the end, and no more
  VexlaNextFrame(m.get());  // back to frame 0: reading starts again
  EXPECT_EQ(Current(m.get()), std::vector<uint8_t>(3000, 1));
  VexlaWait(m.get());
  VexlaWait(m.get());
  // Fetched again, since reads were added after the first call and the earlier pointer and count
  // describe the older state.
  reads = plat::RecordedReads(&count);
  EXPECT_GT(reads[count - 1].got, 0);
  plat::FileRecordReads(false);
}

// Trees whose codes run long get the frame decoder's own tables: the movie
// counts them beside the TreeSet, and frees them at close.
TEST(Open, LongCodeTablesAreCounted) {
  EncoderOptions o;
  o.width = 128;
  o.height = 128;
  std::vector<Picture> pictures(2);
  uint32_t seed = 9;
  for (Picture& p : pictures) {
    p.pixels.resize(128 * 128);
    for (size_t i = 0; i < p.pixels.size(); ++i) {
      seed = seed * 1103515245u + 12345u;
      // Shading under fine noise: many pixel pairs, long Full codes.
      p.pixels[i] = static_cast<uint8_t>(100 + (i % 128) / 2 + (i / 128) / 4 + (seed >> 16) % 41);
    }
    for (int i = 0; i < 256; ++i) p.palette[3 * i] = p.palette[3 * i + 1] = p.palette[3 * i + 2] = Expand6(static_cast<uint8_t>(i >> 2));
  }
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(EncodeMovie(o, pictures, &bytes, &error)) << error;
  TempFile f(bytes);
  auto m = Open(f, OpenWholeFile, 0);
  ASSERT_NE(m, nullptr);
  const size_t longBytes = vexla::LongCodeTableBytes(m->TreeSet);
  ASSERT_GT(longBytes, 0u);
  ASSERT_NE(vexla::LongCodeTablesOf(m->TreeSet), nullptr);
  const uint64_t n = m->FrameCount, tds = m->TreeDataSize;
  const uint64_t trees = 29800 + m->TreeSize[0] + m->TreeSize[1] + m->TreeSize[2] + m->TreeSize[3];
  const uint64_t scratch = std::max<uint64_t>((tds + 4099) & ~uint64_t{3}, 8192);
  const uint64_t peakTrees = 1200 + 5 * n + 4 + trees + scratch;
  const uint64_t records = uint64_t{m->RecordBufferSize} + 8;
  EXPECT_EQ(m->MemoryTotal, peakTrees - (tds + 4096) + longBytes + records);
  // Every allocation of the open, the tables' included, may fail: the open
  // then fails and leaves nothing behind (the sanitizer build checks leaks).
  for (int after = 0; after < 6; ++after) {  // the record, tables, TreeSet, scratch, these, records
    vexla::AllocFailAfter(after, 1);
    EXPECT_EQ(MoviePtr(VexlaOpen(f.path(), OpenWholeFile, 0)), nullptr) << "allocation " << after;
    vexla::AllocFailAfter(0, 0);
  }
  // And the frames decode to their pictures through them.
  std::vector<uint8_t> screen(128 * 128);
  VexlaToBuffer(m.get(), 0, 0, 128, 128, screen.data(), 0);
  for (const Picture& p : pictures) {
    VexlaDoFrame(m.get());
    ASSERT_EQ(screen, p.pixels);
    VexlaNextFrame(m.get());
  }
}
