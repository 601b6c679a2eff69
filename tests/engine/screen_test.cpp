// Screen targets: the entry list for banked video memory, the target that
// VexlaToScreen builds, and decoding into a banked simulated video memory,
// which must give the same memory as decoding into linear memory, frame
// after frame, with the bank routine called where the list says.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/screen.h"
#include "vexla.h"
#include "platform/vidmem.h"
#include "platform/inspect.h"
#include "test_movies.h"
#include "video/target.h"

using namespace testmovies;
using vexla::ScreenEntry;
using vexla::ScreenLayout;
using vexla::ScreenTarget;

namespace {

// Prints the five steps in a fixed order so that the expected lists can be written as plain text.
// For a 320-byte row of 4 lines at pitch 640 they are 640, 80 blocks (320 / 4), 1916 (3 * 640 -
// 4), 1920 (3 * 640) and 2240 (4 * 640 - 320).
std::string Geometry(const vexla::BlockGeometry& g) {
  std::ostringstream s;
  s << "(" << g.pitch << " " << g.blocksPerRow << " " << g.blockBackStep << " " << g.solidBackStep << " "
    << g.rowAdvance << ")";
  return s.str();
}

/// One line per entry; destinations as offsets into the window, staging
/// pointers as "staging".
std::vector<std::string> Describe(const ScreenEntry* entries, size_t count, const uint8_t* window,
                                  const uint8_t* staging = nullptr) {
  std::vector<std::string> out;
  // A plan written without a staging area leaves null as the destination of a staged segment,
  // which is why null prints as "staging" and not as an offset. The test of staging must come
  // before the window offset, as the two areas are unrelated memory.
  auto where = [&](const uint8_t* p) -> std::string {
    if (!p) return "staging";
    if (staging && p >= staging) return "staging+" + std::to_string(p - staging);
    return "+" + std::to_string(p - window);
  };
  for (size_t i = 0; i < count; ++i) {
    const ScreenEntry& e = entries[i];
    std::ostringstream s;
    // The code selects which part of the entry holds data: the end mark has none, a split row copy
    // uses the copy part, and the other codes use the segment part. Reading the wrong part would
    // print meaningless numbers.
    if (e.code == vexla::kEndOfList) {
      s << "end";
    } else if (e.code == vexla::kSplitRowCopy) {
      s << "copy " << where(e.copy.destination) << " lines " << e.copy.linesBefore << " bytes " << e.copy.bytesBefore
        << " bank " << e.copy.nextBank << " bytes " << e.copy.bytesAfter << " lines " << e.copy.linesAfter << " then "
        << Geometry(e.copy.geometry) << " rows " << e.copy.blockRows;
    } else {
      s << (e.code == vexla::kSegmentNoBank ? std::string("same bank") : "bank " + std::to_string(e.code)) << " "
        << Geometry(e.segment.geometry) << " " << where(e.segment.destination) << " rows " << e.segment.blockRows;
    }
    out.push_back(s.str());
  }
  return out;
}

// Declared here because tests above the definitions already call them; both unnamed namespace
// blocks are the same namespace within one source file, so these are the functions defined further
// down.
std::vector<uint16_t> LogSince(size_t from);
size_t LogCount();

// Bank i gets code i, which fits a video memory whose bank codes step by a full 65536 bytes, as
// the fixture sets it up.
std::vector<uint16_t> Banks(size_t n) {
  std::vector<uint16_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint16_t>(i);
  return b;
}

}  // namespace

