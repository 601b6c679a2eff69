// Whole movies through the DirectSound driver on the headless backend: what
// the two buffers played is the movie's sound byte for byte (in memory and
// in VEXLA_SOUND_DIR's files), with the object made here or handed in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "audio/dsound.h"
#include "driver_movies.h"
#include "platform/dsound.h"
#include "platform/inspect.h"
#include "platform/window.h"
#include "support/run.h"

using namespace soundtest;

namespace {

// Plays whole movies through the installed DirectSound driver and compares what the headless sound
// buffers recorded with the movie's own PCM. The fixture installs the driver once for the process
// and, after each test, requires that no stream or timer event is left. The tests share
// process-wide state, namely the driver, the sound object and the list of buffer records, so they
// remember the record count before opening a movie, or take the last record. Closing the movie
// comes before the checks on what its streams leave behind.
class DsMovie : public SoundMovieTest {
 protected:
  void SetUp() override {
    SoundMovieTest::SetUp();
    // The static keeps the first call's result: once a driver is installed a further call returns
    // 0, so calling again for each test would fail the next assertion.
    static const uint8_t installed = VexlaSoundUseDirectSound(nullptr);
    ASSERT_EQ(installed, 1);
    ASSERT_EQ(vexla::InstalledDriver().DriverOpenTrack, vexla::DirectSoundDriver().DriverOpenTrack);
  }
  void TearDown() override {
    // The test body has returned and its MoviePtr has closed the movie, so a stream still open
    // here was leaked.
    EXPECT_EQ(vexla::DsOpenStreams(), 0u);
    EXPECT_EQ(plat::TimerEventCount(), 0u);
    SoundMovieTest::TearDown();
  }
};

// Drops the 44-byte WAV header. A missing or shorter file gives an empty vector, which fails the
// comparison instead of forming an iterator past the end.
std::vector<uint8_t> WavData(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<uint8_t> v(std::istreambuf_iterator<char>(in), {});
  return v.size() >= 44 ? std::vector<uint8_t>(v.begin() + 44, v.end()) : std::vector<uint8_t>{};
}

}  // namespace

TEST_F(DsMovie, PlaysToItsEndAndItsBuffersHeldTheMoviesSound) {
  DriverMovie movie = TwoTrackMovie();
  const size_t first = plat::HeadlessSoundBufferCount();
  const size_t waveDevices = plat::HeadlessWaveDeviceCount();
  MoviePtr m = Open(movie.raw, OpenTrack0 | OpenTrack1);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(Track(m.get(), 0), nullptr);
  ASSERT_NE(Track(m.get(), 1), nullptr);
  ASSERT_EQ(plat::HeadlessSoundBufferCount(), first + 2);
  EXPECT_TRUE(vexla::DsObjectCreatedHere());
  PlayToTheEnd(m.get());
  m.reset();
  EXPECT_EQ(vexla::DsObject(), nullptr) << "released with the last stream";
  EXPECT_EQ(plat::HeadlessWaveDeviceCount(), waveDevices) << "no wave device used";
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    // The record outlives its buffer, so the sound can be read after the movie is closed.
    plat::HeadlessSoundBufferInfo info = plat::HeadlessSoundBufferInfoOf(first + n);
    EXPECT_FALSE(info.open);
    EXPECT_EQ(info.format.bitsPerSample, n == 0 ? 8 : 16);
    const uint8_t silence = n == 0 ? 0x80 : 0;
    EXPECT_EQ(WithoutSilence(info.played, silence), movie.track[n]);
    // Strictly greater, because the stream goes on with silence once the movie's sound is used up.
    EXPECT_GT(info.played.size(), movie.track[n].size());
  }
}

