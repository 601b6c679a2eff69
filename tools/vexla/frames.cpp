/*
 * Steps through a movie with the library, one frame per call, and gathers the sound of its tracks
 * along the way. Open must succeed before the first Next; each Next then appends one chunk per
 * track and decodes the frame, so a track's sound is complete only after the last frame.
 * WholeSampleFrames belongs after that point, since it cuts the gathered bytes. Failures to open
 * or read are printed to stderr under the caller's name.
 */
#include "frames.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace cli {

const char* const kOpenFailed = "its trees section is damaged, or there is not enough memory to open it";

std::string OpenFailure() {
  // Saved first, before building a string can change errno. The value means something only if
  // errno was cleared before the open.
  const int why = errno;
  if (why == 0) return kOpenFailed;
  return std::string("the file could not be read: ") + std::strerror(why);
}

// A value of 1 marks a file that ends early; other values are read as errno codes.
std::string ReadFailure(uint32_t readFailed) {
  if (readFailed == 1) return "the file ends before its last frame record";
  return std::string("the file could not be read: ") + std::strerror(static_cast<int>(readFailed));
}

MovieFrames::~MovieFrames() { VexlaClose(movie_); }

bool MovieFrames::Open(const std::string& path, const char* who, bool pictures) {
  path_ = path;
  who_ = who;
  // Successful calls need not reset errno, so an older failure would otherwise be reported as the
  // cause.
  errno = 0;
  movie_ = VexlaOpen(path.c_str(), OpenWholeFile, 0xFFFFFFFFu);
  if (!movie_) {
    std::fprintf(stderr, "%s: %s: %s\n", who, path.c_str(), OpenFailure().c_str());
    return false;
  }
  if (movie_->ReadFailed) {
    std::fprintf(stderr, "%s: %s: %s\n", who, path.c_str(), ReadFailure(movie_->ReadFailed).c_str());
    return false;
  }
  if (pictures) {
    // Sized before the library gets its address: resizing it later could move the storage.
    picture_.assign(PixelBytes(), 0);
    VexlaToBuffer(movie_, 0, 0, static_cast<int32_t>(Width()), Height(), picture_.data(), 0);
  }
  return true;
}

bool MovieFrames::Next() {
  // The first call works on the frame the movie opens at, so only later calls advance. The end is
  // not checked here; callers count frames.
  if (next_ > 0) VexlaNextFrame(movie_);
  // The tracks the header says have sound, whether or not they can play here.
  for (int t = 0; t < 7; ++t) {
    if (!HasTrack(t)) continue;
    chunk_.resize(size_t{movie_->TrackChunkMax[t]} + 1);
    uint32_t n = VexlaGetTrackData(movie_, chunk_.data(), VexlaTrackFlag(t));
    // 0xFFFFFFFF is not a length: the track then gains nothing for this frame and reading goes on.
    if (n != 0xFFFFFFFFu) sound_[t].insert(sound_[t].end(), chunk_.begin(), chunk_.begin() + n);
  }
  VexlaDoFrame(movie_);
  if (movie_->ReadFailed) {
    std::fprintf(stderr, "%s: %s: reading frame %u failed: %s\n", who_.c_str(), path_.c_str(), next_ + 1,
                 ReadFailure(movie_->ReadFailed).c_str());
    return false;
  }
  ++next_;
  return true;
}

// Returns an empty string when nothing had to be cut. For 16-bit stereo a frame is 4 bytes, so
// 1003 bytes leave 3 over and 1000 are kept.
std::string MovieFrames::WholeSampleFrames(int t) {
  const uint32_t f = TrackFormat(t);
  const size_t frameBytes = size_t{(f & Track16Bit) ? 2u : 1u} * ((f & TrackStereo) ? 2u : 1u);
  std::vector<uint8_t>& pcm = sound_[t];
  const size_t left = pcm.size() % frameBytes;
  if (!left) return "";
  const std::string message = "track " + std::to_string(t) + ": its " + std::to_string(pcm.size()) +
                              " bytes of sound are not whole sample frames of the format the header gives it (" +
                              ((f & Track16Bit) ? "16-bit " : "8-bit ") + ((f & TrackStereo) ? "stereo" : "mono") +
                              ", " + std::to_string(frameBytes) + " bytes a frame); " +
                              (left == 1 ? std::string("the last byte is") : "the last " + std::to_string(left) + " bytes are") +
                              " left out";
  pcm.resize(pcm.size() - left);
  return message;
}

}  // namespace cli