TEST(ScreenList, HandComputedLists) {
  static uint8_t window[65536];
  struct Case {
    const char* what;
    // In the order used below: start offset in video memory, pitch, lines per block row, that
    // count less one, bytes per line and number of block rows.
    ScreenLayout layout;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"320 wide at pitch 640: row 25 crosses inside its line 2",
       {0, 640, 4, 3, 320, 50},
       {"bank 10 (640 80 1916 1920 2240) +0 rows 25", "same bank (320 80 956 960 960) staging rows 1",
        "copy +64000 lines 2 bytes 256 bank 11 bytes 64 lines 1 then (640 80 1916 1920 2240) rows 24", "end"}},
      {"wide gaps: the crossing falls between the lines of row 16",
       {0, 1000, 4, 3, 64, 18},
       {"bank 10 (1000 16 2996 3000 3936) +0 rows 16", "same bank (64 16 188 192 192) staging rows 1",
        "copy +64000 lines 1 bytes 64 bank 11 bytes 0 lines 2 then (1000 16 2996 3000 3936) rows 1", "end"}},
      {"a row that begins in the next bank gets a segment of its own",
       {1536, 1000, 4, 3, 64, 17},
       {"bank 10 (1000 16 2996 3000 3936) +1536 rows 16", "bank 11 (1000 16 2996 3000 3936) +0 rows 1", "end"}},
      {"rows further apart than a bank: staging maps its bank first",
       {0, 20000, 4, 3, 64, 3},
       {"bank 10 (20000 16 59996 60000 79936) +0 rows 1", "bank 11 (64 16 188 192 192) staging rows 1",
        "copy +14464 lines 2 bytes 64 bank 12 bytes 0 lines 1 then (20000 16 59996 60000 79936) rows 0",
        "same bank (64 16 188 192 192) staging rows 1",
        "copy +28928 lines 1 bytes 64 bank 13 bytes 0 lines 2 then (20000 16 59996 60000 79936) rows 0", "end"}},
      {"doubled rows of 8 lines, starting in bank 2 at an odd offset",
       {2 * 65536 + 65000 - 7 * 500, 500, 8, 7, 40, 3},
       {"bank 12 (500 10 3496 3500 3960) +61500 rows 1", "same bank (40 10 276 280 280) staging rows 1",
        "copy +65500 lines 0 bytes 36 bank 13 bytes 4 lines 7 then (500 10 3496 3500 3960) rows 1", "end"}},
  };
  // Codes start at 10 so that a printed bank differs from its index: the last case starts in bank
  // 2 and must show 12. An index used in place of a table lookup would fail the comparison.
  std::vector<uint16_t> banks(20);
  for (size_t i = 0; i < banks.size(); ++i) banks[i] = static_cast<uint16_t>(10 + i);
  // It captures nothing, so it can be passed as a plain callback; the list to fill travels through
  // the untyped pointer.
  auto collect = [](void* list, const vexla::StagedRow& row) {
    static_cast<std::vector<vexla::StagedRow>*>(list)->push_back(row);
  };
  for (const Case& c : cases) {
    // Measured first, then written (once without a staging area, once with).
    const vexla::ScreenPlanSize size = vexla::PlanBankedScreen(c.layout, banks.data(), window);
    std::vector<ScreenEntry> entries(size.entries);
    // The text comparison relies on this run having no staging area, since only then do staged
    // destinations print as plain "staging".
    const vexla::ScreenPlanSize written = vexla::PlanBankedScreen(c.layout, banks.data(), window, entries.data());
    EXPECT_EQ(written.entries, size.entries) << c.what;
    EXPECT_EQ(written.stagingBytes, size.stagingBytes) << c.what;
    EXPECT_EQ(Describe(entries.data(), entries.size(), window), c.want) << c.what;

    // The extra byte keeps data() from being null when no row is staged, as in the third case,
    // because a null staging pointer means that there is no staging area.
    std::vector<uint8_t> staging(size.stagingBytes + 1);
    std::vector<vexla::StagedRow> staged;
    vexla::PlanBankedScreen(c.layout, banks.data(), window, entries.data(), staging.data(), collect, &staged);
    // Staged rows are packed one after another in list order, each taking rowBytes * lines. In the
    // 20000-pitch case the two rows lie at 0 and 256, and the total is 512.
    uint32_t offset = 0;
    for (const auto& s : staged) {
      ASSERT_LT(s.copy, entries.size());
      // The segment that decodes a row into staging is directly followed by the copy that moves it
      // to the screen, and both name the same staging address. Any entry between them could change
      // the bank that the copy's first part needs.
      EXPECT_EQ(s.copy, s.segment + 1);
      EXPECT_EQ(entries[s.segment].segment.destination, staging.data() + s.offset);
      EXPECT_EQ(entries[s.copy].code, vexla::kSplitRowCopy);
      EXPECT_EQ(entries[s.copy].copy.source, staging.data() + s.offset);
      EXPECT_EQ(s.offset, offset);
      offset += c.layout.rowBytes * c.layout.lines;
    }
    EXPECT_EQ(size.stagingBytes, offset) << c.what;
  }
}

