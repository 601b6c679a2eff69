// What is wrong with a file given as a movie, found by reading its header
// and tables as the engine would, so that a command can say which it is: a
// folder, an empty file, not a regular file, not a Vexlar movie, where the
// file ends early, or a picture too large to handle.
#pragma once

#include <cstdint>
#include <string>

#include "movie_layout.h"
#include "vexla.h"

namespace cli {

struct MovieCheck {
  bool headerRead = false;  ///< the 104 header bytes were read and the magic is right
  VexlaMovie header{};      ///< its header copy (the first 104 bytes) when headerRead
  uint64_t records = 0;     ///< the bytes of all frame records (0 when the tables were not read)
  std::string problem;      ///< what is wrong; empty when the file reads as a movie
};

/// Reads the file's header, tables and record sizes (nothing is allocated
/// for the picture) and says what is wrong with it, if anything.
MovieCheck CheckMovie(const std::string& path);

/// Why a picture of this header cannot be decoded into a frame buffer of at
/// most `maxFrameBytes` bytes, or (with `png`) written as a PNG; empty when
/// it can.
std::string PictureProblem(const VexlaMovie& header, uint64_t maxFrameBytes, bool png);

/// The default frame-buffer limit, and the option that raises it.
inline constexpr uint64_t kDefaultMaxFrameMiB = 256;
inline constexpr const char* kMaxFrameOption = "--max-frame-mib";

}  // namespace cli
