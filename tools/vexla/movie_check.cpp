// Telling what is wrong with a movie file before it is opened.
#include "movie_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace cli {
namespace {

// The largest picture side libpng writes (and reads) by default.
constexpr uint64_t kPngMaxSide = 1000000;

// Trees working space a movie may have: the TreeSet's fixed part and the
// node areas must stay below 16 MiB.
constexpr uint64_t kTreeSetFixed = 29800, kTreeSetLimit = 16u << 20;

std::string Bytes(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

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

std::string ReadError(int error) { return "the file could not be read: " + std::string(std::strerror(error)); }

std::string EndsBefore(uint64_t size, uint64_t end, const char* what) {
  if (size >= end) return std::string("the file ended, while it was read, before the end of its ") + what;
  return "the file ends " + Bytes(end - size) + " before the end of its " + what;
}

}  // namespace

uint64_t ShownHeight(const VexlaMovie& h) {
  const uint32_t mode = h.HeaderFlags & HeaderHeightMask;
  return (mode == HeaderInterlaced || mode == HeaderDoubled) ? 2 * uint64_t{h.Height} : h.Height;
}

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
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  uint8_t head[104];
  int error = 0;
  const size_t got = ReadSome(fd, head, sizeof head, &error);
  if (error != 0) {
    c.problem = ReadError(error);
  } else if (std::memcmp(head, "VXL2", got < 4 ? got : 4) != 0) {
    c.problem = "not a Vexlar movie (it does not begin with \"VXL2\")";
  } else if (got < sizeof head) {
    c.problem = EndsBefore(size, sizeof head, "header");
  }
  if (!c.problem.empty()) {
    ::close(fd);
    return c;
  }
  std::memcpy(&c.header, head, sizeof head);
  c.headerRead = true;
  const VexlaMovie& h = c.header;
  const uint64_t n = uint64_t{h.FrameCount} + (h.HeaderFlags & HeaderRingRecord);
  const uint64_t sizesEnd = 104 + 4 * n, tablesEnd = 104 + 5 * n, treesEnd = tablesEnd + h.TreeDataSize;
  const uint64_t nodes = kTreeSetFixed + uint64_t{h.TreeSize[0]} + h.TreeSize[1] + h.TreeSize[2] + h.TreeSize[3];
  if (h.FrameCount == 0) {
    c.problem = "its header says it has no frames";
  } else if (size < sizesEnd) {
    c.problem = EndsBefore(size, sizesEnd, "size table");
  } else if (size < tablesEnd) {
    c.problem = EndsBefore(size, tablesEnd, "type table");
  } else if (size < treesEnd) {
    c.problem = EndsBefore(size, treesEnd, "trees section");
  } else if (nodes + 64 >= kTreeSetLimit) {
    c.problem = "its trees need " + Bytes(nodes) + " of working space, more than the 16 MiB a movie may use";
  } else {
    // The record sizes, read a piece at a time.
    std::vector<uint32_t> piece(16384);
    uint64_t total = 0, left = n;
    while (left > 0) {
      const size_t count = left < piece.size() ? static_cast<size_t>(left) : piece.size();
      if (ReadSome(fd, piece.data(), 4 * count, &error) != 4 * count) {
        c.problem = error ? ReadError(error) : EndsBefore(size, sizesEnd, "size table");
        break;
      }
      for (size_t i = 0; i < count; ++i) total += piece[i];
      left -= count;
    }
    if (c.problem.empty()) {
      c.records = total;
      if (size < treesEnd + total)
        c.problem = EndsBefore(size, treesEnd + total, "last frame record");
      else if (treesEnd + total > UINT32_MAX)
        c.problem = "it reaches past 4 GiB, beyond the 32-bit offsets of the format";
    }
  }
  ::close(fd);
  return c;
}

}  // namespace cli
