// vexla encode: a movie from PNG pictures and sound files.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "encode.h"
#include "options.h"
#include "output.h"

namespace cli {
namespace {

namespace w = vexla::writer;

// Turns a command line into a movie: options, picture names, sound, pictures, encoding in memory,
// writing, then a summary. The encoder options are filled along the way, and the order matters:
// the number of names gives the movie's length, the sound is fitted to it, and the picture size is
// known only after reading. Times are counted in units of 10 microseconds. WriteMovie puts the
// finished bytes on disk and can have them checked before they take their name. Command line
// mistakes return 2, later failures 1.
constexpr const char* kHelp =
    "usage: vexla encode [OPTIONS] FRAMES... -o MOVIE\n"
    "\n"
    "Makes a movie of PNG pictures, in the order given.  FRAMES are file names,\n"
    "folders (their PNG files in name order) or printf-style patterns such as\n"
    "shot-%04d.png (%d, %4d or %04d; %% for a percent sign), which stand for\n"
    "the files numbered from 0 or 1, whichever exists, to the last (a gap in\n"
    "the numbers is an error).  Every picture must have the size of the first.\n"
    "8-bit (and smaller) palette PNGs are taken exactly, their palettes rounded\n"
    "to the movie's 6-bit components.  When any picture is true-colour or grey,\n"
    "all are quantised to 256 colours; transparency is blended onto black.\n"
    "The movie is written under a temporary name in the same folder and takes\n"
    "its name only once it is complete.\n"
    "\n"
    "Pictures:\n"
    "  -o, --output MOVIE     the movie to write (replaced if it exists)\n"
    "  FOLDER                 a folder stands for its PNG files in name order\n"
    "  --start N              patterns start at number N (default 0 or 1)\n"
    "  --allow-gaps           a pattern goes on past missing numbers (else a\n"
    "                         gap is an error)\n"
    "  --palette movie|scene  quantising: one palette for the whole movie\n"
    "                         (default), or a new one at each change of scene\n"
    "                         (a third of the pixels changing colour coarsely)\n"
    "  --dither               quantising: diffuse the colour error\n"
    "                         (Floyd-Steinberg); default nearest colours\n"
    "  --interlace, --double  store the even rows only (half the height); the\n"
    "                         movie is shown with every second line left as it\n"
    "                         is (interlaced) or with each row twice (doubled)\n"
    "  --rate R               frames per second: R a number (15, 12.5, 29.97);\n"
    "                         pN a period of N x 10 microseconds, as the header\n"
    "                         stores it (p6666 = 15.0015 per second); 0 as fast\n"
    "                         as possible.  Default 15 (p6667)\n"
    "  --loop                 add a ring record, so that the movie loops seamlessly\n"
    "\n"
    "Quality:\n"
    "  --quality Q            near-lossless: no shown pixel's red, green or blue\n"
    "                         differs by more than Q (0-255, 8-bit levels) from\n"
    "                         the picture's; blocks are then kept from the frame\n"
    "                         before, filled with one colour or drawn with two\n"
    "                         wherever that stays within Q.  Default 0: every\n"
    "                         picture comes back exactly\n"
    "  --max-rate BYTES_PER_S make the movie play without skips when read at\n"
    "                         this speed: every second (and, with sound, every\n"
    "                         burst of frames) is kept within 85% of it, the\n"
    "                         rest left for decoding; larger errors are allowed\n"
    "                         in the heaviest frames only, as far as needed\n"
    "\n"
    "Sound:\n"
    "  --track N=FILE         sound for track N (0-6): any file libsndfile reads\n"
    "                         (WAV, FLAC, Ogg...)\n"
    "  --track-format N=RATE,BITS,CHANNELS\n"
    "                         the track's format (BITS 8 or 16, CHANNELS 1 or 2;\n"
    "                         RATE 0 or BITS/CHANNELS empty keep the file's).\n"
    "                         Default the file's own: its rate, 8 bits for 8-bit\n"
    "                         files and 16 otherwise, mono or stereo (more\n"
    "                         channels mixed to stereo).  Other rates are\n"
    "                         converted with libsamplerate's best converter\n"
    "                         Sound keeps its level; samples past full scale are\n"
    "                         clipped, and the summary counts them.  Each track\n"
    "                         lasts as long as the pictures: a shorter sound is\n"
    "                         padded with silence, a longer one cut at the end\n"
    "                         of the last picture (the summary says how much)\n"
    "  --hold-last-frame      keep a longer sound: the last picture stays on\n"
    "                         (as empty frames) until the sound ends\n"
    "  --raw-sound            plain sound chunks (default: compressed, lossless)\n"
    "  --sound-lead MS        sound carried ahead of the picture (default 300)\n"
    "\n"
    "Work:\n"
    "  --threads N            threads to work on (default: one per core); the\n"
    "                         movie is the same whatever the number\n"
    "\n"
    "Checking:\n"
    "  --verify               decode the written movie with the library before\n"
    "                         it takes its name, and check every frame against\n"
    "                         its picture (within the error bound) and every\n"
    "                         track against the converted sound; a movie that\n"
    "                         fails is not kept\n"
    "\n"
    "A progress bar goes to standard error when it is a terminal; a summary\n"
    "goes to standard output.  Exit status 0 done, 1 an input that cannot be\n"
    "read or a movie that cannot be made, 2 a wrong command line.\n";

// Prints the reason with the whole help and returns the exit status, so that callers can write
// return Usage(...).
int Usage(const std::string& message) {
  std::fprintf(stderr, "vexla encode: %s\n\n%s", message.c_str(), kHelp);
  return 2;
}

// "15", "29.97": frames per second; "p6666": a period in 10 µs units; "0":
// untimed.  The FrameRate code is the negated period.
bool ParseRate(const std::string& text, int32_t* code) {
  unsigned long long v = 0;
  if (!text.empty() && text[0] == 'p') {
    // A period of 0 is refused, since code 0 already means untimed; the upper limit keeps the
    // negated value within int32_t.
    if (!ParseNumber(text.substr(1), 0x7FFFFFFF, &v) || v == 0) return false;
    *code = -static_cast<int32_t>(v);
    return true;
  }
  // strtod would also take leading blanks, signs, "inf" and "nan"; asking for a digit or a point
  // first keeps those out.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) return false;
  char* end = nullptr;
  double fps = std::strtod(text.c_str(), &end);
  if (*end || !std::isfinite(fps) || fps < 0) return false;
  // Handled before the division below, which would otherwise divide by zero.
  if (fps == 0) {
    *code = 0;
    return true;
  }
  // "15" gives 6666.67, rounded to 6667 and stored as -6667; "29.97" gives 3337. Rates above
  // 200000 round to a period of 0 and are refused, as are rates so low that the period passes 31
  // bits.
  double period = std::round(100000.0 / fps);
  if (period < 1 || period > 0x7FFFFFFF) return false;
  *code = -static_cast<int32_t>(period);
  return true;
}

// The movie goes to a temporary name in its folder and is renamed when
// complete.  Stopping signals wait until the file is in place or removed,
// so that Ctrl-C leaves no half-written movie either.
// `verify`, when given, checks the written file under its temporary name
// before the rename; when it fails nothing is left.
bool WriteMovie(const std::string& path, const std::vector<uint8_t>& bytes,
                const std::function<bool(const std::string& written, std::string* why)>& verify, std::string* error) {
  sigset_t stop, before;
  sigemptyset(&stop);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stop, sig);
  ::sigprocmask(SIG_BLOCK, &stop, &before);
  OutputFile file;
  bool ok = file.Open(path) && file.Write(bytes.data(), bytes.size());
  std::string why;
  // The check reads the file by its temporary name, so a movie already at `path` is untouched when
  // it fails.
  if (ok && verify && !verify(file.TemporaryPath(), &why)) {
    *error = path + ": --verify found the written movie wrong, so it is not kept: " + why;
    // Discarded before the signal mask is restored: a waiting Ctrl-C may end the process at that
    // very call, and the temporary file must be gone by then.
    file.Discard();
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return false;
  }
  // Commit is tried only after a complete write; a failure of either ends in the one message and
  // Discard below.
  ok = ok && file.Commit();
  if (!ok) {
    *error = "cannot write " + path + ": " + file.Error();
    file.Discard();
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return ok;
}

// A progress line on standard error, redrawn in place. It prints nothing when standard error is
// not a terminal, so redirected output holds messages only.
class Bar {
 public:
  Bar() : tty_(::isatty(2)) {}
  void Show(const std::string& what, uint32_t done, uint32_t total) {
    if (!tty_) return;
    constexpr int kCells = 30;
    // The product is taken in 64 bits, as done * 30 could pass 32. 50 of 200 fills 7 of the 30
    // cells; a total of 0 counts as finished and fills the bar.
    const int filled = total ? static_cast<int>(uint64_t{done} * kCells / total) : kCells;
    std::string line = "\r" + what;
    // Pads the label to 24 characters, the carriage return included, so that the bar stays in one
    // column while shorter labels change.
    line.resize(std::max<size_t>(line.size(), 24), ' ');
    line += " [" + std::string(filled, '=') + std::string(kCells - filled, ' ') + "] ";
    line += std::to_string(total ? uint64_t{done} * 100 / total : 100) + "%";
    std::fputs(line.c_str(), stderr);
    shown_ = true;
  }
  void End() {
    // Goes back to the start and erases the line, so that what is printed next does not run into
    // the bar. Calling it again does nothing until Show draws once more.
    if (shown_) std::fputs("\r\033[K", stderr);
    shown_ = false;
  }

