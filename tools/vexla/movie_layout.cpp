// Telling what is wrong with a movie's header, tables and record sizes.
#include "movie_layout.h"

#include <cstring>
#include <vector>

namespace cli {
namespace {

// Trees working space a movie may have: the TreeSet's fixed part and the
// node areas must stay below 16 MiB.
constexpr uint64_t kTreeSetFixed = 29800, kTreeSetLimit = 16u << 20;

// A negative number means the reader knows no reason, so strerror is not asked about it.
std::string ReadError(int error) {
  if (error < 0) return "the file could not be read";
  return "the file could not be read: " + std::string(std::strerror(error));
}

// When `size` already covers `end`, the file must have come up short during reading; testing that
// first also keeps the unsigned subtraction from wrapping. A size of 100 with an end of 104 gives
// "4 bytes before the end".
std::string EndsBefore(uint64_t size, uint64_t end, const char* what) {
  if (size >= end) return std::string("the file ended, while it was read, before the end of its ") + what;
  return "the file ends " + Bytes(end - size) + " before the end of its " + what;
}

}  // namespace

std::string Bytes(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// Meant for a header as stored in the file; the Height of an opened movie is the shown one
// already. Widening before doubling keeps large heights exact.
uint64_t ShownHeight(const VexlaMovie& h) {
  const uint32_t mode = h.HeaderFlags & HeaderHeightMask;
  return (mode == HeaderInterlaced || mode == HeaderDoubled) ? 2 * uint64_t{h.Height} : h.Height;
}

// Reads strictly forward: the header ends at byte 104, where the size table begins, so the reader
// never has to seek. The first problem found is the one reported.
MovieLayout CheckLayout(uint64_t size, const ReadBytes& read) {
  MovieLayout c;
  uint8_t head[104];
  int error = 0;
  const size_t got = read(head, sizeof head, &error);
  if (error != 0) {
    // Only the bytes that arrived are compared, so a file cut off inside a matching magic is
    // reported as ending early and not as a foreign format.
    c.problem = ReadError(error);
  } else if (std::memcmp(head, "VXL2", got < 4 ? got : 4) != 0) {
    c.problem = "not a Vexlar movie (it does not begin with \"VXL2\")";
  } else if (got < sizeof head) {
    c.problem = EndsBefore(size, sizeof head, "header");
  }
  if (!c.problem.empty()) return c;
  std::memcpy(&c.header, head, sizeof head);
  c.headerRead = true;
  const VexlaMovie& h = c.header;
  const uint64_t n = uint64_t{h.FrameCount} + (h.HeaderFlags & HeaderRingRecord);
  // Each record has a 4-byte size and a 1-byte type. With 10 records the sizes end at 144 and the
  // types at 154. The 64-bit `n` keeps these sums from wrapping for any header.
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
    // Reading in pieces of 16384 sizes holds the buffer at 64 KiB, whatever frame count the header
    // claims.
    uint64_t total = 0, left = n;
    while (left > 0) {
      const size_t count = left < piece.size() ? static_cast<size_t>(left) : piece.size();
      if (read(piece.data(), 4 * count, &error) != 4 * count) {
        c.problem = error ? ReadError(error) : EndsBefore(size, sizesEnd, "size table");
        break;
      }
      for (size_t i = 0; i < count; ++i) total += piece[i];
      left -= count;
    }
    if (c.problem.empty()) {
      // Set only once the whole size table was read, even if the records then turn out to be cut
      // short.
      c.records = total;
      if (size < treesEnd + total)
        c.problem = EndsBefore(size, treesEnd + total, "last frame record");
      else if (treesEnd + total > UINT32_MAX)
        c.problem = "it reaches past 4 GiB, beyond the 32-bit offsets of the format";
    }
  }
  return c;
}

}  // namespace cli
