// DirectSound streams on the SDL backend (SDL's dummy audio driver, the
// machine's clock): TimerFunc and the done markers run on the platform's
// timer thread and the buffers play in SDL's mixer thread while this thread
// writes, resets and closes; under ThreadSanitizer (the tsan preset) this is
// the real threads' race.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "audio/dsound.h"
#include "platform/dsound.h"
#include "platform/inspect.h"
#include "platform/timer.h"
#include "platform/wave.h"
#include "sound_movies.h"

using namespace vexla;

namespace {

struct Buffer {
  explicit Buffer(size_t n, uint32_t seed) : data(soundtest::Noise(n, seed)) {
    header.data = data.data();
    header.bufferLength = static_cast<uint32_t>(n);
  }
  std::vector<uint8_t> data;
  plat::WaveHeader header{};
};

// Waits on the machine's clock until the header is done (or 3 s passed).
bool WaitDone(plat::WaveHeader* h) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!plat::WaveHeaderIsDone(h)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

TEST(DsStreamsOnSdl, BuffersComeBackDoneFromTheTimerThread) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);  // as CTest sets it, before SDL starts
  ::setenv("VEXLA_BACKEND", "sdl", 0);
  ASSERT_STREQ(plat::BackendName(), "sdl");
  ASSERT_TRUE(DsLoadLibrary());
  const plat::WaveFormat format = plat::PcmFormat(22050, true, true);
  for (int round = 0; round < 4; ++round) {
    DsStream* s = nullptr;
    ASSERT_EQ(DsOpenStream(&s, plat::WaveMapper, &format, 0, 0x60, 0), 0u);
    std::vector<std::unique_ptr<Buffer>> buffers;
    for (int i = 0; i < 3; ++i) {
      buffers.push_back(std::make_unique<Buffer>(4 * 1470, round * 4 + i));
      DsWrite(s, &buffers.back()->header);
    }
    EXPECT_TRUE(WaitDone(&buffers[0]->header));
    EXPECT_EQ(plat::SoundBufferSetVolume(s->soundBuffer, -600), plat::SoundOk);
    if (round % 2) DsReset(s);
    DsWrite(s, &buffers[0]->header);
    EXPECT_TRUE(WaitDone(&buffers[0]->header));
    DsReset(s);
    EXPECT_EQ(DsCloseStream(s), 0u);
    for (auto& b : buffers) EXPECT_TRUE(plat::WaveHeaderIsDone(&b->header)) << "handed back by reset or close";
  }
  EXPECT_EQ(DsOpenStreams(), 0u);
  EXPECT_EQ(plat::TimerEventCount(), 0u);
}
