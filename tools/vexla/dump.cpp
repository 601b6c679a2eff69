// vexla dump: every frame of a movie as an 8-bit palette PNG, decoded over
// the previous one as a player would.
#include <png.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"

namespace cli {
namespace {

// Printed to stdout with exit code 0 when help is asked for, but to stderr with exit code 2 on a
// wrong command line.
constexpr const char* kHelp =
    "usage: vexla dump MOVIE DIR\n"
    "\n"
    "Writes DIR/frame-00001.png, frame-00002.png, ... : one 8-bit palette PNG\n"
    "for each frame with the palette in effect for it, at the shown size (twice\n"
    "the stored rows in the interlaced and doubled modes), and DIR/track-N.wav\n"
    "for each sound track N (0-6) the header says has sound: the sound of\n"
    "frames 1 to the last, in the track's rate, channels and bits.  DIR is made\n"
    "if it does not exist.  The ring record is not dumped.\n";

// Expects `pixels` as height rows of exactly width bytes with no padding, and `palette` as 256
// consecutive three-byte entries. False can leave a partly written file behind.
bool WritePng(const std::string& path, const uint8_t* pixels, uint32_t width, uint32_t height,
              const uint8_t* palette) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A failed allocation stops here before png_jmpbuf touches a null png. Later libpng errors jump
  // back to this line, so both cases share one cleanup.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
  png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, pixels + size_t{y} * width);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Closing flushes buffered output, so a full disk may only show up here.
  return std::fclose(f) == 0;
}

// One track's sound as PCM WAV: 8-bit unsigned or 16-bit signed
// little-endian, as the movie holds it.
bool WriteWav(const std::string& path, const std::vector<uint8_t>& pcm, uint32_t format) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(format & TrackRateMask);
  info.channels = (format & TrackStereo) ? 2 : 1;
  info.format = SF_FORMAT_WAV | ((format & Track16Bit) ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_U8);
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  // The raw write passes the bytes through unconverted and returns a byte count. Empty sound skips
  // it and still gives a valid WAV with just a header.
  sf_count_t written = pcm.empty() ? 0 : sf_write_raw(f, pcm.data(), static_cast<sf_count_t>(pcm.size()));
  // The close comes first in the condition so that the file is closed even after a short write.
  return sf_close(f) == 0 && written == static_cast<sf_count_t>(pcm.size());
}

void Progress(uint32_t done, uint32_t total) {
  constexpr int kCells = 40;
  // For example, 30 of 120 gives 30 * 40 / 120 = 10 filled cells and 30 blanks. The product is
  // 64-bit so that large frame counts cannot overflow it, and a total of zero shows a full bar
  // instead of dividing.
  int filled = total ? static_cast<int>(uint64_t{done} * kCells / total) : kCells;
  std::fprintf(stderr, "\r[%.*s%*s] %u/%u", filled, "########################################", kCells - filled, "",
               done, total);
  if (done == total) std::fputc('\n', stderr);
}

}  // namespace

// Returns 0 on success, 1 when opening, reading or writing fails, and 2 for wrong usage. PNGs are
// written as frames are decoded, while sound is gathered in memory and written after the last
// frame.
int Dump(const Args& args) {
  std::vector<std::string> names;
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "vexla dump: unknown option '%s'\n\n%s", a.c_str(), kHelp);
      return 2;
    }
    names.push_back(a);
  }
  if (names.size() != 2) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  const std::string& dir = names[1];
  // Makes just the last path component; a missing parent is an error.
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "vexla dump: cannot make %s: %s\n", dir.c_str(), std::strerror(errno));
    return 1;
  }
  VexlaMovie* m = OpenForCommand(names[0], OpenWholeFile);
  if (!m) return 1;
  if (m->ReadFailed) {
    std::fprintf(stderr, "vexla dump: %s: the file ends before its last frame\n", names[0].c_str());
    VexlaClose(m);
    return 1;
  }
  const uint32_t width = m->Width, height = m->Height;  // the shown height
  // One buffer serves the whole run, because each frame is decoded over the one before. It must
  // not be resized once its pointer has been handed to the movie.
  std::vector<uint8_t> picture(size_t{width} * height + 1, 0);  // +1: never a zero-size buffer
  VexlaToBuffer(m, 0, 0, static_cast<int32_t>(width), height, picture.data(), 0);
  const bool tty = ::isatty(2);
  int status = 0;
  // The tracks the header says have sound, whether or not they can play here.
  std::vector<uint8_t> sound[7], chunk;
  for (uint32_t i = 0; i < m->FrameCount; ++i) {
    for (int t = 0; t < 7; ++t) {
      if (!VexlaSoundInTrack(m, VexlaTrackFlag(t))) continue;
      // The extra byte keeps the buffer non-empty when the track's largest chunk is 0.
      chunk.resize(size_t{m->TrackChunkMax[t]} + 1);
      uint32_t n = VexlaGetTrackData(m, chunk.data(), VexlaTrackFlag(t));
      if (n != 0xFFFFFFFFu) sound[t].insert(sound[t].end(), chunk.begin(), chunk.begin() + n);
    }
    VexlaDoFrame(m);
    if (m->ReadFailed) {
      std::fprintf(stderr, "vexla dump: %s: reading frame %u failed\n", names[0].c_str(), i + 1);
      status = 1;
      break;
    }
    char file[32];
    std::snprintf(file, sizeof file, "/frame-%05u.png", i + 1);
    // The palette is taken from the movie again for each frame, after decoding, since it can
    // change along the way.
    if (!WritePng(dir + file, picture.data(), width, height, m->Palette)) {
      std::fprintf(stderr, "vexla dump: cannot write %s%s: %s\n", dir.c_str(), file, std::strerror(errno));
      status = 1;
      break;
    }
    if (tty) Progress(i + 1, m->FrameCount);
    VexlaNextFrame(m);
  }
  // A failure among the frames skips all the WAV files, and the first WAV that fails ends the
  // loop.
  for (int t = 0; status == 0 && t < 7; ++t) {
    if (!VexlaSoundInTrack(m, VexlaTrackFlag(t))) continue;
    std::string file = dir + "/track-" + std::to_string(t) + ".wav";
    if (!WriteWav(file, sound[t], m->TrackFormat[t])) {
      std::fprintf(stderr, "vexla dump: cannot write %s: %s\n", file.c_str(), sf_strerror(nullptr));
      status = 1;
    }
  }
  VexlaClose(m);
  return status;
}

}  // namespace cli
