// The player run on the headless desktop: keys as a person presses them
// (VEXLA_KEYS' script on the hand-driven clock), the boxes it shows, the
// window and what its client area shows, and the host handshake with a
// second process.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include "display/buffer.h"
#include "display/desktop.h"
#include "platform/inspect.h"
#include "platform/remote.h"
#include "player/entry.h"
#include "player/options.h"
#include "player/player.h"
#include "player/player_fixture.h"

namespace {

using desktop::Expected;
using desktop::FirstDifference;
using vexla::writer::Picture;

/// What one frame looked like when the player had shown it.
struct Shown {
  // The name as the player opened it, with the default extension added, so the tests compare it
  // with A() + ".Vxl".
  std::string name;
  // Counts from 0 and starts again at 0 in each round of a loop.
  uint32_t frame;
  bool paused;
  std::string caption;
  // The size stays 0 and the pixels empty if the player has no window when the frame is shown.
  int clientW = 0, clientH = 0;
  std::vector<uint32_t> client;
};

// What a run left behind. The frames are gathered while it plays; the other fields are read once
// WinMain has returned.
struct Result {
  std::vector<Shown> frames;
  std::vector<plat::ShownMessageBox> boxes;
  int exitCode = -1;
  bool windowLeft = false;  // a window of the player's class still there
};

/// Movies in a folder of their own, named NAME.vxl.
class Movies {
 public:
  // Encodes the pictures into the folder and returns the path with forward slashes; the command
  // text needs Name() instead. A negative rate is a period in units of 10 µs: -6666 is 66.66 ms,
  // about 15 frames per second.
  std::string Add(const std::string& name, uint32_t w, uint32_t h, const std::vector<Picture>& pictures,
                  int32_t rate = -6666) {
    vexla::writer::EncoderOptions o;
    o.width = w;
    o.height = h;
    o.frameRate = rate;
    std::vector<uint8_t> bytes;
    std::string error;
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to return
    // a path.
    EXPECT_TRUE(vexla::writer::EncodeMovie(o, pictures, &bytes, &error)) << error;
    const std::string path = dir_.path() + "/" + name + ".vxl";
    // The unnamed stream closes at the end of the statement, so the file is complete before a
    // player opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    pictures_[name] = pictures;
    return path;
  }
  /// The name as the command text gives it: in the system's form, without
  /// the extension.
  std::string Name(const std::string& name) const {
    // A forward slash would be taken for the start of a switch: options_test.cpp has
    // c:\films/intro refused.
    std::string n = dir_.path() + "/" + name;
    for (char& c : n)
      if (c == '/') c = '\\';
    return n;
  }
  const std::vector<Picture>& Pictures(const std::string& name) { return pictures_[name]; }

 private:
  playertest::TempDir dir_;
  std::map<std::string, std::vector<Picture>> pictures_;
};

/// Runs the player in this process on a fresh headless desktop.
Result Play(const std::string& command, const char* keys = "", int bits = 32,
            std::function<void(const player::PlayerState&)> look = {}) {
  // The desktop, the screen state and the player's state are global and outlast a run. Starting
  // them afresh here lets one test call Play several times.
  plat::HeadlessWindowsReset();
  plat::ModulesReset();
  plat::ModulesSetAbsent("");
  EXPECT_TRUE(plat::ScreenConfigure(1024, 768, bits, 20));
  vexla::display::ResetScreenState();
  player::ResetState();
  std::string error;
  EXPECT_TRUE(plat::HeadlessSetKeyScript(keys, &error)) << error;
  Result r;
  // Set after ResetState, so that the reset cannot take it away. It holds references to r and
  // look, so it may be called just while this call of Play lasts.
  player::State().afterFrame = [&](const player::PlayerState& s) {
    Shown f{s.name, s.movie->FrameIndex, s.paused, {}, 0, 0, {}};
    if (s.window) {
      char caption[128] = {};
      plat::GetWindowText(s.window, caption, sizeof caption);
      f.caption = caption;
      // The pixels are taken at once, because the next frame is drawn into the same window.
      f.client = plat::WindowClientRgb(s.window, &f.clientW, &f.clientH);
    }
    r.frames.push_back(std::move(f));
    if (look) look(s);
  };
  r.exitCode = player::WinMain(command);
  r.boxes = plat::HeadlessMessageBoxes();
  // Looks for the class name with any title, after the run has had its chance to destroy the
  // window.
  r.windowLeft = plat::FindWindow(player::State().className.c_str(), nullptr) != nullptr;
  return r;
}

// Reduces the frames to the list of movies begun. A name is added when it changes or when frame 0
// comes round, so two rounds of one file give its name twice and not once.
std::vector<std::string> NameSequence(const Result& r) {
  std::vector<std::string> names;
  for (const auto& f : r.frames)
    if (names.empty() || names.back() != f.name || f.frame == 0) {
      if (names.empty() || names.back() != f.name || f.frame == 0) names.push_back(f.name);
    }
  return names;
}

// Gives each test two different movies of ten frames, 64 x 48. At 66.66 ms a frame one of them
// lasts about 667 ms, and the times in the key scripts count on that.
class PlayerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pictures are kept beside the files, so that the tests can compare what was shown with
    // what was encoded.
    a_ = desktop::ShowableAnimation(64, 48, 10, 1);
    b_ = desktop::ShowableAnimation(64, 48, 10, 2);
    movies_.Add("a", 64, 48, a_);
    movies_.Add("b", 64, 48, b_);
  }
  std::string A() const { return movies_.Name("a"); }
  std::string B() const { return movies_.Name("b"); }
  Movies movies_;
  std::vector<Picture> a_, b_;
  // For movies that a test encodes itself instead of through Movies::Add, such as those with
  // sound.
  playertest::TempDir tempDir_;
};

