// The waveOut driver over the headless device: the probe, the two device
// buffers refilled by DriverService, the played-bytes estimate, suspension
// and volume with pan.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/track.h"
#include "platform/platform.h"
#include "platform/wave.h"
#include "platform/inspect.h"
#include "sound_movies.h"

using namespace vexla;

namespace {

// A track as the engine leaves it before DriverOpenTrack.
struct Track {
  Track(uint32_t rate, bool sixteen, bool stereo, uint32_t size = 65536) : buffer(size, 0) {
    std::memset(static_cast<void*>(&t), 0, sizeof t);
    t.bufferStart = t.readPos = t.writePos = buffer.data();
    t.bufferEnd = buffer.data() + size;
    t.bufferSize = size;
    t.sampleRate = rate;
    t.is16Bit = sixteen;
    t.isStereo = stereo;
    t.bytesPerSecond = rate * (sixteen ? 2 : 1) * (stereo ? 2 : 1);
  }
  // Queues `bytes` at writePos as the engine would.
  void Queue(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) {
      *t.writePos++ = b;
      if (t.writePos == t.bufferEnd) t.writePos = t.bufferStart;
    }
    t.queuedBytes += static_cast<uint32_t>(bytes.size());
  }
  plat::HeadlessWaveDevice Device() const {
    return plat::HeadlessWaveDeviceInfo(plat::HeadlessWaveDeviceCount() - 1);
  }
  std::vector<uint8_t> buffer;
  SoundTrack t;
};

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 1);
  return v;
}

plat::WaveHeader* Header(uint8_t* block) { return reinterpret_cast<plat::WaveHeader*>(block); }

class Driver : public soundtest::HeadlessSound {
 protected:
  const SoundDriver& d = WaveOutDriver();
};

}  // namespace

TEST_F(Driver, DeviceBuffersAreAQuarterSecondRoundedUpTo4096) {
  struct {
    uint32_t rate;
    bool sixteen, stereo;
    uint32_t expect;
  } cases[] = {{22050, false, false, 8192}, {44100, true, true, 45056}, {11025, false, false, 4096},
               {32768, true, false, 16384}};
  for (auto& c : cases) {
    Track tr(c.rate, c.sixteen, c.stereo);
    ASSERT_TRUE(d.DriverOpenTrack(0x2000, &tr.t));
    EXPECT_EQ(tr.t.deviceBufferSize, c.expect) << c.rate;
    EXPECT_EQ(tr.t.deviceBuffer2, tr.t.deviceBuffer1 + 32 + c.expect);
    EXPECT_EQ(tr.t.movieFlags, 0x2000u);
    plat::WaveFormat f = tr.Device().format;
    EXPECT_EQ(f.channels, c.stereo ? 2 : 1);
    EXPECT_EQ(f.bitsPerSample, c.sixteen ? 16 : 8);
    EXPECT_EQ(f.samplesPerSec, c.rate);
    EXPECT_EQ(f.blockAlign, (c.stereo ? 2 : 1) * (c.sixteen ? 2 : 1));
    d.DriverCloseTrack(&tr.t);
    EXPECT_FALSE(tr.Device().open);
  }
}

TEST_F(Driver, ProbePlaysFourBytesOfSilenceAndLeavesBothBuffersDone) {
  Track tr(22050, true, false);
  ASSERT_TRUE(d.DriverOpenTrack(0, &tr.t));
  plat::HeadlessWaveDevice dev = tr.Device();
  EXPECT_EQ(dev.played, std::vector<uint8_t>(4, 0));  // 16-bit silence
  // Both done: the first service finds the device dry; 3 bytes are not sent.
  tr.Queue({1, 2, 3});
  d.DriverService();
  EXPECT_EQ(tr.t.starved, 1u);
  EXPECT_EQ(tr.t.queuedBytes, 3u);
  EXPECT_EQ(tr.Device().buffersWritten, 1u);
  EXPECT_EQ(d.DriverPlayedBytes(&tr.t), 0u);
  d.DriverCloseTrack(&tr.t);
}

