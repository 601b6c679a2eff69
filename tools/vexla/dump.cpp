// vexla dump: every frame of a movie as an 8-bit palette PNG, decoded over
// the previous one as a player would, and each sound track as a WAV file.
#include <png.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "frames.h"
#include "options.h"
#include "output.h"

namespace cli {
namespace {

// Steps through a movie in order, writes each wanted picture as a PNG while the sound gathers in
// the movie reader, then writes a WAV for each track that has sound. libpng and libsndfile write
// through callbacks into one OutputFile, which serves one output at a time: opened, filled,
// committed. Checks that can refuse the dump come before the folder is made. The names found at
// the start are compared at the end with those committed, which tells --force what to remove.
constexpr const char* kHelp =
    "usage: vexla dump [--force] [--frames A:B] [--rgb] [--max-frame-mib N] MOVIE DIR\n"
    "\n"
    "Writes DIR/frame-00001.png, frame-00002.png, ... : one 8-bit palette PNG\n"
    "for each frame with the palette in effect for it, at the shown size (twice\n"
    "the stored rows in the interlaced and doubled modes), and DIR/track-N.wav\n"
    "for each sound track N (0-6) the header says has sound: the sound of\n"
    "frames 1 to the last, in the track's rate, channels and bits.  The ring\n"
    "record is not dumped.\n"
    "\n"
    "DIR and its parents are made when they do not exist.  Each file is written\n"
    "under a temporary name and renamed when complete, so that a failure leaves\n"
    "no partial file.  A DIR that already holds frame-*.png or track-*.wav files\n"
    "is refused unless\n"
    "  --force              is given: the files of this dump replace them, and\n"
    "                       the others of those names are removed\n"
    "  --frames A:B         frames A to B only (from 1; A: or :B leave an end\n"
    "                       open), and the sound of those frames; the files keep\n"
    "                       their frame numbers\n"
    "  --rgb                true-colour PNGs (8 bits of red, green, blue) in\n"
    "                       place of palette PNGs\n"
    "  --max-frame-mib N    the largest frame buffer to decode into, in MiB\n"
    "                       (default 256)\n";

// "frame-NNNNN.png" (five digits or more) and "track-N.wav", N 0 to 6.
bool IsDumpName(const std::string& name) {
  // Tests the characters from `from` up to but not including `to`; an empty span is not a number,
  // hence the last test.
  auto digits = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
      if (name[i] < '0' || name[i] > '9') return false;
    return to > from;
  };
  // The length is tested first so that the subtractions cannot wrap: "frame-00001.png" has 6 + 5 +
  // 4 = 15 characters. --force deletes by this match, so loosening it would put other files in the
  // folder at risk.
  if (name.size() >= 15 && name.compare(0, 6, "frame-") == 0 && name.compare(name.size() - 4, 4, ".png") == 0)
    return name.size() - 10 >= 5 && digits(6, name.size() - 4);
  return name.size() == 11 && name.compare(0, 6, "track-") == 0 && name[6] >= '0' && name[6] <= '6' &&
         name.compare(7, 4, ".wav") == 0;
}

// State of one PNG, handed to libpng both as its write pointer and as its error pointer. It must
// outlive the png_struct.
struct PngWriter {
  OutputFile* out;
  std::string error;  // libpng's own message
  std::jmp_buf jump;
};

void PngWrite(png_structp png, png_bytep data, size_t size) {
  auto* w = static_cast<PngWriter*>(png_get_io_ptr(png));
  if (!w->out->Write(data, size)) png_error(png, "write failed");
}
// Given although it does nothing: without a flush function libpng falls back to its stdio one,
// which would take the PngWriter for a FILE.
void PngFlush(png_structp) {}
// libpng requires that an error handler does not return. The message is copied before the jump,
// and WritePng picks it up after setjmp.
void PngError(png_structp png, png_const_charp message) {
  auto* w = static_cast<PngWriter*>(png_get_error_ptr(png));
  w->error = message;
  std::longjmp(w->jump, 1);
}
// Replaces libpng's default handler, which would print warnings to standard error among the
// progress bar and messages.
void PngWarning(png_structp, png_const_charp) {}

// Writes one frame's PNG into `out`, with its palette or (`rgb`) in true
// colour; false with out.Error() set.
bool WritePng(OutputFile& out, const uint8_t* pixels, uint32_t width, uint32_t height, const uint8_t* palette,
              bool rgb) {
  PngWriter w{&out, {}, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Covers both failures, since info stays null when png is null; png_destroy_write_struct accepts
  // a pointer to a null png.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    out.Fail("libpng could not start");
    return false;
  }
  // Errors raised by the libpng calls below come back here through PngError, a failed OutputFile
  // write included, so those calls need no checks of their own.
  if (setjmp(w.jump)) {
    png_destroy_write_struct(&png, &info);
    out.Fail(w.error);  // the system's reason, when it was a write, came first
    return false;
  }
  png_set_write_fn(png, &w, PngWrite, PngFlush);
  // Level 1 is zlib's fastest: a dump may write thousands of pictures, and the level changes their
  // size, not their pixels.
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, width, height, 8, rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
  // The palette has to be set before png_write_info, which writes the chunks that precede the
  // picture data.
  if (!rgb) png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  std::vector<uint8_t> row(rgb ? size_t{width} * 3 : 0);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* p = pixels + size_t{y} * width;
    // A pixel is already one palette index of 8 bits, so the row goes out as it is, with no copy.
    if (!rgb) {
      png_write_row(png, p);
      continue;
    }
    // An index selects three bytes of the palette: pixel value 7 copies bytes 21 to 23 as red,
    // green and blue.
    for (uint32_t x = 0; x < width; ++x) std::memcpy(&row[3 * size_t{x}], &palette[3 * p[x]], 3);
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// libsndfile writes the WAV through these, into an OutputFile.
struct WavSink {
  OutputFile* out;
  // Where libsndfile's next write goes. OutputFile takes an offset with WriteAt, so the position
  // is kept here.
  sf_count_t pos = 0;
};
sf_count_t WavLength(void* user) { return static_cast<sf_count_t>(static_cast<WavSink*>(user)->out->Size()); }
// For SEEK_SET the offset is used unchanged. libsndfile seeks back to the header to fill in the
// lengths once the sound is written, so positions before the end must work.
sf_count_t WavSeek(sf_count_t offset, int whence, void* user) {
  auto* s = static_cast<WavSink*>(user);
  if (whence == SEEK_CUR) offset += s->pos;
  if (whence == SEEK_END) offset += static_cast<sf_count_t>(s->out->Size());
  return s->pos = offset;
}
// The sink is opened for writing, but the callback table has a place for reading; it answers that
// there is nothing.
sf_count_t WavRead(void*, sf_count_t, void*) { return 0; }
// A failed write answers 0 and leaves pos alone; libsndfile sees the short count and reports it to
// WriteWav.
sf_count_t WavWrite(const void* data, sf_count_t count, void* user) {
  auto* s = static_cast<WavSink*>(user);
  if (!s->out->WriteAt(static_cast<uint64_t>(s->pos), data, static_cast<size_t>(count))) return 0;
  s->pos += count;
  return count;
}
sf_count_t WavTell(void* user) { return static_cast<WavSink*>(user)->pos; }

// One track's sound as PCM WAV: 8-bit unsigned or 16-bit signed
// little-endian, as the movie holds it.
bool WriteWav(OutputFile& out, const std::vector<uint8_t>& pcm, uint32_t format) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(format & TrackRateMask);
  info.channels = (format & TrackStereo) ? 2 : 1;
  info.format = SF_FORMAT_WAV | ((format & Track16Bit) ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_U8);
  SF_VIRTUAL_IO io{WavLength, WavSeek, WavRead, WavWrite, WavTell};
  WavSink sink{&out};
  SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
  if (!f) {
    out.Fail(sf_strerror(nullptr));
    return false;
  }
  // The bytes already have the WAV's sample layout and go out unconverted. libsndfile takes raw
  // data in whole sample frames only, which is why Dump calls WholeSampleFrames first. An empty
  // track still gets a valid header.
  sf_count_t written = pcm.empty() ? 0 : sf_write_raw(f, pcm.data(), static_cast<sf_count_t>(pcm.size()));
  if (written != static_cast<sf_count_t>(pcm.size())) out.Fail(sf_strerror(f));
  // Closing writes the final header with the lengths, so a failure here spoils the file even when
  // the samples went out.
  if (sf_close(f) != 0) out.Fail("libsndfile could not finish the file");
  return out.Error().empty();
}

// "A:B", "A:", ":B" (1-based, A <= B); false when malformed.
bool ParseRange(const std::string& text, uint32_t* first, uint32_t* last) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  // At most ten digits are let through, so stoull cannot overflow; the value is then held to 1 to
  // UINT32_MAX.
  auto number = [](const std::string& t, uint32_t* out) {
    if (t.empty() || t.size() > 10 || t.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long long v = std::stoull(t);
    if (v == 0 || v > UINT32_MAX) return false;
    *out = static_cast<uint32_t>(v);
    return true;
  };
  const std::string a = text.substr(0, colon), b = text.substr(colon + 1);
  if (a.empty() && b.empty()) return false;
  if (!a.empty() && !number(a, first)) return false;
  // An end left out keeps the caller's value: with Dump's 1 and UINT32_MAX, "5:" means 5 to the
  // last frame and ":8" means 1 to 8.
  if (!b.empty() && !number(b, last)) return false;
  return *first <= *last;
}

}  // namespace

