// vexla encode as a user runs it: pictures and sound of the test's own
// making encoded, then dumped back with vexla dump and compared; rates,
// quality bounds and refusals.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cli_files.h"
#include "support/png_files.h"
#include "support/run.h"
#include "tools/writer/writer.h"

using clitest::Png;
using fixtures::RunResult;
using vexla::writer::Expand6;
namespace fs = std::filesystem;

namespace {

RunResult Vexla(const std::string& args, const char* backend = "headless") {
  return fixtures::Run(std::string("VEXLA_BACKEND=") + backend + " " + VEXLA_CLI + " " + args);
}

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/vexla-encode-XXXXXX";
    if (!::mkdtemp(name)) std::abort();
    path_ = name;
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string Frame(const std::string& dir, size_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%05zu.png", i + 1);
  return dir + name;
}

// An 8-bit palette picture with flat, two-colour, noisy and still parts, so
// that every block kind turns up; the palette is 6-bit.
struct PalettePicture {
  std::vector<uint8_t> pixels, palette;
};

std::vector<PalettePicture> MakePalettePictures(uint32_t w, uint32_t h, int frames, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> palette(768);
  for (auto& c : palette) c = Expand6(static_cast<uint8_t>(rng() % 64));
  std::vector<PalettePicture> out;
  for (int f = 0; f < frames; ++f) {
    if (f % 3 == 2)  // a few colours change
      for (int k = 0; k < 5; ++k) palette[rng() % 768] = Expand6(static_cast<uint8_t>(rng() % 64));
    PalettePicture p;
    p.palette = palette;
    p.pixels.resize(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t v;
        if (y < h / 2 && x < w / 2) v = static_cast<uint8_t>(1 + f % 3 * 7);
        else if (y < h / 2) v = (x + y + f) % 5 == 0 ? 9 : 10;
        else if (x < w / 2) v = static_cast<uint8_t>(rng());
        else v = static_cast<uint8_t>(x * 3 + y);
        p.pixels[size_t{y} * w + x] = v;
      }
    out.push_back(std::move(p));
  }
  return out;
}

void WritePalettePictures(const TempDir& dir, const std::vector<PalettePicture>& pics, uint32_t w, uint32_t h) {
  for (size_t i = 0; i < pics.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "in-%03zu.png", i);
    ASSERT_TRUE(fixtures::WritePng(dir / name, w, h, PNG_COLOR_TYPE_PALETTE, pics[i].pixels, pics[i].palette));
  }
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::vector<uint8_t> ReadWavRaw(const std::string& path, SF_INFO* info) {
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, info);
  if (!f) return {};
  std::vector<uint8_t> out(4 * size_t(info->frames) * info->channels);
  sf_count_t n = sf_read_raw(f, out.data(), static_cast<sf_count_t>(out.size()));
  out.resize(static_cast<size_t>(std::max<sf_count_t>(n, 0)));
  sf_close(f);
  return out;
}

// Writes PCM as the movie holds it (8-bit unsigned or 16-bit signed
// little-endian, interleaved) into a sound file of the given format.
bool WriteSound(const std::string& path, int format, int rate, int channels, const std::vector<uint8_t>& pcm,
                int bits = 16) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  std::vector<short> samples;
  if (bits == 8)
    for (uint8_t b : pcm) samples.push_back(static_cast<short>((b - 128) * 256));
  else
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) samples.push_back(static_cast<short>(pcm[i] | pcm[i + 1] << 8));
  sf_count_t frames = static_cast<sf_count_t>(samples.size() / channels);
  sf_count_t n = sf_writef_short(f, samples.data(), frames);
  return sf_close(f) == 0 && n == frames;
}

// A number from `vexla info --json`.
long long JsonNumber(const std::string& json, const std::string& key) {
  size_t at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return -1;
  return std::atoll(json.c_str() + at + key.size() + 3);
}

}  // namespace

// Palette PNGs come back bit for bit: the pixels of every whole block and
// every palette, at sizes that are not multiples of 4, in each height mode,
// with and without a ring record, from 8-bit and 4-bit files.
TEST(Encode, PalettePicturesComeBackExactly) {
  struct Case {
    uint32_t w, h;
    const char* mode;  // "", "--interlace", "--double"
    const char* extra;
    int bitDepth;
  } cases[] = {
      {37, 29, "", "", 8},         {64, 48, "", "--loop", 8},     {20, 12, "", "", 4},
      {36, 34, "--double", "", 8}, {41, 40, "--interlace", "--loop", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + c.mode + " " + c.extra);
    TempDir dir;
    auto pics = MakePalettePictures(c.w, c.h, 7, c.w * 100 + c.h);
    for (auto& p : pics) {
      for (uint32_t y = 0; y < c.h; ++y)
        for (uint32_t x = 0; x < c.w; ++x) {
          uint8_t& v = p.pixels[size_t{y} * c.w + x];
          if (c.bitDepth == 4) v &= 15;
          if (std::string(c.mode) == "--double" && y % 2) v = p.pixels[size_t{y - 1} * c.w + x];
          if (std::string(c.mode) == "--interlace" && y % 2) v = 0;
        }
      if (c.bitDepth == 4) p.palette.resize(48);
    }
    for (size_t i = 0; i < pics.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "in-%03zu.png", i);
      ASSERT_TRUE(fixtures::WritePng(dir / name, c.w, c.h, PNG_COLOR_TYPE_PALETTE, pics[i].pixels, pics[i].palette,
                                     c.bitDepth));
    }
    RunResult e = Vexla("encode --verify " + std::string(c.mode) + " " + c.extra + " " + Quote(dir / "in-%03d.png") + " -o " +
                        Quote(dir / "m.vxl"));
    ASSERT_EQ(e.status, 0) << e.out;
    EXPECT_NE(e.out.find("verified     every frame decodes to its picture exactly"), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("lossless"), std::string::npos) << e.out;
    RunResult d = Vexla("dump " + Quote(dir / "m.vxl") + " " + Quote(dir / "out"));
    ASSERT_EQ(d.status, 0) << d.out;
    const bool halved = *c.mode != 0;
    const uint32_t stored = halved ? c.h / 2 : c.h;
    const uint32_t blockW = c.w / 4 * 4, blockRows = stored / 4 * 4;
    for (size_t i = 0; i < pics.size(); ++i) {
      Png png = clitest::ReadPng(Frame((dir.path() / "out").string(), i));
      ASSERT_EQ(png.w, c.w);
      ASSERT_EQ(png.h, halved ? 2 * stored : c.h);
      std::vector<uint8_t> palette = pics[i].palette;
      palette.resize(768, 0);
      EXPECT_EQ(png.palette, palette) << "frame " << i;
      for (uint32_t y = 0; y < png.h; ++y)
        for (uint32_t x = 0; x < c.w; ++x) {
          const uint32_t row = halved ? y / 2 : y;
          const uint8_t want = x < blockW && row < blockRows ? pics[i].pixels[size_t{y} * c.w + x] : 0;
          ASSERT_EQ(png.pixels[size_t{y} * c.w + x], want) << "frame " << i << " at " << x << "," << y;
        }
    }
  }
}