TEST_F(PlayerRun, OneFileOnceThenTheProductBox) {
  const Result r = Play(A());
  ASSERT_EQ(r.frames.size(), 10u);
  // The frames must come in order with none left out or repeated, which the count of ten alone
  // would not show.
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(r.frames[i].frame, i);
  // Neither a summary, which needs /S, nor an error comes before the product box.
  ASSERT_EQ(r.boxes.size(), 1u);
  EXPECT_EQ(r.boxes[0].title, "VexlaPlay - V3.0c");
  EXPECT_FALSE(r.boxes[0].errorIcon);
  EXPECT_EQ(r.boxes[0].text, player::ProductText());
  EXPECT_FALSE(r.windowLeft);
  EXPECT_EQ(r.exitCode, 0);
}

// A movie with sound plays in its own length on the hand-driven clock:
// 45 frames at 12 frames per second (3.75 s) with sound that ends after
// 2.7 s, that lasts as long, and that lasts 5 s (the rest of it in the last
// record, as the encoder cuts it).  Every frame is shown within one period
// of its due time, and the run ends one period after the last frame.
TEST_F(PlayerRun, AMovieWithSoundTakesItsOwnLength) {
  // 8333 units are 83.33 ms. Dividing by 100 gives the milliseconds that the comparisons below
  // use.
  const uint32_t period = 8333;  // 10 µs units
  const std::vector<Picture> pictures = desktop::ShowableAnimation(64, 48, 45, 5);
  for (uint32_t soundMs : {2700u, 3750u, 5000u}) {
    SCOPED_TRACE(soundMs);
    vexla::writer::EncoderOptions o;
    o.width = 64;
    o.height = 48;
    o.frameRate = -static_cast<int32_t>(period);
    vexla::writer::SoundInput sound;
    sound.format.rate = 22050;
    sound.format.compressed = true;
    // Seeded with the sound's length, so a failing round fails again with the same bytes.
    std::mt19937 rng(soundMs);
    // Multiplied before it is divided, one byte to a sample: 2700 ms give 22050 * 2700 / 1000 =
    // 59535 bytes.
    sound.pcm.resize(size_t{22050} * soundMs / 1000);
    // Noise between 64 and 191.
    for (uint8_t& b : sound.pcm) b = static_cast<uint8_t>(64 + rng() % 128);
    o.tracks[0] = sound;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(vexla::writer::EncodeMovie(o, pictures, &bytes, &error)) << error;
    const std::string path = tempDir_.path() + "/sound" + std::to_string(soundMs) + ".vxl";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    std::string name = path;  // in the system's form
    for (char& c : name)
      if (c == '/') c = '\\';
    std::vector<uint32_t> shown;
    bool sounded = false;
    const Result r = Play(name, "", 32, [&](const player::PlayerState& s) {
      shown.push_back(plat::ClockMs());
      // Remembered over the frames, so a single frame timed by track 0, the one filled above, is
      // enough.
      sounded = sounded || s.movie->SyncTrack == 0;
    });
    const uint32_t ended = plat::ClockMs();
    ASSERT_TRUE(sounded);
    // Has to stop the test on a wrong count, because shown[0] is read next.
    ASSERT_EQ(shown.size(), 45u);
    // Each due time is reckoned from the first frame and not from the one before, so small delays
    // may not add up. Frame 12 is due after 12 * 83.33 = 999.96 ms.
    for (size_t k = 0; k < shown.size(); ++k)
      EXPECT_NEAR(shown[k] - shown[0], k * period / 100.0, period / 100.0) << "frame " << k;
    // 45 * 83.33 ms is 3750 ms whatever the sound's length: the sound of 5 s must not hold up the
    // end, nor the one of 2.7 s bring it forward.
    EXPECT_NEAR(ended - shown[0], 45 * period / 100.0, period / 100.0);
    EXPECT_EQ(r.exitCode, 0);
    // Paused, then Enter three times, faster than the frames come: each
    // press shows one frame.
    const Result stepped = Play(name, "300:space,1000:enter,1010:enter,1020:enter,2000:esc");
    size_t paused = 0;
    // The bool adds 0 or 1. The presses at 1000, 1010 and 1020 ms lie within one period of 83 ms,
    // so a player that merged them would show fewer than three.
    for (const auto& f : stepped.frames) paused += f.paused;
    EXPECT_EQ(paused, 3u);
  }
}

TEST_F(PlayerRun, ThreeStepsWhilePaused) {
  const Result r = Play(A(), "150:space,600:enter,700:enter,800:enter,1500:esc");
  size_t paused = 0, before = 0;
  // The conditional picks one of the two counters, and that one is raised.
  for (const auto& f : r.frames) (f.paused ? paused : before) += 1;
  EXPECT_EQ(paused, 3u);
  // Left as a lower bound, since how many frames fit before the blank at 150 ms depends on the
  // timing: at 66.66 ms each there is room for at least two.
  EXPECT_GE(before, 2u);
  EXPECT_EQ(r.frames.size(), before + 3);
}

TEST_F(PlayerRun, LoopsOneFileWithoutReopening) {
  const Result r = Play("/L3 " + A());
  ASSERT_EQ(r.frames.size(), 30u);
  // Index 10 opens the second round and index 29 closes the third.
  EXPECT_EQ(r.frames[10].frame, 0u);
  EXPECT_EQ(r.frames[29].frame, 9u);
}

