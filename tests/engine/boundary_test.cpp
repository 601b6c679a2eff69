// The C boundary: a failed allocation anywhere below an exported function
// makes it fail as it documents, and no C++ exception leaves it.  The
// library's own blocks fail through the allocation seam; the C++ heap that
// the platform layer uses for its bookkeeping fails through the replaced
// operator new of this program (tests/support/failing_heap.h), which throws
// when armed.  (Each test runs in a process of its own.)
#include <gtest/gtest.h>

#include "common/alloc.h"
#include "vexla.h"
#include "platform/inspect.h"
#include "platform/vidmem.h"
#include "audio/sound_movies.h"
#include "support/failing_heap.h"
#include "support/fixtures.h"
#include "video/target.h"

namespace {

using fixtures::TempFile;

class Boundary : public soundtest::HeadlessSound {};

// Every point at which the C++ heap can fail during an open with a sound
// track: the open fails (none), or the movie opens without the track; never
// does the failure escape, and once the last movie is closed no track is
// left open anywhere.
TEST_F(Boundary, OpenSurvivesEveryFailureOfThePlatformHeap) {
  soundtest::TrackSpec spec{{22050, false, false, false}, soundtest::Chunks(40, 1470)};
  TempFile f(vexla::writer::AssembleMovie(soundtest::SoundMovie({{0, spec}}, 40)));
  int failures = 0, withoutTrack = 0;
  for (int after = 0; after < 10000; ++after) {
    failing_heap::Arm(after);
    VexlaMovie* m = VexlaOpen(f.path(), OpenTrack0, 0xFFFFFFFFu);
    failing_heap::Disarm();
    if (!failing_heap::Thrown()) {  // every point has been tried: the open goes through
      ASSERT_NE(m, nullptr);
      EXPECT_NE(m->EffectiveFlags & OpenTrack0, 0u);
      VexlaClose(m);
      break;
    }
    ++failures;
    if (m) {
      EXPECT_EQ(m->EffectiveFlags & OpenTrack0, 0u) << "failure after " << after;
      EXPECT_EQ(m->SyncTrack, -1);
      ++withoutTrack;
      VexlaClose(m);
    }
    EXPECT_EQ(VexlaSoundCheck(), 0u) << "a track stayed open after a failure after " << after;
  }
  EXPECT_GT(failures, 0) << "the open never reached the C++ heap: nothing was tested";
  EXPECT_GT(withoutTrack, 0) << "no failure reached the sound device";
}

// A movie for the screen tests: 16 x 8, two block rows.
class ScreenBoundary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::VideoMemoryReset(8 << 20, 65536, 0x3C));
    m_.reset(VexlaOpen(file_.path(), OpenWholeFile, 0));
    ASSERT_NE(m_, nullptr);
  }
  void TearDown() override { vexla::AllocFailAfter(0, 0); }
  static void NoBank(uint16_t) {}

  // At pitch 640 and line 100 the first block row crosses the first bank
  // boundary (at line 102.4): the list has a staged row.
  void ToScreenAcrossABank() { VexlaToScreen(m_.get(), 0, 100, 640, banks_, NoBank); }

  TempFile file_{vexla::writer::AssembleMovie(fixtures::PlainMovie(std::vector<uint32_t>(4, 16)))};
  fixtures::MoviePtr m_;
  const uint16_t banks_[4] = {0, 1, 2, 3};
};

// The target is one block of the library's own: with that allocation failing
// there is no target and the figures are as before; with only a second one
// failing, the target is built; and no C++ heap is used on the way.
TEST_F(ScreenBoundary, TheTargetIsOneAllocationAndFailsAsDocumented) {
  const uint32_t total = m_->MemoryTotal;
  vexla::AllocFailAfter(0, 1);
  ToScreenAcrossABank();
  EXPECT_EQ(m_->DecodeTarget, nullptr);
  EXPECT_EQ(m_->DecodeTargetSize, 0u);
  EXPECT_EQ(m_->MemoryTotal, total);

  vexla::AllocFailAfter(1, 1);
  const long newsBefore = failing_heap::Calls();
  ToScreenAcrossABank();
  EXPECT_EQ(failing_heap::Calls(), newsBefore) << "VexlaToScreen used the C++ heap";
  ASSERT_NE(m_->DecodeTarget, nullptr);
  EXPECT_EQ(m_->MemoryTotal, total + m_->DecodeTargetSize);
  const auto* t = static_cast<const vexla::ScreenTarget*>(m_->DecodeTarget);
  EXPECT_GT(t->stagingBytes, 0u) << "the layout was meant to stage a row";

  // A failure while a target is in place releases the old one and builds none.
  vexla::AllocFailAfter(0, 1);
  ToScreenAcrossABank();
  EXPECT_EQ(m_->DecodeTarget, nullptr);
  EXPECT_EQ(m_->MemoryTotal, total);
  vexla::AllocFailAfter(0, 0);
  ToScreenAcrossABank();
  EXPECT_NE(m_->DecodeTarget, nullptr);
  VexlaDoFrame(m_.get());
}

// Every point at which the library's blocks can fail during an open with a
// sound track: the open fails, or (when a part of the track failed) the movie
// opens without it.
TEST_F(Boundary, OpenSurvivesEveryFailedBlock) {
  soundtest::TrackSpec spec{{22050, false, false, false}, soundtest::Chunks(40, 1470)};
  TempFile f(vexla::writer::AssembleMovie(soundtest::SoundMovie({{0, spec}}, 40)));
  uint32_t fullTotal = 0;
  {
    fixtures::MoviePtr whole(VexlaOpen(f.path(), OpenTrack0, 0xFFFFFFFFu));
    ASSERT_NE(whole, nullptr);
    fullTotal = whole->MemoryTotal;
  }
  int opened = 0;
  for (int after = 0; after < 12; ++after) {
    vexla::AllocFailAfter(after, 1);
    fixtures::MoviePtr m(VexlaOpen(f.path(), OpenTrack0, 0xFFFFFFFFu));
    vexla::AllocFailAfter(0, 0);
    if (!m) continue;
    ++opened;
    if (m->EffectiveFlags & OpenTrack0) {
      EXPECT_EQ(m->MemoryTotal, fullTotal) << "allocation " << after;
    } else {
      EXPECT_LT(m->MemoryTotal, fullTotal) << "allocation " << after;
      EXPECT_EQ(m->SyncTrack, -1);
    }
  }
  EXPECT_GT(opened, 0);
  EXPECT_EQ(VexlaSoundCheck(), 0u);
}

}  // namespace
