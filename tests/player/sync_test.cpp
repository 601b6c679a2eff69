// Picture and sound over time, as the player shows and plays them on the
// headless desktop: what VEXLA_PRESENT_LOG says was presented when (and of
// which frame), and when VEXLA_SOUND_DIR says the sound device began to
// play, for movies whose sound is shorter than, as long as and longer than
// their pictures.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/dsound.h"
#include "audio/track.h"
#include "display/buffer.h"
#include "display/desktop.h"
#include "platform/inspect.h"
#include "platform/platform.h"
#include "player/entry.h"
#include "player/player.h"
#include "player/player_fixture.h"
#include "tools/writer/writer.h"

namespace {

using vexla::writer::Picture;

constexpr uint32_t kFrames = 24;
constexpr int32_t kRateCode = -8333;  // 12 frames per second
constexpr double kPeriodMs = 83.33;
constexpr uint32_t kSoundRate = 11025;

/// One line of the present log.
struct Present {
  uint32_t ms = 0;
  int x = 0, y = 0, w = 0, h = 0;
  int64_t frame = -1;  // -1: not said
};

struct Played {
  std::vector<Present> presents;
  bool soundHeard = false;
  uint32_t soundHeardMs = 0;  // when the movie's first sample was played
  uint32_t endMs = 0;         // the clock when the run was over
};

/// The movie's sound: `ms` of a tone, 8-bit mono.
std::vector<uint8_t> Tone(uint32_t ms) {
  std::vector<uint8_t> pcm(size_t{kSoundRate} * ms / 1000);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(128 + 60 * std::sin(i * 0.07 + 1.0));
  return pcm;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/// When the recording of device 0 in `dir` played the tone's first sample:
/// the start (DIR/device-0.json) from which it played the byte where the
/// tone begins in DIR/device-0.wav, and that byte's time after it.
bool ToneHeardAt(const std::string& dir, uint32_t* ms) {
  const std::string json = ReadFile(dir + "/device-0.json"), wav = ReadFile(dir + "/device-0.wav");
  if (wav.size() <= 44) return false;
  const std::vector<uint8_t> tone = Tone(100);
  const size_t at = wav.find(std::string(tone.begin(), tone.begin() + 64), 44);
  if (at == std::string::npos) return false;
  const uint64_t byte = at - 44;
  bool found = false;
  for (size_t pos = json.find("{\"ms\":"); pos != std::string::npos; pos = json.find("{\"ms\":", pos + 1)) {
    unsigned long startMs = 0, startByte = 0;
    if (std::sscanf(json.c_str() + pos, "{\"ms\":%lu,\"byte\":%lu}", &startMs, &startByte) != 2) continue;
    if (startByte > byte) break;
    *ms = static_cast<uint32_t>(startMs + (byte - startByte) * 1000 / kSoundRate);
    found = true;
  }
  return found;
}

std::vector<Present> ReadPresentLog(const std::string& path) {
  std::vector<Present> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    Present p;
    uintmax_t window = 0;
    const int n = std::sscanf(line.c_str(), "{\"ms\":%" SCNu32 ",\"window\":%ju,\"rect\":[%d,%d,%d,%d],\"frame\":%" SCNd64,
                              &p.ms, &window, &p.x, &p.y, &p.w, &p.h, &p.frame);
    EXPECT_GE(n, 6) << line;
    out.push_back(p);
  }
  return out;
}

/// Writes a movie of kFrames showable pictures and `soundMs` of a tone on
/// track 0; answers its name as the player's command text takes it.
std::string WriteMovie(const std::string& dir, uint32_t soundMs) {
  vexla::writer::EncoderOptions o;
  o.width = 48;
  o.height = 32;
  o.frameRate = kRateCode;
  vexla::writer::SoundInput sound;
  sound.format.rate = kSoundRate;
  sound.pcm = Tone(soundMs);
  o.tracks[0] = sound;
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(vexla::writer::EncodeMovie(o, desktop::ShowableAnimation(48, 32, kFrames, 3), &bytes, &error))
      << error;
  const std::string path = dir + "/movie" + std::to_string(soundMs);
  std::ofstream(path + ".vxl", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::string name = path;
  for (char& c : name)
    if (c == '/') c = '\\';
  return name;
}

/// Plays `switches` + the movie once on a fresh headless desktop.
Played Play(const std::string& dir, const std::string& command) {
  plat::HeadlessWindowsReset();
  plat::ModulesReset();
  plat::ModulesSetAbsent("");
  EXPECT_TRUE(plat::ScreenConfigure(1024, 768, 32, 20));
  vexla::display::ResetScreenState();
  player::ResetState();
  std::string error;
  EXPECT_TRUE(plat::HeadlessSetKeyScript("", &error)) << error;
  const std::string log = dir + "/presents.jsonl", sound = dir + "/sound";
  std::remove(log.c_str());
  ::setenv("VEXLA_PRESENT_LOG", log.c_str(), 1);
  plat::SoundDirSet(sound.c_str());
  plat::ClockSet(plat::ClockMs());  // the clock moves by the player's waits alone from here
  player::WinMain(command);
  Played p;
  p.endMs = plat::ClockMs();
  ::unsetenv("VEXLA_PRESENT_LOG");
  plat::SoundDirSet(nullptr);
  p.presents = ReadPresentLog(log);
  p.soundHeard = ToneHeardAt(sound, &p.soundHeardMs);
  return p;
}

TEST(PlayerPresents, AFramesScatteredChangesArePresentedOnceAsTheirUnion) {
  // Frame 1 changes two blocks far apart, frame 2 one: the player copies
  // frame 1's as two rectangles (a block row each), shown by one present.
  std::vector<Picture> pictures = desktop::ShowableAnimation(64, 48, 1, 5);
  Picture next = pictures[0];
  auto paint = [&](int bx, int by) {
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        uint8_t& v = next.pixels[size_t(by * 4 + y) * 64 + bx * 4 + x];
        v = static_cast<uint8_t>(v ^ (x + y + 1));
      }
  };
  paint(0, 0);
  paint(15, 11);
  pictures.push_back(next);
  paint(7, 5);
  pictures.push_back(next);
  vexla::writer::EncoderOptions o;
  o.width = 64;
  o.height = 48;
  o.frameRate = kRateCode;
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(vexla::writer::EncodeMovie(o, pictures, &bytes, &error)) << error;
  playertest::TempDir dir;
  std::ofstream(dir.path() + "/scattered.vxl", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::string name = dir.path() + "/scattered";
  for (char& ch : name)
    if (ch == '/') ch = '\\';
  const Played p = Play(dir.path(), name);
  std::vector<Present> frame1, frame2;
  for (const Present& e : p.presents) {
    if (e.frame == 1) frame1.push_back(e);
    if (e.frame == 2) frame2.push_back(e);
  }
  ASSERT_EQ(frame1.size(), 1u);
  EXPECT_EQ((std::vector<int>{frame1[0].x, frame1[0].y, frame1[0].w, frame1[0].h}), (std::vector<int>{0, 0, 64, 48}));
  ASSERT_EQ(frame2.size(), 1u);
  EXPECT_EQ((std::vector<int>{frame2[0].x, frame2[0].y, frame2[0].w, frame2[0].h}), (std::vector<int>{0, 20, 64, 4}));
}

struct SyncCase {
  const char* name;
  uint32_t soundMs;
  const char* switches;  // "/Z ": the DirectSound driver
};

void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }

class Sync : public ::testing::TestWithParam<SyncCase> {};

TEST_P(Sync, FramesComeAtTheirDueTimesWithTheSoundAndPlaybackTakesTheMovieLength) {
  const SyncCase& c = GetParam();
  // The first driver a process installs stays: a case can only be tried in
  // a process that has installed none yet, or the one it asks for.
  const vexla::SoundDriver& driver = *c.switches ? vexla::DirectSoundDriver() : vexla::WaveOutDriver();
  if (vexla::DriverInstalled() && vexla::InstalledDriver().DriverOpenTrack != driver.DriverOpenTrack)
    GTEST_SKIP() << "another sound driver was installed earlier in this process";
  playertest::TempDir dir;
  const Played p = Play(dir.path(), c.switches + WriteMovie(dir.path(), c.soundMs));
  ASSERT_EQ(vexla::InstalledDriver().DriverOpenTrack, driver.DriverOpenTrack) << "played by the other driver";

  // Every frame is presented in order, inside the 48 x 32 client area; the
  // first present of each is the moment it was shown.  Each frame's
  // rectangles are presented together, once: only frame 0 is presented
  // again, when the window that shows it is painted as it gets the focus.
  std::vector<uint32_t> shown;
  int64_t last = -1;
  for (const Present& e : p.presents) {
    if (e.frame < 0) continue;
    EXPECT_TRUE(e.x >= 0 && e.y >= 0 && e.w > 0 && e.h > 0 && e.x + e.w <= 48 && e.y + e.h <= 32)
        << e.x << ", " << e.y << ", " << e.w << " x " << e.h;
    if (e.frame == last) {
      EXPECT_EQ(e.frame, 0) << "frame " << e.frame << " presented again at " << e.ms << " ms";
      continue;
    }
    ASSERT_EQ(e.frame, last + 1) << "at " << e.ms << " ms";
    shown.push_back(e.ms);
    last = e.frame;
  }
  ASSERT_EQ(shown.size(), kFrames);

  // Frame i is shown i periods after frame 0: never before (to the
  // millisecond), and less than a quarter of a period after.
  const uint32_t t0 = shown[0];
  for (uint32_t i = 0; i < kFrames; ++i) {
    const double due = t0 + i * kPeriodMs;
    EXPECT_GE(shown[i] + 1.0, due) << "frame " << i << " early";
    EXPECT_LT(shown[i], due + kPeriodMs / 4) << "frame " << i << " late";
  }
  // The movie's sound begins as the first picture is shown (within 20 ms,
  // less than a person notices).
  ASSERT_TRUE(p.soundHeard);
  EXPECT_LE(std::abs(static_cast<double>(p.soundHeardMs) - t0), 20.0)
      << "sound at " << p.soundHeardMs << ", first picture at " << t0;
  // From the first picture to the end: the movie's length (its frames'
  // periods), within one frame period, whatever the sound's length.
  const double length = kFrames * kPeriodMs;
  EXPECT_LT(std::abs((p.endMs - t0) - length), kPeriodMs) << "played " << p.endMs - t0 << " ms";
}

INSTANTIATE_TEST_SUITE_P(Player, Sync,
                         ::testing::Values(SyncCase{"SoundShorter", 1500, ""},
                                           SyncCase{"SoundAsLong", 2000, ""},
                                           SyncCase{"SoundLonger", 2500, ""},
                                           SyncCase{"DirectSoundShorter", 1500, "/Z "},
                                           SyncCase{"DirectSoundAsLong", 2000, "/Z "},
                                           SyncCase{"DirectSoundLonger", 2500, "/Z "}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
