// Changed rectangles: the walk over the ChangeMap covers exactly the changed
// blocks, the merge rules of each mode hold, and on real decodes every
// changed pixel lies inside a reported rectangle inside the movie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/rects.h"
#include "vexla.h"
#include "test_movies.h"
#include "video/target.h"

using namespace testmovies;
using vexla::ChangedRun;
using vexla::DecodeTarget;

namespace {

struct Rect {
  int32_t x, y, w, h;
  bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "(" << r.x << "," << r.y << " " << r.w << "x" << r.h << ")";
}

/// A buffer-form target with a hand-filled ChangeMap, as the decoder leaves
/// it after a frame (walk state cleared).
class MapTarget {
 public:
  MapTarget(uint32_t blocksPerRow, uint32_t blockRows, const std::vector<uint8_t>& groups) {
    const uint32_t blocks = blocksPerRow * blockRows;
    storage_.assign(vexla::DecodeTargetBytes(blocks) / 8 + 1, 0);
    t_ = reinterpret_cast<DecodeTarget*>(storage_.data());
    t_->kind = 1;
    t_->geometry.blocksPerRow = blocksPerRow;
    t_->blockRows = blockRows;
    t_->mapBytes = static_cast<uint32_t>(vexla::DecodeTargetBytes(blocks) - offsetof(DecodeTarget, changeMap));
    // The frame's groups as given (the rest 0), the decoder's 0 byte after
    // them, and stale bytes beyond that must not be read as changes.
    const uint32_t frameGroups = (blocks + 15) / 16;
    std::memset(t_->changeMap, 1, t_->mapBytes);
    std::memset(t_->changeMap, 0, frameGroups + 1);
    std::copy(groups.begin(), groups.begin() + std::min<size_t>(groups.size(), frameGroups), t_->changeMap);
  }
  DecodeTarget* get() { return t_; }
  void Restart() {
    const uint32_t w = t_->walk.width, h = t_->walk.height;
    t_->walk = {};
    t_->walk.width = w, t_->walk.height = h;
  }
  /// The picture's size, as VexlaToBuffer records it (wider or taller than
  /// the whole blocks when it is not a multiple of 4).
  void SetPictureSize(uint32_t w, uint32_t h) { t_->walk.width = w, t_->walk.height = h; }

 private:
  std::vector<uint64_t> storage_;
  DecodeTarget* t_;
};

std::vector<ChangedRun> Runs(MapTarget& t) {
  t.Restart();
  std::vector<ChangedRun> out;
  ChangedRun r;
  while (out.size() < 100000 && vexla::TakeChangedRun(*t.get(), &r)) out.push_back(r);
  EXPECT_FALSE(vexla::TakeChangedRun(*t.get(), &r)) << "the walk stays ended";
  return out;
}

/// A movie record with only what VexlaToBufferRect reads, around a target.
struct FakeMovie {
  VexlaMovie m{};
  explicit FakeMovie(DecodeTarget* t, uint32_t flags = 0, int32_t x = 0, int32_t y = 0) {
    m.DecodeTarget = t;
    m.EffectiveFlags = flags;
    m.TargetX = x;
    m.TargetY = y;
    m.RectState = 1;
  }
};

std::vector<Rect> Collect(VexlaMovie* m, uint32_t mode) {
  std::vector<Rect> out;
  while (out.size() < 100000 && VexlaToBufferRect(m, mode)) out.push_back({m->ChangedX, m->ChangedY, m->ChangedW, m->ChangedH});
  return out;
}

std::vector<uint8_t> RandomGroups(Rng& rng, uint32_t blocks, uint32_t percent) {
  std::vector<uint8_t> g((blocks + 15) / 16);
  for (auto& b : g) b = rng.Below(100) < percent ? 1 : 0;
  return g;
}

Rect Box(const std::vector<ChangedRun>& runs, size_t from, size_t to) {  // runs [from, to]
  uint32_t x0 = runs[from].x, x1 = runs[from].x + runs[from].width;
  for (size_t i = from; i <= to; ++i) {
    x0 = std::min(x0, runs[i].x);
    x1 = std::max(x1, runs[i].x + runs[i].width);
  }
  return {int32_t(x0), int32_t(runs[from].y), int32_t(x1 - x0), int32_t(runs[to].y + runs[to].height - runs[from].y)};
}

uint64_t Budget(const std::vector<ChangedRun>& runs, size_t from, size_t to) {
  uint64_t b = 0;
  for (size_t i = from; i <= to; ++i) b += uint64_t{runs[i].width} * runs[i].height * 5 / 4;
  return b;
}

/// Checks that the rectangles of mode 0 are the runs merged in order: each
/// takes the following runs for as long as the merged box stays within the
/// budget of 5/4 of the merged runs' own areas.
void CheckMerged(const std::vector<ChangedRun>& runs, const std::vector<Rect>& rects) {
  size_t i = 0;
  for (const Rect& r : rects) {
    ASSERT_LT(i, runs.size()) << "more rectangles than runs";
    size_t j = i;
    while (j + 1 < runs.size()) {
      Rect more = Box(runs, i, j + 1);
      if (Budget(runs, i, j + 1) < uint64_t(more.w) * more.h) break;
      ++j;
    }
    ASSERT_EQ(r, Box(runs, i, j)) << "runs " << i << ".." << j;
    i = j + 1;
  }
  EXPECT_EQ(i, runs.size()) << "runs left over";
}

}  // namespace

