// Output files of the vexla tool: each is written to a temporary name in
// its folder and renamed to its own name once complete, so that a failure
// (a full disk) leaves no half-written file; the folder is made, parents
// and all, when the first file is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

/// A file being written: `Write` appends, `Commit` renames it into place.
/// Dropped without a commit, the temporary file is removed.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Starts `path` (its folder must exist); false with Error() set.
  bool Open(const std::string& path);
  /// Appends bytes; false with Error() set (the system's reason).
  bool Write(const void* data, size_t size);
  /// Writes `data` at `offset` (a header filled in at the end).
  bool WriteAt(uint64_t offset, const void* data, size_t size);
  uint64_t Size() const { return size_; }
  /// Closes and renames the file into place; false with Error() set.
  bool Commit();
  /// Closes and removes the temporary file.
  void Discard();
  const std::string& Error() const { return error_; }
  /// The temporary name the file is written under until Commit.
  const std::string& TemporaryPath() const { return temp_; }
  /// Records a failure of the writer's own (kept as the first reason).
  void Fail(const std::string& why) {
    if (error_.empty()) error_ = why;
  }

 private:
  int fd_ = -1;
  std::string path_, temp_, error_;
  uint64_t size_ = 0;
};

/// Makes `dir` and its parents as `mkdir -p` does; false with `error` set.
bool MakeFolder(const std::string& dir, std::string* error);

/// The files in `dir` whose names match `isOutput` (none when it does not exist).
std::vector<std::string> FilesNamedLike(const std::string& dir, bool (*isOutput)(const std::string& name));

}  // namespace cli