TEST_F(PlayerRun, LoopsTwoFilesInTurn) {
  const Result r = Play("/L3 " + A() + " " + B());
  // /L3 counts rounds of the whole list and not of each file, so the movies alternate instead of
  // playing three times each in a row.
  const std::vector<std::string> want = {A() + ".Vxl", B() + ".Vxl", A() + ".Vxl", B() + ".Vxl", A() + ".Vxl", B() + ".Vxl"};
  EXPECT_EQ(NameSequence(r), want);
  EXPECT_EQ(r.frames.size(), 60u);
}

TEST_F(PlayerRun, SkipDuringTheSecondOfTwoWithL2StartsTheListAgain) {
  // a takes 10 frames (about 667 ms); the full stop comes during b.
  const Result r = Play(A() + " " + B() + " /L2", "900:.");
  // The skip ends the first b early and the list starts over. The switch also works from behind
  // the file names.
  const std::vector<std::string> want = {A() + ".Vxl", B() + ".Vxl", A() + ".Vxl", B() + ".Vxl"};
  EXPECT_EQ(NameSequence(r), want);
  // Two whole rounds would be 40 frames, so a lower count shows that b was cut short.
  EXPECT_LT(r.frames.size(), 40u);
  EXPECT_EQ(r.frames.back().frame, 9u);  // the second round's b plays whole
}

TEST_F(PlayerRun, EscAndTheCloseButtonQuitTheRun) {
  for (const char* key : {"200:esc", "200:close"}) {
    SCOPED_TRACE(key);
    const Result r = Play("/S " + A() + " " + B(), key);
    ASSERT_FALSE(r.frames.empty());
    // 200 ms lie well inside the first movie, so it is left unfinished and b is not begun.
    EXPECT_LT(r.frames.size(), 10u);
    for (const auto& f : r.frames) EXPECT_EQ(f.name, A() + ".Vxl");
    ASSERT_EQ(r.boxes.size(), 2u);  // the summary of the quit movie, then the product box
    EXPECT_EQ(r.boxes[0].title, "Vexlar Summary");
    // The summary must count the frames shown up to the quit, not the ten that the movie holds.
    EXPECT_NE(r.boxes[0].text.find("\r\n  Total frames played: " + std::to_string(r.frames.size()) + "\r\n"),
              std::string::npos);
  }
}

TEST_F(PlayerRun, LockedControlsDoNothing) {
  // 7 is 1 + 2 + 4, all the lock bits. Enter has nothing to step here, because the locked blank
  // did not pause the movie.
  const Result all = Play("/U7 " + A(), "100:space,200:.,300:esc,400:close,500:enter");
  EXPECT_EQ(all.frames.size(), 10u);
  for (const auto& f : all.frames) EXPECT_FALSE(f.paused);
  // The close button obeys the same bit as Esc.
  const Result quitLocked = Play("/U4 " + A(), "100:close");
  EXPECT_EQ(quitLocked.frames.size(), 10u);
}

// Each bit of /U locks its own control and no other: /U1 the blank's pause,
// /U2 the full stop's skip, /U4 the quit by Esc.  Every mask is tried with
// every control, over two movies (a skip goes on to the second, a quit ends
// the run).
TEST_F(PlayerRun, EachLockBitLocksItsOwnControl) {
  struct Control {
    const char* name;
    int bit;
    const char* keys;
    // Decides from the frames alone whether the control had its effect.
    std::function<bool(const Result&)> worked;
  };
  auto framesOf = [](const Result& r, const std::string& movie) {
    return std::count_if(r.frames.begin(), r.frames.end(), [&](const Shown& f) { return f.name == movie + ".Vxl"; });
  };
  const Control controls[] = {
      {"pause", 1, "200:space,400:enter,600:space",
       [](const Result& r) {
         // A frame is marked as paused when Enter steps to it, so the script needs the Enter at
         // 400. The second blank lets the run go on to its own end.
         return std::any_of(r.frames.begin(), r.frames.end(), [](const Shown& f) { return f.paused; });
       }},
      {"skip", 2, "200:.", [&](const Result& r) { return framesOf(r, A()) < 10 && framesOf(r, B()) == 10; }},
      {"quit", 4, "200:esc", [&](const Result& r) { return framesOf(r, A()) < 10 && framesOf(r, B()) == 0; }},
  };
  for (int mask : {1, 2, 4}) {
    for (const Control& c : controls) {
      SCOPED_TRACE("/U" + std::to_string(mask) + ", " + c.name);
      const Result r = Play("/U" + std::to_string(mask) + " " + A() + " " + B(), c.keys);
      // Equality is enough because the masks tried have one bit each. A mask of several bits would
      // need mask & c.bit.
      const bool locked = mask == c.bit;
      EXPECT_EQ(c.worked(r), !locked);
      if (locked) {
        // Both movies whole, ten frames each.
        EXPECT_EQ(r.frames.size(), 20u) << "a locked control changed the run";
      }
    }
  }
}

TEST_F(PlayerRun, TheUsageBoxForUnreadText) {
  // Two ways to get here: /Q and the empty text name no file, and the others hold a /P that cannot
  // be read as a switch.
  for (const char* command : {"/Q", "", "/P /P a", "/P5 a"}) {
    SCOPED_TRACE(command);
    const Result r = Play(command);
    EXPECT_TRUE(r.frames.empty());
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].title, player::UsageTitle());
    // The box drops the text's first character, one of the two blanks before SYNTAX.
    EXPECT_EQ(r.boxes[0].text, player::UsageText().substr(1));
    EXPECT_FALSE(r.boxes[0].errorIcon);
    EXPECT_EQ(r.boxes[0].owner, nullptr);
  }
}