// A palette that is not made of 6-bit components is rounded to the nearest
// ones; the pixels stay as they are.
TEST(Encode, PalettesAreBroughtToSixBits) {
  TempDir dir;
  auto pics = MakePalettePictures(16, 16, 2, 5);
  for (size_t k = 0; k < 768; ++k) pics[0].palette[k] = pics[1].palette[k] = static_cast<uint8_t>(k * 7);
  WritePalettePictures(dir, pics, 16, 16);
  RunResult e = Vexla("encode " + Quote(dir / "in-000.png") + " " + Quote(dir / "in-001.png") + " -o " +
                      Quote(dir / "m.vxl"));
  ASSERT_EQ(e.status, 0) << e.out;
  EXPECT_NE(e.out.find("2 palettes rounded to 6-bit components"), std::string::npos) << e.out;
  ASSERT_EQ(Vexla("dump " + Quote(dir / "m.vxl") + " " + Quote(dir / "out")).status, 0);
  Png png = clitest::ReadPng(Frame((dir.path() / "out").string(), 1));
  ASSERT_EQ(png.palette.size(), 768u);
  for (size_t k = 0; k < 768; ++k) {
    const int v = static_cast<uint8_t>(k * 7);
    EXPECT_LE(std::abs(png.palette[k] - v), 2) << k;
    EXPECT_EQ(png.palette[k], Expand6(static_cast<uint8_t>(png.palette[k] >> 2)));
  }
  EXPECT_EQ(png.pixels, pics[1].pixels);
}

// The sound of every track format comes back byte for byte, compressed and
// raw, from WAV and FLAC files, on several tracks at once; the three sample
// frames each file has beyond the pictures' 0.9 s are cut, and said so
// (less than half a millisecond).
TEST(Encode, SoundComesBackExactlyInEveryTrackFormat) {
  struct Case {
    int rate, bits, channels;
    bool flac;
  } cases[] = {{11025, 8, 1, false}, {22050, 8, 2, false}, {8000, 16, 1, false},
               {44100, 16, 2, false}, {32000, 16, 2, true}, {16000, 8, 1, true}};
  for (const char* raw : {"", "--raw-sound"}) {
    SCOPED_TRACE(raw);
    TempDir dir;
    WritePalettePictures(dir, MakePalettePictures(8, 8, 9, 1), 8, 8);
    std::string args = std::string("encode --rate 10 ") + raw;
    std::vector<std::vector<uint8_t>> sounds;
    std::mt19937 rng(9);
    for (size_t t = 0; t < std::size(cases); ++t) {
      const Case& c = cases[t];
      std::vector<uint8_t> pcm(size_t(c.rate) * c.channels * c.bits / 8 * 9 / 10 + (c.bits / 8) * c.channels * 3);
      for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<uint8_t>(128 + 100 * std::sin(i * 0.01 * (t + 1)) + rng() % 7);
      const int format = (c.flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) |
                         (c.bits == 16 ? SF_FORMAT_PCM_16 : c.flac ? SF_FORMAT_PCM_S8 : SF_FORMAT_PCM_U8);
      const std::string file = dir / ("t" + std::to_string(t) + (c.flac ? ".flac" : ".wav"));
      ASSERT_TRUE(WriteSound(file, format, c.rate, c.channels, pcm, c.bits));
      sounds.push_back(pcm);
      args += " --track " + std::to_string(t) + "=" + Quote(file);
    }
    RunResult e = Vexla(args + " " + Quote(dir / "in-%03d.png") + " -o " + Quote(dir / "m.vxl"));
    ASSERT_EQ(e.status, 0) << e.out;
    for (size_t t = 0; t < std::size(cases); ++t) {
      const size_t at = e.out.find("note         track " + std::to_string(t) + ": 0.");
      ASSERT_NE(at, std::string::npos) << e.out;
      EXPECT_EQ(e.out.find(" ms of sound after the last picture cut", at), e.out.find(" ms", at)) << e.out;
    }
    RunResult info = Vexla("info --json " + Quote(dir / "m.vxl"));
    ASSERT_NE(info.out.find(*raw ? "\"compressed\":false" : "\"compressed\":true"), std::string::npos) << info.out;
    ASSERT_EQ(Vexla("dump " + Quote(dir / "m.vxl") + " " + Quote(dir / "out")).status, 0);
    for (size_t t = 0; t < std::size(cases); ++t) {
      SF_INFO si{};
      std::vector<uint8_t> back = ReadWavRaw((dir.path() / "out" / ("track-" + std::to_string(t) + ".wav")).string(), &si);
      EXPECT_EQ(si.samplerate, cases[t].rate) << t;
      EXPECT_EQ(si.channels, cases[t].channels) << t;
      const size_t kept = size_t(cases[t].rate) * 9 / 10 * cases[t].channels * cases[t].bits / 8;
      ASSERT_EQ(sounds[t].size(), kept + size_t(cases[t].channels) * cases[t].bits / 8 * 3);
      EXPECT_EQ(back, std::vector<uint8_t>(sounds[t].begin(), sounds[t].begin() + kept)) << "track " << t;
    }
  }
}

