// The player in a real window under X: the picture the X server shows in the
// player's client area while it waits, paused, on a frame is that frame of
// the movie, pixel for pixel; the run ends with Esc as a person would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "display/desktop.h"
#include "support/png_any.h"
#include "platform/inspect.h"
#include "player/player.h"
#include "player/player_fixture.h"

namespace {

TEST(PlayerUnderX, TheWindowShowsTheMoviesFrame) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/support/xvfb.sh";
  ASSERT_STREQ(plat::BackendName(), "sdl");
  playertest::TempDir dir;
  const auto pictures = desktop::ShowableAnimation(96, 64, 12, 7);
  vexla::writer::EncoderOptions o;
  o.width = 96;
  o.height = 64;
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(vexla::writer::EncodeMovie(o, pictures, &bytes, &error)) << error;
  std::ofstream(dir.path() + "/m.vxl", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::string name = dir.path() + "/m";
  for (char& c : name)
    if (c == '/') c = '\\';

  const std::string shot = dir.path() + "/shot.png";
  std::string difference = "frame 4 never shown";
  int frames = 0;
  player::ResetState();
  player::State().afterFrame = [&](const player::PlayerState& s) {
    ++frames;
    if (s.movie->FrameIndex != 4) return;
    plat::Point at{0, 0};
    plat::ClientToScreen(s.window, &at);
    const std::vector<uint32_t> want = desktop::Expected(pictures[4], 96, 64, 96, 64);
    for (int attempt = 0; attempt < 40; ++attempt) {
      ::usleep(50000);
      player::PumpMessages();  // the X server maps and draws in its own time
      if (std::system(("import -window root " + shot + " 2>/dev/null").c_str()) != 0) continue;
      std::vector<uint32_t> screen;
      int sw = 0, sh = 0;
      if (!fixtures::ReadPng(shot, &screen, &sw, &sh)) continue;
      std::vector<uint32_t> area(96 * 64);
      for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 96; ++c) area[size_t(r) * 96 + c] = screen[size_t(at.y + r) * sw + at.x + c];
      difference = desktop::FirstDifference(area, want, 96);
      if (difference.empty()) break;
    }
    // A person presses Esc now: the run ends after this frame.
    plat::InjectKeyDown(plat::VK_ESCAPE);
    plat::InjectKeyUp(plat::VK_ESCAPE);
  };
  // The closing box goes to a file rather than waiting for a person.
  const std::string boxes = dir.path() + "/boxes.json";
  ::setenv("VEXLA_MESSAGES", boxes.c_str(), 1);
  EXPECT_EQ(player::WinMain(name), 0);
  ::unsetenv("VEXLA_MESSAGES");
  EXPECT_EQ(difference, "");
  std::ifstream in(boxes);
  std::string line;
  std::getline(in, line);
  EXPECT_NE(line.find("\"title\": \"VexlaPlay - V3.0c\""), std::string::npos) << line;
  EXPECT_EQ(frames, 5);  // Esc ended the run at once
}

}  // namespace