TEST_F(PlayerRun, AFileThatCannotBeOpenedEndsTheRun) {
  const std::string missing = movies_.Name("missing");
  const Result r = Play("/S " + A() + " " + missing + " " + B());
  // In order: the error, the summary asked for with /S, and the product box. A failed open ends
  // the playing but not these two last steps.
  ASSERT_EQ(r.boxes.size(), 3u);
  EXPECT_EQ(r.boxes[0].title, "VexlaPlay");
  // The message names the file with the default extension, although the command gave none.
  EXPECT_EQ(r.boxes[0].text, " Error opening file: " + missing + ".Vxl.");
  EXPECT_TRUE(r.boxes[0].errorIcon);
  EXPECT_EQ(r.boxes[1].title, "Vexlar Summary");  // it reports a
  EXPECT_NE(r.boxes[1].text.find("Total frames played: 10\r\n"), std::string::npos);
  for (const auto& f : r.frames) EXPECT_EQ(f.name, A() + ".Vxl");  // b is never tried
}

TEST_F(PlayerRun, NoSummaryWhenNothingPlayed) {
  const Result r = Play("/S " + movies_.Name("missing"));
  // The error and the product box. /S adds nothing here, since no frame was shown.
  ASSERT_EQ(r.boxes.size(), 2u);
  EXPECT_TRUE(r.boxes[0].errorIcon);
  EXPECT_EQ(r.boxes[1].title, "VexlaPlay - V3.0c");
}

TEST_F(PlayerRun, TheSummaryBoxOfAKnownMovie) {
  const Result r = Play("/S " + A());
  ASSERT_EQ(r.boxes.size(), 2u);
  const std::string& t = r.boxes[0].text;
  EXPECT_EQ(r.boxes[0].title, "Vexlar Summary");
  // 15.0 comes from the default period: 100000 / 6666 is about 15.
  EXPECT_EQ(t.rfind(" Frame rate: 15.0\r\n  Frame rate obtained: ", 0), 0u) << t;
  // Of the lines that report times, just the fixed words are looked for. 16777216 is 2 to the
  // power of 24, the colours of a 32-bit screen.
  for (const char* line : {"\r\n  Total frames played: 10\r\n", "\r\n  Skipped frames: 0\r\n",
                           "\r\n  Sound skips: 0\r\n", "\r\n  Total open time: ",
                           "\r\n\n  Percentage spent decompressing: ", " (when idle)\r\n\n  Slowest frame: ",
                           "\r\n  Second slowest frame: ", "\r\n\r\n  Screen colors: 16777216\r\n  Display blitter: CreateDIBSection"})
    EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t;
  EXPECT_TRUE(t.ends_with("CreateDIBSection"));
}

TEST_F(PlayerRun, TheClientAreaShowsTheMovieOnEveryScreen) {
  for (int bits : {32, 24, 8}) {  // exact colours; 8 bits with the static colours kept
    SCOPED_TRACE(bits);
    const Result r = Play(A(), "", bits);
    ASSERT_EQ(r.frames.size(), 10u);
    for (const auto& f : r.frames) {
      // The size must hold before the pixels are compared, because both pictures are walked with a
      // width of 64.
      ASSERT_EQ(f.clientW, 64);
      ASSERT_EQ(f.clientH, 48);
      // An empty text means that the pictures agree, so a failure prints the first place where
      // they differ.
      EXPECT_EQ(FirstDifference(f.client, Expected(a_[f.frame], 64, 48, 64, 48), 64), "") << "frame " << f.frame;
    }
  }
}

TEST_F(PlayerRun, APictureOfNoWholeBlocksAtItsEdgesShowsWholeOnEveryScreen) {
  // 22 x 13: the movie stores 20 x 12 in whole blocks; the last two columns
  // and the last row show the movie's colour 0, as a cleared buffer does
  // where no colours are remapped, also through a remap on 8 bits.
  const std::vector<Picture> pictures = desktop::ShowableAnimation(22, 13, 3, 4);
  movies_.Add("edges", 22, 13, pictures);
  // Six runs: both depths, each with the buffer the player picks itself and with the types that
  // /V3 and /V4 ask for.
  for (int bits : {32, 8})
    for (const char* buffer : {"", "/V3 ", "/V4 "}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, buffer switch " + buffer);
      std::vector<std::vector<uint32_t>> screens;
      plat::Point at{0, 0};
      const Result r = Play(buffer + movies_.Name("edges"), "", bits, [&](const player::PlayerState& s) {
        // ClientToScreen changes the point it is given, so it has to start from 0, 0 at each
        // frame, or the window's place would be added again.
        at = plat::Point{0, 0};
        plat::ClientToScreen(s.window, &at);
        // Taken from the screen and not from the window, so the comparison covers what reached the
        // desktop.
        screens.push_back(plat::ScreenRgb());
      });
      ASSERT_EQ(r.frames.size(), 3u);
      for (size_t f = 0; f < screens.size(); ++f) {
        // A copy, in which the part beyond the 20 x 12 stored pixels is set to index 0, the colour
        // expected at the edges.
        Picture shown = pictures[f];
        for (uint32_t y = 0; y < 13; ++y)
          for (uint32_t x = 0; x < 22; ++x)
            if (x >= 20 || y >= 12) shown.pixels[y * 22 + x] = 0;
        std::vector<uint32_t> client;
        // Cuts the client area out of the screen. A row there is 1024 pixels wide, the width that
        // Play configures.
        for (int y = 0; y < 13; ++y)
          for (int x = 0; x < 22; ++x) client.push_back(screens[f][size_t(at.y + y) * 1024 + size_t(at.x + x)]);
        EXPECT_EQ(FirstDifference(client, Expected(shown, 22, 13, 22, 13), 22), "") << "frame " << f;
      }
    }
}

