// The commands of the vexla tool.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "vexla.h"

namespace cli {

using Args = std::vector<std::string>;

int Info(const Args& args);
int Dump(const Args& args);
int Hash(const Args& args);
int Encode(const Args& args);

/// Draws a progress bar of `done` of `total` on the standard error (a
/// terminal), ending the line when done reaches total.
void Progress(uint32_t done, uint32_t total);

/// Takes --max-frame-mib N at args[*i] (moving *i past its value) into
/// *bytes: 0 when taken, 2 after printing why its value is wrong, -1 when
/// it is another argument.
int TakeMaxFrameOption(const char* who, const Args& args, size_t* i, uint64_t* bytes);

/// Rows stored per frame: the engine doubles Height in the interlaced and
/// doubled modes, so that Height is the shown height.
inline uint32_t StoredHeight(const VexlaMovie* m) {
  return (m->EffectiveFlags & (OpenInterlace | OpenDouble)) ? m->Height / 2 : m->Height;
}

/// How `vexla info --play` plays a movie: the open flags and settings a
/// player would pass.
struct PlayOptions {
  bool play = false;
  bool playFlagSeen = false;  ///< an option of playing was given
  uint32_t flags = OpenAllTracks;  ///< open flags (every sound track, as a player opens them)
  uint32_t extra = 0xFFFFFFFFu;
  uint32_t speed = 0;         ///< VexlaSimulate, with OpenSimulate
  int32_t rate = 0;           ///< VexlaFrameRate, with OpenRateOverride
  uint64_t maxFrameBytes = uint64_t{256} << 20;  ///< the largest picture buffer to play into
};

/// Help lines of the playing options.
extern const char* const kPlayHelp;
/// Takes the playing option at args[*i] (moving *i past its value): 0 when
/// taken, 2 after printing why its value is wrong, -1 when it is none.
int TakePlayOption(const Args& args, size_t* i, PlayOptions* options);
/// Plays the movie once in real time without a display; false (with a
/// message printed) when it cannot.
bool PlayMovie(const std::string& path, const PlayOptions& options, VexlaSummaryData* summary);
void PrintSummaryText(const VexlaSummaryData& summary);
void PrintSummaryJson(const VexlaSummaryData& summary);

}  // namespace cli
