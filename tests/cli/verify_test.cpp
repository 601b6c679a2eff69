// vexla encode --verify's check: a movie decoded with the library against
// what the encoder meant to write.  It passes the movie as written, and
// names the first difference when the expectation is changed in any way
// the check covers.
#include <gtest/gtest.h>

#include "encode.h"
#include "support/fixtures.h"

using namespace vexla::writer;
using fixtures::TempFile;

namespace {

// Encodes one small movie and checks it against expectations that are changed one at a time. Make
// returns the options and pictures together with the encoded bytes, and the test writes those
// bytes to a single file that every case shares. Each case alters its own copy of the expectation,
// never the movie, and VerifyMovie has to accept it or name the difference.
struct Made {
  EncoderOptions options;
  std::vector<Picture> pictures;
  std::vector<uint8_t> bytes;
};

Made Make() {
  Made m;
  m.options.width = 16;
  m.options.height = 12;
  m.options.frameRate = -10000;
  m.options.holdFrames = 2;
  SoundInput s;
  s.format = AudioFormat{8000, false, true, true};
  // 8000 * 5 / 10 * 2 gives 8000 bytes: half a second of sound at two bytes a sample frame, as
  // long as five pictures at ten a second.
  for (int i = 0; i < 8000 * 5 / 10 * 2; ++i) s.pcm.push_back(static_cast<uint8_t>(i * 7 + i / 300));
  m.options.tracks[3] = s;
  for (int f = 0; f < 3; ++f) {
    Picture p;
    p.pixels.resize(16 * 12);
    // The remainder keeps the colours between 0 and 6, and pixel 0 of the first picture is 0; the
    // case with a bound below builds on that.
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<uint8_t>((i * 13 + f * 5) % 7);
    for (int c = 0; c < 768; ++c) p.palette[size_t(c)] = Expand6(static_cast<uint8_t>((c * 5 + f) & 63));
    m.pictures.push_back(std::move(p));
  }
  std::string error;
  EXPECT_TRUE(EncodeMovie(m.options, m.pictures, &m.bytes, &error)) << error;
  return m;
}

}  // namespace

TEST(EncodeVerify, PassesTheMovieAsWrittenAndNamesAnyDifference) {
  const Made made = Make();
  TempFile file(made.bytes);
  // The pictures count from 0 and the messages from 1, so p[1] is frame 2, and index 5 * 16 + 3 is
  // column 3 of row 5. Three pictures and two held frames make the 5 frames of the movie.
  struct Case {
    const char* what;
    void (*change)(cli::encode::VerifyExpectation&, std::vector<Picture>&,
                   std::array<std::optional<SoundInput>, 7>&);
    const char* message;  // "" when it passes
  } cases[] = {
      {"as written", [](auto&, auto&, auto&) {}, ""},
      {"a pixel", [](auto&, auto& p, auto&) { p[1].pixels[5 * 16 + 3] ^= 1; }, "frame 2 differs from its picture at 3,5"},
      {"a pixel of the held picture", [](auto&, auto& p, auto&) { p[2].pixels[40] ^= 2; }, "frame 3 differs"},
      {"a pixel within its bound",
       [](auto& w, auto& p, auto&) {
         p[0].pixels[0] = 6;  // colour 6 against the shown colour 0
         // One bound for each of the five written frames, wide enough to let colour 6 pass for
         // colour 0.
         w.bounds.assign(5, 255);
       },
       ""},
      {"a palette entry", [](auto&, auto& p, auto&) { p[2].palette[30] = Expand6(1) == p[2].palette[30] ? Expand6(2) : Expand6(1); },
       "frame 3 shows another palette"},
      {"one held frame more", [](auto& w, auto&, auto&) { w.holdFrames = 3; }, "the written movie has 5 frames, not 6"},
      {"a sound byte", [](auto&, auto&, auto& t) { t[3]->pcm[100] ^= 1; }, "the sound of track 3 differs"},
      {"a missing track", [](auto&, auto&, auto& t) { t[4] = t[3]; }, "track 4 is missing from the written movie"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh copies for each case, so no change reaches the next one. want points at them, so what
    // change does to them afterwards is what VerifyMovie sees.
    std::vector<Picture> pictures = made.pictures;
    auto tracks = made.options.tracks;
    cli::encode::VerifyExpectation want;
    want.pictures = &pictures;
    want.holdFrames = made.options.holdFrames;
    want.width = 16;
    want.height = 12;
    want.tracks = &tracks;
    c.change(want, pictures, tracks);
    std::string error;
    const bool ok = cli::encode::VerifyMovie(file.path(), want, &error);
    if (!*c.message) {
      EXPECT_TRUE(ok) << error;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
  }
}