// Returns 0 when done, 1 when something could not be read or written, and 2 for a wrong command
// line. Sound can still be written when the pictures cannot, and the status is then 1.
int Dump(const Args& args) {
  std::vector<std::string> names;
  bool force = false, rgb = false;
  uint32_t first = 1, last = UINT32_MAX;
  uint64_t maxFrameBytes = kDefaultMaxFrameMiB << 20;
  const std::vector<Option> table = {
      Flag("--force", &force),
      Flag("--rgb", &rgb),
      {"--frames", nullptr, true,
       [&](const std::string& v) {
         return ParseRange(v, &first, &last) ? std::string()
                                             : std::string("--frames takes A:B, the first and last frame (from 1; A: or :B)");
       }},
      MaxFrameOption(&maxFrameBytes),
  };
  std::string why;
  switch (ParseOptions(args, table, &names, &why)) {
    case Parsed::kHelp:
      std::fputs(kHelp, stdout);
      return 0;
    case Parsed::kUsage:
      std::fprintf(stderr, "vexla dump: %s\n\n%s", why.c_str(), kHelp);
      return 2;
    case Parsed::kParsed:
      break;
  }
  if (names.size() != 2) {
    std::fprintf(stderr, "vexla dump: %s\n\n%s",
                 names.empty()       ? "a movie and a folder to write into are needed"
                 : names.size() == 1 ? "the folder to write into (DIR) is missing"
                                     : "one movie and one folder at a time",
                 kHelp);
    return 2;
  }
  const std::string& path = names[0];
  const std::string& dir = names[1];
  MovieCheck check = CheckMovie(path);
  if (!check.problem.empty()) {
    std::fprintf(stderr, "vexla dump: %s: %s\n", path.c_str(), check.problem.c_str());
    return 1;
  }
  // Refused before anything is made or removed.
  const std::vector<std::string> old = FilesNamedLike(dir, IsDumpName);
  if (!old.empty() && !force) {
    std::fprintf(stderr, "vexla dump: %s already holds %zu file%s of a dump (%s%s); use --force to replace them\n",
                 dir.c_str(), old.size(), old.size() == 1 ? "" : "s", old.front().c_str(),
                 old.size() > 1 ? ", ..." : "");
    return 1;
  }
  // A picture problem does not end the dump: the movie is opened with its last argument false, and
  // the frames are stepped through for their sound.
  const std::string pictureProblem = PictureProblem(check.header, maxFrameBytes, true);
  MovieFrames movie;
  if (!movie.Open(path, "vexla dump", pictureProblem.empty())) return 1;
  if (first > movie.FrameCount()) {
    std::fprintf(stderr, "vexla dump: %s: --frames starts at %u, but the movie has %u frames\n", path.c_str(), first,
                 movie.FrameCount());
    return 1;
  }
  int status = 0;
  if (!pictureProblem.empty()) {
    std::fprintf(stderr, "vexla dump: %s: %s; no frame is written\n", path.c_str(), pictureProblem.c_str());
    status = 1;
  }
  bool anyTrack = false;
  for (int t = 0; t < 7; ++t) anyTrack = anyTrack || movie.HasTrack(t);
  if (!pictureProblem.empty() && !anyTrack) return status;  // nothing to write: no folder is made

  std::string error;
  if (!MakeFolder(dir, &error)) {
    std::fprintf(stderr, "vexla dump: %s\n", error.c_str());
    return 1;
  }
  // Names that reached their place in this run; the removal at the end spares them.
  std::set<std::string> written;
  OutputFile out;
  auto commit = [&](const std::string& name) {
    if (out.Commit()) {
      written.insert(name);
      return true;
    }
    std::fprintf(stderr, "vexla dump: cannot write %s/%s: %s\n", dir.c_str(), name.c_str(), out.Error().c_str());
    return false;
  };
  auto start = [&](const std::string& name) {
    if (out.Open(dir + "/" + name)) return true;
    std::fprintf(stderr, "vexla dump: cannot write %s/%s: %s\n", dir.c_str(), name.c_str(), out.Error().c_str());
    return false;
  };
  const bool tty = ::isatty(2);
  // An open end is UINT32_MAX and comes down to the frame count here. As first is no greater than
  // last or the count, the range holds at least one frame.
  const uint32_t frames = std::min(movie.FrameCount(), last);
  bool failed = false;
  // The sound of the frames before the range is left out.
  size_t soundFrom[7] = {};
  for (uint32_t i = 0; i < frames && !failed; ++i) {
    // Taken before the first wanted frame is read, when the tracks hold the sound of earlier
    // frames alone. With --frames 3:5 this happens at i = 2, after two calls of Next.
    if (i + 1 == first)
      for (int t = 0; t < 7; ++t) soundFrom[t] = movie.Pcm(t).size();
    if (!movie.Next()) {
      failed = true;
      break;
    }
    // Frames before the range are still decoded, because a frame is drawn over the one before it.
    if (i + 1 < first) continue;
    if (!pictureProblem.empty()) continue;  // stepped through for the sound alone
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05u.png", i + 1);
    if (start(name)) {
      WritePng(out, movie.Pixels().data(), movie.Width(), movie.Height(), movie.Palette(), rgb);
      failed = !commit(name);
    } else {
      failed = true;
    }
    // The bar counts from the movie's first frame: with --frames 91:100 it starts at 91 of 100.
    if (tty) Progress(i + 1, frames);
  }
  for (int t = 0; !failed && t < 7; ++t) {
    if (!movie.HasTrack(t)) continue;
    const std::string name = "track-" + std::to_string(t) + ".wav";
    // Must come before the samples are read below, as it can shorten the track; a cut is reported
    // and makes the status 1.
    if (std::string cut = movie.WholeSampleFrames(t); !cut.empty()) {
      std::fprintf(stderr, "vexla dump: %s: %s\n", path.c_str(), cut.c_str());
      status = 1;
    }
    if (start(name)) {
      const std::vector<uint8_t>& pcm = movie.Pcm(t);
      // Copies the part from the range's start. The minimum guards against a start beyond the end,
      // which would make an invalid iterator pair.
      WriteWav(out, std::vector<uint8_t>(pcm.begin() + static_cast<ptrdiff_t>(std::min(soundFrom[t], pcm.size())), pcm.end()),
               movie.TrackFormat(t));
      failed = !commit(name);
    } else {
      failed = true;
    }
  }
  if (failed) status = 1;
  if (force) {
    // Clears what an earlier dump left and this one did not write: with frames 1 to 10 in the
    // folder, --frames 3:4 leaves 3 and 4.
    for (const std::string& name : old)
      if (!written.count(name)) ::unlink((dir + "/" + name).c_str());
  }
  return status;
}

}  // namespace cli
