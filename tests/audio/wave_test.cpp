// The headless wave device and the wave core's checks.
#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "platform/wave.h"
#include "platform/inspect.h"

using namespace plat;

namespace {

// The header points into the vector's own storage, so the bytes must stay put while the device
// holds the buffer. A test has to get its buffers back before they leave scope, because TearDown's
// reset runs only after the test's locals are gone.
struct Buffer {
  explicit Buffer(std::vector<uint8_t> bytes) : data(std::move(bytes)) {
    header.data = data.data();
    header.bufferLength = static_cast<uint32_t>(data.size());
  }
  std::vector<uint8_t> data;
  WaveHeader header{};
};

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  // Seed 1 gives 1, 14, 27 and so on, modulo 256. The step is odd, so no value repeats within 256
  // bytes and a shifted or lost byte shows.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 13);
  return v;
}

class HeadlessWave : public ::testing::Test {
 protected:
  void SetUp() override {
    // With a step of 0 only the test moves the clock, so every time below is exact.
    ClockSetStep(0);
    ClockSet(5000);
    HeadlessWaveForget();
    format = PcmFormat(22050, false, false);
    ASSERT_EQ(WaveOutOpen(&dev, WaveMapper, &format), WaveOk);
    ASSERT_EQ(WaveOutGetId(dev, &id), WaveOk);
  }
  void TearDown() override {
    // Closing is refused while buffers are queued, so the reset must come first.
    WaveOutReset(dev);
    WaveOutClose(dev);
  }
  WaveFormat format{};
  WaveHandle dev = nullptr;
  uint32_t id = 0;
};

}  // namespace

TEST_F(HeadlessWave, PlaysBuffersBackToBackAtTheRateOfItsFormat) {
  Buffer a(Pattern(8192, 1)), b(Pattern(8192, 2));
  ASSERT_EQ(WaveOutPrepareHeader(dev, &a.header), WaveOk);
  ASSERT_EQ(WaveOutPrepareHeader(dev, &b.header), WaveOk);
  ASSERT_EQ(WaveOutWrite(dev, &a.header), WaveOk);
  ASSERT_EQ(WaveOutWrite(dev, &b.header), WaveOk);
  // 8192 bytes at 22050 bytes per second end 371.5 ms later; the second
  // buffer 743.0 ms after the first began.
  ClockSet(5370);
  EXPECT_FALSE(WaveHeaderIsDone(&a.header));
  ClockSet(5371);
  EXPECT_TRUE(WaveHeaderIsDone(&a.header));
  EXPECT_FALSE(WaveHeaderIsDone(&b.header));
  // The two buffers are timed as one run: 16384 bytes last 743.04 ms, ending at 5743. Cutting each
  // to 371 whole milliseconds would end the second at 5742.
  ClockSet(5742);
  EXPECT_FALSE(WaveHeaderIsDone(&b.header));
  ClockSet(5743);
  EXPECT_TRUE(WaveHeaderIsDone(&b.header));

  HeadlessWaveDevice info = HeadlessWaveDeviceInfo(id);
  std::vector<uint8_t> both = a.data;
  both.insert(both.end(), b.data.begin(), b.data.end());
  EXPECT_EQ(info.played, both);
  EXPECT_EQ(info.playedAt, (std::vector<uint32_t>{5371, 5743}));
  EXPECT_EQ(info.format.avgBytesPerSec, 22050u);

  // An idle device starts the next buffer when it is written.
  ClockSet(9000);
  // 2205 bytes last exactly 100 ms, counted from the write at 9000 and not from the end of the
  // earlier sound.
  Buffer c(Pattern(2205, 3));
  WaveOutPrepareHeader(dev, &c.header);
  WaveOutWrite(dev, &c.header);
  ClockSet(9099);
  EXPECT_FALSE(WaveHeaderIsDone(&c.header));
  ClockSet(9100);
  EXPECT_TRUE(WaveHeaderIsDone(&c.header));
}