class Screen : public ::testing::Test {
 protected:
  // The simulated video memory and its bank state are shared by all tests in the program, so each
  // test starts from 8 MiB filled with 0x3C. Tests that need another size or bank step reset it
  // again.
  void SetUp() override { ASSERT_TRUE(plat::VideoMemoryReset(8 << 20, 65536, 0x3C)); }
};

// Pitch 320 is the linear window, whatever the other arguments; without a
// routine the banks argument is linear memory; x is rounded down to a
// multiple of 4; the figures count Width x n x banks + 1024 bytes.
TEST_F(Screen, TargetsThatVexlaToScreenBuilds) {
  auto pics = Animation(64, 40, 2, 1);
  auto file = WriteMovie(64, 40, pics);
  ASSERT_TRUE(file);
  MoviePtr m(VexlaOpen(file->path(), 0, 0));
  ASSERT_NE(m, nullptr);
  const uint32_t before = m->MemoryTotal;
  uint16_t junk[4] = {1, 2, 3, 4};

  // The pitch of 320 wins over the routine passed here, which must not be kept. x = 7 becomes 4,
  // so the destination is 3 * 320 + 4 = 964.
  VexlaToScreen(m.get(), 7, 3, 320, junk, plat::VideoSetBank);
  auto* t = static_cast<ScreenTarget*>(m->DecodeTarget);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, 0);
  EXPECT_EQ(t->bankRoutine, nullptr);
  EXPECT_EQ(m->TargetX, 4);
  EXPECT_EQ(m->TargetY, 3);
  EXPECT_EQ(Describe(t->entries, t->entryCount, plat::VideoWindow()),
            (std::vector<std::string>{"same bank (320 16 956 960 1216) +964 rows 10", "end"}));
  // The division is whole: 43 * 320 = 13760 is less than one bank, so only the fixed 1024 bytes
  // remain.
  EXPECT_EQ(m->DecodeTargetSize, 64u * 4 * ((3 + 40) * 320 / 65536) + 1024);
  EXPECT_EQ(m->MemoryTotal, before + m->DecodeTargetSize);

  std::vector<uint8_t> linear(64 * 1024);
  VexlaToScreen(m.get(), -3, 2, 100, reinterpret_cast<const uint16_t*>(linear.data()), nullptr);
  t = static_cast<ScreenTarget*>(m->DecodeTarget);
  ASSERT_NE(t, nullptr);
  // Rounding goes downwards for negative values too, so -3 becomes -4 and not 0. The destination
  // is then 2 * 100 - 4 = 196, still inside the memory given.
  EXPECT_EQ(m->TargetX, -4);
  EXPECT_EQ(t->entries[0].segment.destination, linear.data() + 196);
  EXPECT_EQ(t->entries[0].segment.blockRows, 10u);

  std::vector<uint16_t> banks = Banks(128);
  VexlaToScreen(m.get(), 0, 1000, 1000, banks.data(), plat::VideoSetBank);
  ASSERT_NE(m->DecodeTarget, nullptr);
  // 1040 * 1000 / 65536 gives 15 whole banks, so the size is 256 * 15 + 1024 = 4864. The total
  // below counts this target alone, which shows that the two earlier ones were released and not
  // added up.
  EXPECT_EQ(m->DecodeTargetSize, 64u * 4 * ((1000 + 40) * 1000 / 65536) + 1024);
  EXPECT_EQ(m->MemoryTotal, before + m->DecodeTargetSize);

  // Back to a buffer: the screen target is released, its memory with it.
  std::vector<uint8_t> buffer(64 * 40);
  VexlaToBuffer(m.get(), 0, 0, 64, 40, buffer.data(), 0);
  EXPECT_EQ(m->MemoryTotal, before + m->DecodeTargetSize);
  EXPECT_EQ(static_cast<vexla::DecodeTarget*>(m->DecodeTarget)->kind, 1);
  // The call without a buffer still returns the size figure, 2560 / 256 + 64 = 74, and drops the
  // target, so the total returns to its value before the first target.
  EXPECT_EQ(VexlaToBuffer(m.get(), 0, 0, 0, 0, nullptr, 0), 64u * 40 / 256 + 64);
  EXPECT_EQ(m->MemoryTotal, before);
}

