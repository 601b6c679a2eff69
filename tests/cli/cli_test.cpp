// The vexla tool as a user runs it: info in both forms, dump to PNG files
// read back with libpng, and the errors a person sees.
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/fixtures.h"
#include "cli_files.h"
#include "support/run.h"

using namespace vexla::writer;
using clitest::Png;
using clitest::ReadPng;
using clitest::Vexla;
using fixtures::RunResult;
using fixtures::TempFile;
namespace fs = std::filesystem;

namespace {

// Makes test pictures that depend only on size and frame number, so a test can build them once and
// compare what comes back with the same values. Both pixels and palette change with f, which makes
// a frame dumped out of order show up.
std::vector<Picture> Pictures(uint32_t w, uint32_t h, int frames) {
  std::vector<Picture> out;
  for (int f = 0; f < frames; ++f) {
    Picture p;
    p.pixels.resize(size_t{w} * h);
    // Runs of five equal pixels, stepping through 11 values from 0 to 230, so the cast loses
    // nothing. With i = 12 and f = 1: 12 / 5 + 3 = 5, times 23 is 115.
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<uint8_t>((i / 5 + f * 3) % 11 * 23);
    // The mask keeps each component within 6 bits before it is widened, so that palettes can be
    // compared for equality after a round trip. With c = 13 and f = 1, 66 & 63 gives 2.
    for (int c = 0; c < 768; ++c) p.palette[c] = Expand6(static_cast<uint8_t>((c * 5 + f) & 63));
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

TEST(Cli, DumpWritesEachFrameAsAPalettePng) {
  const uint32_t w = 22, h = 10;  // 2 pixels right of the last whole block, 2 rows below
  for (uint32_t mode : {0u, kHeightDoubled}) {
    EncoderOptions o;
    o.width = w;
    o.height = h;
    o.ring = true;
    o.heightMode = mode;
    auto pictures = Pictures(w, h, 5);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(EncodeMovie(o, pictures, &bytes, &error)) << error;
    TempFile movie(bytes);
    // The process id keeps parallel runs apart, and the mode keeps the two passes apart.
    fs::path dir = fs::temp_directory_path() / ("vexla-dump-" + std::to_string(::getpid()) + "-" + std::to_string(mode));
    // Files left by an earlier run under the same name would upset the count of directory entries
    // below.
    fs::remove_all(dir);
    RunResult r = Vexla(std::string("dump ") + movie.path() + " " + dir.string());
    // Must stop the test here: without the folder, the directory iterator below would throw.
    ASSERT_EQ(r.status, 0) << r.out;
    size_t files = std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    EXPECT_EQ(files, pictures.size());  // the ring record is not dumped
    for (size_t i = 0; i < pictures.size(); ++i) {
      char name[32];
      // File names count from 1 while i counts from 0, so pictures[0] is frame-00001.png.
      std::snprintf(name, sizeof name, "frame-%05zu.png", i + 1);
      Png png = ReadPng(dir / name);
      // ReadPng reports an unreadable file as width 0, so this stops the test before the loops
      // index an empty pixel vector.
      ASSERT_EQ(png.w, w) << name;
      ASSERT_EQ(png.h, mode ? 2 * h : h);
      EXPECT_EQ(png.bitDepth, 8);
      EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
      EXPECT_EQ(png.palette, std::vector<uint8_t>(pictures[i].palette.begin(), pictures[i].palette.end()));
      for (uint32_t y = 0; y < png.h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
          // In doubled mode two shown rows come from one stored row: y = 14 and 15 both show row
          // 7, the last one inside whole blocks, and y = 16 is already row 8, where 0 is expected.
          uint32_t row = mode ? y / 2 : y;
          uint8_t want = (x < 20 && row < 8) ? pictures[i].pixels[row * w + x] : 0;  // outside whole blocks: 0
          ASSERT_EQ(png.pixels[y * w + x], want) << name << " at " << x << "," << y;
        }
      }
    }
    fs::remove_all(dir);
  }
}

TEST(Cli, DumpWritesEachSoundTrackAsWav) {
  EncoderOptions o;
  o.width = 8;
  o.height = 8;
  o.ring = true;
  o.soundLeadMs = 100;
  SoundInput a, b;
  a.format = AudioFormat{11025, false, false, true};
  // One byte a sample frame, so this is one second of sound; track b takes four bytes a frame and
  // lasts a second too.
  a.pcm.resize(11025);
  // Stays between 83 and 172, around the 8-bit midpoint of 128.
  for (size_t i = 0; i < a.pcm.size(); ++i) a.pcm[i] = static_cast<uint8_t>(128 + (i * 7 % 90) - 45);
  b.format = AudioFormat{8000, true, true, false};
  b.pcm.resize(8000 * 4);
  // i * 13 alone repeats every 256 bytes; the i >> 9 term adds one more after each 512, so sound
  // displaced by 512 bytes does not compare equal.
  for (size_t i = 0; i < b.pcm.size(); ++i) b.pcm[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
  // Tracks 1 and 5 leave gaps on purpose of the check: the file names must carry the track number,
  // not a running count.
  o.tracks[1] = a;
  o.tracks[5] = b;
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(EncodeMovie(o, Pictures(8, 8, 15), &bytes, &error)) << error;
  TempFile movie(bytes);
  fs::path dir = fs::temp_directory_path() / ("vexla-wav-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  RunResult r = Vexla(std::string("dump ") + movie.path() + " " + dir.string());
  ASSERT_EQ(r.status, 0) << r.out;
  struct Want {
    int track;
    const SoundInput* in;
    int subformat;
  } wants[] = {{1, &a, SF_FORMAT_PCM_U8}, {5, &b, SF_FORMAT_PCM_16}};
  for (const auto& w : wants) {
    // libsndfile wants the format field zero when it opens a file for reading.
    SF_INFO info{};
    std::string path = (dir / ("track-" + std::to_string(w.track) + ".wav")).string();
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(info.samplerate, static_cast<int>(w.in->format.rate));
    EXPECT_EQ(info.channels, w.in->format.stereo ? 2 : 1);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | w.subformat);
    // The spare 100 bytes let a file that is too long show up as a longer result. They are also a
    // whole number of sample frames at 1 and at 4 bytes each, as sf_read_raw requires.
    std::vector<uint8_t> pcm(w.in->pcm.size() + 100);
    // A raw read does no sample conversion, so the bytes compare directly with the input.
    sf_count_t got = sf_read_raw(f, pcm.data(), static_cast<sf_count_t>(pcm.size()));
    sf_close(f);
    pcm.resize(static_cast<size_t>(got));
    EXPECT_EQ(pcm, w.in->pcm) << "track " << w.track;  // frames 1 to the last: all of it
  }
  EXPECT_FALSE(fs::exists(dir / "track-0.wav"));
  fs::remove_all(dir);
}

TEST(Cli, InfoInTextAndJson) {
  EncoderOptions o;
  o.width = 40;
  o.height = 24;
  // A negative rate is a frame period in units of 1/100000 s: 100000 / 6667 gives the 14.999
  // frames per second expected below.
  o.frameRate = -6667;
  SoundInput s;
  s.format.rate = 11025;
  s.pcm.assign(11025, 0x80);
  o.tracks[2] = s;
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(EncodeMovie(o, Pictures(40, 24, 15), &bytes, &error)) << error;
  TempFile movie(bytes);
  RunResult text = Vexla(std::string("info ") + movie.path());
  ASSERT_EQ(text.status, 0) << text.out;
  EXPECT_NE(text.out.find("40 x 24, normal height"), std::string::npos) << text.out;
  // The newline ends the number, so 150 would not pass for 15; the commas in the JSON checks do
  // the same.
  EXPECT_NE(text.out.find("frames       15\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("14.999 frames per second"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("track 2      11025 Hz, 8-bit, mono, compressed"), std::string::npos) << text.out;
  RunResult json = Vexla(std::string("info --json ") + movie.path());
  ASSERT_EQ(json.status, 0);
  EXPECT_NE(json.out.find("\"width\":40,\"height\":24,"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"frame_count\":15,"), std::string::npos);
  // Matched as plain text, so the order of the keys and the lack of spaces count as well as the
  // values.
  EXPECT_NE(json.out.find("\"tracks\":[{\"track\":2,\"rate\":11025,\"bits\":8,\"channels\":1,\"compressed\":true"),
            std::string::npos)
      << json.out;
}

// `vexla info --json` on a file whose name is Latin-1 (byte 0xE9, not
// UTF-8) prints JSON that a strict reader takes, naming the file by the
// characters it meant: for a movie and for a file that is not one.
TEST(Cli, InfoJsonOfALatin1NameIsValidJson) {
  EncoderOptions o;
  o.width = 8;
  o.height = 8;
  std::vector<uint8_t> movie;
  std::string error;
  ASSERT_TRUE(EncodeMovie(o, Pictures(8, 8, 2), &movie, &error)) << error;
  const fs::path dir = fs::temp_directory_path() / ("vexla-latin1-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* key;  // what the object holds besides the name
  } cases[] = {{"movie", movie, "width"}, {"junk", std::vector<uint8_t>(300, 'x'), "error"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The hyphen also ends the hex escape; a letter from a to f there would be taken as part of
    // it.
    const fs::path file = dir / (std::string("caf\xE9-") + c.name + ".vxl");
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
      std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
      // Closing flushes the buffered bytes, which must be in the file before the other process
      // opens it.
      std::fclose(f);
    }
    // Standard error stays out of what the reader parses.
    RunResult r = fixtures::Run(std::string(VEXLA_CLI) + " info --json '" + file.string() +
                                "' 2>/dev/null | python3 -c 'import json, sys; d = json.load(sys.stdin); "
                                "print(ascii(d[\"file\"]), \"" + c.key + "\" in d)'");
    // A pipeline's status is that of its last command, so 0 means Python parsed the JSON, whatever
    // status vexla itself gave for the junk file.
    EXPECT_EQ(r.status, 0) << r.out;
    // ascii() prints the character as a backslash and xe9, which keeps the match independent of
    // the locale. The True after the name says the expected key is present.
    EXPECT_NE(r.out.find("caf\\xe9-" + std::string(c.name) + ".vxl' True"), std::string::npos) << r.out;
  }
  fs::remove_all(dir);
}

// The exit status tells the cases apart: 1 for a file that cannot be used, 2 for a wrong command
// line, 0 when help was asked for.
TEST(Cli, ErrorsAPersonUnderstands) {
  TempFile junk(std::vector<uint8_t>(300, 'x'));
  RunResult r = Vexla(std::string("info ") + junk.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("not a Vexlar movie"), std::string::npos) << r.out;
  r = Vexla("dump /nonexistent/movie.vxl /tmp/x");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("/nonexistent/movie.vxl: No such file or directory"), std::string::npos) << r.out;
  r = Vexla("frobnicate");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("unknown command 'frobnicate'"), std::string::npos);
  r = Vexla("dump --help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("usage: vexla dump [--force] [--frames A:B] [--rgb] [--max-frame-mib N] MOVIE DIR"), std::string::npos);
  r = Vexla("info");
  EXPECT_EQ(r.status, 2);
}