TEST_F(PlayerRun, StretchedToWAndH) {
  const Result r = Play("/W128 /H96 " + A());
  ASSERT_EQ(r.frames.size(), 10u);
  const Shown& f = r.frames[5];
  ASSERT_EQ(f.clientW, 128);
  ASSERT_EQ(f.clientH, 96);
  // The movie's size comes first and the shown size after it. The last number is the row width for
  // the comparison.
  EXPECT_EQ(FirstDifference(f.client, Expected(a_[5], 64, 48, 128, 96), 128), "");
}

TEST_F(PlayerRun, CaptionCountsFramesWithQ) {
  const Result r = Play("/Q " + A());
  ASSERT_EQ(r.frames.size(), 10u);
  // The caption counts from 1 while the frame index counts from 0.
  EXPECT_EQ(r.frames[0].caption, "VexlaPlay - Frame: 1");
  EXPECT_EQ(r.frames[9].caption, "VexlaPlay - Frame: 10");
  // A second run without /Q shows that the count comes from the switch and does not outlast its
  // run.
  const Result plain = Play(A());
  EXPECT_EQ(plain.frames[3].caption, "VexlaPlay");
}

TEST_F(PlayerRun, ClearBeforeEachFrameShowsOnlyTheChanges) {
  const Result r = Play("/K " + A());
  ASSERT_EQ(r.frames.size(), 10u);
  const Shown& f = r.frames[5];
  const std::vector<uint32_t> want = Expected(a_[5], 64, 48, 64, 48);
  const uint32_t black = 0;  // entry 0 of the cleared buffer as shown
  size_t cleared = 0;
  // Entry 0 of the palette packed as 0xRRGGBB, the form that the client's pixels have.
  uint32_t colour0 = (uint32_t{a_[5].palette[0]} << 16) | (uint32_t{a_[5].palette[1]} << 8) | a_[5].palette[2];
  // A pixel may be right or may show the cleared buffer, and nothing else. A leftover of an
  // earlier frame would fail here.
  for (size_t i = 0; i < f.client.size(); ++i) {
    if (f.client[i] == want[i]) continue;
    EXPECT_TRUE(f.client[i] == colour0 || f.client[i] == black) << i;
    ++cleared;
  }
  EXPECT_GT(cleared, f.client.size() / 2);  // most of the picture stays the same from frame to frame
  // The same frame without /K is complete, so the gaps counted above come from the clearing.
  const Result plain = Play(A());
  EXPECT_EQ(FirstDifference(plain.frames[5].client, want, 64), "");
}

TEST_F(PlayerRun, SoundOnlyDrawsAProgressLine) {
  std::vector<std::vector<uint8_t>> rows;
  const Result r = Play("/O " + A(), "", 32, [&](const player::PlayerState& s) {
    plat::Rect c{};
    plat::GetClientRect(s.window, &c);
    EXPECT_EQ(c.right, 160);
    EXPECT_EQ(c.bottom, 1);
    // Copied while the frame is current, because the next one draws into the same buffer.
    rows.emplace_back(s.buffer->Pixels, s.buffer->Pixels + 160);
  });
  ASSERT_EQ(rows.size(), 10u);
  for (size_t i = 0; i < rows.size(); ++i) {
    // The line grows with the frame: i * 160 / 10 + 1 gives 1 pixel at frame 0, 81 at frame 5 and
    // 145 at frame 9. It never fills all 160.
    const size_t n = i * 160 / 10 + 1;
    for (size_t x = 0; x < 160; ++x) ASSERT_EQ(rows[i][x], x < n ? 9 : 0) << "frame " << i << " pixel " << x;
  }
}

TEST_F(PlayerRun, WindowStylesAndPlace) {
  struct Case {
    const char* sw;
    uint32_t style, ex;
  };
  // The bits shared by all five styles; the table adds the caption and border of each.
  const uint32_t base = plat::WS_POPUP | plat::WS_CLIPCHILDREN | plat::WS_SYSMENU | plat::WS_MINIMIZEBOX;
  const std::vector<Case> cases = {
      {"", base | plat::WS_CAPTION, plat::WS_EX_DLGMODALFRAME},
      {"/I1 ", base | plat::WS_CAPTION | plat::WS_BORDER, 0},
      {"/I2 ", base | plat::WS_BORDER, 0},
      {"/I3 ", base, plat::WS_EX_DLGMODALFRAME},
      {"/I4 ", base, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sw);
    plat::Point origin{};
    uint32_t style = 0, ex = 0;
    plat::Rect client{};
    Play(std::string(c.sw) + A(), "", 32, [&](const player::PlayerState& s) {
      // The window is visible by the time a frame is shown, so that bit is taken out before the
      // styles are compared.
      style = static_cast<uint32_t>(plat::GetWindowLongPtr(s.window, plat::GWL_STYLE)) & ~plat::WS_VISIBLE;
      ex = static_cast<uint32_t>(plat::GetWindowLongPtr(s.window, plat::GWL_EXSTYLE));
      plat::GetClientRect(s.window, &client);
      origin = {0, 0};
      plat::ClientToScreen(s.window, &origin);
      plat::MenuHandle menu = plat::GetSystemMenu(s.window, false);
      // Entry 0 restores and entry 3 minimizes, so on a window at its normal size the first is
      // grey and the other can be chosen.
      EXPECT_EQ(plat::GetMenuState(menu, 0, plat::MF_BYPOSITION) & plat::MF_GRAYED, plat::MF_GRAYED);
      EXPECT_EQ(plat::GetMenuState(menu, 3, plat::MF_BYPOSITION) & plat::MF_GRAYED, 0);
    });
    EXPECT_EQ(style, c.style);
    EXPECT_EQ(ex, c.ex);
    EXPECT_EQ(client.right, 64);
    EXPECT_EQ(client.bottom, 48);
    // Centred on the screen, its left edge on a multiple of 4.
    EXPECT_EQ(origin.x % 4, 0);
    // The exact centre is (1024 - 64) / 2 = 480. The tolerance of 3 is what moving to a multiple
    // of 4 may cost.
    EXPECT_NEAR(origin.x, (1024 - 64) / 2, 3);
    EXPECT_EQ(origin.y, (768 - 48) / 2);
  }
  plat::Rect outer{};
  // /I4 has no frame or caption, so the outer corner is the place that was asked for. Zero must
  // count as a place, apart from the -1 that stands without /X.
  Play("/I4 /X0 /Y0 " + A(), "", 32, [&](const player::PlayerState& s) { plat::GetWindowRect(s.window, &outer); });
  EXPECT_EQ(outer.left, 0);
  EXPECT_EQ(outer.top, 0);
}