// A movie lower than one block row has nothing to draw: its target lists no
// rows, and frames touch neither the memory nor the banks.
TEST_F(Screen, NothingToDraw) {
  RawMovie raw = fixtures::PlainMovie({64, 64});
  // Two lines are fewer than the four of a block row, so the number of block rows is zero.
  raw.header.height = 2;
  fixtures::TempFile low(AssembleMovie(raw));
  MoviePtr m(VexlaOpen(low.path(), 0, 0));
  ASSERT_NE(m, nullptr);
  std::vector<uint16_t> banks = Banks(4);
  VexlaToScreen(m.get(), 0, 0, 1000, banks.data(), plat::VideoSetBank);
  const auto* t = static_cast<const ScreenTarget*>(m->DecodeTarget);
  ASSERT_NE(t, nullptr);
  // The list is not empty: it keeps one segment with zero rows and the end mark.
  ASSERT_EQ(t->entryCount, 2u);
  EXPECT_EQ(t->entries[0].segment.blockRows, 0u);
  // The log position is taken just before the frame, so that bank changes from setting up the
  // target are not counted against it.
  const size_t from = LogCount();
  VexlaDoFrame(m.get());
  EXPECT_TRUE(LogSince(from).empty());
  size_t n = 0;
  const uint8_t* memory = plat::VideoMemory(&n);
  // The whole memory must still hold the fixture's fill value, which would show a stray write in
  // any bank.
  EXPECT_EQ(std::count(memory, memory + n, 0x3C), static_cast<long>(n));
}

TEST_F(Screen, PlacesItCannotDescribeGetNoTarget) {
  auto pics = Animation(64, 40, 1, 2);
  auto file = WriteMovie(64, 40, pics);
  auto interlaced = WriteMovie(64, 40, pics, kHeightInterlaced);
  ASSERT_TRUE(file && interlaced);
  std::vector<uint16_t> banks = Banks(128);
  struct Case {
    const char* what;
    bool interlaced;
    int32_t x, y, pitch;
    bool routine;
  };
  const Case cases[] = {
      {"a negative x in the window", false, -4, 0, 1000, true},
      {"a negative y in the window", false, 0, -1, 1000, true},
      {"a pitch narrower than the movie", false, 0, 0, 60, true},
      {"a pitch that is not positive", false, 0, 0, -640, false},
      {"a block row longer than the window", false, 0, 0, 22000, true},
      {"interlaced lines beyond the window", true, 0, 0, 11000, true},
      {"the linear window overflows", false, 0, 170, 320, false},
      {"no linear memory", false, 0, 0, 640, false},
  };
  for (const Case& c : cases) {
    // A newly opened movie for each case makes a null target the result of this call and not a
    // leftover of an earlier one.
    MoviePtr m(VexlaOpen((c.interlaced ? interlaced : file)->path(), 0, 0));
    ASSERT_NE(m, nullptr);
    const uint32_t memory = m->MemoryTotal;
    VexlaToScreen(m.get(), c.x, c.y, c.pitch, c.routine ? banks.data() : nullptr, c.routine ? plat::VideoSetBank : nullptr);
    // A refused place must leave neither a target nor any memory charged to the movie.
    EXPECT_EQ(m->DecodeTarget, nullptr) << c.what;
    EXPECT_EQ(m->MemoryTotal, memory) << c.what;
    VexlaDoFrame(m.get());  // decodes nothing
  }
  VexlaToScreen(nullptr, 0, 0, 320, nullptr, nullptr);
}