// The walk alone: on random maps of every row shape (fewer than 16 blocks,
// multiples of 16, groups straddling rows), its runs are disjoint one-row
// strips that together are exactly the blocks of the changed groups.
TEST(ChangedRuns, CoverExactlyTheChangedBlocks) {
  Rng rng{7};
  for (uint32_t bpr : {1u, 3u, 5u, 8u, 12u, 16u, 17u, 20u, 31u, 32u, 33u, 80u, 82u, 100u}) {
    for (uint32_t rows : {1u, 2u, 3u, 7u, 13u}) {
      for (uint32_t percent : {0u, 10u, 50u, 90u, 100u}) {
        const uint32_t blocks = bpr * rows;
        std::vector<uint8_t> groups = RandomGroups(rng, blocks, percent);
        MapTarget t(bpr, rows, groups);
        std::vector<int> seen(blocks, 0);
        for (const ChangedRun& r : Runs(t)) {
          ASSERT_GT(r.width, 0u) << bpr << "x" << rows;
          ASSERT_EQ(r.height, 4u);
          ASSERT_EQ(r.x % 4, 0u);
          ASSERT_EQ(r.width % 4, 0u);
          ASSERT_EQ(r.y % 4, 0u);
          ASSERT_LE(r.x + r.width, 4 * bpr);
          ASSERT_LT(r.y, 4 * rows);
          for (uint32_t b = r.x / 4; b < (r.x + r.width) / 4; ++b) seen[r.y / 4 * bpr + b] += 1;
        }
        for (uint32_t b = 0; b < blocks; ++b)
          ASSERT_EQ(seen[b], groups[b / 16] ? 1 : 0) << bpr << "x" << rows << " block " << b;
      }
    }
  }
}

TEST(ChangedRects, HandMapsInEachMode) {
  struct Case {
    const char* what;
    uint32_t bpr, rows;
    std::vector<uint8_t> groups;
    uint32_t mode;
    std::vector<Rect> want;
  };
  const std::vector<Case> cases = {
      {"320 wide: 5 whole groups per row", 80, 50, {1}, 0, {{0, 0, 64, 4}}},
      {"a run of groups to the row's end", 80, 50, {0, 0, 1, 1, 1}, 0, {{128, 0, 192, 4}}},
      {"block 17 only", 80, 50, {0, 1}, 0, {{64, 0, 64, 4}}},
      {"328 wide: group 5 straddles rows", 82, 2, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 0, {{320, 0, 8, 4}, {0, 4, 56, 4}}},
      {"328 wide, one bounding box", 82, 2, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 1, {{0, 0, 328, 8}}},
      {"328 wide, then the empty rectangle", 82, 2, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 3,
       {{320, 0, 8, 4}, {0, 4, 56, 4}, {0, 0, 0, 0}}},
      {"rows of 6 blocks: one group over three rows", 6, 4, {1, 0}, 0, {{0, 0, 24, 12}}},
      {"rows of 8 blocks: a group ends at a row's end", 8, 3, {1, 0}, 0, {{0, 0, 32, 8}}},
      {"two strips that merge cheaply", 16, 3, {1, 1, 0}, 0, {{0, 0, 64, 8}}},
      {"two far strips stay apart", 64, 8, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0,
       {{0, 0, 64, 4}, {64, 28, 64, 4}}},
      {"mode 2 never reports", 80, 50, {1}, 2, {}},
      {"nothing changed", 80, 50, {0, 0, 0}, 0, {}},
      {"nothing changed, mode 3", 80, 50, {0, 0, 0}, 3, {}},
  };
  for (const Case& c : cases) {
    MapTarget t(c.bpr, c.rows, c.groups);
    FakeMovie fm(t.get());
    EXPECT_EQ(Collect(&fm.m, c.mode), c.want) << c.what;
    EXPECT_EQ(fm.m.RectState, c.mode == 2 ? 1u : 0u) << c.what;
    EXPECT_EQ(VexlaToBufferRect(&fm.m, c.mode), 0u) << c.what << ": nothing until the next frame";
  }
}