TEST_F(PlayerRun, TwoWindowedMoviesOfDifferentSizesResizeTheWindow) {
  movies_.Add("c", 96, 40, desktop::ShowableAnimation(96, 40, 3, 3));
  std::vector<std::pair<int, int>> sizes;
  Play(A() + " " + movies_.Name("c"), "", 32, [&](const player::PlayerState& s) {
    plat::Rect c{};
    plat::GetClientRect(s.window, &c);
    sizes.emplace_back(c.right, c.bottom);
  });
  // Ten frames of a and three of c, so index 12 is the last frame of c.
  ASSERT_EQ(sizes.size(), 13u);
  EXPECT_EQ(sizes[0], std::make_pair(64, 48));
  EXPECT_EQ(sizes[12], std::make_pair(96, 40));
}

TEST_F(PlayerRun, FullScreenTypesKeepThePlayerWindowMinimized) {
  movies_.Add("big", 320, 200, desktop::ShowableAnimation(320, 200, 2, 4));
  movies_.Add("small", 256, 160, desktop::ShowableAnimation(256, 160, 2, 5));
  // The same pairs of switch and buffer type as in options_test.cpp, here read from the buffer in
  // use.
  for (const auto& [sw, type] : std::vector<std::pair<std::string, uint32_t>>{{"/V1 ", 1}, {"/V2 ", 3}, {"/V2 /B ", 2}}) {
    SCOPED_TRACE(sw);
    std::vector<const VexlaBuffer*> buffers;
    std::vector<uint32_t> types;
    bool iconic = true;
    const Result r = Play(sw + movies_.Name("big") + " " + movies_.Name("small"), "", 8, [&](const player::PlayerState& s) {
      buffers.push_back(s.buffer);
      types.push_back(s.buffer->Type);
      // Once false it stays false, so one frame with the window open is enough to fail.
      iconic = iconic && plat::IsIconic(s.window);
    });
    // Two frames from each movie. The count must be right before buffers[3] is read.
    ASSERT_EQ(types.size(), 4u);
    for (uint32_t t : types) EXPECT_EQ(t, type);
    // The addresses are compared but not followed, as the run that used the buffers is over.
    EXPECT_EQ(buffers[0], buffers[3]);  // the 320 x 200 buffer serves the smaller movie too
    EXPECT_TRUE(iconic);
  }
}

TEST_F(PlayerRun, DisplayModeForTheRunAndBackAfterIt) {
  int screenW = 0, screenH = 0;
  plat::Point origin{};
  Play("/D2 /I4 " + A(), "", 32, [&](const player::PlayerState& s) {
    // Read while the movie plays, since the mode is put back before Play returns.
    screenW = plat::GetSystemMetrics(plat::SM_CXSCREEN);
    screenH = plat::GetSystemMetrics(plat::SM_CYSCREEN);
    origin = {0, 0};
    plat::ClientToScreen(s.window, &origin);
  });
  EXPECT_EQ(screenW, 640);
  EXPECT_EQ(screenH, 480);
  // The window is centred on the new mode and not on the desktop's 1024 x 768: 288 across and 216
  // down.
  EXPECT_EQ(origin.x, (640 - 64) / 2);
  EXPECT_EQ(origin.y, (480 - 48) / 2);
  EXPECT_EQ(plat::GetSystemMetrics(plat::SM_CXSCREEN), 1024);  // restored at the end of the run
}

// A signal in the middle of a looping run with a display mode: the run ends
// at once, the mode is restored, no box is shown (neither the summary of /S
// nor the product box) and the exit code is 128 and the signal's number.
TEST_F(PlayerRun, ASignalEndsTheRunAndRestoresTheDisplayMode) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // Needed in each round, because the end of the round gives both signals their default action
    // back.
    player::CatchStopSignals();
    int screenW = 0;
    // /L alone loops without end, so the signal is what ends this run.
    const Result r = Play("/D2 /L /S " + A(), "", 32, [&](const player::PlayerState& s) {
      screenW = plat::GetSystemMetrics(plat::SM_CXSCREEN);
      // raise returns after the handler has run. Frame 5 is therefore the last one shown, the
      // sixth counted from 0.
      if (s.movie->FrameIndex == 5) ::raise(signal);
    });
    // Gives the signals back to the test program, which could not be interrupted as usual
    // otherwise.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    EXPECT_EQ(screenW, 640);
    EXPECT_EQ(r.frames.size(), 6u);
    // 130 for SIGINT, which is 2, and 143 for SIGTERM, which is 15.
    EXPECT_EQ(r.exitCode, 128 + signal);
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_FALSE(r.windowLeft);
    EXPECT_EQ(plat::GetSystemMetrics(plat::SM_CXSCREEN), 1024);
  }
}

