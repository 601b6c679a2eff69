// The encoder's sound lead: frame 0 carries sound ahead of the picture, so a
// device fed frame by frame never runs dry between frames.
#include <gtest/gtest.h>

#include "audio/track.h"
#include "vexla.h"
#include "platform/platform.h"
#include "platform/inspect.h"
#include "support/fixtures.h"

using namespace vexla::writer;
using fixtures::MoviePtr;
using fixtures::TempFile;

namespace {

std::vector<uint8_t> Movie(uint32_t leadMs, bool ring, std::vector<uint8_t>* pcm) {
  EncoderOptions o;
  o.width = 8;
  o.height = 8;
  o.frameRate = -6666;
  o.ring = ring;
  o.soundLeadMs = leadMs;
  SoundInput s;
  s.format = AudioFormat{22050, false, false, true};
  s.pcm.resize(22050 * 2);  // two seconds: 30 frames
  for (size_t i = 0; i < s.pcm.size(); ++i) s.pcm[i] = static_cast<uint8_t>(128 + (i % 50) - 25);
  *pcm = s.pcm;
  o.tracks[0] = s;
  std::vector<Picture> pictures(30);
  for (auto& p : pictures) p.pixels.assign(64, 1);
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(EncodeMovie(o, pictures, &bytes, &error)) << error;
  return bytes;
}

}  // namespace

TEST(SoundLead, FrameZeroCarriesTheLeadAndTheRestFollowShifted) {
  std::vector<uint8_t> pcm;
  TempFile f(Movie(200, true, &pcm));
  MoviePtr m(VexlaOpen(f.path(), 0, 0));
  ASSERT_NE(m, nullptr);
  std::vector<uint8_t> all, chunk(m->TrackChunkMax[0]);
  std::vector<uint32_t> lengths;
  for (uint32_t i = 0; i <= m->FrameCount; ++i) {  // the ring record too
    uint32_t n = VexlaGetTrackData(m.get(), chunk.data(), OpenTrack0);
    lengths.push_back(n);
    if (i < m->FrameCount) all.insert(all.end(), chunk.begin(), chunk.begin() + n);
    VexlaNextFrame(m.get());
  }
  EXPECT_EQ(lengths[0], 1469u + 4410u);  // frame 0's period and 200 ms
  EXPECT_EQ(lengths[1], 2939u - 1469u);  // later frames: their own period
  EXPECT_EQ(lengths.back(), lengths[0]);  // the ring record carries frame 0's share
  EXPECT_EQ(all, pcm);
  EXPECT_EQ(m->TrackChunkMax[0], lengths[0]);
}

TEST(SoundLead, KeepsTheDeviceFromRunningDryBetweenFrames) {
  uint32_t silences[2] = {};
  for (uint32_t lead : {0u, 300u}) {
    std::vector<uint8_t> pcm;
    TempFile f(Movie(lead, false, &pcm));
    MoviePtr m(VexlaOpen(f.path(), OpenTrack0, 0));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->SyncTrack, 0);
    for (uint32_t i = 0; i + 1 < m->FrameCount; ++i) {
      VexlaDoFrame(m.get());
      VexlaNextFrame(m.get());
      while (VexlaWait(m.get())) plat::ClockAdvance(1);
    }
    silences[lead ? 1 : 0] = static_cast<vexla::SoundTrack*>(m->Track[0])->silenceCount;
  }
  EXPECT_GT(silences[0], 0u);  // fed just in time, the device starves
  EXPECT_EQ(silences[1], 0u);
}
