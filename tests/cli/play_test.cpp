// vexla info --play: a movie played through the engine in real time, with
// the summary figures printed at the end.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include <unistd.h>

#include "engine/test_movies.h"
#include "tests/extractor/harness.h"
#include "support/fixtures.h"
#include "support/run.h"

using fixtures::RunResult;
using namespace testmovies;

namespace {

// Runs the tool; `backend` names the platform backend it uses (the real
// clock of "sdl" for real-time playing).
RunResult Vexla(const std::string& args, const char* backend = "sdl") {
  // The assignment stands in front of the program in the command line, so it reaches that one run
  // and leaves the test's own environment alone.
  return fixtures::Run(std::string("VEXLA_BACKEND=") + backend + " " + VEXLA_CLI + " " + args);
}

// Picks out whole-number fields with a pattern instead of parsing the JSON: "frames_done":12
// becomes out["frames_done"] = 12. Nesting is ignored, so of two fields with the same name the
// later one wins, and names holding digits or capitals, or a space after the colon, do not match.
std::map<std::string, long long> Numbers(const std::string& json) {
  std::map<std::string, long long> out;
  static const std::regex field("\"([a-z_]+)\":(-?[0-9]+)");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), field); it != std::sregex_iterator(); ++it)
    out[(*it)[1]] = std::stoll((*it)[2]);
  return out;
}

// Cuts the text at the playback object before reading the numbers, so that fields of the same name
// earlier in the output cannot mix in. Whatever follows the object would be counted too. Without
// the object the test is marked as failed and an empty map comes back.
std::map<std::string, long long> Playback(const std::string& json) {
  size_t at = json.find("\"playback\":");
  EXPECT_NE(at, std::string::npos) << json;
  return at == std::string::npos ? std::map<std::string, long long>{} : Numbers(json.substr(at));
}

}  // namespace

TEST(Play, RealTimePlaybackFigures) {
  auto pics = Animation(160, 96, 12, 3);
  auto file = WriteMovie(160, 96, pics);
  ASSERT_TRUE(file);
  // A run without playing gives the movie's own facts, which the figures of the played run must
  // match further down.
  RunResult info = Vexla(std::string("info --json ") + file->path());
  ASSERT_EQ(info.status, 0) << info.out;
  auto facts = Numbers(info.out);

  RunResult r = Vexla(std::string("info --json --play --rate 100 --extra 8192 ") + file->path());
  ASSERT_EQ(r.status, 0) << r.out;
  auto s = Playback(r.out);
  // Counted before any lookup, because operator[] on the map adds a missing name with the value 0
  // and would change the size.
  EXPECT_EQ(s.size(), 21u);
  // The period is in units of 10 us: 1000 of them are 10 ms, a hundredth of a second.
  EXPECT_EQ(s["period"], 1000);  // 100 frames per second
  EXPECT_EQ(s["frames_done"], 12);
  EXPECT_EQ(s["frames_skipped"], 0);
  EXPECT_EQ(s["sound_skips"], 0);
  EXPECT_GE(s["total_time"], 11 * 10);  // twelve frames 10 ms apart, the last one waited for
  EXPECT_GE(s["slowest_frame"], 1);
  // Frames are numbered from 1, so the twelfth is the highest possible answer.
  EXPECT_LE(s["slowest_frame"], 12);
  EXPECT_LE(s["second_slowest_time"], s["slowest_time"]);
  EXPECT_EQ(s["average_record_size"], facts["average_record"]);
  EXPECT_EQ(s["highest_rate"], facts["highest_rate"]);
  EXPECT_EQ(s["highest_rate_frame"], facts["highest_rate_frame"]);
  EXPECT_EQ(s["ring_size"], 8192);
  EXPECT_GT(s["ring_highest"], 0);
  EXPECT_LE(s["ring_highest"], 8192);
  // The bound works out at 15360 / 256 + 64 = 124.
  EXPECT_GT(s["memory_highest"], 160 * 96 / 256 + 64);

  // With the whole file in memory there is no ring and nothing is read during playing, so those
  // figures must be zero while all 12 frames are still played.
  RunResult whole = Vexla(std::string("info --json --play --whole-file --rate 0 ") + file->path());
  ASSERT_EQ(whole.status, 0) << whole.out;
  auto w = Playback(whole.out);
  EXPECT_EQ(w["period"], 0);
  EXPECT_EQ(w["ring_size"], 0);
  EXPECT_EQ(w["ring_highest"], 0);
  EXPECT_EQ(w["read_time"], 0);
  EXPECT_EQ(w["idle_read_time"], 0);
  EXPECT_EQ(w["frames_done"], 12);

  RunResult slow = Vexla(std::string("info --json --play --rate 0 --simulate 400000 --extra 8192 ") + file->path());
  ASSERT_EQ(slow.status, 0) << slow.out;
  auto d = Playback(slow.out);
  // For example, 4096 bytes in 10 ms make 409600 bytes per second, above the 400000 asked for but
  // within the limit of 440000.
  EXPECT_GT(d["device_speed"], 0);
  // Throttled reads wait whole milliseconds (10 ms for the 10.24 of 4096
  // bytes), so the figure may come out a little above the speed asked for.
  EXPECT_LE(d["device_speed"], 400000 * 11 / 10);
}