TEST(PlayerHost, AHostInThisProcessGetsTheHandshakeAndTheVersionMessage) {
  plat::HeadlessWindowsReset();
  struct Seen {
    int handshakes = 0;
    std::string copied;
    uintptr_t kind = 0;
    uint32_t bytes = 0;
  };
  // Static, because the procedure below has to be a plain function pointer, and a lambda that
  // captures cannot become one.
  static Seen seen;
  static bool refuse = false;
  plat::WindowClass cls;
  cls.className = "TestHost";
  cls.proc = [](plat::WindowHandle w, uint32_t m, plat::WParam wp, plat::LParam lp) -> plat::LResult {
    if (m == 0x2723) {
      ++seen.handshakes;
      // 0x2323 is the answer that the player accepts; 0 stands for a host that refuses.
      return refuse ? 0 : 0x2323;
    }
    if (m == plat::WM_COPYDATA) {
      const auto* cd = reinterpret_cast<const plat::CopyData*>(lp);
      seen.copied = static_cast<const char*>(cd->data);
      seen.kind = cd->kind;
      seen.bytes = cd->bytes;
      return 1;
    }
    return plat::DefWindowProc(w, m, wp, lp);
  };
  ASSERT_NE(plat::RegisterClass(cls), 0);
  for (bool r : {false, true}) {
    refuse = r;
    // Clears what the round before noted, as the variable is static.
    seen = Seen{};
    plat::WindowHandle host = plat::CreateWindowEx(0, "TestHost", "Vexlar for Windows - test", plat::WS_POPUP, 0, 0,
                                                   10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    player::ResetState();
    // /# hands over the host's window number. /Q without a file name leads to the usage box, so
    // the handshake can be tested without a movie.
    player::WinMain("/#" + std::to_string(plat::WindowNumber(host)) + " /Q");  // the usage box, no movie
    EXPECT_EQ(seen.handshakes, 1);
    // The desktop is reset once, before both rounds, so each round looks at the last box.
    const auto boxes = plat::HeadlessMessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().title, player::UsageTitle());  // never the product box with a host
    // A refusing host stays the owner of the box and is sent the version message. One that answers
    // 0x2323 gets neither.
    if (r) {
      EXPECT_EQ(boxes.back().owner, host);
      EXPECT_EQ(seen.kind, 0x1234u);
      EXPECT_EQ(seen.copied, player::VersionMessage());
      // The size sent is 16 more than the text's length; the text itself ends at its zero byte.
      EXPECT_EQ(seen.bytes, player::VersionMessage().size() + 16);
      EXPECT_EQ(player::VersionMessage().rfind("VexlaPlay - V3.0c  ", 0), 0u);
    } else {
      EXPECT_EQ(boxes.back().owner, nullptr);  // the host was forgotten
      EXPECT_TRUE(seen.copied.empty());
    }
    plat::DestroyWindow(host);
  }
}

std::string RunAndRead(const std::string& command, int* status) {
  // Runs through the shell, so the command may set variables and redirect output. If the pipe
  // cannot be opened, the text is empty and *status keeps the caller's value. Otherwise *status is
  // a wait status, which WEXITSTATUS turns into the exit code.
  FILE* p = ::popen(command.c_str(), "r");
  std::string out;
  if (!p) return out;
  std::array<char, 256> buf{};
  while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  *status = ::pclose(p);
  return out;
}