// A picture 330 x 10 holds 82 x 2 whole blocks: the two columns to their
// right and the two rows below go with the rectangles that reach them.
TEST(ChangedRects, ColumnsAndRowsOutsideWholeBlocksGoWithTheRectanglesThatReachThem) {
  struct Case {
    const char* what;
    std::vector<uint8_t> groups;
    uint32_t mode;
    std::vector<Rect> want;
  };
  const std::vector<Case> cases = {
      {"a group inside the first row", {1}, 0, {{0, 0, 64, 4}}},
      {"the group that straddles the rows", {0, 0, 0, 0, 0, 1}, 0, {{320, 0, 10, 4}, {0, 4, 56, 6}}},
      {"the last row's end", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0, {{312, 4, 18, 6}}},
      {"one bounding box", {0, 0, 0, 0, 0, 1}, 1, {{0, 0, 330, 10}}},
  };
  for (const Case& c : cases) {
    MapTarget t(82, 2, c.groups);
    t.SetPictureSize(330, 10);
    FakeMovie fm(t.get());
    EXPECT_EQ(Collect(&fm.m, c.mode), c.want) << c.what;
  }
}

TEST(ChangedRects, PlacementAndHeightModes) {
  // A change in decoded rows 8-11 of an interlaced movie shows on lines 16-23.
  MapTarget t(80, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  for (uint32_t flags : {uint32_t{OpenInterlace}, uint32_t{OpenDouble}}) {
    t.Restart();
    FakeMovie fm(t.get(), flags, 10, 30);
    EXPECT_EQ(Collect(&fm.m, 0), (std::vector<Rect>{{10, 46, 64, 8}}));
  }
  t.Restart();
  FakeMovie plain(t.get(), 0, 3, 5);
  EXPECT_EQ(Collect(&plain.m, 1), (std::vector<Rect>{{3, 13, 64, 4}}));
}

TEST(ChangedRects, PaletteOnlyFrameGivesOneEmptyRectangle) {
  MapTarget t(80, 50, {0, 0, 0, 0, 0});
  FakeMovie fm(t.get());
  fm.m.PaletteChanged = 1;
  fm.m.ChangedW = 99;
  EXPECT_EQ(Collect(&fm.m, 0), (std::vector<Rect>{{0, 0, 0, 0}}));
  // Without a buffer target there is no map, but the palette still shows.
  FakeMovie none(nullptr);
  none.m.PaletteChanged = 1;
  EXPECT_EQ(Collect(&none.m, 1), (std::vector<Rect>{{0, 0, 0, 0}}));
}

// On random maps the rectangles of mode 0 and 3 are the walk's runs merged
// by the budget rule, mode 1 is their bounding box, and none reaches out of
// the grid of whole blocks.
TEST(ChangedRects, MergeRulesOnRandomMaps) {
  Rng rng{11};
  for (int round = 0; round < 300; ++round) {
    const uint32_t bpr = 1 + rng.Below(120), rows = 1 + rng.Below(40);
    std::vector<uint8_t> groups = RandomGroups(rng, bpr * rows, rng.Below(101));
    MapTarget t(bpr, rows, groups);
    const std::vector<ChangedRun> runs = Runs(t);

    t.Restart();
    FakeMovie m0(t.get());
    std::vector<Rect> merged = Collect(&m0.m, 0);
    CheckMerged(runs, merged);
    for (const Rect& r : merged) {
      ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= int32_t(4 * bpr) && r.y + r.h <= int32_t(4 * rows))
          << r << " outside " << 4 * bpr << "x" << 4 * rows;
    }

    t.Restart();
    FakeMovie m3(t.get());
    std::vector<Rect> withEnd = Collect(&m3.m, 3);
    if (!runs.empty()) {
      ASSERT_FALSE(withEnd.empty());
      EXPECT_EQ(withEnd.back(), (Rect{0, 0, 0, 0}));
      withEnd.pop_back();
    }
    EXPECT_EQ(withEnd, merged);

    t.Restart();
    FakeMovie m1(t.get());
    std::vector<Rect> one = Collect(&m1.m, 1);
    if (runs.empty()) {
      EXPECT_TRUE(one.empty());
    } else {
      EXPECT_EQ(one, (std::vector<Rect>{Box(runs, 0, runs.size() - 1)}));
    }
  }
}

