// Telling what is wrong with a movie file before it is opened.
#include "movie_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace cli {
namespace {

// The largest picture side libpng writes (and reads) by default.
constexpr uint64_t kPngMaxSide = 1000000;

// Reads up to `n` bytes at the file's position; the bytes read.  A read
// that fails leaves the system's error number in `*error` (0 otherwise).
size_t ReadSome(int fd, void* dst, size_t n, int* error) {
  size_t done = 0;
  *error = 0;
  while (done < n) {
    ssize_t got = ::read(fd, static_cast<uint8_t*>(dst) + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) *error = errno;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

}  // namespace

std::string PictureProblem(const VexlaMovie& h, uint64_t maxFrameBytes, bool png) {
  const uint64_t w = h.Width, shown = ShownHeight(h);
  const std::string size = std::to_string(w) + " x " + std::to_string(shown);
  if (w == 0 || shown == 0) return "the picture is " + size + " pixels: there is no picture to decode";
  if (png && (w > kPngMaxSide || shown > kPngMaxSide))
    return "the picture is " + size + " pixels: a PNG file holds at most " + std::to_string(kPngMaxSide) +
           " pixels a side";
  const uint64_t bytes = w * shown;
  if (bytes > maxFrameBytes) {
    const uint64_t mib = (bytes + (1u << 20) - 1) >> 20;
    return "the picture is " + size + " pixels: its frame buffer of " + std::to_string(mib) + " MiB is more than the " +
           std::to_string(maxFrameBytes >> 20) + " MiB allowed (" + kMaxFrameOption + " raises it)";
  }
  return "";
}

MovieCheck CheckMovie(const std::string& path) {
  MovieCheck c;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    c.problem = std::strerror(errno);
    return c;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    c.problem = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    c.problem = "is a folder, not a movie";
  } else if (!S_ISREG(st.st_mode)) {
    c.problem = "is not a regular file (a pipe, a device or a socket), so it cannot be played from";
  } else if (st.st_size == 0) {
    c.problem = "is an empty file";
  }
  if (!c.problem.empty()) {
    ::close(fd);
    return c;
  }
  MovieLayout layout = CheckLayout(static_cast<uint64_t>(st.st_size), [fd](void* dst, size_t n, int* error) {
    return ReadSome(fd, dst, n, error);
  });
  c.headerRead = layout.headerRead;
  c.header = layout.header;
  c.records = layout.records;
  c.problem = std::move(layout.problem);
  ::close(fd);
  return c;
}

}  // namespace cli
