// A movie read out as `vexla dump` writes it and `vexla hash` hashes it:
// the shown picture of every frame, decoded over the previous one as a
// player would, with the palette in effect for it, and each sound track's
// PCM of every frame in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "movie_check.h"
#include "vexla.h"

namespace cli {

class MovieFrames {
 public:
  MovieFrames() = default;
  ~MovieFrames();
  MovieFrames(const MovieFrames&) = delete;
  MovieFrames& operator=(const MovieFrames&) = delete;

  /// Opens the movie that `check` found sound, reading it whole; with
  /// `pictures` its frames are decoded (the caller has checked that the
  /// picture fits).  False, with a message from `who`, when it cannot.
  bool Open(const std::string& path, const char* who, bool pictures);
  uint32_t FrameCount() const { return movie_->FrameCount; }
  uint32_t Width() const { return movie_->Width; }
  uint32_t Height() const { return movie_->Height; }  ///< the shown height

  /// Decodes the next frame and takes its sound; false, with a message,
  /// when its record could not be read.
  bool Next();
  /// The frame decoded last: Width() x Height() bytes, rows top-down.
  const std::vector<uint8_t>& Pixels() const { return picture_; }
  size_t PixelBytes() const { return size_t{Width()} * Height(); }
  /// Its palette: 256 x red, green, blue.
  const uint8_t* Palette() const { return movie_->Palette; }

  /// Tracks the header says have sound.
  bool HasTrack(int t) const { return VexlaSoundInTrack(movie_, VexlaTrackFlag(t)) != 0; }
  uint32_t TrackFormat(int t) const { return movie_->TrackFormat[t]; }
  /// The track's PCM of the frames read so far.
  const std::vector<uint8_t>& Pcm(int t) const { return sound_[t]; }
  /// Cuts the track's PCM to whole sample frames of the format the header
  /// gives it, as dump writes it and hash hashes it; says what was cut (a
  /// header whose format the sound does not fit), else returns "".
  std::string WholeSampleFrames(int t);

 private:
  VexlaMovie* movie_ = nullptr;
  std::string path_, who_;
  uint32_t next_ = 0;
  std::vector<uint8_t> picture_, chunk_;
  std::vector<uint8_t> sound_[7];
};

/// The message a failed open of a movie that CheckMovie found sound gives.
extern const char* const kOpenFailed;
/// Why VexlaOpen has just failed: the system's reason of a read that failed
/// (which the engine leaves in errno), else kOpenFailed.
std::string OpenFailure();
/// Why reading a movie stopped, from its ReadFailed: the system's reason of
/// the read that failed, or that the file ended early.
std::string ReadFailure(uint32_t readFailed);

}  // namespace cli
