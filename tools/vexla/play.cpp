// vexla info --play: plays a movie through the engine in real time, as a
// player would but without a display, and reports the summary figures.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "engine/wait.h"
#include "frames.h"
#include "movie_check.h"
#include "platform/platform.h"
#include "platform/wave.h"

namespace cli {
namespace {

// The whole text must be the number: "12x" leaves `end` at the x and fails. errno is cleared first
// because strtoll sets it on overflow but does not reset it. `*out` is written only on success.
bool ParseNumber(const std::string& text, long long low, long long high, long long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno || *end || v < low || v > high) return false;
  *out = v;
  return true;
}

// A hand-driven clock (the headless backend's) moves only when a test moves
// it (or by itself, slowly, once it is polled long enough): timed playback,
// or throttled reading, would measure nothing real on it.
bool HeadlessClock() { return plat::ClockIsHandDriven(); }

// One row of the summary. The member pointer lets both printers read the figure from the same
// table.
struct Figure {
  const char* key;    // JSON name
  const char* label;  // text label
  const char* unit;
  uint32_t VexlaSummaryData::*field;
};

// The order here is the order of printing in text and in JSON. `kPlayHelp` promises 21 figures, so
// a row added or removed changes that text too.
constexpr Figure kFigures[] = {
    {"total_time", "total time", "ms", &VexlaSummaryData::TotalTime},
    {"period", "frame period", "x 10 us", &VexlaSummaryData::Period},
    {"open_time", "open time", "ms", &VexlaSummaryData::OpenTime},
    {"frames_done", "frames done", "", &VexlaSummaryData::FramesDone},
    {"frames_skipped", "frames skipped", "", &VexlaSummaryData::FramesSkipped},
    {"sound_skips", "sound skips", "", &VexlaSummaryData::SoundSkips},
    {"blit_time", "blit time", "ms", &VexlaSummaryData::BlitTime},
    {"read_time", "read time", "ms", &VexlaSummaryData::ReadTime},
    {"decompress_time", "decompress time", "ms", &VexlaSummaryData::DecompressTime},
    {"idle_read_time", "idle read time", "ms", &VexlaSummaryData::IdleReadTime},
    {"device_speed", "device speed", "bytes per second", &VexlaSummaryData::DeviceSpeed},
    {"slowest_time", "slowest time", "ms", &VexlaSummaryData::SlowestTime},
    {"second_slowest_time", "second slowest time", "ms", &VexlaSummaryData::SecondSlowestTime},
    {"slowest_frame", "slowest frame", "", &VexlaSummaryData::SlowestFrame},
    {"second_slowest_frame", "second slowest frame", "", &VexlaSummaryData::SecondSlowestFrame},
    {"average_record_size", "average record size", "bytes", &VexlaSummaryData::AverageRecordSize},
    {"highest_rate", "highest rate", "bytes in one second", &VexlaSummaryData::HighestRate},
    {"highest_rate_frame", "highest rate frame", "", &VexlaSummaryData::HighestRateFrame},
    {"memory_highest", "memory highest", "bytes", &VexlaSummaryData::MemoryHighest},
    {"ring_size", "ring size", "bytes", &VexlaSummaryData::RingSize},
    {"ring_highest", "ring highest", "bytes", &VexlaSummaryData::RingHighest},
};

// Why no sound device opened, as far as the sound system below said.
std::string SoundFailure() {
  std::string why = "no sound device could be opened";
  if (const std::string detail = plat::WaveOutLastError(); !detail.empty()) why += " (" + detail + ")";
  return why;
}

}  // namespace

const char* const kPlayHelp =
    "  --play               play the movie once in real time, without a display\n"
    "                       (decode, changed rectangles, waiting), then print\n"
    "                       the 21 figures of the playback summary\n"
    "  --whole-file         read the whole movie at open\n"
    "  --fill-ring          fill the read-ahead ring before the first frame\n"
    "  --extra BYTES        size of the read-ahead ring (default automatic)\n"
    "  --simulate BYTES_PER_S  read no faster than this\n"
    "  --rate N             frame rate: N > 0 frames per second, 0 as fast as\n"
    "                       possible, N < 0 a period of -N x 10 microseconds\n"
    "  --never-skip         decode every frame even when late\n"
    "  --no-sound           play without the sound tracks; by default they play\n"
    "                       as a player plays them: the sound then sets the pace,\n"
    "                       late frames are skipped and sound skips are counted\n"
    "  --max-frame-mib N    the largest picture buffer to play into, in MiB\n"
    "                       (default 256)\n";

