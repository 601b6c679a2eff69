// vexla info: what a movie holds, for people or (--json) for programs.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "commands.h"
#include "frames.h"
#include "movie_check.h"
#include "platform/json.h"

namespace cli {
namespace {

// PrintHelp writes kPlayHelp straight after this text, which is why it ends on the "Playing:"
// heading with nothing below it.
constexpr const char* kHelp =
    "usage: vexla info [--json] [--play [PLAY OPTIONS]] MOVIE\n"
    "\n"
    "Prints the movie's header: picture size and height mode, frame count and\n"
    "rate, header flags, sound tracks with their formats, tree sizes, and the\n"
    "largest and average frame record.  --json prints the same as one JSON object.\n"
    "Of a damaged movie it prints what it could read of the header, then what\n"
    "is wrong; with --json, an object of the \"file\" and its \"error\".\n"
    "\n"
    "Playing:\n";

// Masks out the other header flags first. A masked value that is neither of the two named modes
// counts as normal, which agrees with ShownHeight, where such a header is not doubled.
const char* HeightMode(uint32_t flags) {
  switch (flags & HeaderHeightMask) {
    case HeaderInterlaced: return "interlaced";
    case HeaderDoubled: return "doubled";
    default: return "normal";
  }
}

// Figures taken from the size table of an opened movie. largestAt is an index into that table, so
// it counts from 0, and total is 64-bit because it sums up to 2^32 sizes of 32 bits.
struct Facts {
  uint32_t records, largest, largestAt;
  uint64_t total;
  uint32_t period;
};

// Walks the size table once, so `m` must come from VexlaOpen; a bare header copy has no table to
// read. Sizes of 40, 90 and 90 give total 220, largest 90 and largestAt 1, since the strict
// comparison keeps the first of equal records.
Facts Gather(const VexlaMovie* m) {
  Facts f{};
  // The masked flag is added as a number, so the count is right only as long as HeaderRingRecord
  // is the bit of value 1. CheckLayout counts records the same way.
  f.records = m->FrameCount + (m->HeaderFlags & HeaderRingRecord);
  for (uint32_t i = 0; i < f.records; ++i) {
    f.total += m->SizeTable[i];
    if (m->SizeTable[i] > f.largest) {
      f.largest = m->SizeTable[i];
      f.largestAt = i;
    }
  }
  f.period = m->Period;
  return f;
}

// Turns the header's rate code into a period in units of 10 us. A positive code is in
// milliseconds, so 40 gives 4000, or 25 frames per second; a negative one is in the target unit
// already, so -4000 gives 4000 too. Zero stays zero. Widening before the negation keeps the lowest
// 32-bit value from overflowing.
uint32_t PeriodOf(int32_t code) {
  if (code > 0) return static_cast<uint32_t>(code) * 100u;
  return code < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(code)) : 0;
}

// A second has 100000 units of 10 us. A period of 0 means no fixed rate and yields 0.0 in place of
// a division by zero.
double FramesPerSecond(uint32_t period) { return period ? 100000.0 / period : 0.0; }

// `facts` is null for a damaged movie, of which only the header was read.
void PrintText(const std::string& path, const VexlaMovie* m, const Facts* facts) {
  const uint32_t stored = StoredHeight(m);
  // An opened movie has the shown height in Height, while a header copy still has the stored rows
  // and must go through ShownHeight. The type is 64-bit because doubling a damaged header's height
  // can pass 32 bits.
  const uint64_t shown = facts ? m->Height : ShownHeight(*m);
  Facts header{};
  header.period = PeriodOf(m->FrameRate);
  const Facts& f = facts ? *facts : header;
  std::printf("%s\n", path.c_str());
  std::printf("  picture      %u x %u, %s height", m->Width, stored, HeightMode(m->HeaderFlags));
  if (stored != shown) std::printf(" (shown %u x %llu)", m->Width, static_cast<unsigned long long>(shown));
  std::printf("\n  frames       %u%s\n", m->FrameCount,
              (m->HeaderFlags & HeaderRingRecord) ? " and a ring record" : "");
  if (f.period)
    std::printf("  frame rate   %.3f frames per second (code %d, period %u x 10 us)\n", FramesPerSecond(f.period),
                m->FrameRate, f.period);
  else
    std::printf("  frame rate   as fast as possible (code 0)\n");
  std::printf("  header flags 0x%08X\n", m->HeaderFlags);
  std::printf("  trees        section %u bytes; node areas %u, %u, %u, %u bytes (mono map, mono colour, full, type)\n",
              m->TreeDataSize, m->TreeSize[0], m->TreeSize[1], m->TreeSize[2], m->TreeSize[3]);
  if (facts) {
    std::printf("  records      %llu bytes in all; largest %u bytes (record %u); average %u bytes\n",
                static_cast<unsigned long long>(f.total), f.largest, f.largestAt, m->AverageRecordSize);
    std::printf("  busiest second %u bytes from frame %u\n", m->HighestRate, m->HighestRateFrame + 1);
  }
  int tracks = 0;
  for (int t = 0; t < 7; ++t) {
    uint32_t fmt = m->TrackFormat[t];
    // Tracks keep their slot number when printed, so the numbers may have gaps. `tracks` counts
    // the present ones just to decide on the "none" line.
    if (!(fmt & TrackPresent)) continue;
    ++tracks;
    std::printf("  track %d      %u Hz, %s, %s, %s, largest chunk %u bytes%s\n", t, fmt & TrackRateMask,
                (fmt & Track16Bit) ? "16-bit" : "8-bit", (fmt & TrackStereo) ? "stereo" : "mono",
                (fmt & TrackCompressed) ? "compressed" : "raw", m->TrackChunkMax[t],
                (fmt & TrackRateMask) ? "" : " (rate 0: cannot play)");
  }
  if (!tracks) std::printf("  tracks       none\n");
}

// A movie that cannot be opened, for programs: its name and what is wrong.
void PrintJsonError(const std::string& path, const std::string& problem) {
  // The format has no quotes around either %s: JsonString has to supply them along with the
  // escaping.
  std::printf("{\"file\":%s,\"error\":%s}\n", plat::JsonString(path).c_str(), plat::JsonString(problem).c_str());
}

// Writes one object on one line, in pieces. `m` must be an opened movie, because its Height is
// printed as the shown height. A null `played` leaves the "playback" key out altogether.
void PrintJson(const std::string& path, const VexlaMovie* m, const Facts& f, const VexlaSummaryData* played) {
  const uint32_t stored = StoredHeight(m);
  const std::string name = plat::JsonString(path);
  std::printf("{\"file\":%s,\"width\":%u,\"height\":%u,\"shown_height\":%u,\"height_mode\":\"%s\","
              "\"frame_count\":%u,\"ring_record\":%s,\"frame_rate_code\":%d,\"period\":%u,"
              "\"frames_per_second\":%.6f,\"header_flags\":%u,\"tree_data_size\":%u,\"tree_sizes\":[%u,%u,%u,%u],"
              "\"records_total\":%llu,\"largest_record\":%u,\"largest_record_index\":%u,"
              "\"average_record\":%u,\"highest_rate\":%u,\"highest_rate_frame\":%u,\"tracks\":[",
              name.c_str(), m->Width, stored, m->Height, HeightMode(m->HeaderFlags), m->FrameCount,
              (m->HeaderFlags & HeaderRingRecord) ? "true" : "false", m->FrameRate, f.period,
              FramesPerSecond(f.period), m->HeaderFlags, m->TreeDataSize, m->TreeSize[0], m->TreeSize[1],
              m->TreeSize[2], m->TreeSize[3], static_cast<unsigned long long>(f.total), f.largest, f.largestAt,
              m->AverageRecordSize, m->HighestRate, m->HighestRateFrame + 1);
  // Absent tracks are skipped, so the first element need not be track 0; the comma depends on this
  // flag and not on `t`.
  bool first = true;
  for (int t = 0; t < 7; ++t) {
    uint32_t fmt = m->TrackFormat[t];
    if (!(fmt & TrackPresent)) continue;
    std::printf("%s{\"track\":%d,\"rate\":%u,\"bits\":%d,\"channels\":%d,\"compressed\":%s,\"chunk_max\":%u}",
                first ? "" : ",", t, fmt & TrackRateMask, (fmt & Track16Bit) ? 16 : 8, (fmt & TrackStereo) ? 2 : 1,
                (fmt & TrackCompressed) ? "true" : "false", m->TrackChunkMax[t]);
    first = false;
  }
  std::printf("]");
  if (played) {
    std::printf(",\"playback\":");
    PrintSummaryJson(*played);
  }
  std::printf("}\n");
}

void PrintHelp(std::FILE* to) {
  std::fputs(kHelp, to);
  std::fputs(kPlayHelp, to);
}

}  // namespace