namespace {

// The granularity is the distance in bytes between two neighbouring bank codes; it can be smaller
// than the 65536-byte window.
struct Placement {
  uint32_t pitch;
  int32_t x, y;
  uint32_t granularity;
};

/// True when the window can hold the movie's block rows at this pitch.
bool Fits(const VexlaMovie* m, uint32_t pitch) {
  const bool interlaced = m->EffectiveFlags & OpenInterlace, doubled = m->EffectiveFlags & OpenDouble;
  // Interlaced rows lie two pitches apart, doubled ones take 8 lines, and the width counts whole
  // blocks only, so 130 becomes 128.
  const uint64_t p = interlaced ? 2 * pitch : pitch, lines = doubled ? 8 : 4, w = 4 * (m->Width / 4);
  // Rows must not overlap, and the last line of a block row must end within one window. For a
  // doubled movie 96 wide at pitch 8000 that is 7 * 8000 + 96 = 56096, which fits.
  return p >= w && (lines - 1) * p + w <= 65536;
}

/// The bank codes one frame gives the routine: every bank code of the list,
/// and the next bank of every SplitRowCopy, in order.
std::vector<uint16_t> ListedSwitches(const ScreenTarget* t) {
  std::vector<uint16_t> out;
  for (uint32_t i = 0; i < t->entryCount; ++i) {
    const ScreenEntry& e = t->entries[i];
    // Codes below kSplitRowCopy are real bank codes; the "same bank" and end codes ask for no
    // switch and are left out. The fourth hand-computed list would give 10, 11, 12, 13.
    if (e.code < vexla::kSplitRowCopy) out.push_back(e.code);
    if (e.code == vexla::kSplitRowCopy) out.push_back(e.copy.nextBank);
  }
  return out;
}

std::vector<uint16_t> LogSince(size_t from) {
  size_t n = 0;
  const uint16_t* log = plat::VideoBankLog(&n);
  // The start must be a count taken earlier from this same log; a larger value would make the
  // range run backwards.
  return std::vector<uint16_t>(log + from, log + n);
}

size_t LogCount() {
  size_t n = 0;
  plat::VideoBankLog(&n);
  return n;
}

/// Decodes `frames` frames into a banked simulated video memory, and side by
/// side into a linear image of the same memory through a buffer target and
/// through the linear screen form; after every frame the whole memories
/// agree and the routine has been given exactly the list's bank codes.
void ExpectBankedEqualsLinear(const char* path, int frames, const Placement& pl, const std::string& what) {
  MoviePtr banked(VexlaOpen(path, 0, 0)), buffered(VexlaOpen(path, 0, 0)), linear(VexlaOpen(path, 0, 0));
  ASSERT_TRUE(banked && buffered && linear);
  ASSERT_TRUE(Fits(banked.get(), pl.pitch)) << what;
  // Rounded up to whole banks plus one spare bank, so that writes past the picture show up in the
  // comparison. With y = 97, height 48 and pitch 640, 93440 bytes become 131072 + 65536 = 196608.
  const size_t bytes = ((size_t(pl.y) + banked->Height + 1) * pl.pitch + 65535) / 65536 * 65536 + 65536;
  ASSERT_TRUE(plat::VideoMemoryReset(bytes, pl.granularity, 0));
  std::vector<uint8_t> image(bytes);
  // The second term makes the banks differ. i * 7 alone repeats every 256 bytes, so equal offsets
  // in two banks would hold equal values and a read from the wrong bank could go unnoticed.
  for (size_t i = 0; i < bytes; ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 4099);
  plat::VideoMemoryWrite(0, image.data(), bytes);
  std::vector<uint8_t> image2 = image;
  std::vector<uint16_t> banks(bytes / 65536 + 1);
  // Codes count in steps of the granularity: with 4096, a 64 KiB bank is 16 steps, so bank 2 has
  // code 32.
  for (size_t b = 0; b < banks.size(); ++b) banks[b] = static_cast<uint16_t>(b * (65536 / pl.granularity));

  VexlaToScreen(banked.get(), pl.x, pl.y, static_cast<int32_t>(pl.pitch), banks.data(), plat::VideoSetBank);
  const auto* t = static_cast<const ScreenTarget*>(banked->DecodeTarget);
  ASSERT_NE(t, nullptr) << what;
  // The list is read once, because every frame has to give the routine the same codes in the same
  // order.
  const std::vector<uint16_t> listed = ListedSwitches(t);
  // The buffer call gets x already rounded down to a multiple of 4, as the screen call does by
  // itself; 13 becomes 12 for both. Otherwise the pictures would lie up to three pixels apart.
  VexlaToBuffer(buffered.get(), pl.x & ~3, pl.y, static_cast<int32_t>(pl.pitch), 0, image.data(), 0);
  // (A pitch of 320 is the window itself, whatever the memory given.)
  const bool linearForm = pl.pitch != 320;
  if (linearForm) {
    VexlaToScreen(linear.get(), pl.x, pl.y, static_cast<int32_t>(pl.pitch),
                  reinterpret_cast<const uint16_t*>(image2.data()), nullptr);
    ASSERT_NE(linear->DecodeTarget, nullptr);
  }

  for (int f = 0; f < frames; ++f) {
    const size_t logFrom = LogCount();
    VexlaDoFrame(banked.get());
    VexlaDoFrame(buffered.get());
    // At pitch 320 this movie has no target and the call draws nothing; its image is then not
    // compared.
    VexlaDoFrame(linear.get());
    ASSERT_EQ(LogSince(logFrom), listed) << what << " frame " << f;
    size_t n = 0;
    const uint8_t* memory = plat::VideoMemory(&n);
    ASSERT_EQ(n, bytes);
    size_t diff = 0;
    while (diff < bytes && memory[diff] == image[diff]) ++diff;
    // The offset of the first differing byte is turned into line and column, since a column near a
    // bank boundary points at the split copy.
    ASSERT_EQ(diff, bytes) << what << " frame " << f << ": first difference at line " << diff / pl.pitch << " x "
                           << diff % pl.pitch;
    if (linearForm) {
      ASSERT_TRUE(image2 == image) << what << " frame " << f << ": the linear screen form";
    }
    VexlaNextFrame(banked.get());
    VexlaNextFrame(buffered.get());
    VexlaNextFrame(linear.get());
  }
}

}  // namespace

