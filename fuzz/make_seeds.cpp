// Writes the fuzzers' seed corpora, each in its own folder of DIR: small
// movies of our own writer that reach every block kind, palette chunks,
// height modes, a ring record and odd sizes (movie/), opened in each of the
// ways the movie target chooses; and the pieces of those movies in the
// input layouts of the focused targets: trees sections (trees/), one
// frame's video data with its trees (video/), audio chunks (audio/),
// palette chunks (palette/) and frame records with their tracks (records/).
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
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

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t w;
  std::memcpy(&w, b.data() + at, 4);
  return w;
}

void PutWord(std::vector<uint8_t>& out, uint32_t w) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
}

void Append(std::vector<uint8_t>& out, const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); }

// A movie made by the encoder, taken apart again.
struct Parts {
  std::vector<uint8_t> bytes;
  uint32_t width, height, n, treeBytes;
  uint32_t treeSize[4];
  size_t treesAt, recordsAt;
  std::vector<uint32_t> sizes;
  std::vector<uint8_t> types;

  explicit Parts(std::vector<uint8_t> b) : bytes(std::move(b)) {
    width = Word(bytes, 4);
    height = Word(bytes, 8);
    n = Word(bytes, 12) + (Word(bytes, 20) & 1);
    treeBytes = Word(bytes, 52);
    for (int k = 0; k < 4; ++k) treeSize[k] = Word(bytes, 56 + 4 * k);
    for (uint32_t i = 0; i < n; ++i) sizes.push_back(Word(bytes, 104 + 4 * i));
    types.assign(bytes.begin() + 104 + 4 * n, bytes.begin() + 104 + 5 * n);
    treesAt = 104 + 5 * size_t{n};
    recordsAt = treesAt + treeBytes;
  }
  size_t RecordAt(uint32_t i) const {
    size_t at = recordsAt;
    for (uint32_t k = 0; k < i; ++k) at += sizes[k];
    return at;
  }
  // Where the video data of record i starts, past its palette and audio chunks.
  size_t VideoAt(uint32_t i) const {
    size_t p = RecordAt(i);
    if (types[i] & 1) p += 4u * bytes[p];
    for (int t = 0; t < 7; ++t)
      if (types[i] & (2u << t)) p += Word(bytes, p);
    return p;
  }
  void PutTrees(std::vector<uint8_t>& out) const {
    for (uint32_t s : treeSize) PutWord(out, s);
    PutWord(out, treeBytes);
    Append(out, bytes.data() + treesAt, treeBytes);
  }
};

bool Save(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string error;
  if (WriteFile(path, bytes, &error)) return true;
  std::fprintf(stderr, "make_seeds: %s\n", error.c_str());
  return false;
}

// The focused targets' seeds from one movie.
bool PiecesOf(const std::string& dir, const std::string& name, const Parts& m, const EncoderOptions& o) {
  std::vector<uint8_t> trees;
  m.PutTrees(trees);
  const size_t v = m.VideoAt(0);
  Append(trees, m.bytes.data() + v, m.RecordAt(0) + m.sizes[0] - v);
  if (!Save(dir + "/trees/" + name, trees)) return false;
  for (uint32_t i = 0; i < m.n && i < 3; ++i) {
    for (uint8_t layout : {0, 1 | 8, 2 | 4}) {
      std::vector<uint8_t> video{static_cast<uint8_t>(m.width / 4 - 1), static_cast<uint8_t>(m.height / 4 - 1), layout};
      m.PutTrees(video);
      const size_t at = m.VideoAt(i);
      Append(video, m.bytes.data() + at, m.RecordAt(i) + m.sizes[i] - at);
      if (!Save(dir + "/video/" + name + "-" + std::to_string(i) + "-" + std::to_string(layout), video)) return false;
    }
  }
  // The records with their tracks, as the records target reads them.
  std::vector<uint8_t> records;
  for (int t = 0; t < 7; ++t) {
    const uint32_t fmt = Word(m.bytes, 72 + 4 * t);
    records.push_back(static_cast<uint8_t>((fmt & 0x40000000u ? 1 : 0) | (fmt & 0x80000000u ? 2 : 0) |
                                           (fmt & 0x10000000u ? 4 : 0) | (fmt & 0x20000000u ? 8 : 0)));
    const uint32_t most = Word(m.bytes, 24 + 4 * t);
    records.push_back(static_cast<uint8_t>(most));
    records.push_back(static_cast<uint8_t>(most >> 8));
  }
  records.push_back(o.ring ? 1 : 2);
  for (uint32_t i = 0; i < m.n && i < 8; ++i) {
    records.push_back(m.types[i]);
    records.push_back(static_cast<uint8_t>(m.sizes[i]));
    records.push_back(static_cast<uint8_t>(m.sizes[i] >> 8));
    Append(records, m.bytes.data() + m.RecordAt(i), m.sizes[i]);
  }
  return Save(dir + "/records/" + name, records);
}