TEST_F(PlayerRun, TheHostHandshakeWithASecondProcess) {
  // The build folder: from the environment, else two folders above this test.
  std::string bin = std::getenv("VEXLA_TEST_BIN") ? std::getenv("VEXLA_TEST_BIN") : "";
  // The first parent_path takes off the program's name, the other two climb the two folders.
  if (bin.empty()) bin = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().parent_path().string();
  const std::string host = bin + "/tools/host/vexla-host --player " + bin + "/player/vexlaplw ";
  int status = -1;
  // The error output is thrown away, so the comparison sees nothing but the host's own lines.
  const std::string answered = RunAndRead("VEXLA_BACKEND=headless " + host + A() + " 2>/dev/null", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(answered, "handshake 0x2723 answered 0x2323\n");
  // A refusal is a normal outcome for the host, so its exit status is 0 here too; the printed
  // lines tell the two cases apart.
  const std::string refused = RunAndRead("VEXLA_BACKEND=headless " + host + "--refuse " + A() + " 2>/dev/null", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(refused, "handshake 0x2723 answered 0x0\ncopydata kind 0x1234 bytes " +
                         std::to_string(player::VersionMessage().size() + 16) + " text \"" + player::VersionMessage() +
                         "\"\n");
}

TEST_F(PlayerRun, AHostRefusesAUserDirectoryOthersMayEnter) {
  playertest::TempDir runtime;
  const std::string dir = runtime.path() + "/vexla";
  // Mode 0755 lets other users list and enter the directory, and that is what the host must object
  // to.
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  std::string bin = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().parent_path().string();
  int status = -1;
  // Error output is joined in, so that the message is found on whichever stream it is written.
  const std::string out = RunAndRead("XDG_RUNTIME_DIR=" + runtime.path() + " VEXLA_BACKEND=headless " + bin +
                                         "/tools/host/vexla-host --player " + bin + "/player/vexlaplw " + A() + " 2>&1",
                                     &status);
  EXPECT_NE(out.find("not a directory of this user's alone"), std::string::npos) << out;
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

TEST_F(PlayerRun, ACommandLineBeyondTheLimitIsRefusedWithABox) {
  plat::HeadlessWindowsReset();
  player::ResetState();
  std::string longName(300, 'x');
  char prog[] = "vexlaplw";
  // Ends with a null pointer as a real argv does, and points at writable memory. The long name
  // alone makes the text 300 characters long.
  std::vector<char*> argv = {prog, longName.data(), nullptr};
  // PlayerMain is called directly, since Play starts at WinMain and would pass by the check of the
  // length.
  EXPECT_EQ(player::PlayerMain(2, argv.data()), 1);
  const auto boxes = plat::HeadlessMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, " The command line is longer than 255 characters (it has 300).");
  EXPECT_TRUE(boxes[0].errorIcon);
}

TEST(PlayerHost, AWindowNumberOfNoProcessReachesNothing) {
  // The process identifier stands above the low ten bits, which hold 5 here.
  char title[31] = "unchanged";
  // A process identifier that no process of ours has: the socket is missing.
  EXPECT_FALSE(plat::RemoteWindowText((0x3FFFFEu << 10) | 5, title, sizeof title));
  // Starts as 7, so the 0 checked below shows that the failed call wrote the answer.
  plat::LResult answer = 7;
  EXPECT_FALSE(plat::RemoteSendMessage((0x3FFFFEu << 10) | 5, 0x2723, 0, 0, &answer));
  EXPECT_EQ(answer, 0);
}

}  // namespace

namespace {

// The player window's procedure on its own: keys as a person presses them
// become the run's codes, and the system menu follows minimize and restore.
TEST(PlayerWindow, KeysBecomeCodesAndTheQueueHoldsSixtyFour) {
  plat::HeadlessWindowsReset();
  player::ResetState();
  plat::WindowClass cls;
  cls.className = "PlayerKeys";
  cls.proc = player::PlayerWindowProc;
  ASSERT_NE(plat::RegisterClass(cls), 0);
  plat::WindowHandle w = plat::CreateWindowEx(0, "PlayerKeys", "VexlaPlay", plat::WS_POPUP | plat::WS_SYSMENU |
                                                  plat::WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  // WinMain does not run here, so the test itself fills in the state for the window procedure.
  player::State().window = w;
  player::State().systemMenu = plat::GetSystemMenu(w, false);
  plat::InjectActivate(w);
  auto press = [](uint32_t vk) {
    plat::InjectKeyDown(vk);
    plat::InjectKeyUp(vk);
  };
  // Shift and Ctrl are read as they are when the key is handled.
  auto with = [&](uint32_t modifier, uint32_t vk) {
    // Keys still waiting are handled before the modifier goes down, and the new key before it
    // comes up. Without the two pumps a modifier could touch its neighbours or miss its own key.
    player::PumpMessages();
    plat::InjectKeyDown(modifier);
    press(vk);
    player::PumpMessages();
    plat::InjectKeyUp(modifier);
  };
  press(plat::VK_F1);
  with(plat::VK_SHIFT, plat::VK_F1);
  with(plat::VK_CONTROL, plat::VK_F1 + 8);  // Ctrl+F9
  press(plat::VK_LEFT);
  press(plat::VK_DELETE);
  with(plat::VK_MENU, plat::VK_F1);
  press(plat::VK_F10);
  with(plat::VK_MENU, plat::VK_F10);
  with(plat::VK_SHIFT, plat::VK_TAB);
  plat::InjectCharacter('a');
  plat::InjectCharacter(' ');
  plat::InjectClose(w);
  player::PumpMessages();
  // The function keys run in tens: 208 plain, 218 with Shift, 228 with Ctrl and 238 with Alt, plus
  // the key's number less one. Ctrl+F9 is 228 + 8 = 236 and Alt+F10 is 238 + 9 = 247. The close
  // request gives 241.
  const std::deque<uint8_t> want = {208, 218, 236, 165, 174, 238, 217, 247, 137, 'a', ' ', 241};
  EXPECT_EQ(player::State().keys.codes, want);
  EXPECT_TRUE(plat::IsWindow(w));  // the close request only queues its code

  player::State().keys.codes.clear();
  for (int i = 0; i < 70; ++i) plat::InjectCharacter('x');
  player::PumpMessages();
  // Six of the 70 characters are dropped, as a full queue takes no more.
  EXPECT_EQ(player::State().keys.codes.size(), 64u);

  plat::MenuHandle menu = player::State().systemMenu;
  // Sets the menu as it stands for a window at its normal size, so that the changes below can be
  // seen.
  plat::EnableMenuItem(menu, 0, plat::MF_BYPOSITION | plat::MF_GRAYED);
  ASSERT_TRUE(plat::InjectSystemMenu(w, 3));  // minimize
  player::PumpMessages();
  EXPECT_TRUE(plat::IsIconic(w));
  // Minimized, the two entries change places: restoring is possible and minimizing is grey.
  // Restoring the window turns them back.
  EXPECT_EQ(plat::GetMenuState(menu, 0, plat::MF_BYPOSITION) & plat::MF_GRAYED, 0);
  EXPECT_EQ(plat::GetMenuState(menu, 3, plat::MF_BYPOSITION) & plat::MF_GRAYED, plat::MF_GRAYED);
  ASSERT_TRUE(plat::InjectSystemMenu(w, 0));  // restore
  player::PumpMessages();
  EXPECT_FALSE(plat::IsIconic(w));
  EXPECT_EQ(plat::GetMenuState(menu, 0, plat::MF_BYPOSITION) & plat::MF_GRAYED, plat::MF_GRAYED);
  EXPECT_EQ(plat::GetMenuState(menu, 3, plat::MF_BYPOSITION) & plat::MF_GRAYED, 0);
  // Cleared before the window goes, so the player's state does not keep a handle to a destroyed
  // window.
  player::State().window = nullptr;
  plat::DestroyWindow(w);
  plat::UnregisterClass("PlayerKeys", nullptr);
}

}  // namespace
