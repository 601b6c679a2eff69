// morbmov: copies the Morbia movies out of the game's CD-ROM archive.
//
// Each movie lies in the archive "MORBDAT.ZPK" as one run of bytes at a
// fixed place; the table below knows the ten places, and the program copies
// the bytes unchanged into a .VXL file in the current directory, drawing a
// progress bar on the console.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace morbmov {

/// One movie of the archive.
struct MovieRow {
  const char* keyword;     ///< upper case, as compared with the arguments
  const char* outputName;  ///< the file written in the current directory
  int32_t offset;          ///< from the start of the archive
  int32_t length;          ///< in bytes
};

inline constexpr int kMovieCount = 10;
/// The movies, in the order of copying.
extern const MovieRow kMovies[kMovieCount];

/// One flag (0 or 1) per row of kMovies.
struct MovieSelection {
  uint8_t flags[kMovieCount] = {};
};

inline constexpr char kArchiveName[] = "MORBDAT.ZPK";
inline constexpr char kNoWaitKeyword[] = "/NOGETCH";
inline constexpr uint32_t kChunkSize = 0xFFFF;  ///< bytes read per step of a copy
inline constexpr int kBarCells = 25;
inline constexpr size_t kFullPathLimit = 260;  ///< longest full path kept, with its end

/// The open archive and its full path in upper case.
class ArchiveFile {
 public:
  ArchiveFile() = default;
  ~ArchiveFile();
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  /// Opens `path` (a name of the system, "D:\MORBDAT.ZPK") as a stream in
  /// `mode`, closing what was open.  True when the file opened.
  bool OpenArchive(const char* path, const char* mode);

  /// Copies `length` bytes from `offset` of the archive into the file
  /// `name`, drawing the bar when `showProgress`.  True when the movie was
  /// copied whole.  `outputOpened` (if given) tells whether the output file
  /// was created, i.e. whether a failed copy left a file to delete.
  bool CopyMovie(const char* name, int32_t offset, int32_t length, bool showProgress,
                 bool* outputOpened = nullptr);

  bool IsOpen() const { return stream_ != nullptr; }
  /// The full path in upper case (empty when none is open).
  const std::string& Path() const { return path_; }

 private:
  void Close();

  std::FILE* stream_ = nullptr;
  std::string path_;
};

/// Reads the keywords (upper-casing every argument in place).  True when the
/// command line is valid; prints the unrecognised keyword otherwise.
bool ParseKeywords(int argc, char** argv, MovieSelection& selection, bool& noWait);

/// Finds the CD-ROM drive that holds the archive and opens it there, asking
/// for the disc until it is found.  False when there is no CD-ROM drive or
/// the user quit (Q, or the end of the input).
bool FindArchive(ArchiveFile& archive);

/// Copies every selected movie, adding to the count and the byte total for
/// each one copied whole.  A failed movie's output is deleted.
void CopySelectedMovies(ArchiveFile& archive, const MovieSelection& selection, int16_t& fileCount,
                        int32_t& byteTotal);

/// One key from the console, without echo; plat::ConsoleNoKey at the end of
/// the input.
int WaitForKey();

/// The totals line: "\n%d file(s) copied (%d bytes)\n" with the bytes in
/// groups of three.
std::string TotalsText(int16_t fileCount, int32_t byteTotal);

/// The program: returns its exit code (1 when a movie was copied).
int Run(int argc, char** argv);

}  // namespace morbmov
