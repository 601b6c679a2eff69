// What is wrong with a movie's header, tables and record sizes, read through
// any reader: the part of the movie check that needs no file system, shared
// by the `vexla` commands (over a file descriptor) and the web page (over
// the page's files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "vexla.h"

namespace cli {

/// Reads up to `n` bytes at the reader's position into `dst`; the bytes
/// read.  A read that fails sets `*error` to the system's error number (or
/// to -1 where the reader knows no reason), and 0 otherwise.
using ReadBytes = std::function<size_t(void* dst, size_t n, int* error)>;

struct MovieLayout {
  bool headerRead = false;  ///< the 104 header bytes were read and the magic is right
  VexlaMovie header{};      ///< its header copy (the first 104 bytes) when headerRead
  uint64_t records = 0;     ///< the bytes of all frame records (0 when the tables were not read)
  std::string problem;      ///< what is wrong; empty when the file reads as a movie
};

/// Reads a movie of `size` bytes from its start through `read` (header,
/// tables, record sizes; nothing is allocated for the picture) and says what
/// is wrong with it, if anything.
MovieLayout CheckLayout(uint64_t size, const ReadBytes& read);

/// Shown picture size of a header: twice the stored rows in the interlaced
/// and doubled height modes.
uint64_t ShownHeight(const VexlaMovie& header);

/// "N bytes" (or "1 byte").
std::string Bytes(uint64_t n);

}  // namespace cli