// Returns 0 when the option was taken, 2 for a usage error already printed, and -1 when the
// argument is none of these options. `*i` moves only when the value is the next argument: "--rate
// 25" moves it by one, "--rate=25" does not.
int TakePlayOption(const Args& args, size_t* i, PlayOptions* o) {
  const std::string& a = args[*i];
  std::string name = a, value;
  bool inlineValue = false;
  // The split is at the first '=', so a later one stays part of the value.
  if (size_t eq = a.find('='); eq != std::string::npos) {
    name = a.substr(0, eq);
    value = a.substr(eq + 1);
    inlineValue = true;
  }
  auto takeValue = [&](const char* what, long long low, long long high, long long* out) -> int {
    if (!inlineValue) {
      if (*i + 1 >= args.size()) {
        std::fprintf(stderr, "vexla info: %s needs %s\n", name.c_str(), what);
        return 2;
      }
      // The next argument is taken whatever it looks like, so "--rate -4000" works although the
      // value starts with a dash.
      value = args[++*i];
    }
    if (!ParseNumber(value, low, high, out)) {
      std::fprintf(stderr, "vexla info: %s: '%s' is not %s\n", name.c_str(), value.c_str(), what);
      return 2;
    }
    return 0;
  };
  long long v = 0;
  // The options without a value insist on having none: "--play=1" matches no branch and gives -1.
  if (name == "--play" && !inlineValue) {
    o->play = true;
  } else if (name == "--whole-file" && !inlineValue) {
    o->flags |= OpenWholeFile;
  } else if (name == "--fill-ring" && !inlineValue) {
    o->flags |= OpenFillRing;
  } else if (name == "--never-skip" && !inlineValue) {
    o->flags |= OpenNeverSkip;
  } else if (name == "--no-sound" && !inlineValue) {
    // This one clears bits where the others set them.
    o->flags &= ~OpenAllTracks;
  } else if (name == "--extra") {
    // The limits keep the number within 32 bits, so the cast below loses nothing.
    if (int r = takeValue("a number of bytes", 0, 0xFFFFFFFFll, &v)) return r;
    o->extra = static_cast<uint32_t>(v);
  } else if (name == "--simulate") {
    if (int r = takeValue("a speed in bytes per second", 1, 0x7FFFFFFFll, &v)) return r;
    o->flags |= OpenSimulate;
    o->speed = static_cast<uint32_t>(v);
  } else if (name == "--rate") {
    // 0 and negative rates are real values, so a flag, not the number, records that a rate was
    // given.
    if (int r = takeValue("a frame rate", INT32_MIN, INT32_MAX, &v)) return r;
    o->flags |= OpenRateOverride;
    o->rate = static_cast<int32_t>(v);
  } else {
    return -1;
  }
  // Turns true with the first option other than --play and stays so; --play alone leaves it as it
  // was.
  o->playFlagSeen = o->playFlagSeen || name != "--play";
  return 0;
}

namespace {

// 0 means no signal yet. The handler writes it while the loops of PlayMovie read it, hence the
// volatile sig_atomic_t.
volatile std::sig_atomic_t g_stopSignal = 0;

// Only notes the signal: closing the movie and printing are not allowed inside a handler, so
// PlayMovie does them afterwards.
void OnStopSignal(int signal) { g_stopSignal = signal; }

}  // namespace

