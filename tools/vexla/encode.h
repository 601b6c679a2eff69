// vexla encode: the pieces that read the pictures and the sound.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "tools/writer/writer.h"

namespace cli::encode {

/// The file names FRAMES stand for: each name as it is, or, for a name with
/// one printf-style number (%d, %4d, %04d; %% for a percent sign), the files
/// numbered from 0 or 1 (whichever exists) up to the first number missing.
/// False with a message when a pattern is malformed or matches nothing.
/// A folder stands for the PNG files in it, in name order (byte order).
/// `start` >= 0 makes every pattern start at that number.  A pattern whose
/// files have a gap is refused unless `allowGaps`, which takes the files
/// after it too.
struct FrameOptions {
  long start = -1;
  bool allowGaps = false;
};
bool ExpandFrames(const std::vector<std::string>& frames, const FrameOptions& options, std::vector<std::string>* names,
                  std::string* error);

/// How true-colour pictures become palette pictures.
struct QuantiseOptions {
  bool scenePalettes = false;  ///< a palette per scene, else one for the movie
  bool dither = false;         ///< Floyd-Steinberg error diffusion
  uint32_t threads = 1;        ///< pictures mapped at once (the result is the same)
};

/// What reading the pictures found, for the summary.
struct PictureReport {
  uint32_t width = 0, height = 0;  ///< the pictures' own size
  bool quantised = false;
  uint32_t palettes = 0;           ///< distinct palettes made by quantising (scenes)
  uint32_t roundedPalettes = 0;    ///< palette pictures whose palette was brought to 6 bits
  double meanError = 0;            ///< quantising: mean of the largest component error per pixel
  uint32_t largestError = 0;       ///< quantising: largest component error of any pixel
  uint32_t lostRows = 0;           ///< height modes: pictures whose odd rows were not stored as shown
};

/// Reads the pictures (PNG files) into palette pictures of one size, with
/// every row (`rowStep` 1) or the even rows only (`rowStep` 2, for the
/// interlaced and doubled modes).  8-bit (and smaller) palette PNGs are
/// taken as they are, their palettes rounded to 6-bit components where they
/// must be.  When any picture is true-colour or grey, all of them are
/// quantised to 256 colours.  `progress` is called with the pictures read.
bool ReadPictures(const std::vector<std::string>& names, const QuantiseOptions& q, uint32_t rowStep,
                  std::vector<vexla::writer::Picture>* pictures, PictureReport* report, std::string* error,
                  const std::function<void(const char* what, uint32_t done, uint32_t total)>& progress);

/// a × b / c, rounded down (or up with `up`), without overflow in between.
inline uint64_t MulDiv(uint64_t a, uint64_t b, uint64_t c, bool up = false) {
  __extension__ typedef unsigned __int128 Wide;
  const Wide p = Wide{a} * b;
  return static_cast<uint64_t>(up ? (p + c - 1) / c : p / c);
}

/// The format asked for a track; 0 = the file's own.
struct TrackWish {
  uint32_t rate = 0;
  uint32_t bits = 0;      ///< 8 or 16
  uint32_t channels = 0;  ///< 1 or 2
};

/// What happened to a track's sound, for the summary.
struct SoundReport {
  uint32_t fileRate = 0, fileChannels = 0;
  uint64_t fileFrames = 0;
  bool resampled = false;
  bool mixed = false;  ///< channels mixed or duplicated
  bool reduced = false;  ///< sample bits reduced
  uint64_t clipped = 0;  ///< samples past full scale, clipped
};

/// Reads a sound file (any libsndfile reads) and converts it to the track's
/// format: the wished one, else the file's own rate, 8 bits for 8-bit files
/// and 16 otherwise, and its channels (more than two mixed to stereo).  The
/// level is kept (floating-point sources are not scaled to their peak);
/// samples past full scale are clipped and counted.  Reading stops once the
/// track holds `limitTime` (in 10 microsecond units; UINT64_MAX: no limit).
/// An empty file, or one without samples, is refused.
bool ReadSound(const std::string& path, const TrackWish& wish, bool compressed, uint64_t limitTime,
               vexla::writer::SoundInput* out, SoundReport* report, std::string* error);

/// Pads the track with silence, or cuts it, to `frames` sample frames.
void FitSound(uint64_t frames, vexla::writer::SoundInput* s);

/// What the encoder meant to write, for VerifyMovie.
struct VerifyExpectation {
  const std::vector<vexla::writer::Picture>* pictures = nullptr;  ///< with their stored rows only
  uint32_t holdFrames = 0;       ///< frames after the last picture that show it again
  uint32_t width = 0, height = 0;  ///< stored size
  bool halved = false;           ///< interlaced or doubled: stored row y is shown at line 2y
  std::vector<uint8_t> bounds;   ///< each frame's error bound (EncodeStats::recordBound)
  const std::array<std::optional<vexla::writer::SoundInput>, 7>* tracks = nullptr;
};

/// Decodes the movie at `path` with the library and checks every frame
/// against its picture (its palette exactly; every pixel of whole blocks
/// within the frame's error bound, exactly when it is 0) and every track
/// against its converted sound, byte for byte.  False with the first
/// difference.
bool VerifyMovie(const std::string& path, const VerifyExpectation& want, std::string* error);

}  // namespace cli::encode