TEST_F(Screen, BankedDecodingEqualsLinearDecoding) {
  struct Movie {
    uint32_t w, h, mode;
  };
  const Movie movies[] = {{64, 48, 0},  {130, 50, 0}, {200, 60, kHeightInterlaced}, {96, 40, kHeightDoubled},
                          {320, 200, 0}, {30, 22, 0},  {84, 30, kHeightDoubled}, {64, 80, 0}};
  // The pitches and starts put bank boundaries at different points of a block row. With pitch
  // 1000, x = 536 and y = 1 the picture starts at 1536, so row 16 starts at 1536 + 16 * 4000 =
  // 65536, exactly on a bank, and needs no staging.
  const Placement placements[] = {
      {640, 0, 0, 65536},   {640, 13, 97, 65536},  {700, 6, 91, 4096},    {1000, 3, 60, 65536},
      {1024, 0, 62, 65536}, {333, 5, 190, 65536},  {8000, 4, 3, 65536},   {2048, 202, 30, 16384},
      {4100, 1, 14, 65536}, {321, 0, 202, 65536},  {1000, 536, 1, 65536},  // a block row starting a bank
      {335, 0, 150, 65536},   {67, 0, 950, 65536},   // boundaries between the pixels of a 4-pixel unit
      {320, 5, 3, 65536},                            // the linear window: the routine is not called
  };
  int tried = 0;
  for (const Movie& mv : movies) {
    const int frames = mv.w >= 320 ? 4 : 6;
    auto pics = Animation(mv.w, mv.h, frames, mv.w + mv.h);
    auto file = WriteMovie(mv.w, mv.h, pics, mv.mode);
    ASSERT_TRUE(file);
    MoviePtr probe(VexlaOpen(file->path(), 0, 0));
    ASSERT_NE(probe, nullptr);
    for (const Placement& pl : placements) {
      // Combinations that the window cannot hold are passed over, such as pitch 67 for a movie 130
      // wide, since they would get no target.
      if (!Fits(probe.get(), pl.pitch)) continue;
      ++tried;
      ExpectBankedEqualsLinear(file->path(), frames, pl,
                               std::to_string(mv.w) + "x" + std::to_string(mv.h) + " mode " + std::to_string(mv.mode) +
                                   " at pitch " + std::to_string(pl.pitch) + " (" + std::to_string(pl.x) + "," +
                                   std::to_string(pl.y) + ")");
    }
  }
  // A floor on the number of combinations run, so that a mistake in Fits cannot skip nearly all of
  // them and still pass.
  EXPECT_GE(tried, 60);
}