 private:
  bool tty_;
  bool shown_ = false;
};

// What the command line said of one track. An empty file means that no --track named it, and
// formatGiven catches a format given twice or without a sound.
struct Track {
  std::string file;
  encode::TrackWish wish;
  bool formatGiven = false;
};

// "N=..." for a track option: the track number and the text after '='.
bool TrackArgument(const std::string& value, int* track, std::string* rest) {
  // Accepts one digit, '=' and at least one more character: "3=a.wav" gives track 3 and "a.wav". A
  // file name may itself contain '=', as the rest is taken whole.
  if (value.size() < 3 || value[1] != '=' || value[0] < '0' || value[0] > '6') return false;
  *track = value[0] - '0';
  *rest = value.substr(2);
  return !rest->empty();
}

bool ParseTrackFormat(const std::string& text, encode::TrackWish* wish) {
  // Empty parts are kept, so "22050,,1" splits into "22050", "" and "1": rate and channels are set
  // and the bits stay as they were in `wish`.
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == ',') parts.emplace_back();
    else parts.back() += c;
  }
  if (parts.size() != 3) return false;
  unsigned long long v = 0;
  if (!parts[0].empty()) {
    // The rate shares its word with the format flags, so the largest value allowed is the mask of
    // its bits.
    if (!ParseNumber(parts[0], w::kTrackRateMask, &v)) return false;
    wish->rate = static_cast<uint32_t>(v);
  }
  if (!parts[1].empty()) {
    if (!ParseNumber(parts[1], 16, &v) || (v != 8 && v != 16)) return false;
    wish->bits = static_cast<uint32_t>(v);
  }
  if (!parts[2].empty()) {
    if (!ParseNumber(parts[2], 2, &v) || v == 0) return false;
    wish->channels = static_cast<uint32_t>(v);
  }
  return true;
}

