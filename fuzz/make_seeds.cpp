// Writes the fuzzers' seed corpus: small movies of our own writer that reach
// every block kind, palette chunks, height modes, a ring record and odd sizes.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/writer/writer.h"

using namespace vexla::writer;

namespace {

// Builds a handful of tiny synthetic movies and writes each as a .vxl file into the folder given
// as the argument. For each row of its table, main fills the encoder options and any sound, takes
// the frames from Pictures, and passes the encoded bytes on to be written. Nothing is random, so
// the pictures and sound fed to the encoder are the same on each run. The first failure ends the
// program, leaving the files already written.
std::vector<Picture> Pictures(uint32_t w, uint32_t h, int frames, uint32_t seed) {
  std::vector<Picture> out;
  for (int f = 0; f < frames; ++f) {
    Picture p;
    p.pixels.resize(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        uint32_t v;
        // With h = 24, rows 0 to 7 are solid, 8 to 15 two-coloured and 16 to 23 detail.
        if (y < h / 3) v = 7;                                   // solid
        else if (y < 2 * h / 3) v = ((x + f) / 3 + y) & 1 ? 9 : 200;  // two colours
        else v = (x * 31 + y * 17 + f * 5 + seed) * 2654435761u >> 24;  // detail
        p.pixels[size_t{y} * w + x] = static_cast<uint8_t>(v);
      }
    for (int i = 0; i < 256; ++i) {
      // The red ramp moves by seed & 3 entries per frame, so seeds 0 and 4 keep one palette
      // throughout while the others change it with each frame.
      p.palette[3 * i] = Expand6(static_cast<uint8_t>((i + f * (seed & 3)) & 63));
      p.palette[3 * i + 1] = Expand6(static_cast<uint8_t>(i >> 2));
      p.palette[3 * i + 2] = Expand6(static_cast<uint8_t>(63 - (i & 63)));
    }
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  struct Seed {
    const char* name;
    uint32_t w, h;
    int frames;
    bool ring;
    uint32_t heightMode;
    int sound;  // 0 none; 1 8-bit mono compressed; 2 16-bit stereo compressed and 8-bit raw
  } seeds[] = {
      {"plain", 32, 24, 4, false, 0, 0},      {"ring", 24, 16, 5, true, 0, 1},
      {"interlaced", 20, 12, 3, false, 2, 0}, {"doubled", 16, 8, 3, false, 4, 2},
      {"odd", 37, 22, 3, false, 0, 1},        {"tiny", 4, 4, 2, true, 0, 2},
  };
  int n = 0;
  for (const auto& s : seeds) {
    EncoderOptions o;
    o.width = s.w;
    o.height = s.h;
    o.ring = s.ring;
    o.heightMode = s.heightMode;
    o.frameRate = -10000;  // 10 frames per second
    if (s.sound) {
      SoundInput a;
      a.format.rate = 8000;
      a.format.stereo = s.sound == 2;
      a.format.sixteen = s.sound == 2;
      // 800 sample frames at 8000 per second last a tenth of a second, one picture's time; the raw
      // track's 400 at 4000 match that.
      a.pcm.resize(size_t{800} * s.frames * a.format.FrameBytes());
      for (size_t i = 0; i < a.pcm.size(); ++i) a.pcm[i] = static_cast<uint8_t>(128 + 60 * ((i / 7) % 3) - 60);
      o.tracks[0] = a;
      if (s.sound == 2) {
        SoundInput raw;
        raw.format.rate = 4000;
        raw.format.compressed = false;
        raw.pcm.assign(size_t{400} * s.frames, 0x80);
        o.tracks[3] = raw;
      }
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!EncodeMovie(o, Pictures(s.w, s.h, s.frames, static_cast<uint32_t>(n)), &bytes, &error)) {
      std::fprintf(stderr, "make_seeds: %s: %s\n", s.name, error.c_str());
      return 1;
    }
    if (!WriteFile(std::string(argv[1]) + "/" + s.name + ".vxl", bytes, &error)) {
      std::fprintf(stderr, "make_seeds: %s\n", error.c_str());
      return 1;
    }
    ++n;
  }
  return 0;
}