// Staged rows start as the previous picture: the screen's own pixels when
// the movie had no buffer, else the buffer's rows, so that Skip blocks in
// them keep what they showed.
TEST_F(Screen, StagedRowsKeepThePreviousPicture) {
  // Every frame of this movie is one Skip run over the whole picture.
  RawMovie raw = fixtures::PlainMovie({64, 64, 64});
  raw.header.width = 64;
  raw.header.height = 40;
  fixtures::TempFile skips(AssembleMovie(raw));
  const uint32_t pitch = 1000;
  const size_t bytes = 4 * 65536;
  std::vector<uint8_t> image(bytes);
  for (size_t i = 0; i < bytes; ++i) image[i] = static_cast<uint8_t>(i * 13 + i / 777);
  ASSERT_TRUE(plat::VideoMemoryReset(bytes));
  plat::VideoMemoryWrite(0, image.data(), bytes);
  std::vector<uint16_t> banks = Banks(4);

  MoviePtr m(VexlaOpen(skips.path(), 0, 0));
  ASSERT_NE(m, nullptr);
  // The picture starts at 60 * 1000 + 8 = 60008. Row 1 starts at 64008 and its last byte is at
  // 67071, so it crosses 65536 and is staged.
  VexlaToScreen(m.get(), 8, 60, pitch, banks.data(), plat::VideoSetBank);
  const auto* t = static_cast<const ScreenTarget*>(m->DecodeTarget);
  ASSERT_NE(t, nullptr);
  ASSERT_GT(t->stagingBytes, 0u) << "a block row must cross a bank boundary";
  for (int f = 0; f < 3; ++f) {
    VexlaDoFrame(m.get());
    size_t n = 0;
    const uint8_t* memory = plat::VideoMemory(&n);
    // The staged row is copied to the screen on every frame even though Skip blocks write nothing
    // into it. An unchanged memory therefore proves that the staging area was first filled from
    // the screen.
    ASSERT_EQ(std::memcmp(memory, image.data(), bytes), 0) << "frame " << f;
    EXPECT_EQ(VexlaToBufferRect(m.get(), 0), 0u);  // no ChangeMap on a screen
    VexlaNextFrame(m.get());
  }

  // From a buffer: the staged rows are the buffer's rows at the same place.
  auto pics = Animation(64, 40, 3, 4);
  auto file = WriteMovie(64, 40, pics);
  ASSERT_TRUE(file);
  MoviePtr b(VexlaOpen(file->path(), 0, 0));
  ASSERT_NE(b, nullptr);
  std::vector<uint8_t> buffer(64 * 40, 0);
  VexlaToBuffer(b.get(), 0, 0, 64, 40, buffer.data(), 0);
  // One frame is decoded into the buffer before the switch, so the buffer holds a picture that
  // differs from what the video memory shows.
  VexlaDoFrame(b.get());
  VexlaNextFrame(b.get());
  VexlaToScreen(b.get(), 8, 60, pitch, banks.data(), plat::VideoSetBank);
  const auto* s = static_cast<const ScreenTarget*>(b->DecodeTarget);
  ASSERT_NE(s, nullptr);
  ASSERT_GT(s->stagingBytes, 0u);
  // The block rows that cross a boundary, in order.
  std::vector<uint32_t> crossing;
  for (uint32_t r = 0; r < 10; ++r) {
    const uint32_t start = 8 + pitch * 60 + 4 * pitch * r;
    // The crossing rows are worked out here without the planner: a row crosses when its first byte
    // and the last byte of its fourth line, 3 * pitch + 63 further on, fall in different banks.
    // Only row 1 does.
    if (start / 65536 != (start + 3 * pitch + 63) / 65536) crossing.push_back(r);
  }
  ASSERT_EQ(crossing.size(), 1u);
  uint32_t staged = 0;
  for (uint32_t i = 0; i < s->entryCount; ++i) {
    const ScreenEntry& e = s->entries[i];
    if (e.code != vexla::kSplitRowCopy) continue;
    ASSERT_LT(staged, crossing.size());
    for (uint32_t line = 0; line < 4; ++line)
      EXPECT_EQ(std::memcmp(e.copy.source + 64 * line, &buffer[(crossing[staged] * 4 + line) * 64], 64), 0)
          << "staged row " << staged << " line " << line;
    ++staged;
  }
  // Guards against a list without split copies, for which the loop would compare nothing.
  EXPECT_GT(staged, 0u);
}

