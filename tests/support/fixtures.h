// Test fixtures shared by the engine's tests: movies written by our writer
// into temporary files.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <memory>

#include "vexla.h"
#include "tools/writer/writer.h"

namespace fixtures {

/// An open movie, closed when the pointer goes.
struct MovieCloser {
  void operator()(VexlaMovie* m) const { VexlaClose(m); }
};
using MoviePtr = std::unique_ptr<VexlaMovie, MovieCloser>;

/// A file in the temporary folder, removed when the object goes.
class TempFile {
 public:
  explicit TempFile(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& prefix = {}) {
    char name[] = "/tmp/vexla-test-XXXXXX";
    int fd = ::mkstemp(name);
    if (fd < 0) std::abort();
    path_ = name;
    auto put = [fd](const std::vector<uint8_t>& b) {
      size_t done = 0;
      while (done < b.size()) {
        ssize_t n = ::write(fd, b.data() + done, b.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
      }
    };
    put(prefix);
    put(bytes);
    ::close(fd);
  }
  ~TempFile() { ::unlink(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

/// Trees under which every frame's video data decodes to one Skip run over
/// the whole picture without reading a bit: records can then hold any bytes.
inline std::vector<uint8_t> SkipTrees(std::array<uint32_t, 4>* sizes) {
  using namespace vexla::writer;
  std::array<ValueTree, 4> trees;
  trees[kTypeTree] = ValueTree(TreeShape::Leaf(TypeWord(kSkip, 63)), {0xFFFF, 0xFFFF, 0xFFFF},
                               ByteTree(TreeShape::Leaf(TypeWord(kSkip, 63) & 0xFF)),
                               ByteTree(TreeShape::Leaf(0)));
  return WriteTreesSection(trees, sizes);
}

/// A movie of records with the given sizes and type bytes (video data only
/// unless the types say otherwise); record i is filled with byte i + 1.
inline vexla::writer::RawMovie PlainMovie(const std::vector<uint32_t>& sizes, bool ring = false,
                                          int32_t frameRate = -6667) {
  using namespace vexla::writer;
  RawMovie m;
  m.header.width = 16;
  m.header.height = 8;
  m.header.frameRate = frameRate;
  m.header.headerFlags = ring ? kRingRecord : 0;
  std::array<uint32_t, 4> treeSizes{};
  m.trees = SkipTrees(&treeSizes);
  m.header.treeSize = treeSizes;
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::vector<uint8_t> rec(sizes[i], static_cast<uint8_t>(i + 1));
    m.AddRecord(0, rec);
  }
  m.FillCounts();
  return m;
}

}  // namespace fixtures