// Returns 0 on success, 1 when the movie cannot be read or played, and 2 for wrong usage. The
// arguments are parsed in full before the file is touched.
int Info(const Args& args) {
  bool json = false;
  std::string path;
  PlayOptions play;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      PrintHelp(stdout);
      return 0;
    }
    if (a == "--json") {
      json = true;
    } else if (int taken = TakeMaxFrameOption("vexla info", args, &i, &play.maxFrameBytes); taken >= 0) {
      // Both Take helpers return -1 for an argument that is not theirs, 0 once they have consumed
      // it, and otherwise the exit status to end with. They get `&i` so that they can step over a
      // separate value.
      if (taken) return taken;
    } else if (int taken = TakePlayOption(args, &i, &play); taken >= 0) {
      if (taken) return taken;
    } else if (!a.empty() && a[0] == '-') {
      // This test has to follow both helpers, or it would reject the options they know.
      std::fprintf(stderr, "vexla info: unknown option '%s'\n\n", a.c_str());
      PrintHelp(stderr);
      return 2;
    } else if (path.empty()) {
      path = a;
    } else {
      std::fprintf(stderr, "vexla info: one movie at a time\n\n");
      PrintHelp(stderr);
      return 2;
    }
  }
  if (path.empty()) {
    PrintHelp(stderr);
    return 2;
  }
  // Can be judged only after the loop, since --play may come after the options that depend on it.
  if (play.playFlagSeen && !play.play) {
    std::fprintf(stderr, "vexla info: the options of playing need --play\n\n");
    PrintHelp(stderr);
    return 2;
  }
  MovieCheck check = CheckMovie(path);
  if (!check.problem.empty()) {
    // What could be read of the header, then what is wrong.
    if (json) PrintJsonError(path, check.problem);
    else if (check.headerRead) PrintText(path, &check.header, nullptr);
    // stdout may be buffered and stderr is not. Flushing here keeps the header lines ahead of the
    // message when both go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "vexla info: %s: %s\n", path.c_str(), check.problem.c_str());
    return 1;
  }
  // OpenFailure reads errno to find the reason, so a value left by an earlier call must not
  // survive until then.
  errno = 0;
  VexlaMovie* m = VexlaOpen(path.c_str(), 0, 0xFFFFFFFFu);
  if (!m) {
    const std::string why = OpenFailure();
    // The check passed, so its header copy is complete and can still be shown although the open
    // failed.
    if (json) PrintJsonError(path, why);
    else PrintText(path, &check.header, nullptr);
    std::fflush(stdout);
    std::fprintf(stderr, "vexla info: %s: %s\n", path.c_str(), why.c_str());
    return 1;
  }
  Facts f = Gather(m);
  VexlaSummaryData played{};
  // Playback works from the path and comes before any printing, so a failed run leaves no facts on
  // stdout. From here on each way out has to close `m`.
  if (play.play && !PlayMovie(path, play, &played)) {
    VexlaClose(m);
    return 1;
  }
  if (json)
    PrintJson(path, m, f, play.play ? &played : nullptr);
  else
    PrintText(path, m, &f);
  // In JSON the playback figures sit inside the object; as text they follow the facts.
  if (play.play && !json) PrintSummaryText(played);
  VexlaClose(m);
  return 0;
}

}  // namespace cli