// Real decodes into buffers of several placements, orientations, sizes and
// height modes: every pixel that a frame changed lies inside a rectangle of
// that frame, and every rectangle lies inside the movie's place.
TEST(ChangedRects, CoverEveryChangedPixelOfRealDecodes) {
  struct Case {
    uint32_t w, h, heightMode;
    int32_t x, y;
    bool bottomUp;
  };
  const Case cases[] = {
      {64, 48, 0, 0, 0, false},         {328, 24, 0, 3, 1, false},         {40, 24, 0, 5, 2, true},
      {30, 22, 0, 1, 0, false},         {100, 36, kHeightInterlaced, 2, 3, false},
      {68, 20, kHeightDoubled, 6, 1, true}, {12, 40, 0, 0, 5, true},        {132, 16, kHeightDoubled, 0, 0, false},
  };
  for (const Case& c : cases) {
    const int frames = 8;
    auto pics = Animation(c.w, c.h, frames, c.w * 31 + c.h);
    auto file = WriteMovie(c.w, c.h, pics, c.heightMode);
    ASSERT_TRUE(file);
    for (uint32_t mode : {0u, 1u, 3u}) {
      uint64_t changedPixels = 0, reported = 0;
      MoviePtr m(VexlaOpen(file->path(), 0, 0));
      ASSERT_NE(m, nullptr);
      const uint32_t shownH = m->Height;
      const uint32_t pitch = c.w + c.x + 7, lines = shownH + c.y + 3;
      std::vector<uint8_t> buffer(size_t{pitch} * lines, 0xA5);
      VexlaToBuffer(m.get(), c.x, c.y, static_cast<int32_t>(pitch), lines, buffer.data(), c.bottomUp);
      for (int f = 0; f < frames; ++f) {
        std::vector<uint8_t> before = buffer;
        VexlaDoFrame(m.get());
        std::vector<Rect> rects = Collect(m.get(), mode);
        if (mode == 1) {
          EXPECT_LE(rects.size(), 1u);
        }
        if (mode == 3 && !rects.empty()) {
          EXPECT_EQ(rects.back(), (Rect{0, 0, 0, 0}));
          rects.pop_back();
        }
        reported += rects.size();
        for (const Rect& r : rects) {
          if (r == Rect{0, 0, 0, 0} && m->PaletteChanged) continue;
          ASSERT_TRUE(r.x >= c.x && r.y >= c.y && r.w > 0 && r.h > 0 && r.x + r.w <= c.x + int32_t(c.w) &&
                      r.y + r.h <= c.y + int32_t(shownH))
              << r << " outside the movie, " << c.w << "x" << c.h << " frame " << f;
        }
        for (uint32_t line = 0; line < lines; ++line) {
          for (uint32_t x = 0; x < pitch; ++x) {
            const size_t at = size_t{line} * pitch + x;
            if (before[at] == buffer[at]) continue;
            ++changedPixels;
            const int32_t y = c.bottomUp ? int32_t(lines - 1 - line) : int32_t(line);
            const bool inside = std::any_of(rects.begin(), rects.end(), [&](const Rect& r) {
              return int32_t(x) >= r.x && int32_t(x) < r.x + r.w && y >= r.y && y < r.y + r.h;
            });
            ASSERT_TRUE(inside) << "changed pixel " << x << "," << y << " in no rectangle; " << c.w << "x" << c.h
                                << " mode " << mode << " frame " << f;
          }
        }
        VexlaNextFrame(m.get());
      }
      EXPECT_GT(changedPixels, 0u);
      EXPECT_GE(reported, uint64_t{frames});
    }
  }
}