TEST_F(HeadlessWave, ResetHandsEveryBufferBackAndKeepsWhatWasPlayed) {
  Buffer a(Pattern(4410, 1)), b(Pattern(4410, 2));
  WaveOutPrepareHeader(dev, &a.header);
  WaveOutPrepareHeader(dev, &b.header);
  WaveOutWrite(dev, &a.header);
  WaveOutWrite(dev, &b.header);
  ClockAdvance(100);  // 2205 bytes of the first buffer played
  EXPECT_EQ(WaveOutClose(dev), WaveStillPlaying);
  EXPECT_EQ(WaveOutUnprepareHeader(dev, &a.header), WaveStillPlaying);
  ASSERT_EQ(WaveOutReset(dev), WaveOk);
  EXPECT_TRUE(WaveHeaderIsDone(&a.header));
  EXPECT_TRUE(WaveHeaderIsDone(&b.header));
  HeadlessWaveDevice info = HeadlessWaveDeviceInfo(id);
  // Done means handed back, not played: the second buffer is done too but adds nothing here.
  EXPECT_EQ(info.played, std::vector<uint8_t>(a.data.begin(), a.data.begin() + 2205));
  EXPECT_EQ(info.resets, 1u);
  EXPECT_EQ(WaveOutUnprepareHeader(dev, &a.header), WaveOk);
}

TEST_F(HeadlessWave, SeamsFailOpensAndHoldBuffers) {
  // The count covers just the next open; the one after it succeeds.
  HeadlessWaveFailOpens(1);
  WaveHandle other = nullptr;
  EXPECT_EQ(WaveOutOpen(&other, WaveMapper, &format), WaveBadDevice);
  ASSERT_EQ(WaveOutOpen(&other, WaveMapper, &format), WaveOk);
  WaveOutClose(other);

  HeadlessWaveHold(true);
  Buffer a(Pattern(4, 0x80));
  WaveOutPrepareHeader(dev, &a.header);
  WaveOutWrite(dev, &a.header);
  // Four bytes would normally be done within a millisecond, so only the hold keeps them queued for
  // this minute.
  ClockAdvance(60000);
  EXPECT_FALSE(WaveHeaderIsDone(&a.header));
  WaveOutReset(dev);
  EXPECT_TRUE(WaveHeaderIsDone(&a.header));
  HeadlessWaveHold(false);
  EXPECT_TRUE(HeadlessWaveDeviceInfo(id).played.empty());
}

TEST_F(HeadlessWave, CoreRefusesWhatCannotBePlayed) {
  Buffer a(Pattern(16, 0));
  EXPECT_EQ(WaveOutWrite(dev, &a.header), WaveUnprepared);
  // This header is unprepared as well, so the result shows that the handle is checked first.
  EXPECT_EQ(WaveOutWrite(nullptr, &a.header), WaveInvalidHandle);

  WaveHandle other = nullptr;
  WaveFormat bad = format;
  bad.bitsPerSample = 12;
  EXPECT_EQ(WaveOutOpen(&other, WaveMapper, &bad), WaveBadFormat);
  // Restoring the good format leaves the byte rate as the only wrong field: 8-bit mono at 22050
  // needs 22050 bytes per second.
  bad = format;
  bad.avgBytesPerSec = 1;
  EXPECT_EQ(WaveOutOpen(&other, WaveMapper, &bad), WaveBadFormat);
  EXPECT_EQ(WaveOutOpen(&other, 7, &format), WaveBadDevice);

  // Volume is set by device id, not by handle.
  EXPECT_EQ(WaveOutSetVolume(id, 0x7FFFFFFF), WaveOk);
  EXPECT_EQ(HeadlessWaveDeviceInfo(id).volume, 0x7FFFFFFFu);
  EXPECT_EQ(WaveOutSetVolume(id + 1000, 0), WaveBadDevice);
}
