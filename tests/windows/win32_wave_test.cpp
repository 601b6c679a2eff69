// Wave output on the win32 backend, through the platform's wave calls onto
// the system's waveOut.  Under Wine the device is the ALSA device of the
// .asoundrc in the test's HOME (a file device, set by CTest; see
// tests/windows/CMakeLists.txt), or none: VEXLA_TEST_NO_SOUND says which.
// The waits are bounded by generous limits: the tests say what happens and
// in which order, not how punctually.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/wave.h"

namespace {

using namespace std::chrono_literals;

bool NoSoundDevice() { return std::getenv("VEXLA_TEST_NO_SOUND") != nullptr; }

struct Buffers {
  std::vector<std::vector<uint8_t>> data;
  std::vector<plat::WaveHeader> headers;
  Buffers(size_t count, uint32_t bytes) : data(count), headers(count) {
    for (size_t i = 0; i < count; ++i) {
      data[i].assign(bytes, static_cast<uint8_t>(0x90 + i));
      headers[i] = plat::WaveHeader{data[i].data(), bytes, 0, static_cast<uint32_t>(i), 0, 0, 0};
    }
  }
};

// How many buffers, counted from the first, are done; fails when a later
// one is done before an earlier one.
size_t DonePrefix(Buffers& b) {
  size_t done = 0;
  while (done < b.headers.size() && plat::WaveHeaderIsDone(&b.headers[done])) ++done;
  for (size_t i = done; i < b.headers.size(); ++i)
    EXPECT_FALSE(plat::WaveHeaderIsDone(&b.headers[i])) << "buffer " << i << " done before buffer " << done;
  return done;
}

TEST(Win32Wave, BuffersFinishInTheOrderWrittenAndResetHandsBackTheRest) {
  if (NoSoundDevice()) GTEST_SKIP() << "run with a sound device only";
  const plat::WaveFormat format = plat::PcmFormat(22050, false, false);
  plat::WaveHandle device = nullptr;
  ASSERT_EQ(plat::WaveOutOpen(&device, plat::WaveMapper, &format), plat::WaveOk) << plat::WaveOutLastError();

  // A tenth of a second each: all played, each one after the one before.
  Buffers shortOnes(8, 2205);
  for (auto& h : shortOnes.headers) {
    ASSERT_EQ(plat::WaveOutPrepareHeader(device, &h), plat::WaveOk);
    ASSERT_EQ(plat::WaveOutWrite(device, &h), plat::WaveOk);
  }
  const auto limit = std::chrono::steady_clock::now() + 20s;
  while (DonePrefix(shortOnes) < shortOnes.headers.size() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(2ms);
  ASSERT_EQ(DonePrefix(shortOnes), shortOnes.headers.size());
  for (auto& h : shortOnes.headers) {
    EXPECT_FALSE(h.flags & plat::WaveHeaderInQueue);
    EXPECT_EQ(plat::WaveOutUnprepareHeader(device, &h), plat::WaveOk);
  }

  // Ten seconds each: still queued when the reset comes, and every one
  // handed back done by the time it returns; the device then closes.
  Buffers longOnes(4, 220500);
  for (auto& h : longOnes.headers) {
    ASSERT_EQ(plat::WaveOutPrepareHeader(device, &h), plat::WaveOk);
    ASSERT_EQ(plat::WaveOutWrite(device, &h), plat::WaveOk);
  }
  EXPECT_FALSE(plat::WaveHeaderIsDone(&longOnes.headers.back()));
  EXPECT_EQ(plat::WaveOutClose(device), plat::WaveStillPlaying);
  ASSERT_EQ(plat::WaveOutReset(device), plat::WaveOk);
  for (auto& h : longOnes.headers) {
    EXPECT_TRUE(plat::WaveHeaderIsDone(&h));
    EXPECT_EQ(plat::WaveOutUnprepareHeader(device, &h), plat::WaveOk);
  }
  uint32_t id = 0;
  ASSERT_EQ(plat::WaveOutGetId(device, &id), plat::WaveOk);
  EXPECT_EQ(plat::WaveOutSetVolume(id, 0x80008000u), plat::WaveOk);
  EXPECT_EQ(plat::WaveOutClose(device), plat::WaveOk);
  EXPECT_EQ(plat::WaveOutClose(device), plat::WaveInvalidHandle);
}

TEST(Win32Wave, NoDeviceIsTheSystemsBadDeviceWithItsReason) {
  if (!NoSoundDevice()) GTEST_SKIP() << "run without a sound device only";
  const plat::WaveFormat format = plat::PcmFormat(22050, false, false);
  plat::WaveHandle device = reinterpret_cast<plat::WaveHandle>(1);
  EXPECT_EQ(plat::WaveOutOpen(&device, plat::WaveMapper, &format), plat::WaveBadDevice);
  EXPECT_EQ(device, nullptr);
  EXPECT_NE(plat::WaveOutLastError().find("winmm: waveOutOpen: "), std::string::npos) << plat::WaveOutLastError();
}

}  // namespace