// Damaged video data draws garbage, but only inside the movie's place: every
// byte of the video memory outside it keeps its value.
TEST_F(Screen, DamagedDataStaysInsideTheMovie) {
  auto pics = Animation(100, 44, 5, 21);
  EncoderOptions o;
  o.width = 100;
  o.height = 44;
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(EncodeMovie(o, pics, &bytes, &error)) << error;
  uint32_t frames = 0, treeBytes = 0;
  std::memcpy(&frames, &bytes[12], 4);
  std::memcpy(&treeBytes, &bytes[52], 4);
  // The frame data starts after 104 header bytes, 5 bytes for each frame and the trees. Damage
  // begins only there, so the movie still opens and the decoder itself meets the bad data.
  const size_t records = 104 + 5 * size_t{frames} + treeBytes;
  Rng rng{77};
  for (int round = 0; round < 20; ++round) {
    std::vector<uint8_t> damaged = bytes;
    for (size_t i = records; i < damaged.size(); ++i)
      if (rng.Below(8) == 0) damaged[i] = static_cast<uint8_t>(rng.Next());
    fixtures::TempFile file(damaged);
    MoviePtr m(VexlaOpen(file.path(), 0, 0));
    ASSERT_NE(m, nullptr);
    const uint32_t pitch = 700, x = 4 * rng.Below(100), y = 80 + rng.Below(20);
    const size_t memoryBytes = 4 * 65536;
    std::vector<uint8_t> image(memoryBytes);
    for (size_t i = 0; i < memoryBytes; ++i) image[i] = static_cast<uint8_t>(i * 5 + 1);
    ASSERT_TRUE(plat::VideoMemoryReset(memoryBytes));
    plat::VideoMemoryWrite(0, image.data(), memoryBytes);
    std::vector<uint16_t> banks = Banks(4);
    VexlaToScreen(m.get(), static_cast<int32_t>(x), static_cast<int32_t>(y), pitch, banks.data(), plat::VideoSetBank);
    ASSERT_NE(m->DecodeTarget, nullptr);
    for (uint32_t f = 0; f < frames; ++f) {
      VexlaDoFrame(m.get());
      VexlaNextFrame(m.get());
    }
    size_t n = 0;
    const uint8_t* memory = plat::VideoMemory(&n);
    for (size_t i = 0; i < n; ++i) {
      const size_t line = i / pitch, col = i % pitch;
      // The movie's rectangle is left unchecked because its content is unpredictable. The bytes to
      // the left and right on the same lines are compared too, which catches a run that goes past
      // the end of a row.
      const bool inside = line >= y && line < y + 44 && col >= x && col < x + 100;
      if (!inside) {
        ASSERT_EQ(memory[i], image[i]) << "round " << round << ": line " << line << " x " << col;
      }
    }
  }
}
