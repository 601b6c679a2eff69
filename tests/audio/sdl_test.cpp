// Real runs through the SDL backend on SDL's audio drivers that need no
// sound hardware: the dummy driver (plays into nothing at the real rate) and
// the disk driver (writes what it plays to a file).  Playback with
// VEXLA_BACKEND=sdl; the clock is the machine's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/platform.h"
#include "platform/wave.h"
#include "platform/inspect.h"
#include "sound_movies.h"

using namespace soundtest;
using fixtures::TempFile;
using vexla::writer::AssembleMovie;

namespace {

// One second of sound in 15 frames, a quarter second of it in the first.
RawMovie OneSecond(std::vector<std::optional<Pcm>>* frames) {
  AudioFormat f;
  f.rate = 22050;
  f.compressed = true;
  *frames = Chunks(15, 1470, 5512, 77);
  return SoundMovie({{0, TrackSpec{f, *frames}}}, 15);
}

struct Playback {
  uint32_t frames = 0, late = 0;
  double seconds = 0;
};

// Plays every frame once, waiting for each as a player would.
Playback PlayThrough(VexlaMovie* m) {
  Playback r;
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t k = 0; k < m->FrameCount; ++k) {
    r.late += VexlaDoFrame(m);
    ++r.frames;
    if (k + 1 == m->FrameCount) break;
    VexlaNextFrame(m);
    while (VexlaWait(m)) ::usleep(500);
  }
  // Let the device play the rest: the estimate reaches the end, and the
  // mixer has taken both device buffers.
  vexla::SoundTrack* t = Track(m, m->SyncTrack);
  auto done = [](uint8_t* h) { return plat::WaveHeaderIsDone(reinterpret_cast<plat::WaveHeader*>(h)); };
  for (int i = 0; i < 20000; ++i) {
    if (vexla::InstalledDriver().DriverPlayedBytes(t) >= t->deliveredBytes && t->queuedBytes == 0 &&
        done(t->deviceBuffer1) && done(t->deviceBuffer2))
      break;
    ::usleep(500);
  }
  ::usleep(100000);  // what the mixer took reaches the driver's output
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

}  // namespace

TEST(SdlSound, DummyDriverPlaysAMovieThroughToTheEnd) {
  ASSERT_STREQ(plat::BackendName(), "sdl");
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::vector<std::optional<Pcm>> frames;
  TempFile f(AssembleMovie(OneSecond(&frames)));
  VexlaMovie* m = VexlaOpen(f.path(), OpenTrack0, 0xFFFFFFFFu);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->SyncTrack, 0) << "the dummy audio driver did not open";
  const Playback r = PlayThrough(m);
  EXPECT_EQ(r.frames, 15u);
  vexla::SoundTrack* t = Track(m, 0);
  EXPECT_EQ(t->deliveredBytes, 14u * 1470 + 1470 + 5512);
  EXPECT_EQ(t->queuedBytes, 0u);
  // Paced by the sound: a second of it, give or take the device's buffering.
  EXPECT_GT(r.seconds, 0.8);
  EXPECT_LT(r.seconds, 10.0);
  VexlaClose(m);
}

TEST(SdlSound, DiskDriverWritesTheMoviesSound) {
  ASSERT_STREQ(plat::BackendName(), "sdl");
  char out[] = "/tmp/vexla-sdl-disk-XXXXXX";
  const int fd = ::mkstemp(out);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", out, 1);
  std::vector<std::optional<Pcm>> frames;
  TempFile f(AssembleMovie(OneSecond(&frames)));
  VexlaMovie* m = VexlaOpen(f.path(), OpenTrack0, 0xFFFFFFFFu);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->SyncTrack, 0) << "the disk audio driver did not open";
  const Playback r = PlayThrough(m);
  EXPECT_EQ(r.frames, 15u);
  VexlaClose(m);  // closes the audio device and its file

  std::ifstream in(out, std::ios::binary);
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  ::unlink(out);
  // The output runs at the track's rate as 16-bit stereo: every 8-bit
  // sample becomes (x - 128) × 256 on both channels.
  std::vector<uint8_t> expect;
  for (const auto& chunk : frames) {
    for (uint8_t x : *chunk) {
      const int16_t s = static_cast<int16_t>((x - 128) * 256);
      for (int c = 0; c < 2; ++c) {
        expect.push_back(static_cast<uint8_t>(s));
        expect.push_back(static_cast<uint8_t>(s >> 8));
      }
    }
  }
  ASSERT_GT(file.size(), expect.size());
  // A machine too busy to refill the device in time leaves gaps of silence
  // in the output: without its silent sample frames the output must hold
  // the movie's sound whole and in order.
  auto audible = [](const std::vector<uint8_t>& b) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 4 <= b.size(); i += 4)
      if (b[i] | b[i + 1] | b[i + 2] | b[i + 3]) out.insert(out.end(), b.begin() + i, b.begin() + i + 4);
    return out;
  };
  const std::vector<uint8_t> heard = audible(file), movie = audible(expect);
  EXPECT_NE(std::search(heard.begin(), heard.end(), movie.begin(), movie.end()), heard.end())
      << "the movie's sound is not in the output whole and in order";
}

// Seven short tracks of every format on the dummy driver, 12 frames at 15
// frames per second, a few sample frames of sound a record (of which up to
// three bytes stay with the engine, fewer than a device is given): every
// frame becomes due and the movie ends.
TEST(SdlSound, SevenShortTracksOfEveryFormatEnd) {
  ASSERT_STREQ(plat::BackendName(), "sdl");
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::vector<std::pair<int, TrackSpec>> tracks;
  for (int n = 0; n < 7; ++n) {
    AudioFormat f;
    f.rate = n % 2 ? 11025 : 22050;
    f.stereo = n & 1;
    f.sixteen = n & 2;
    f.compressed = n & 4;
    std::vector<std::optional<Pcm>> frames;
    for (int k = 0; k < 12; ++k) frames.push_back(Noise(((k * 3 + n) % 8) * f.FrameBytes(), 100u * n + k));
    tracks.push_back({n, TrackSpec{f, frames}});
  }
  TempFile file(AssembleMovie(SoundMovie(tracks, 12)));
  VexlaMovie* m = VexlaOpen(file.path(), OpenAllTracks, 0xFFFFFFFFu);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->SyncTrack, 0) << "the dummy audio driver did not open";
  const auto start = std::chrono::steady_clock::now();
  bool ended = true;
  for (uint32_t k = 0; k < 12 && ended; ++k) {
    VexlaDoFrame(m);
    if (k + 1 < 12) VexlaNextFrame(m);
    while (VexlaWait(m) && ended) {
      ::usleep(500);
      ended = std::chrono::steady_clock::now() - start < std::chrono::seconds(30);
    }
  }
  EXPECT_TRUE(ended) << "frame " << m->FrameIndex << " never became due";
  VexlaClose(m);
}