std::string Rate(int32_t code) {
  if (code == 0) return "as fast as possible";
  // A positive code is in milliseconds and a negative one in units of 10 microseconds: 40 gives
  // 4000 units and 25 frames per second, -6667 prints as 15. Negating after the change to double
  // also works for the lowest int32_t.
  double period = code > 0 ? code * 100.0 : -double(code);
  char text[64];
  std::snprintf(text, sizeof text, "%.4g frames per second", 100000.0 / period);
  return text;
}

}  // namespace

// Everything up to the picture names is checked before a sound or picture is read, so a slip in
// the command line costs no work. The output path is not written until the encoding has succeeded.
int Encode(const Args& args) {
  std::vector<std::string> frames;
  std::string output;
  w::EncoderOptions o;
  // The same code that ParseRate gives for "15".
  o.frameRate = -6667;
  o.soundLeadMs = 300;
  encode::QuantiseOptions q;
  // hardware_concurrency may answer 0 when the number is unknown; at least one thread is needed.
  q.threads = std::max(1u, std::thread::hardware_concurrency());
  encode::FrameOptions frameOptions;
  Track tracks[7];
  bool raw = false, interlace = false, doubled = false, hold = false, verify = false;
  // The options, one entry each: a value-taking option's function gets its
  // value and says what is wrong with it, if anything.
  auto number = [](unsigned long long low, unsigned long long high, auto store, std::string message) {
    // Captures by value, because the limits, the message and `store` are parameters of a call that
    // has returned by the time the option is parsed. `store` itself holds references to Encode's
    // variables.
    return [=](const std::string& v) {
      unsigned long long n = 0;
      if (!ParseNumber(v, high, &n) || n < low) return message;
      store(n);
      return std::string();
    };
  };
  auto track = [&](bool format) {
    // `format` is captured by value, since it is a parameter of the outer call; the tracks are
    // Encode's own and are reached by reference.
    return [&, format](const std::string& v) -> std::string {
      const std::string name = format ? "--track-format" : "--track";
      int t = 0;
      std::string rest;
      if (!TrackArgument(v, &t, &rest))
        return name + " takes N=" + (format ? "RATE,BITS,CHANNELS" : "FILE") + " with N 0 to 6";
      if (!format) {
        // A second file for the same track is refused with both names shown, rather than quietly
        // replacing the first.
        if (!tracks[t].file.empty())
          return "--track " + std::to_string(t) + "= is given twice (" + tracks[t].file + " and " + rest + ")";
        tracks[t].file = rest;
        return "";
      }
      if (tracks[t].formatGiven) return "--track-format " + std::to_string(t) + "= is given twice";
      if (!ParseTrackFormat(rest, &tracks[t].wish))
        return "--track-format " + v + ": give RATE,BITS,CHANNELS, e.g. 22050,8,1 (BITS 8 or 16, CHANNELS 1 or 2)";
      tracks[t].formatGiven = true;
      return "";
    };
  };
  const std::vector<Option> table = {
      {"--output", "-o", true,
       [&](const std::string& v) {
         output = v;
         return v.empty() ? std::string("-o needs the movie's name") : std::string();
       }},
      {"--palette", nullptr, true,
       [&](const std::string& v) {
         q.scenePalettes = v == "scene";
         return v == "movie" || v == "scene" ? std::string() : std::string("--palette takes movie or scene");
       }},
      Flag("--dither", &q.dither),
      Flag("--interlace", &interlace),
      Flag("--double", &doubled),
      Flag("--loop", &o.ring),
      Flag("--raw-sound", &raw),
      Flag("--hold-last-frame", &hold),
      Flag("--verify", &verify),
      Flag("--allow-gaps", &frameOptions.allowGaps),
      {"--threads", nullptr, true,
       number(1, 1024, [&](unsigned long long n) { q.threads = static_cast<uint32_t>(n); },
              "--threads takes a number of threads, 1 or more")},
      {"--start", nullptr, true,
       number(0, 0x7FFFFFFF, [&](unsigned long long n) { frameOptions.start = static_cast<long>(n); },
              "--start takes the number of the first picture")},
      {"--rate", nullptr, true,
       [&](const std::string& v) {
         return ParseRate(v, &o.frameRate)
                    ? std::string()
                    : std::string("--rate takes frames per second (15, 29.97), pN for a period of N x 10 us, or 0");
       }},
      {"--quality", nullptr, true,
       number(0, 255, [&](unsigned long long n) { o.maxError = static_cast<uint32_t>(n); },
              "--quality takes an error bound of 0 to 255")},
      {"--max-rate", nullptr, true,
       number(1, 0xFFFFFFFFu, [&](unsigned long long n) { o.maxRate = static_cast<uint32_t>(n); },
              "--max-rate takes a number of bytes per second")},
      {"--sound-lead", nullptr, true,
       number(0, 10000, [&](unsigned long long n) { o.soundLeadMs = static_cast<uint32_t>(n); },
              "--sound-lead takes milliseconds (0 to 10000)")},
      {"--track", nullptr, true, track(false)},
      {"--track-format", nullptr, true, track(true)},
  };
  std::string why;
  switch (ParseOptions(args, table, &frames, &why)) {
    case Parsed::kHelp:
      std::fputs(kHelp, stdout);
      return 0;
    case Parsed::kUsage:
      return Usage(why);
    case Parsed::kParsed:
      break;
  }
  if (output.empty()) return Usage("name the movie to write with -o MOVIE");
  if (frames.empty()) return Usage("give the pictures");
  if (interlace && doubled) return Usage("--interlace and --double exclude each other");
  // Checked after the whole command line is read, because --track-format may stand before its
  // --track.
  for (int t = 0; t < 7; ++t)
    if (tracks[t].formatGiven && tracks[t].file.empty())
      return Usage("--track-format " + std::to_string(t) + ": track " + std::to_string(t) + " has no --track");

  Bar bar;
  std::string error;
  // Clears the bar before printing and returns 1, so that a failing step can end with return
  // fail(...).
  auto fail = [&](const std::string& message) {
    bar.End();
    std::fprintf(stderr, "vexla encode: %s\n", message.c_str());
    return 1;
  };
  std::vector<std::string> names;
  if (!encode::ExpandFrames(frames, frameOptions, &names, &error)) return fail(error);
  // The movie replaces whatever has its name, so writing it would destroy this source picture.
  for (const std::string& name : names)
    if (name == output) return fail(output + " is one of the pictures");

  // Sound first: a missing file is found before the pictures are read.
  // Timed movies get sound of the pictures' length: a longer sound is cut
  // at the end of the last picture (and read no further), unless
  // --hold-last-frame shows the last picture until the sound ends; a
  // shorter one is padded with silence.
  const uint64_t period = o.frameRate > 0 ? uint64_t(o.frameRate) * 100 : o.frameRate < 0 ? uint64_t(-int64_t{o.frameRate}) : 0;
  // 150 pictures at 6667 make 1000050 units, a little over 10 seconds.
  const uint64_t pictureTime = uint64_t{names.size()} * period;  // 10 us units
  encode::SoundReport sounds[7];
  for (int t = 0; t < 7; ++t) {
    if (tracks[t].file.empty()) continue;
    w::SoundInput s;
    // An untimed movie and --hold-last-frame both need the whole sound, so no limit is set for
    // them.
    const uint64_t limit = period && !hold ? pictureTime : UINT64_MAX;
    if (!encode::ReadSound(tracks[t].file, tracks[t].wish, !raw, limit, &s, &sounds[t], &error)) return fail(error);
    // A track without a file keeps an empty optional; the loops below skip it by that.
    o.tracks[t] = std::move(s);
  }
  std::vector<std::string> soundNotes;
  if (period) {
    // Lengths below a tenth of a second are shown in milliseconds: 0.034 prints as "34.0 ms", 2.5
    // as "2.50 s".
    auto seconds = [](double s) {
      char text[32];
      if (s < 0.1) std::snprintf(text, sizeof text, "%.1f ms", s * 1000);
      else std::snprintf(text, sizeof text, "%.2f s", s);
      return std::string(text);
    };
    if (hold) {
      // Starts at the number of pictures, so a shorter sound cannot make the hold negative.
      uint64_t longest = names.size();  // in frames
      for (int t = 0; t < 7; ++t) {
        if (!o.tracks[t]) continue;
        const w::SoundInput& s = *o.tracks[t];
        const uint64_t n = s.pcm.size() / s.format.FrameBytes();
        // Sample frames turned into picture periods: 10 seconds at 22050 Hz are 220500 sample
        // frames, just under 150 periods of 6667. With 100 pictures the last one is then held for
        // about 50 more frames.
        longest = std::max<uint64_t>(longest, encode::MulDiv(n, 100000, period * s.format.rate, true));
      }
      // Keeps the number of held frames within the 32 bits it is stored in.
      if (longest >= 0xFFFFFFF0u) return fail("the sound is too long to hold the last picture for");
      o.holdFrames = static_cast<uint32_t>(longest - names.size());
    }
    // Worked out after the hold is known, so that padding reaches the end of the held frames too.
    const uint64_t movieTime = (uint64_t{names.size()} + o.holdFrames) * period;
    for (int t = 0; t < 7; ++t) {
      if (!o.tracks[t]) continue;
      w::SoundInput& s = *o.tracks[t];
      // The sample frames that fill the movie: 1000050 units at 22050 Hz come to about 220511.
      const uint64_t want = encode::MulDiv(movieTime, s.format.rate, 100000);
      const uint64_t have = s.pcm.size() / s.format.FrameBytes();
      // Taken from the report on the file, not from the samples in hand: those were already
      // limited while reading, so their number no longer shows how much was cut.
      const double fileSeconds = double(sounds[t].fileFrames) / sounds[t].fileRate;
      const double movieSeconds = double(movieTime) / 100000;
      const std::string head = "track " + std::to_string(t) + ": ";
      // The half sample frame of tolerance keeps a sound of the right length from being reported
      // as cut because of rounding.
      if (!hold && fileSeconds * s.format.rate > double(want) + 0.5)
        soundNotes.push_back(head + seconds(fileSeconds - movieSeconds) + " of sound after the last picture cut (" +
                             seconds(fileSeconds) + " of sound, " + seconds(movieSeconds) +
                             " of pictures; --hold-last-frame keeps it all)");
      else if (have < want)
        soundNotes.push_back(head + seconds(double(want - have) / s.format.rate) +
                             " of silence added to reach the end of the pictures");
      // The notes above rest on the length before this step, which brings the track to the wanted
      // number of sample frames.
      encode::FitSound(want, &s);
    }
  }

  std::vector<w::Picture> pictures;
  encode::PictureReport pr;
  // 2 when half the rows are stored; the same value later tells the encoder's height and the check
  // that the movie is halved.
  const uint32_t rowStep = interlace || doubled ? 2 : 1;
  if (!encode::ReadPictures(names, q, rowStep, &pictures, &pr, &error,
                            [&](const char* what, uint32_t done, uint32_t total) { bar.Show(what, done, total); }))
    return fail(error);
  o.width = pr.width;
  // From here o.height counts stored rows: a picture of 480 rows gives 240, and an odd last row is
  // dropped by the division.
  o.height = rowStep == 2 ? pr.height / 2 : pr.height;
  o.heightMode = interlace ? w::kHeightInterlaced : doubled ? w::kHeightDoubled : 0;
  // Blocks are 4 x 4, so a smaller picture would store nothing. The test is on stored rows: 6 rows
  // are enough in the plain mode, but leave 3 when halved.
  if (o.width < 4 || o.height < 4)
    return fail(names[0] + ": " + std::to_string(pr.width) + " x " + std::to_string(pr.height) +
                " holds no whole 4 x 4 block" + (rowStep == 2 ? " in its stored rows" : ""));

  o.threads = q.threads;
  // The first pass is the encoding itself; passes with higher numbers are shown as fitting.
  o.progress = [&](uint32_t pass, uint32_t done, uint32_t total) {
    bar.Show(pass == 1 ? std::string("encoding") : "fitting, pass " + std::to_string(pass), done, total);
  };
  std::vector<uint8_t> bytes;
  w::EncodeStats st;
  if (!w::EncodeMovie(o, pictures, &bytes, &error, &st)) return fail(output + ": " + error);
  bar.Show("writing", 0, 1);
  // Left empty without --verify; WriteMovie tests for that and skips the check.
  std::function<bool(const std::string&, std::string*)> check;
  if (verify) {
    // Captures by reference, which holds because WriteMovie calls it before returning, while the
    // pictures, tracks and statistics are still alive.
    check = [&](const std::string& written, std::string* why) {
      bar.Show("verifying", 0, 1);
      encode::VerifyExpectation want;
      want.pictures = &pictures;
      want.holdFrames = o.holdFrames;
      want.width = o.width;
      want.height = o.height;
      want.halved = rowStep == 2;
      // The bounds are given per record, since --max-rate may have raised some above the bound
      // that --quality asked for.
      want.bounds = st.recordBound;
      want.tracks = &o.tracks;
      return encode::VerifyMovie(written, want, why);
    };
  }
  if (!WriteMovie(output, bytes, check, &error)) return fail(error);
  bar.End();

  // The busiest second as the library reports it.
  uint32_t rate = static_cast<uint32_t>(st.highestRate), from = st.highestRateRecord;
  // The encoder's own figures stand when the finished movie cannot be opened; the movie is already
  // in place, so that is no failure.
  if (VexlaMovie* m = VexlaOpen(output.c_str(), 0, 0xFFFFFFFFu)) {
    rate = m->HighestRate;
    from = m->HighestRateFrame;
    VexlaClose(m);
  }

  const uint64_t blocks = st.blocks[0] + st.blocks[1] + st.blocks[2] + st.blocks[3];
  // Answers 0 when there are no blocks, as with no division to make.
  auto percent = [&](uint64_t part) { return blocks ? 100.0 * double(part) / double(blocks) : 0.0; };
  std::printf("%s\n", output.c_str());
  // The strings built inside the call live until printf has returned, so their c_str pointers are
  // good for its length. The held frames are counted with the last real picture: 5 held frames
  // print as the last 6.
  std::printf("  frames       %zu%s%s, %u x %u%s, %s\n", pictures.size() + o.holdFrames,
              o.holdFrames ? (" (the last " + std::to_string(o.holdFrames + 1) + " show the last picture)").c_str() : "",
              o.ring ? " and a ring record" : "", o.width, o.height, interlace ? " interlaced" : doubled ? " doubled" : "",
              Rate(o.frameRate).c_str());
  std::printf("  bytes        %llu (video %llu, sound %llu, palettes %llu in %u chunks)\n",
              static_cast<unsigned long long>(bytes.size()), static_cast<unsigned long long>(st.videoBytes),
              static_cast<unsigned long long>(st.audioBytes), static_cast<unsigned long long>(st.paletteBytes),
              st.paletteChunks);
  std::printf("  blocks       Mono %llu (%.1f%%), Full %llu (%.1f%%), Skip %llu (%.1f%%), Solid %llu (%.1f%%)\n",
              static_cast<unsigned long long>(st.blocks[w::kMono]), percent(st.blocks[w::kMono]),
              static_cast<unsigned long long>(st.blocks[w::kFull]), percent(st.blocks[w::kFull]),
              static_cast<unsigned long long>(st.blocks[w::kSkip]), percent(st.blocks[w::kSkip]),
              static_cast<unsigned long long>(st.blocks[w::kSolid]), percent(st.blocks[w::kSolid]));
  // Records are counted from 0 and frames shown to the user from 1.
  std::printf("  busiest second %u bytes from frame %u\n", rate, from + 1);
  if (st.inexactBlocks == 0)
    std::printf("  quality      lossless: every frame decodes to its %spicture exactly\n", pr.quantised ? "quantised " : "");
  else
    std::printf("  quality      %llu blocks (%.2f%%) shown within the error bound; largest error %u of 255\n",
                static_cast<unsigned long long>(st.inexactBlocks), percent(st.inexactBlocks), st.largestError);
  if (verify)
    std::printf("  verified     every frame decodes to its picture%s and every track to its sound\n",
                st.inexactBlocks ? " within its error bound" : " exactly");
  if (o.maxRate) {
    uint32_t raised = 0;
    uint8_t highest = 0;
    // Counts the records whose bound went above the one asked for: with --quality 2, bounds of 2,
    // 2 and 5 give one raised record and a highest of 5.
    for (uint8_t b : st.recordBound) {
      raised += b > o.maxError;
      highest = std::max(highest, b);
    }
    if (raised == 0)
      std::printf("  rate         %u bytes in the busiest second fits %u without giving anything up\n", rate,
                  o.maxRate);
    else
      std::printf("  rate         %u bytes in the busiest second (limit %u; %llu before fitting), in %u passes: "
                  "%u of %zu records coded with a larger error bound, up to %u\n",
                  rate, o.maxRate, static_cast<unsigned long long>(st.firstRate), st.passes, raised,
                  st.recordBound.size(), highest);
  }
  // Compares the time to read 4096 bytes with one period, multiplied out to stay in whole numbers.
  // At 50000 bytes per second and a period of 6667, 333350000 is below 409600000: the read takes
  // about 82 ms and a frame about 67.
  if (o.maxRate && period && uint64_t{o.maxRate} * period < uint64_t{4096} * 100000)
    std::printf("  note         at %u bytes per second one read of 4096 bytes takes longer than a frame: a player "
                "may skip sound at that speed however the movie is fitted\n",
                o.maxRate);
  if (pr.quantised)
    std::printf("  colours      quantised to %u palette%s; error per pixel mean %.2f, largest %u (of 255)\n",
                pr.palettes, pr.palettes == 1 ? "" : "s", pr.meanError, pr.largestError);
  if (pr.roundedPalettes)
    std::printf("  colours      %u palette%s rounded to 6-bit components\n", pr.roundedPalettes,
                pr.roundedPalettes == 1 ? "" : "s");
  // The remainders are what falls outside whole blocks: a width of 322 loses its last 2 columns.
  // The height is that of the stored rows.
  if (o.width % 4 || o.height % 4)
    std::printf("  note         only whole 4 x 4 blocks are stored: the last %u columns and %u stored rows are not\n",
                o.width % 4, o.height % 4);
  // Told for the doubled mode alone, where a row shown twice takes the place of an odd row that
  // differed from it.
  if (doubled && pr.lostRows)
    std::printf("  note         %u pictures have odd rows unlike the row above; the movie shows each even row twice\n",
                pr.lostRows);
  if (interlace) std::printf("  note         odd rows are not stored: the movie leaves those lines as they are\n");
  for (int t = 0; t < 7; ++t) {
    if (!o.tracks[t]) continue;
    const w::AudioFormat& f = o.tracks[t]->format;
    std::printf("  track %d      %s: %u Hz %s %s%s%s%s%s\n", t, tracks[t].file.c_str(), f.rate,
                f.sixteen ? "16-bit" : "8-bit", f.stereo ? "stereo" : "mono", f.compressed ? ", compressed" : ", raw",
                sounds[t].resampled ? (", resampled from " + std::to_string(sounds[t].fileRate) + " Hz").c_str() : "",
                sounds[t].mixed ? ", channels mixed" : "", sounds[t].reduced ? ", fewer bits" : "");
    if (sounds[t].clipped)
      std::printf("  note         track %d: %llu samples went past full scale and were clipped\n", t,
                  static_cast<unsigned long long>(sounds[t].clipped));
  }
  // Kept until now so that the notes on cut and added sound stand with the rest of the summary,
  // after the movie has been written.
  for (const std::string& note : soundNotes) std::printf("  note         %s\n", note.c_str());
  return 0;
}

}  // namespace cli