// Floating-point sound keeps its level (it is not raised to full scale):
// a -17.6 dB tone as float WAV and as Ogg Vorbis comes back at -17.6 dB; a
// float tone past full scale is clipped, and the summary counts the
// samples exactly.
TEST(Encode, FloatSoundKeepsItsLevel) {
  struct Case {
    const char* name;
    int format;
    double amplitude, toleranceDb;
  } cases[] = {
      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, std::pow(10.0, -17.6 / 20), 0.01},
      {"double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, std::pow(10.0, -17.6 / 20), 0.01},
      {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, std::pow(10.0, -17.6 / 20), 0.5},
      {"loud.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1.7, 0.01},
  };
  TempDir dir;
  WritePalettePictures(dir, MakePalettePictures(8, 8, 10, 2), 8, 8);
  const int rate = 22050;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> tone(rate);
    uint64_t over = 0;
    for (int i = 0; i < rate; ++i) {
      tone[size_t(i)] = static_cast<float>(c.amplitude * std::sin(2 * M_PI * i / 40));  // crests on samples
      over += std::fabs(tone[size_t(i)]) > 1.0f;
    }
    SF_INFO si{};
    si.samplerate = rate;
    si.channels = 1;
    si.format = c.format;
    SNDFILE* f = sf_open((dir / c.name).c_str(), SFM_WRITE, &si);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(sf_writef_float(f, tone.data(), rate), rate);
    ASSERT_EQ(sf_close(f), 0);

    RunResult e = Vexla("encode --rate 10 --track 0=" + Quote(dir / c.name) + " " + Quote(dir / "in-%03d.png") +
                        " -o " + Quote(dir / "m.vxl"));
    ASSERT_EQ(e.status, 0) << e.out;
    fs::remove_all(dir / "out");
    ASSERT_EQ(Vexla("dump " + Quote(dir / "m.vxl") + " " + Quote(dir / "out")).status, 0);
    SF_INFO back{};
    std::vector<uint8_t> pcm = ReadWavRaw((dir.path() / "out" / "track-0.wav").string(), &back);
    ASSERT_EQ(pcm.size(), 2u * rate);
    int peak = 0;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) peak = std::max(peak, std::abs(int(int16_t(pcm[i] | pcm[i + 1] << 8))));
    if (over == 0) {
      EXPECT_NEAR(20 * std::log10(peak / 32768.0), 20 * std::log10(c.amplitude), c.toleranceDb);
      EXPECT_EQ(e.out.find("clipped"), std::string::npos) << e.out;
    } else {
      EXPECT_GE(peak, 32767);
      EXPECT_NE(e.out.find("track 0: " + std::to_string(over) + " samples went past full scale and were clipped"),
                std::string::npos)
          << e.out;
    }
  }
}