// False means that the reason is already on stderr and `*summary` was not filled. Once the movie
// is open, each way out closes it first, the exit on a signal included.
bool PlayMovie(const std::string& path, const PlayOptions& o, VexlaSummaryData* summary) {
  // Ctrl-C and SIGTERM end the playing; the program then exits with 128 and
  // the signal's number, printing no figures.
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  // The picture size is judged only when the check of the movie found no problem, so the first
  // problem is the one reported.
  MovieCheck check = CheckMovie(path);
  if (check.problem.empty()) check.problem = PictureProblem(check.header, o.maxFrameBytes, false);
  if (!check.problem.empty()) {
    std::fprintf(stderr, "vexla info: %s: %s\n", path.c_str(), check.problem.c_str());
    return false;
  }
  VexlaSimulate(o.speed);
  VexlaFrameRate(o.rate);
  // Cleared so that an error left by an earlier call is not taken for the open's.
  errno = 0;
  VexlaMovie* m = VexlaOpen(path.c_str(), o.flags, o.extra);
  if (!m) {
    std::fprintf(stderr, "vexla info: %s: %s\n", path.c_str(), OpenFailure().c_str());
    return false;
  }
  // The tracks that would play, and those that do.
  uint32_t wanted = 0;
  // A track counts when the options ask for it, the movie has it and its rate is not 0.
  for (int t = 0; t < 7; ++t)
    if ((o.flags & VexlaTrackFlag(t)) && (m->TrackFormat[t] & TrackPresent) && (m->TrackFormat[t] & TrackRateMask))
      wanted |= VexlaTrackFlag(t);
  // A wanted track missing from the effective flags did not start. With tracks 0 and 1 wanted and
  // only 0 in effect, the warning is printed, and playing goes on.
  if (wanted & ~m->EffectiveFlags)
    std::fprintf(stderr,
                 "vexla info: %s: the sound is not playing: %s; the frame clock sets the pace, so the sound "
                 "figures say nothing\n",
                 path.c_str(), SoundFailure().c_str());
  // A period of 0 without a simulated speed has nothing to time, so that case may run on the
  // hand-driven clock.
  if (HeadlessClock() && (m->Period != 0 || (o.flags & OpenSimulate))) {
    std::fprintf(stderr,
                 "vexla info: %s: the headless backend has no real clock, so timed playback would measure "
                 "nothing; unset VEXLA_BACKEND (or use --rate 0 without --simulate)\n",
                 path.c_str());
    VexlaClose(m);
    return false;
  }
  // The player's loop: the display buffer is plain memory, the changed
  // rectangles are taken as a blit would take them, and the waits call
  // VexlaWait, which reads ahead meanwhile, sleeping as long as the engine
  // says they may.
  std::vector<uint8_t> picture(size_t{m->Width} * m->Height + 1);  // +1: never empty
  VexlaToBuffer(m, 0, 0, static_cast<int32_t>(m->Width), m->Height, picture.data(), 0);
  const uint32_t last = m->FrameCount - 1;
  const bool tty = ::isatty(2);
  auto shown = std::chrono::steady_clock::now();
  for (bool end = false; !end && !g_stopSignal;) {
    // On a terminal, progress is redrawn at most about every 100 ms, but always for the last
    // frame, so the count ends complete.
    if (tty && (m->FrameIndex == last || std::chrono::steady_clock::now() - shown > std::chrono::milliseconds(100))) {
      Progress(m->FrameIndex + 1, m->FrameCount);
      shown = std::chrono::steady_clock::now();
    }
    VexlaDoFrame(m);
    // Each call takes one changed rectangle; the body is empty because there is no display to copy
    // it to.
    while (VexlaToBufferRect(m, 0)) {
    }
    // The last frame is not advanced from. `end` stops the loop only at its next test, so this
    // frame still gets its read check and its wait.
    if (m->FrameIndex != last) VexlaNextFrame(m);
    else end = true;
    // Tested after both the decoding and the advance, so a failure in either is caught before
    // waiting. The index counts from 0, the message from 1.
    if (m->ReadFailed) {
      std::fprintf(stderr, "vexla info: %s: reading frame %u failed: %s\n", path.c_str(), m->FrameIndex + 1,
                   ReadFailure(m->ReadFailed).c_str());
      VexlaClose(m);
      return false;
    }
    // The signal is tested here as well, so a long wait does not hold up Ctrl-C. When the sleep
    // time is 0, VexlaWait is simply called again at once.
    while (VexlaWait(m) && !g_stopSignal) {
      if (const uint32_t ms = vexla::WaitSleepMs(m, plat::ClockMs())) ::usleep(ms * 1000u);
    }
  }
  // The figures are taken from the open movie, so this has to come before the close.
  VexlaSummary(m, summary);
  VexlaClose(m);
  // SIGINT is 2 and SIGTERM 15, giving exit codes 130 and 143. The newline moves off the progress
  // line.
  if (g_stopSignal) {
    if (tty) std::fprintf(stderr, "\n");
    std::exit(128 + g_stopSignal);
  }
  return true;
}

// Labels are padded to 22 columns so that the numbers line up. A figure with an empty unit gets no
// space after it.
void PrintSummaryText(const VexlaSummaryData& s) {
  std::printf("  playback\n");
  for (const Figure& f : kFigures)
    std::printf("    %-22s %u%s%s\n", f.label, s.*f.field, *f.unit ? " " : "", f.unit);
}

// Prints one object without a line break after it, so that the caller can place it inside other
// JSON. The keys are plain names and the values unsigned numbers, so nothing needs escaping.
void PrintSummaryJson(const VexlaSummaryData& s) {
  std::printf("{");
  bool first = true;
  for (const Figure& f : kFigures) {
    std::printf("%s\"%s\":%u", first ? "" : ",", f.key, s.*f.field);
    first = false;
  }
  std::printf("}");
}

}  // namespace cli