TEST_F(Driver, ServiceWritesOneBufferPerCallAndEstimatesPlayedBytes) {
  Track tr(22050, false, false);
  ASSERT_TRUE(d.DriverOpenTrack(0, &tr.t));
  const std::vector<uint8_t> pcm = Pattern(10000);
  tr.Queue(pcm);
  d.DriverService();  // 8192 bytes into buffer 1
  EXPECT_EQ(tr.t.queuedBytes, 1808u);
  EXPECT_EQ(Header(tr.t.deviceBuffer1)->bufferLength, 8192u);
  EXPECT_EQ(tr.t.periodStart, 1000u);
  EXPECT_EQ(tr.t.periodMs, 371u);
  d.DriverService();  // the rest into buffer 2, padded with silence
  EXPECT_EQ(tr.t.queuedBytes, 0u);
  plat::WaveHeader* h2 = Header(tr.t.deviceBuffer2);
  EXPECT_EQ(h2->bufferLength, 1808u);
  EXPECT_EQ(h2->data, tr.t.deviceBuffer2 + 32);
  EXPECT_EQ(std::vector<uint8_t>(h2->data + 1808, h2->data + 8192), std::vector<uint8_t>(8192 - 1808, 0x80));
  EXPECT_EQ(tr.t.periodBytes, 10000u);
  EXPECT_EQ(tr.t.periodMs, 453u);

  plat::ClockSet(1000 + 226);  // half of the period
  EXPECT_EQ(d.DriverPlayedBytes(&tr.t), uint32_t(uint64_t{10000} * 226 / 453));
  plat::ClockSet(1000 + 453);
  EXPECT_EQ(d.DriverPlayedBytes(&tr.t), 10000u);
  plat::ClockSet(1000 + 5000);
  EXPECT_EQ(d.DriverPlayedBytes(&tr.t), 10000u);  // never beyond what was written
  const std::vector<uint8_t> played = tr.Device().played;
  ASSERT_EQ(played.size(), 4 + pcm.size());
  EXPECT_EQ(std::vector<uint8_t>(played.begin(), played.begin() + 4), std::vector<uint8_t>(4, 0x80));
  EXPECT_EQ(std::vector<uint8_t>(played.begin() + 4, played.end()), pcm);

  // A write after the device ran dry starts a new period.
  tr.Queue(Pattern(2205));
  d.DriverService();
  EXPECT_EQ(tr.t.playedBase, 10000u);
  EXPECT_EQ(tr.t.periodStart, 6000u);
  EXPECT_EQ(tr.t.periodBytes, 2205u);
  plat::ClockAdvance(50);
  EXPECT_EQ(d.DriverPlayedBytes(&tr.t), 10000u + 2205u * 50 / 100);

  d.DriverResetTrack(&tr.t);
  EXPECT_EQ(d.DriverPlayedBytes(&tr.t), 0u);
  EXPECT_TRUE(plat::WaveHeaderIsDone(Header(tr.t.deviceBuffer1)));
  EXPECT_TRUE(plat::WaveHeaderIsDone(Header(tr.t.deviceBuffer2)));
  d.DriverCloseTrack(&tr.t);
}

TEST_F(Driver, ReadsAcrossTheEndOfTheTrackBuffer) {
  Track tr(22050, false, false, 8192);
  ASSERT_TRUE(d.DriverOpenTrack(0, &tr.t));
  tr.t.readPos = tr.t.writePos = tr.t.bufferStart + 8000;
  const std::vector<uint8_t> pcm = Pattern(1000);
  tr.Queue(pcm);
  d.DriverService();
  EXPECT_EQ(tr.t.readPos, tr.t.bufferStart + 808);
  plat::ClockAdvance(1000);
  const std::vector<uint8_t> played = tr.Device().played;
  EXPECT_EQ(std::vector<uint8_t>(played.begin() + 4, played.end()), pcm);
  d.DriverCloseTrack(&tr.t);
}

