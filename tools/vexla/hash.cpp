// vexla hash: an MD5 of each frame's pixels and palette and of each sound
// track's PCM, of exactly the bytes vexla dump writes, as text that two
// decoders or two versions can be compared with by diff; --verify compares
// a movie with such a text and stops at the first frame that differs.
#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "commands.h"
#include "frames.h"
#include "options.h"

namespace cli {
namespace {

constexpr const char* kHelp =
    "usage: vexla hash [--max-frame-mib N] MOVIE\n"
    "       vexla hash --verify FILE [--max-frame-mib N] MOVIE\n"
    "\n"
    "Prints one line per frame and one per sound track, each with MD5 sums (32\n"
    "lower-case hex digits) of exactly what vexla dump writes:\n"
    "\n"
    "  vexla-hash 1\n"
    "  picture WIDTH HEIGHT FRAMES\n"
    "  frame N PIXELS PALETTE     N from 1; PIXELS the MD5 of the WIDTH x HEIGHT\n"
    "                             bytes of the shown picture, rows top-down;\n"
    "                             PALETTE the MD5 of its 768 palette bytes (256 x\n"
    "                             red, green, blue)\n"
    "  track T PCM BYTES          T 0-6, for each track the header says has\n"
    "                             sound: the MD5 of its whole PCM and its length\n"
    "\n"
    "With --verify, the lines are compared with those of FILE as they are made;\n"
    "the first that differs is named and the exit status is 1.\n";

std::string Md5(const void* data, size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr)) throw std::runtime_error("MD5 failed");
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

// Where the lines go: printed, or compared with those of a file.
class Lines {
 public:
  explicit Lines(std::vector<std::string>* expected) : expected_(expected) {}
  // False once a line differs (after saying which).
  bool Put(const std::string& line, const std::string& what) {
    if (!expected_) {
      std::printf("%s\n", line.c_str());
      return true;
    }
    const bool have = next_ < expected_->size();
    if (have && (*expected_)[next_] == line) {
      ++next_;
      return true;
    }
    std::fprintf(stderr, "vexla hash: %s differs\n  expected: %s\n  this movie: %s\n", what.c_str(),
                 have ? (*expected_)[next_].c_str() : "(the file ends here)", line.c_str());
    return false;
  }
  bool End() {
    if (!expected_ || next_ == expected_->size()) return true;
    std::fprintf(stderr, "vexla hash: the file has more lines than this movie: %s\n", (*expected_)[next_].c_str());
    return false;
  }

 private:
  std::vector<std::string>* expected_;
  size_t next_ = 0;
};

}  // namespace

int Hash(const Args& args) {
  std::string movie, verify;
  bool verifying = false;
  uint64_t maxFrameBytes = kDefaultMaxFrameMiB << 20;
  std::vector<std::string> operands;
  const std::vector<Option> table = {
      {"--verify", nullptr, true,
       [&](const std::string& v) {
         verify = v;
         verifying = true;
         return v.empty() ? std::string("--verify needs the FILE of hashes to compare with") : std::string();
       }},
      MaxFrameOption(&maxFrameBytes),
  };
  std::string why;
  switch (ParseOptions(args, table, &operands, &why)) {
    case Parsed::kHelp:
      std::fputs(kHelp, stdout);
      return 0;
    case Parsed::kUsage:
      std::fprintf(stderr, "vexla hash: %s\n\n%s", why.c_str(), kHelp);
      return 2;
    case Parsed::kParsed:
      break;
  }
  if (operands.size() > 1) {
    std::fprintf(stderr, "vexla hash: one movie at a time\n\n%s", kHelp);
    return 2;
  }
  if (!operands.empty()) movie = operands[0];
  if (movie.empty()) {
    std::fprintf(stderr, "vexla hash: the MOVIE is missing\n\n%s", kHelp);
    return 2;
  }
  std::vector<std::string> expected;
  if (verifying) {
    std::ifstream in(verify);
    if (!in) {
      std::fprintf(stderr, "vexla hash: cannot read %s\n", verify.c_str());
      return 1;
    }
    // Lines may end in CR LF (a file that passed through another system).
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      expected.push_back(line);
    }
  }
  MovieCheck check = CheckMovie(movie);
  if (!check.problem.empty()) {
    std::fprintf(stderr, "vexla hash: %s: %s\n", movie.c_str(), check.problem.c_str());
    return 1;
  }
  // The same pictures as dump: one it could not write is not hashed either.
  const std::string pictureProblem = PictureProblem(check.header, maxFrameBytes, true);
  if (!pictureProblem.empty()) {
    std::fprintf(stderr, "vexla hash: %s: %s\n", movie.c_str(), pictureProblem.c_str());
    return 1;
  }
  MovieFrames frames;
  if (!frames.Open(movie, "vexla hash", true)) return 1;
  Lines out(verifying ? &expected : nullptr);
  if (!out.Put("vexla-hash 1", "the first line") ||
      !out.Put("picture " + std::to_string(frames.Width()) + " " + std::to_string(frames.Height()) + " " +
                   std::to_string(frames.FrameCount()),
               "the picture line"))
    return 1;
  for (uint32_t i = 0; i < frames.FrameCount(); ++i) {
    if (!frames.Next()) return 1;
    const std::string n = std::to_string(i + 1);
    if (!out.Put(
            "frame " + n + " " + Md5(frames.Pixels().data(), frames.PixelBytes()) + " " + Md5(frames.Palette(), 768),
            "frame " + n))
      return 1;
  }
  int status = 0;
  for (int t = 0; t < 7; ++t) {
    if (!frames.HasTrack(t)) continue;
    // As dump writes it: whole sample frames of the header's format.
    if (std::string cut = frames.WholeSampleFrames(t); !cut.empty()) {
      std::fprintf(stderr, "vexla hash: %s: %s\n", movie.c_str(), cut.c_str());
      status = 1;
    }
    const std::vector<uint8_t>& pcm = frames.Pcm(t);
    const std::string n = std::to_string(t);
    if (!out.Put("track " + n + " " + Md5(pcm.data(), pcm.size()) + " " + std::to_string(pcm.size()), "track " + n))
      return 1;
  }
  return out.End() ? status : 1;
}

}  // namespace cli