// A track lasts as long as the pictures: a longer sound is cut at the end
// of the last picture, saying how much; a shorter one is padded with
// silence; with --hold-last-frame the last picture stays on until the
// sound ends.  Every track's largest chunk stays that of frame 0 (its
// period and the sound lead), the last chunk included.
TEST(Encode, SoundAndPicturesHaveOneLength) {
  TempDir dir;
  auto pics = MakePalettePictures(8, 8, 10, 3);
  WritePalettePictures(dir, pics, 8, 8);
  const int rate = 22050;
  struct Case {
    double seconds;
    const char* option;
    long long frames;
    const char* note;
  } cases[] = {
      {2.5, "", 10, "track 0: 1.50 s of sound after the last picture cut (2.50 s of sound, 1.00 s of pictures"},
      {0.4, "", 10, "track 0: 0.60 s of silence added to reach the end of the pictures"},
      {2.5, "--hold-last-frame", 25, "frames       25 (the last 16 show the last picture)"},
      {0.4, "--hold-last-frame", 10, "track 0: 0.60 s of silence added"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + " " + c.option);
    std::vector<uint8_t> pcm;
    for (int i = 0; i < int(c.seconds * rate); ++i) {
      const int16_t v = static_cast<int16_t>(9000 * std::sin(i * 0.05) + (i % 7) * 3);
      pcm.push_back(static_cast<uint8_t>(v & 0xFF));
      pcm.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    ASSERT_TRUE(WriteSound(dir / "s.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 1, pcm));
    RunResult e = Vexla("encode --verify --rate 10 " + std::string(c.option) + " --track 0=" + Quote(dir / "s.wav") + " " +
                        Quote(dir / "in-%03d.png") + " -o " + Quote(dir / "m.vxl"));
    ASSERT_EQ(e.status, 0) << e.out;
    EXPECT_NE(e.out.find(c.note), std::string::npos) << e.out;
    RunResult info = Vexla("info --json " + Quote(dir / "m.vxl"));
    ASSERT_EQ(JsonNumber(info.out, "frame_count"), c.frames) << info.out;
    EXPECT_EQ(JsonNumber(info.out, "chunk_max"), 2 * rate * 4 / 10) << info.out;  // 0.1 s + 0.3 s of lead
    fs::remove_all(dir / "out");
    ASSERT_EQ(Vexla("dump " + Quote(dir / "m.vxl") + " " + Quote(dir / "out")).status, 0);
    SF_INFO si{};
    std::vector<uint8_t> back = ReadWavRaw((dir.path() / "out" / "track-0.wav").string(), &si);
    std::vector<uint8_t> want = pcm;
    want.resize(size_t(2) * rate * c.frames / 10, 0);
    EXPECT_EQ(back, want);
    for (long long i = 10; i < c.frames; ++i)
      ASSERT_EQ(clitest::ReadPng(Frame(dir / "out", size_t(i))).pixels, pics.back().pixels) << i;
  }
}

// --track-format converts: channels mixed, bits reduced, the rate changed
// with libsamplerate (a tone stays the same tone).
TEST(Encode, TrackFormatConvertsTheSound) {
  TempDir dir;
  WritePalettePictures(dir, MakePalettePictures(8, 8, 10, 1), 8, 8);
  const int rate = 44100;
  std::vector<uint8_t> pcm;  // 1 s of 16-bit stereo: 441 Hz left, silence right
  for (int i = 0; i < rate; ++i) {
    int16_t l = static_cast<int16_t>(std::lround(20000 * std::sin(2 * M_PI * 441 * i / rate)));
    for (int16_t s : {l, int16_t{0}}) {
      pcm.push_back(static_cast<uint8_t>(s & 0xFF));
      pcm.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
    }
  }
  ASSERT_TRUE(WriteSound(dir / "s.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 2, pcm));
  RunResult e = Vexla("encode --rate 10 --track 2=" + Quote(dir / "s.wav") + " --track-format 2=11025,8,1 " +
                      Quote(dir / "in-%03d.png") + " -o " + Quote(dir / "m.vxl"));
  ASSERT_EQ(e.status, 0) << e.out;
  EXPECT_NE(e.out.find("11025 Hz 8-bit mono, compressed, resampled from 44100 Hz, channels mixed, fewer bits"),
            std::string::npos)
      << e.out;
  ASSERT_EQ(Vexla("dump " + Quote(dir / "m.vxl") + " " + Quote(dir / "out")).status, 0);
  SF_INFO si{};
  std::vector<uint8_t> back = ReadWavRaw((dir.path() / "out" / "track-2.wav").string(), &si);
  EXPECT_EQ(si.samplerate, 11025);
  EXPECT_EQ(si.channels, 1);
  ASSERT_NEAR(static_cast<double>(back.size()), 11025.0, 4.0);
  // Half the left channel's 441 Hz tone: 25 samples a cycle, amplitude 10000 / 256.
  double worst = 0;
  for (size_t i = 200; i + 200 < back.size(); ++i) {
    double want = 128 + 10000.0 / 256 * std::sin(2 * M_PI * 441 * i / 11025);
    worst = std::max(worst, std::fabs(back[i] - want));
  }
  EXPECT_LT(worst, 1.6);
}

// True-colour and grey pictures are quantised: pictures of at most 256
// 6-bit colours come back exactly (one palette each scene with --palette
// scene); a smooth photo-like picture within a small error.
TEST(Encode, TrueColourPicturesAreQuantisedWithinTheStatedError) {
  const uint32_t w = 48, h = 32;
  std::mt19937 rng(4);
  auto colourPicture = [&](int scene) {  // 200 colours of a scene, 6-bit
    std::vector<uint8_t> rgb(size_t{w} * h * 3);
    for (size_t i = 0; i < size_t{w} * h; ++i) {
      const unsigned k = static_cast<unsigned>(rng() % 200);
      rgb[3 * i] = Expand6(static_cast<uint8_t>(k % 64));
      rgb[3 * i + 1] = Expand6(static_cast<uint8_t>((k / 4 + 16 * scene) % 64));
      rgb[3 * i + 2] = Expand6(static_cast<uint8_t>(scene ? 63 - k % 32 : k % 32));
    }
    return rgb;
  };
  // The largest and the mean component error of each frame of a movie
  // against the pictures.
  auto errors = [&](const std::string& movie, const std::vector<std::vector<uint8_t>>& rgbs) {
    std::vector<std::pair<int, double>> out;
    TempDir d;
    EXPECT_EQ(Vexla("dump " + Quote(movie) + " " + Quote(d / "d")).status, 0);
    for (size_t f = 0; f < rgbs.size(); ++f) {
      Png png = clitest::ReadPng(Frame(d / "d", f));
      EXPECT_EQ(png.pixels.size(), size_t{w} * h);
      double sum = 0;
      int worst = 0;
      for (size_t i = 0; i < png.pixels.size() && png.palette.size() == 768; ++i) {
        int e = 0;
        for (int c = 0; c < 3; ++c) e = std::max(e, std::abs(png.palette[3 * png.pixels[i] + c] - rgbs[f][3 * i + c]));
        worst = std::max(worst, e);
        sum += e;
      }
      out.emplace_back(worst, sum / (size_t{w} * h));
    }
    return out;
  };
  auto check = [&](const std::string& movie, const std::vector<std::vector<uint8_t>>& rgbs, int bound, double mean) {
    auto found = errors(movie, rgbs);
    for (size_t f = 0; f < found.size(); ++f) {
      EXPECT_LE(found[f].first, bound) << movie << " frame " << f;
      EXPECT_LE(found[f].second, mean) << movie << " frame " << f;
    }
  };
  TempDir dir;
  // Two scenes of 200 colours each: with a palette per scene exact.
  std::vector<std::vector<uint8_t>> rgbs;
  for (int f = 0; f < 4; ++f) {
    rgbs.push_back(colourPicture(f / 2));
    ASSERT_TRUE(fixtures::WritePng(dir / ("c" + std::to_string(f) + ".png"), w, h, PNG_COLOR_TYPE_RGB, rgbs.back()));
  }
  RunResult e = Vexla("encode --verify --palette scene " + Quote(dir / "c%d.png") + " -o " + Quote(dir / "scene.vxl"));
  ASSERT_EQ(e.status, 0) << e.out;
  EXPECT_NE(e.out.find("quantised to 2 palettes"), std::string::npos) << e.out;
  check(dir / "scene.vxl", rgbs, 0, 0.0);
  // One palette for 400 colours: within a bound.
  e = Vexla("encode " + Quote(dir / "c%d.png") + " -o " + Quote(dir / "movie.vxl"));
  ASSERT_EQ(e.status, 0) << e.out;
  EXPECT_NE(e.out.find("quantised to 1 palette;"), std::string::npos) << e.out;
  check(dir / "movie.vxl", rgbs, 64, 6.0);

  // A smooth gradient of many colours, with alpha; and grey.
  std::vector<uint8_t> rgba(size_t{w} * h * 4), grey(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &rgba[4 * (size_t{y} * w + x)];
      p[0] = static_cast<uint8_t>(x * 5);
      p[1] = static_cast<uint8_t>(y * 8);
      p[2] = static_cast<uint8_t>(128 + 60 * std::sin(x * 0.3 + y * 0.2));
      p[3] = 255;
      grey[size_t{y} * w + x] = Expand6(static_cast<uint8_t>((x + y) % 64));
    }
  ASSERT_TRUE(fixtures::WritePng(dir / "g.png", w, h, PNG_COLOR_TYPE_RGBA, rgba));
  ASSERT_TRUE(fixtures::WritePng(dir / "grey.png", w, h, PNG_COLOR_TYPE_GRAY, grey));
  // 1536 colours spread in all three components: the quantiser's own
  // error is about 8 levels on average here.  The summary tells the truth.
  for (bool dither : {false, true}) {
    e = Vexla(std::string("encode ") + (dither ? "--dither " : "") + Quote(dir / "g.png") + " -o " + Quote(dir / "g.vxl"));
    ASSERT_EQ(e.status, 0) << e.out;
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    check(dir / "g.vxl", {rgb}, dither ? 48 : 24, dither ? 12.0 : 9.0);
    double mean = 0;
    int largest = 0;
    size_t at = e.out.find("error per pixel mean ");
    ASSERT_NE(at, std::string::npos) << e.out;
    ASSERT_EQ(std::sscanf(e.out.c_str() + at, "error per pixel mean %lf, largest %d", &mean, &largest), 2);
    auto found = errors(dir / "g.vxl", {rgb});
    EXPECT_NEAR(mean, found[0].second, 0.006);
    EXPECT_EQ(largest, found[0].first);
  }
  e = Vexla("encode " + Quote(dir / "grey.png") + " -o " + Quote(dir / "grey.vxl"));
  ASSERT_EQ(e.status, 0) << e.out;
  std::vector<uint8_t> greyRgb;
  for (uint8_t v : grey) greyRgb.insert(greyRgb.end(), {v, v, v});
  check(dir / "grey.vxl", {greyRgb}, 0, 0.0);
  // Transparency is blended onto black: 200 colours of 6-bit components,
  // the right half of them transparent, and white at about half in the
  // middle rows come back exactly, black on the right (the blended
  // components are 6-bit ones too).
  {
    const std::vector<uint8_t> colours = colourPicture(0);
    std::vector<uint8_t> seeThrough(size_t{w} * h * 4), blended(size_t{w} * h * 3);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const size_t i = size_t{y} * w + x;
        const bool half = y >= 14 && y < 18;
        const uint8_t a = x >= w / 2 ? 0 : half ? 130 : 255;
        for (int c = 0; c < 3; ++c) {
          const uint8_t v = half ? 255 : colours[3 * i + c];  // 255 at 130: 130, a 6-bit intensity
          seeThrough[4 * i + c] = v;
          blended[3 * i + c] = static_cast<uint8_t>((v * a + 127) / 255);
        }
        seeThrough[4 * i + 3] = a;
      }
    ASSERT_TRUE(fixtures::WritePng(dir / "see-through.png", w, h, PNG_COLOR_TYPE_RGBA, seeThrough));
    e = Vexla("encode " + Quote(dir / "see-through.png") + " -o " + Quote(dir / "see-through.vxl"));
    ASSERT_EQ(e.status, 0) << e.out;
    EXPECT_EQ(blended[3 * (size_t{15} * w)], Expand6(32));
    check(dir / "see-through.vxl", {blended}, 0, 0.0);
  }
  // --double of two true-colour pictures whose odd rows differ: the note
  // counts each picture once, though quantising reads it twice.
  e = Vexla("encode --double " + Quote(dir / "g.png") + " " + Quote(dir / "g.png") + " -o " + Quote(dir / "d.vxl"));
  ASSERT_EQ(e.status, 0) << e.out;
  EXPECT_NE(e.out.find("note         2 pictures have odd rows unlike the row above"), std::string::npos) << e.out;
}

// --quality Q: no shown pixel's component differs by more than Q from the
// picture's, frame after frame (the errors do not add up), and the movie
// is smaller than the lossless one.
TEST(Encode, QualityKeepsEveryPixelWithinItsBound) {
  TempDir dir;
  const uint32_t w = 64, h = 48;
  std::vector<PalettePicture> pics;
  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 256; ++i)  // a ramp: neighbouring entries are close colours
    for (int c = 0; c < 3; ++c) palette[3 * i + c] = Expand6(static_cast<uint8_t>((i * (c + 1) / 4) % 64));
  std::mt19937 rng(2);
  for (int f = 0; f < 12; ++f) {
    PalettePicture p;
    p.palette = palette;
    p.pixels.resize(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        p.pixels[size_t{y} * w + x] = static_cast<uint8_t>((x + y + f) / 2 % 200 + rng() % 3);
    pics.push_back(std::move(p));
  }
  WritePalettePictures(dir, pics, w, h);
  ASSERT_EQ(Vexla("encode " + Quote(dir / "in-%03d.png") + " -o " + Quote(dir / "exact.vxl")).status, 0);
  for (int q : {4, 16, 40}) {
    SCOPED_TRACE(q);
    RunResult e = Vexla("encode --verify --quality " + std::to_string(q) + " " + Quote(dir / "in-%03d.png") + " -o " +
                        Quote(dir / "q.vxl"));
    ASSERT_EQ(e.status, 0) << e.out;
    EXPECT_LT(fs::file_size(dir / "q.vxl"), fs::file_size(dir / "exact.vxl"));
    fs::remove_all(dir / "out");
    ASSERT_EQ(Vexla("dump " + Quote(dir / "q.vxl") + " " + Quote(dir / "out")).status, 0);
    int worst = 0;
    for (size_t f = 0; f < pics.size(); ++f) {
      Png png = clitest::ReadPng(Frame(dir / "out", f));
      ASSERT_EQ(png.pixels.size(), pics[f].pixels.size());
      for (size_t i = 0; i < png.pixels.size(); ++i)
        for (int c = 0; c < 3; ++c)
          worst = std::max(worst, std::abs(png.palette[3 * png.pixels[i] + c] - palette[3 * pics[f].pixels[i] + c]));
    }
    EXPECT_LE(worst, q);
    EXPECT_GT(worst, 0);
  }
}

// --max-rate on a movie far too heavy for it: the busiest second as vexla
// info reports it meets the figure, the summary says what was given up, and
// the movie then plays from a device of that speed without a skipped frame.
TEST(Encode, MaxRateMeetsItsFigureAndPlaysWithoutSkips) {
  TempDir dir;
  const uint32_t w = 160, h = 120;
  std::mt19937 rng(8);
  std::vector<PalettePicture> pics;
  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) palette[3 * i + c] = Expand6(static_cast<uint8_t>((i + 40 * c) % 256 / 4));
  for (int f = 0; f < 24; ++f) {
    PalettePicture p;
    p.palette = palette;
    p.pixels.resize(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)  // moving waves with a little noise: Full blocks everywhere
        p.pixels[size_t{y} * w + x] =
            static_cast<uint8_t>(128 + 100 * std::sin(x * 0.07 + f * 0.5) * std::cos(y * 0.05 - f * 0.3) + rng() % 16);
    pics.push_back(std::move(p));
  }
  WritePalettePictures(dir, pics, w, h);
  const long long limit = 100000;
  RunResult exact = Vexla("encode --rate 15 " + Quote(dir / "in-%03d.png") + " -o " + Quote(dir / "exact.vxl"));
  ASSERT_EQ(exact.status, 0) << exact.out;
  RunResult info = Vexla("info --json " + Quote(dir / "exact.vxl"));
  ASSERT_GT(JsonNumber(info.out, "highest_rate"), 2 * limit) << info.out;  // a demanding movie

  std::vector<uint8_t> tune;  // 1.6 s of 22050 Hz 16-bit mono
  for (int i = 0; i < 35280; ++i) {
    const int16_t v = static_cast<int16_t>(8000 * std::sin(i * 0.0627) * std::sin(i * 0.0003));
    tune.push_back(static_cast<uint8_t>(v & 0xFF));
    tune.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  ASSERT_TRUE(WriteSound(dir / "tune.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, tune));
  RunResult e = Vexla("encode --verify --rate 15 --track 0=" + Quote(dir / "tune.wav") + " --max-rate " + std::to_string(limit) +
                      " " + Quote(dir / "in-%03d.png") + " -o " + Quote(dir / "fit.vxl"));
  ASSERT_EQ(e.status, 0) << e.out;
  info = Vexla("info --json " + Quote(dir / "fit.vxl"));
  const long long rate = JsonNumber(info.out, "highest_rate");
  EXPECT_LE(rate, limit) << info.out;
  EXPECT_GT(rate, limit / 2) << "gave up more than it had to: " << e.out;
  EXPECT_NE(e.out.find("busiest second " + std::to_string(rate) + " bytes"), std::string::npos) << e.out;
  EXPECT_NE(e.out.find("(limit 100000;"), std::string::npos) << e.out;
  EXPECT_EQ(e.out.find("one read of 4096 bytes"), std::string::npos) << e.out;
  // Below 4096 bytes a frame period the promise cannot hold, and the
  // summary says so: 100000 bytes a second at 30 frames a second.
  RunResult slow = Vexla("encode --rate 30 --max-rate 100000 " + Quote(dir / "in-000.png") + " -o " +
                         Quote(dir / "slow.vxl"));
  ASSERT_EQ(slow.status, 0) << slow.out;
  EXPECT_NE(slow.out.find("note         at 100000 bytes per second one read of 4096 bytes takes longer than a frame"),
            std::string::npos)
      << slow.out;

  // Whether the fitted movie then plays on time from a device of that speed
  // is measured by bench/fit_rate_play.sh with the real clock (not here: a
  // test does not time itself on a shared machine).

  // Sound alone heavier than the figure cannot be fitted: refused, no movie.
  std::vector<uint8_t> pcm(44100 * 4 * 2, 0x55);
  ASSERT_TRUE(WriteSound(dir / "loud.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, pcm));
  e = Vexla("encode --rate 15 --raw-sound --max-rate " + std::to_string(limit) + " --track 0=" +
            Quote(dir / "loud.wav") + " " + Quote(dir / "in-%03d.png") + " -o " + Quote(dir / "loud.vxl"));
  EXPECT_EQ(e.status, 1) << e.out;
  EXPECT_NE(e.out.find("cannot bring the highest one-second rate down to 100000 bytes"), std::string::npos) << e.out;
  EXPECT_FALSE(fs::exists(dir / "loud.vxl"));
}

// Inputs that cannot be used are refused with their names, with status 1
// (2 for a wrong command line), and leave no movie, not even a partial one,
// and an old movie of the same name untouched.
TEST(Encode, BadInputsAreRefusedWithTheirNames) {
  TempDir dir;
  auto pics = MakePalettePictures(16, 16, 3, 3);
  WritePalettePictures(dir, pics, 16, 16);
  ASSERT_TRUE(fixtures::WritePng(dir / "small.png", 8, 16, PNG_COLOR_TYPE_PALETTE, std::vector<uint8_t>(128, 1),
                                 pics[0].palette));
  {  // a PNG cut short
    std::vector<char> bytes(fs::file_size(dir / "in-001.png"));
    FILE* f = std::fopen((dir / "in-001.png").c_str(), "rb");
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    f = std::fopen((dir / "cut.png").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size() / 2, f);
    std::fclose(f);
  }
  {
    FILE* f = std::fopen((dir / "text.png").c_str(), "wb");
    std::fputs("not a picture at all", f);
    std::fclose(f);
    f = std::fopen((dir / "noise.wav").c_str(), "wb");
    std::fputs("RIFF, but nothing after it", f);
    std::fclose(f);
    f = std::fopen((dir / "empty.wav").c_str(), "wb");
    std::fclose(f);
  }
  ASSERT_TRUE(WriteSound(dir / "header.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, {}));
  fs::create_directory(dir / "nothing");
  for (int n : {1, 2, 3, 5})  // a pattern with a gap
    fs::copy_file(dir / "in-000.png", dir / ("g-" + std::to_string(n) + ".png"));
  const std::string movie = dir / "m.vxl";
  {
    FILE* f = std::fopen(movie.c_str(), "wb");
    std::fputs("an old movie", f);
    std::fclose(f);
  }
  struct Case {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {Quote(dir / "in-000.png") + " " + Quote(dir / "small.png"), 1,
       dir / "small.png" + ": 8 x 16, but " + dir / "in-000.png" + " is 16 x 16"},
      {Quote(dir / "in-000.png") + " " + Quote(dir / "cut.png"), 1, dir / "cut.png" + ": damaged PNG"},
      {Quote(dir / "text.png"), 1, dir / "text.png" + ": not a PNG file"},
      {Quote(dir / "missing.png"), 1, dir / "missing.png" + ": No such file or directory"},
      {Quote(dir / "shot-%04d.png"), 1, dir / "shot-%04d.png" + ": no file matches"},
      {Quote(dir / "in-%d%d.png"), 1, "a pattern holds one number"},
      {"--track 3=" + Quote(dir / "noise.wav") + " " + Quote(dir / "in-000.png"), 1,
       dir / "noise.wav" + ": cannot read it as sound"},
      {"--track 7=x.wav " + Quote(dir / "in-000.png"), 2, "--track takes N=FILE with N 0 to 6"},
      {"--track-format 1=22050,12,1 --track 1=x.wav " + Quote(dir / "in-000.png"), 2, "BITS 8 or 16"},
      {"--rate fast " + Quote(dir / "in-000.png"), 2, "--rate takes frames per second"},
      {"--quality 300 " + Quote(dir / "in-000.png"), 2, "--quality takes an error bound of 0 to 255"},
      {"--interlace --double " + Quote(dir / "in-000.png"), 2, "exclude each other"},
      {"--palette some " + Quote(dir / "in-000.png"), 2, "--palette takes movie or scene"},
      {"--track 0=" + Quote(dir / "empty.wav") + " " + Quote(dir / "in-000.png"), 1,
       dir / "empty.wav" + ": an empty file, not a sound file"},
      {"--track 0=" + Quote(dir / "header.wav") + " " + Quote(dir / "in-000.png"), 1,
       dir / "header.wav" + ": the file holds no sound"},
      {"--track 0=" + Quote(dir / "nothing") + " " + Quote(dir / "in-000.png"), 1,
       dir / "nothing" + ": a folder, not a sound file"},
      {Quote(dir / "nothing"), 1, dir / "nothing" + ": a folder without PNG files"},
      {Quote(dir / "g-%d.png"), 1,
       dir / "g-%d.png" + ": " + dir / "g-4.png" + " is missing, but " + dir / "g-5.png" + " follows"},
      {"--start 4 " + Quote(dir / "g-%d.png"), 1, "--start 4, but there is no " + dir / "g-4.png"},
      {"--track 0=a.wav --track 0=b.wav " + Quote(dir / "in-000.png"), 2, "--track 0= is given twice"},
      {"--track 0=a.wav --track-format 0=,8, --track-format 0=,16, " + Quote(dir / "in-000.png"), 2,
       "--track-format 0= is given twice"},
  };
  for (const Case& c : cases) {
    RunResult r = Vexla("encode " + c.args + " -o " + Quote(movie));
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
  }
  RunResult r = Vexla("encode " + Quote(dir / "in-000.png"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("name the movie to write with -o MOVIE"), std::string::npos) << r.out;
  // Nothing was left behind, and the old movie is as it was.
  size_t files = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
  EXPECT_EQ(files, 3u + 5u + 3u + 4u);
  FILE* f = std::fopen(movie.c_str(), "rb");
  char text[32] = {};
  ASSERT_TRUE(std::fgets(text, sizeof text, f));
  std::fclose(f);
  EXPECT_STREQ(text, "an old movie");
}

// Patterns number from 0 or from 1 (or from --start), go past a gap with
// --allow-gaps, lists keep their order, a folder gives its PNGs in name
// order, and the rate is stored as given: frames per second or a period.
TEST(Encode, FramesPatternsAndRates) {
  TempDir dir;
  auto pics = MakePalettePictures(8, 8, 4, 6);
  fs::create_directory(dir / "folder");
  const char* folderNames[] = {"b.png", "a.PNG", "c.png", "0.png"};  // in name order: 0, a, b, c
  for (size_t i = 0; i < pics.size(); ++i) {
    ASSERT_TRUE(fixtures::WritePng(dir / ("s-" + std::to_string(i + 1) + ".png"), 8, 8, PNG_COLOR_TYPE_PALETTE,
                                   pics[i].pixels, pics[i].palette));
    ASSERT_TRUE(fixtures::WritePng(dir / ("folder/" + std::string(folderNames[i])), 8, 8, PNG_COLOR_TYPE_PALETTE,
                                   pics[i].pixels, pics[i].palette));
    if (i != 1) fs::copy_file(dir / ("s-" + std::to_string(i + 1) + ".png"), dir / ("gap-" + std::to_string(i + 7) + ".png"));
  }
  fs::create_directory(dir / "folder/sub.png");  // not a picture: left out
  std::FILE* note = std::fopen((dir / "folder/notes.txt").c_str(), "w");
  std::fclose(note);
  struct Case {
    std::string frames, rate;
    long long frameCount, code;
    std::vector<int> order;
  } cases[] = {
      {Quote(dir / "s-%d.png"), "--rate 15", 4, -6667, {0, 1, 2, 3}},
      {Quote(dir / "s-%d.png"), "--rate p6666", 4, -6666, {0, 1, 2, 3}},
      {Quote(dir / "s-3.png") + " " + Quote(dir / "s-1.png"), "--rate 12.5", 2, -8000, {2, 0}},
      {Quote(dir / "s-%d.png"), "--rate 0", 4, 0, {0, 1, 2, 3}},
      {"--start 2 " + Quote(dir / "s-%d.png"), "", 3, -6667, {1, 2, 3}},
      {Quote(dir / "folder"), "", 4, -6667, {3, 1, 0, 2}},
      {"--start 7 --allow-gaps " + Quote(dir / "gap-%d.png"), "", 3, -6667, {0, 2, 3}},
      {"--allow-gaps " + Quote(dir / "gap-%d.png"), "", 3, -6667, {0, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames + " " + c.rate);
    fs::remove_all(dir / "out");
    RunResult e = Vexla("encode " + c.rate + " " + c.frames + " -o " + Quote(dir / "m.vxl"));
    ASSERT_EQ(e.status, 0) << e.out;
    RunResult info = Vexla("info --json " + Quote(dir / "m.vxl"));
    EXPECT_EQ(JsonNumber(info.out, "frame_count"), c.frameCount) << info.out;
    EXPECT_EQ(JsonNumber(info.out, "frame_rate_code"), c.code) << info.out;
    ASSERT_EQ(Vexla("dump " + Quote(dir / "m.vxl") + " " + Quote(dir / "out")).status, 0);
    for (size_t i = 0; i < c.order.size(); ++i)
      EXPECT_EQ(clitest::ReadPng(Frame(dir / "out", i)).pixels, pics[c.order[i]].pixels) << i;
  }
}

// The movie does not depend on the number of threads: true-colour pictures
// of two scenes, with and without dithering, with a quality bound and a
// rate to fit, come out byte for byte the same on 1 thread and on 7.
TEST(Encode, TheMovieIsTheSameOnAnyNumberOfThreads) {
  TempDir dir;
  const uint32_t w = 96, h = 64;
  std::mt19937 rng(12);
  for (int f = 0; f < 9; ++f) {
    std::vector<uint8_t> rgb(size_t{w} * h * 3);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
          const double v = f < 5 ? 120 + 90 * std::sin(x * 0.05 * (c + 1) + f * 0.3) * std::cos(y * 0.04)
                                 : 40 + 200.0 * ((x + 2 * y + 17 * c + 5 * f) % 97) / 97;
          rgb[3 * (size_t{y} * w + x) + c] = static_cast<uint8_t>(std::clamp(int(v) + int(rng() % 7) - 3, 0, 255));
        }
    char name[32];
    std::snprintf(name, sizeof name, "t-%d.png", f);
    ASSERT_TRUE(fixtures::WritePng(dir / name, w, h, PNG_COLOR_TYPE_RGB, rgb));
  }
  for (const char* options : {"--palette scene", "--palette scene --dither", "--quality 12 --max-rate 60000"}) {
    SCOPED_TRACE(options);
    std::vector<uint8_t> movies[2];
    for (int k = 0; k < 2; ++k) {
      const std::string movie = dir / ("m" + std::to_string(k) + ".vxl");
      RunResult e = Vexla("encode --threads " + std::string(k ? "7 " : "1 ") + options + " " + Quote(dir / "t-%d.png") +
                          " -o " + Quote(movie));
      ASSERT_EQ(e.status, 0) << e.out;
      std::FILE* f = std::fopen(movie.c_str(), "rb");
      ASSERT_NE(f, nullptr);
      movies[k].resize(fs::file_size(movie));
      ASSERT_EQ(std::fread(movies[k].data(), 1, movies[k].size(), f), movies[k].size());
      std::fclose(f);
    }
    EXPECT_EQ(movies[0], movies[1]);
  }
}

// On a terminal a progress bar is drawn on standard error and wiped before
// the summary; into a pipe only the summary is written.
TEST(Encode, ProgressBarOnlyOnATerminal) {
  TempDir dir;
  WritePalettePictures(dir, MakePalettePictures(32, 32, 6, 2), 32, 32);
  const std::string command = std::string("VEXLA_BACKEND=headless ") + VEXLA_CLI + " encode " +
                              Quote(dir / "in-%03d.png") + " -o " + Quote(dir / "m.vxl");
  // script(1) runs the command on a pseudo-terminal of its own.
  RunResult tty = fixtures::Run("script -qec \"" + command + "\" /dev/null");
  ASSERT_EQ(tty.status, 0) << tty.out;
  EXPECT_NE(tty.out.find("\rreading"), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find("[==============================] 100%"), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find("\r\033[K"), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find("frames       6, 32 x 32"), std::string::npos) << tty.out;
  RunResult pipe = fixtures::Run(command);
  ASSERT_EQ(pipe.status, 0) << pipe.out;
  EXPECT_EQ(pipe.out.find('\r'), std::string::npos) << pipe.out;
  EXPECT_EQ(pipe.out.find("[="), std::string::npos) << pipe.out;
  EXPECT_NE(pipe.out.find("frames       6, 32 x 32"), std::string::npos) << pipe.out;
}