TEST(Play, TextOutputAndMistakes) {
  auto pics = Animation(32, 16, 3, 9);
  auto file = WriteMovie(32, 16, pics);
  ASSERT_TRUE(file);
  // With the headless backend and no timing, playing needs no clock.
  RunResult r = Vexla(std::string("info --play --rate=0 --never-skip --fill-ring ") + file->path(), "headless");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("  picture      32 x 16"), std::string::npos) << r.out;
  size_t at = r.out.find("  playback\n");
  ASSERT_NE(at, std::string::npos) << r.out;
  // Counting starts at the heading, so its own line end is included: one heading and 21 figures
  // make 22.
  EXPECT_EQ(std::count(r.out.begin() + static_cast<long>(at), r.out.end(), '\n'), 22) << r.out;
  EXPECT_NE(r.out.find("    frames done            3\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("    frame period           0 x 10 us\n"), std::string::npos) << r.out;

  struct Case {
    std::string args;
    int status;
    const char* says;
  };
  // Mistakes in the command line exit with 2; a run that is well formed but cannot play exits with
  // 1. The last case leaves out --rate 0, so it needs the real clock that the headless backend
  // lacks.
  const Case cases[] = {
      {"info --whole-file ", 2, "the options of playing need --play"},
      {"info --play --simulate fast ", 2, "--simulate: 'fast' is not a speed in bytes per second"},
      {"info --play --extra ", 2, "--extra needs a number of bytes"},
      {"info --play ", 1, "the headless backend has no real clock"},
  };
  for (const Case& c : cases) {
    // True for the --extra case alone: there the file name is left off, since it would otherwise
    // stand where the missing number belongs.
    const bool last = c.args.back() == ' ' && c.args.find("--extra") != std::string::npos;
    RunResult e = Vexla(c.args + (last ? "" : file->path()), "headless");
    EXPECT_EQ(e.status, c.status) << c.args << "\n" << e.out;
    EXPECT_NE(e.out.find(c.says), std::string::npos) << c.args << "\n" << e.out;
  }
  RunResult help = Vexla("info --help");
  EXPECT_NE(help.out.find("--simulate BYTES_PER_S"), std::string::npos);
}

TEST(Play, NoSoundDeviceIsSaidOnceAndAlsaKeepsQuiet) {
  // SDL's ALSA driver on a machine without a sound card: the tool says once
  // why the sound is not playing, and none of the sound library's own lines
  // reach the terminal.
  if (::access("/dev/snd", F_OK) == 0) GTEST_SKIP() << "this machine has a sound card, so sound would play";
  std::vector<uint8_t> bytes;
  {
    using namespace vexla::writer;
    EncoderOptions o;
    o.width = 16;
    o.height = 8;
    SoundInput s;
    s.format.rate = 8000;
    s.pcm.assign(8000, 0x80);
    // The movie needs a sound track, or the missing device would not matter to the run.
    o.tracks[0] = s;
    auto pics = Animation(16, 8, 4, 1);
    std::string error;
    ASSERT_TRUE(EncodeMovie(o, pics, &bytes, &error)) << error;
  }
  fixtures::TempFile movie(bytes);
  // Built by hand because Vexla() sets the backend only, and this run must also choose the audio
  // driver.
  RunResult r = fixtures::Run(std::string("SDL_AUDIODRIVER=alsa VEXLA_BACKEND=sdl ") + VEXLA_CLI +
                              " info --play --rate 0 " + movie.path());
  // Playing without sound still counts as success.
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("ALSA lib"), std::string::npos) << r.out;
  const std::string says = "the sound is not playing: no sound device could be opened";
  ASSERT_NE(r.out.find(says), std::string::npos) << r.out;
  // The first and the last occurrence being the same means the message appears exactly once; the
  // check above rules out both being npos, which would compare equal as well.
  EXPECT_EQ(r.out.find(says), r.out.rfind(says)) << r.out;
}

TEST(Play, ProgressOnATerminal) {
  auto pics = Animation(32, 16, 30, 2);
  auto file = WriteMovie(32, 16, pics);
  ASSERT_TRUE(file);
  // The program runs in a pseudo-terminal because the progress bar is what is tested here; at rate
  // 0 the headless backend is enough.
  harness::PtyRun run({VEXLA_CLI, "info", "--play", "--rate", "0", file->path()}, "/", {{"VEXLA_BACKEND", "headless"}});
  ASSERT_TRUE(run.WaitFor("] 30/30"));
  EXPECT_EQ(run.Finish().code, 0);
  const std::string screen = harness::Render(run.Raw()).text;
  // The line end after the count shows that the finished bar keeps its line and the figures start
  // below it.
  EXPECT_NE(screen.find("[########################################] 30/30\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("    frames done            30"), std::string::npos) << screen;
}