// Audio chunks of each format, and palette chunks.
bool Chunks(const std::string& dir) {
  int n = 0;
  for (int bits = 0; bits < 4; ++bits) {
    const bool stereo = bits & 1, sixteen = bits & 2;
    for (size_t frames : {1u, 37u, 700u}) {
      std::vector<uint8_t> pcm(frames * (stereo ? 2 : 1) * (sixteen ? 2 : 1));
      for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(128 + 50 * ((i / 9) % 3) - 50 + i % 5);
      std::vector<uint8_t> seed{static_cast<uint8_t>(bits)};
      PutWord(seed, static_cast<uint32_t>(pcm.size()));
      seed.push_back(static_cast<uint8_t>(n * 37));
      seed.push_back(0);
      const std::vector<uint8_t> stream = CompressAudio(pcm, stereo, sixteen);
      Append(seed, stream.data(), stream.size());
      if (!Save(dir + "/audio/chunk-" + std::to_string(n++), seed)) return false;
    }
  }
  Palette black{}, ramp{}, shifted{};
  for (int i = 0; i < 768; ++i) {
    ramp[i] = Expand6(static_cast<uint8_t>(i / 3 & 63));
    shifted[i] = i < 300 ? ramp[i] : Expand6(static_cast<uint8_t>((i * 7) & 63));
  }
  const std::pair<const Palette*, const Palette*> changes[] = {{&black, &ramp}, {&ramp, &shifted}, {&shifted, &black}};
  n = 0;
  for (auto [from, to] : changes) {
    std::vector<uint8_t> chunk = EncodePaletteChange(*from, *to);
    // The seed byte, whether the palette was handed out already, the chunk
    // after its length byte.
    std::vector<uint8_t> seed{static_cast<uint8_t>(n * 3 + 1), static_cast<uint8_t>(n & 1)};
    Append(seed, chunk.data() + 1, chunk.size() - 1);
    if (!Save(dir + "/palette/change-" + std::to_string(n++), seed)) return false;
  }
  // Entries 0-15 rewritten, then copied from 0 on into 100-115: the copy
  // reads the previous palette, not the entries the chunk has just written.
  std::vector<uint8_t> reread{5, 0};
  for (int i = 0; i < 16; ++i) reread.insert(reread.end(), {0x3F, 0x20, 0x01});
  reread.insert(reread.end(), {0x80 | 83, 0x40 | 15, 0, 0xFF, 0x8F});
  if (!Save(dir + "/palette/copy-reads-previous", reread)) return false;
  return true;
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
  const std::string dir = argv[1];
  for (const char* sub : {"movie", "trees", "video", "audio", "palette", "records"})
    ::mkdir((dir + "/" + sub).c_str(), 0777);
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
    // The movie target opens a movie the way its header's Reserved word says.
    for (uint32_t choice : {0u, 1u, 2u | 16u, 4u | 32u, 8u | 1u | 32u, 64u, 128u, 128u | 256u | 1024u | 4u,
                            128u | 512u | 8u | 2u}) {
      std::vector<uint8_t> chosen = bytes;
      std::memcpy(chosen.data() + 100, &choice, 4);
      if (!Save(dir + "/movie/" + s.name + "-" + std::to_string(choice) + ".vxl", chosen)) return 1;
    }
    if (!PiecesOf(dir, s.name, Parts(bytes), o)) return 1;
    ++n;
  }
  return Chunks(dir) ? 0 : 1;
}
