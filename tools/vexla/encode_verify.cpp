// vexla encode --verify: the written movie decoded with the library, as a
// player decodes it, and checked against what the encoder meant to write.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "encode.h"
#include "frames.h"

namespace cli::encode {

// Frames are checked in order and the sound only after the last one, because each Next() adds that
// frame's chunk to its track and Pcm() is complete only when all have been read. The first
// difference ends the check with its message in error.
bool VerifyMovie(const std::string& path, const VerifyExpectation& want, std::string* error) {
  namespace w = vexla::writer;
  MovieFrames movie;
  if (!movie.Open(path, "vexla encode --verify", true)) {
    *error = "the written movie cannot be opened";
    return false;
  }
  const std::vector<w::Picture>& pictures = *want.pictures;
  const uint32_t frames = static_cast<uint32_t>(pictures.size()) + want.holdFrames;
  if (movie.FrameCount() != frames) {
    *error = "the written movie has " + std::to_string(movie.FrameCount()) + " frames, not " + std::to_string(frames);
    return false;
  }
  const uint32_t width = want.width, rows = want.height;  // stored rows
  // Only whole blocks of 4 by 4 pixels are compared: a width of 322 gives 320, so the last two
  // columns are not looked at.
  const uint32_t blockW = width / 4 * 4, blockRows = rows / 4 * 4;
  const uint32_t step = want.halved ? 2 : 1;  // shown lines per stored row
  for (uint32_t i = 0; i < frames; ++i) {
    if (!movie.Next()) {
      *error = "frame " + std::to_string(i + 1) + " of the written movie cannot be read";
      return false;
    }
    // Frames past the last picture hold it: with 10 pictures and 3 hold frames there are 13
    // frames, and frames 11 to 13 are compared with the tenth picture.
    const w::Picture& p = pictures[std::min<size_t>(i, pictures.size() - 1)];
    const uint8_t* palette = movie.Palette();
    if (!std::equal(p.palette.begin(), p.palette.end(), palette)) {
      *error = "frame " + std::to_string(i + 1) + " shows another palette than its picture's";
      return false;
    }
    // A frame without an entry in bounds gets 0, so its colours must match exactly.
    const uint32_t bound = i < want.bounds.size() ? want.bounds[i] : 0;
    const std::vector<uint8_t>& shown = movie.Pixels();
    for (uint32_t y = 0; y < blockRows; ++y) {
      const uint8_t* got = &shown[size_t{y} * step * width];
      const uint8_t* pic = &p.pixels[size_t{y} * width];
      for (uint32_t x = 0; x < blockW; ++x) {
        // Equal indices mean equal colours, since the palettes were found identical above.
        // Different indices can still pass when their colours are close enough.
        if (got[x] == pic[x]) continue;
        int worst = 0;
        // The largest difference of a single channel counts, not the sum: (10, 20, 30) against
        // (12, 20, 25) gives 5.
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int{palette[3 * got[x] + c]} - int{p.palette[3 * pic[x] + c]}));
        if (static_cast<uint32_t>(worst) > bound) {
          *error = "frame " + std::to_string(i + 1) + " differs from its picture at " + std::to_string(x) + "," +
                   std::to_string(y * step) + " by " + std::to_string(worst) + " (allowed " + std::to_string(bound) + ")";
          return false;
        }
      }
    }
  }
  for (int t = 0; t < 7; ++t) {
    const auto& track = (*want.tracks)[size_t(t)];
    // True when exactly one side has the track, so an unexpected track fails as well as a missing
    // one.
    if (!track != !movie.HasTrack(t)) {
      *error = "track " + std::to_string(t) + (track ? " is missing from" : " is in") + " the written movie";
      return false;
    }
    if (track && movie.Pcm(t) != track->pcm) {
      *error = "the sound of track " + std::to_string(t) + " differs from the converted sound (" +
               std::to_string(movie.Pcm(t).size()) + " bytes, not " + std::to_string(track->pcm.size()) + ")";
      return false;
    }
  }
  return true;
}

}  // namespace cli::encode