TEST_F(Driver, RefusesADeviceThatFailsToOpenOrNeverPlaysTheProbe) {
  Track tr(22050, false, false);
  plat::HeadlessWaveFailOpens(1);
  EXPECT_FALSE(d.DriverOpenTrack(0, &tr.t));

  plat::HeadlessWaveHold(true);
  plat::ClockSetStep(1);
  const uint32_t before = plat::ClockMs();
  EXPECT_FALSE(d.DriverOpenTrack(0, &tr.t));
  const uint32_t waited = plat::ClockMs() - before;
  EXPECT_GE(waited, 1000u);
  EXPECT_LT(waited, 1100u);
  EXPECT_FALSE(tr.Device().open);  // given up and closed
  plat::HeadlessWaveHold(false);
}

TEST_F(Driver, SuspendClosesTheDeviceAndResumeOpensANewOneKeepingTheEstimate) {
  Track tr(22050, false, false);
  ASSERT_TRUE(d.DriverOpenTrack(0, &tr.t));
  tr.Queue(Pattern(4410));
  d.DriverService();
  const size_t first = plat::HeadlessWaveDeviceCount() - 1;
  d.DriverSuspend(&tr.t);
  EXPECT_EQ(tr.t.device, nullptr);
  EXPECT_FALSE(plat::HeadlessWaveDeviceInfo(first).open);
  tr.Queue(Pattern(100));
  d.DriverService();  // nothing to play on while suspended
  EXPECT_EQ(tr.t.queuedBytes, 100u);
  plat::ClockAdvance(300);
  ASSERT_TRUE(d.DriverResume(&tr.t));
  EXPECT_EQ(plat::HeadlessWaveDeviceCount(), first + 2);
  // The estimate ran on through the suspension; the sound queued meanwhile
  // starts a new period.
  EXPECT_EQ(d.DriverPlayedBytes(&tr.t), 4410u);
  plat::ClockAdvance(5);
  EXPECT_EQ(d.DriverPlayedBytes(&tr.t), 4410u + 100u);
  d.DriverCloseTrack(&tr.t);
}

TEST_F(Driver, VolumeAndPanSetTheDeviceVolume) {
  Track tr(22050, false, true);
  ASSERT_TRUE(d.DriverOpenTrack(0, &tr.t));
  struct {
    uint32_t pan, volume, right, left;
  } cases[] = {{16384, 65535, 32767, 65535}, {65536, 65535, 65535, 0},     {0, 65535, 0, 65535},
               {32768, 70000, 65535, 65535}, {49152, 32768, 32768, 16384}};
  for (auto& c : cases) {
    EXPECT_EQ(d.DriverSetVolumePan(c.pan, c.volume, &tr.t), 0u);
    EXPECT_EQ(tr.Device().volume, (c.right << 16) | c.left) << c.pan << " " << c.volume;
  }
  d.DriverCloseTrack(&tr.t);
}

// The millisecond clock reads 0 once every 49.7 days.  A first write at that
// moment still starts the play estimate, and the next write continues its
// period instead of starting the estimate over.
TEST_F(Driver, AFirstWriteAtClockZeroStartsTheEstimate) {
  Track tr(22050, false, false);
  ASSERT_TRUE(d.DriverOpenTrack(0, &tr.t));
  plat::ClockSet(0);
  tr.Queue(Pattern(10000));
  d.DriverService();  // 8192 bytes at time 0
  d.DriverService();  // 1808 more, the same period
  EXPECT_EQ(tr.t.periodBytes, 10000u);
  plat::ClockSet(100);
  const uint32_t played = d.DriverPlayedBytes(&tr.t);
  EXPECT_GE(played, 2205u);
  EXPECT_LE(played, 2205u + 44);  // within 2 ms
  plat::ClockSet(1000);
  EXPECT_EQ(d.DriverPlayedBytes(&tr.t), 10000u);
  d.DriverCloseTrack(&tr.t);
}