// The same run in a process of its own, with VEXLA_SOUND_DIR set: the two
// buffers are the first sound outputs opened, device-0 and device-1.
TEST_F(DsMovie, SoundDirFromTheEnvironmentHoldsTheMoviesSound) {
  if (std::getenv("VEXLA_SOUND_DIR")) GTEST_SKIP() << "the child run";
  char name[] = "/tmp/vexla-dsdir-XXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  const std::filesystem::path dir = name;
  // readlink writes no terminator; the zeroed array and the size less one leave room for it.
  char self[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  // The filter names the test above literally, so renaming that test means changing this string
  // too, or the child writes no files to compare.
  fixtures::RunResult r = fixtures::Run("VEXLA_SOUND_DIR=" + dir.string() + " '" + self +
                                        "' --gtest_filter=DsMovie.PlaysToItsEndAndItsBuffersHeldTheMoviesSound");
  EXPECT_EQ(r.status, 0) << r.out;
  // The noise is seeded by frame number, so this is the same movie the child played.
  DriverMovie movie = TwoTrackMovie();
  EXPECT_EQ(WithoutSilence(WavData(dir / "device-0.wav"), 0x80), movie.track[0]);
  EXPECT_EQ(WithoutSilence(WavData(dir / "device-1.wav"), 0), movie.track[1]);
  EXPECT_FALSE(std::filesystem::exists(dir / "device-2.wav"));
  std::filesystem::remove_all(dir);
}

TEST_F(DsMovie, AnObjectHandedInIsUsedAndKept) {
  plat::SoundObjectHandle object = nullptr;
  ASSERT_EQ(plat::DirectSoundCreate(nullptr, &object, nullptr), plat::SoundOk);
  // Creating a buffer on an object without a cooperative level is refused.
  ASSERT_EQ(plat::SoundObjectSetCooperativeLevel(object, nullptr, plat::SoundLevelPriority), plat::SoundOk);
  EXPECT_EQ(VexlaSoundUseDirectSound(object), 0) << "a driver is installed already";
  EXPECT_EQ(vexla::DsObject(), object);
  EXPECT_FALSE(vexla::DsObjectCreatedHere());
  DriverMovie movie = TwoTrackMovie(6);
  MoviePtr m = Open(movie.raw, OpenTrack0);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(Track(m.get(), 0), nullptr);
  PlayToTheEnd(m.get());
  m.reset();
  EXPECT_EQ(vexla::DsObject(), object);
  // The movie's streams must have given back their references by now, or the count returned would
  // be above 0.
  EXPECT_EQ(plat::SoundObjectRelease(object), 0u) << "only the program's reference was left";
  // Clears the stored handle, which the release above left dangling, so that later tests make an
  // object of their own.
  VexlaSoundUseDirectSound(nullptr);
  EXPECT_EQ(vexla::DsObject(), nullptr);
}

TEST_F(DsMovie, TheObjectMadeHereIsBoundToTheFirstTopLevelWindowOfTheProcess) {
  plat::WindowClass cls;
  cls.proc = plat::DefWindowProc;
  cls.className = "DsMovieWindow";
  ASSERT_NE(plat::RegisterClass(cls), 0);
  plat::WindowHandle w = plat::CreateWindowEx(0, "DsMovieWindow", "w", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0,
                                              64, 64, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  DriverMovie movie = TwoTrackMovie(4);
  MoviePtr m = Open(movie.raw, OpenTrack0);
  ASSERT_NE(vexla::DsObject(), nullptr);
  EXPECT_EQ(plat::SoundObjectBoundWindow(vexla::DsObject()), w);
  // Checked while the movie is open: the object made here goes with its last stream, and without
  // an object this call returns nonzero.
  EXPECT_EQ(SetDirectSoundHWND(nullptr), 0u);
  EXPECT_EQ(plat::SoundObjectBoundWindow(vexla::DsObject()), nullptr);
  m.reset();
  plat::DestroyWindow(w);
  plat::UnregisterClass("DsMovieWindow", nullptr);
}

// Volume and pan reach a movie's buffers only when it was opened with the
// flags for them.
TEST_F(DsMovie, VolumePanNeedsTheMoviesFlags) {
  DriverMovie movie = TwoTrackMovie(4);
  const size_t first = plat::HeadlessSoundBufferCount();
  // 0x60 joins the two control bits 0x40 and 0x20.
  MoviePtr with = Open(movie.raw, OpenTrack0 | 0x60);
  ASSERT_NE(with, nullptr);
  // Volume comes before pan here, the reverse of DriverSetVolumePan. Volume 16384 is 16384 * 10000
  // / 32768 - 10000 = -5000 hundredths of a decibel; pan 0 is full left, which silences the right
  // channel.
  EXPECT_EQ(VexlaVolumePan(with.get(), OpenTrack0, 16384, 0), 0u);
  plat::HeadlessSoundBufferInfo info = plat::HeadlessSoundBufferInfoOf(first);
  EXPECT_EQ(info.gainLeft, plat::SoundGainOf(-5000));
  EXPECT_EQ(info.gainRight, 0);
  with.reset();
  MoviePtr without = Open(movie.raw, OpenTrack0);
  ASSERT_NE(without, nullptr);
  EXPECT_EQ(VexlaVolumePan(without.get(), OpenTrack0, 16384, 0),
            static_cast<uint32_t>(plat::SoundControlUnavailable));
  // The closed movie's record stays at `first`, so this movie's single buffer is the next one.
  info = plat::HeadlessSoundBufferInfoOf(first + 1);
  EXPECT_EQ(info.gainLeft, 65536);
  EXPECT_EQ(info.gainRight, 65536);
  PlayToTheEnd(without.get());
}

// Switched off and on again, a track plays on a new buffer: it keeps the
// volume and pan asked for, also when asked while the sound was off.
TEST_F(DsMovie, VolumePanOutlastsSwitchingTheSoundOff) {
  DriverMovie movie = TwoTrackMovie(4);
  MoviePtr m = Open(movie.raw, OpenTrack0 | 0x60);
  ASSERT_NE(m, nullptr);
  VexlaDoFrame(m.get());
  VexlaNextFrame(m.get());
  // The second case differs from the first in both values, so settings merely carried over would
  // fail. Volume 32768 is no attenuation, and pan 49152 is halfway right, which lowers only the
  // left channel by 5000.
  for (const auto& [volume, pan, whileOff, left, right] :
       {std::tuple{16384u, 0u, false, plat::SoundGainOf(-5000), 0},
        std::tuple{32768u, 49152u, true, plat::SoundGainOf(-5000), 65536}}) {
    if (!whileOff) {
      EXPECT_EQ(VexlaVolumePan(m.get(), OpenTrack0, volume, pan), 0u);
    }
    EXPECT_EQ(VexlaSoundOnOff(m.get(), 0), 1u);
    if (whileOff) VexlaVolumePan(m.get(), OpenTrack0, volume, pan);  // no buffer to take it now
    EXPECT_EQ(VexlaSoundOnOff(m.get(), 1), 1u);
    // Switching on opened a new buffer, so its record is the last.
    const plat::HeadlessSoundBufferInfo info = plat::HeadlessSoundBufferInfoOf(plat::HeadlessSoundBufferCount() - 1);
    EXPECT_TRUE(info.open);
    EXPECT_EQ(info.gainLeft, left) << "volume " << volume << " pan " << pan;
    EXPECT_EQ(info.gainRight, right) << "volume " << volume << " pan " << pan;
  }
  PlayToTheEnd(m.get());
}
