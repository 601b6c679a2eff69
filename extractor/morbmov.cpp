// morbmov: keywords, the search for the disc, the copy with its bar, totals.
#include "extractor/morbmov.h"

#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/console.h"
#include "platform/drives.h"

namespace morbmov {

// Turns command-line keywords into a set of rows of this table and copies each chosen run of bytes
// from the disc archive into a file of its own. Run drives the steps in a fixed order: parse, find
// and open the archive, copy, print totals. The open stream lives in one ArchiveFile, which
// FindArchive fills and CopySelectedMovies reads from. Selection flags and rows share an index, so
// a keyword's position in the table decides both its flag and its turn in the copying.
const MovieRow kMovies[kMovieCount] = {
    {"CRST", "CRST.VXL", 170350322, 1507772},
    {"MORBVIC3", "MORBVIC3.VXL", 171858094, 13074996},
    {"MORBVIC2", "MORBVIC2.VXL", 184933090, 12533872},
    {"MORBVIC1", "MORBVIC1.VXL", 197466962, 12868520},
    {"XMORBIA", "XMORBIA.VXL", 210335482, 1486136},
    {"XRAVAGER", "XRAVAGER.VXL", 211823154, 778160},
    {"ABBEY3", "ABBEY3.VXL", 212601314, 3004304},
    {"MORBIA1", "MORBIA1.VXL", 215605618, 12497632},
    {"RINGMEND", "RINGMEND.VXL", 228231378, 702244},
    {"MORBEND", "MORBEND.VXL", 229134202, 7777752},
};

namespace {

constexpr char kTitle[] = "Morbmov v1.1 -- ported by the vexla project";
constexpr size_t kTitleBuffer = 512;

// Changes only ASCII a to z, whatever the locale; other bytes stay as they are.
void UpperInPlace(char* text) {
  for (; *text; ++text)
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

std::string Upper(std::string text) {
  UpperInPlace(text.data());
  return text;
}

// A failure of the system is told with the system's reason, on a line of
// its own under the message.
void SayWhy() { plat::ConsolePrintf("%s\n", plat::StreamErrorText().c_str()); }

}  // namespace

// ------------------------------------------------------------- the archive

ArchiveFile::~ArchiveFile() { Close(); }

// Harmless when nothing is open, so both OpenArchive and the destructor can call it
// unconditionally.
void ArchiveFile::Close() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  path_.clear();
}

bool ArchiveFile::OpenArchive(const char* path, const char* mode) {
  // The old stream goes first, so a failed open leaves the object closed with an empty path, not
  // still on the earlier archive.
  Close();
  stream_ = plat::FileStreamOpen(path, mode);
  if (!stream_) return false;
  auto full = plat::FullPathName(path);
  // The limit counts the terminating NUL: 259 characters are kept, 260 are refused.
  if (!full || full->size() >= kFullPathLimit) {
    // The file is open: keep it, under the name it was opened by.
    plat::ConsolePrintf("Invalid path: %s\n", Upper(path).c_str());
    path_ = Upper(path);
    return true;
  }
  path_ = Upper(*full);
  return true;
}

bool ArchiveFile::CopyMovie(const char* name, int32_t offset, int32_t length, bool showProgress,
                            bool* outputOpened) {
  // Set before the first return, so the caller never reads a stale value.
  if (outputOpened) *outputOpened = false;
  if (!stream_) return false;
  plat::StreamErrorClear();
  std::FILE* out = std::fopen(name, "wb");
  if (!out) {
    plat::ConsolePrintf("Error opening %s for writing!\n", name);
    SayWhy();
    return false;
  }
  // From here on a failure leaves a file behind, which CopySelectedMovies removes. When fopen
  // itself fails the flag stays false, and a file already there under that name is not deleted.
  if (outputOpened) *outputOpened = true;
  // The chunk buffer is the only buffer: each chunk is one write.
  std::setvbuf(out, nullptr, _IONBF, 0);
  const char* archivePath = path_.c_str();
  // A read error of an earlier movie says nothing of this one.
  std::clearerr(stream_);
  plat::StreamErrorClear();
  if (std::fseek(stream_, offset, SEEK_SET) != 0) {
    plat::ConsolePrintf("\nError reading from %s!\n", archivePath);
    SayWhy();
    std::fclose(out);
    return false;
  }

  plat::ConsoleCursorInfo savedCursor{};
  plat::ConsolePos barStart{};
  if (showProgress) {
    savedCursor = plat::ConsoleCursor();
    plat::ConsoleSetCursor({savedCursor.size, false});
    plat::ConsolePrintf("Extracting to %-13s: [", name);
    barStart = plat::ConsoleCursorPos();
    // Padding to 26 columns gives 25 blank cells and then the bracket, with barStart on the first
    // blank.
    plat::ConsolePrintf("%26s", "]");
  }

  auto buffer = std::make_unique<char[]>(kChunkSize);
  int32_t copied = 0;
  int starsShown = 0;
  bool ended = false;
  while (copied < length) {
    plat::StreamErrorClear();
    // Asks for a full chunk even when less of the movie remains, so the last read may run into the
    // bytes that follow it in the archive.
    size_t got = std::fread(buffer.get(), 1, kChunkSize, stream_);
    if (std::ferror(stream_)) {
      plat::ConsolePrintf("\nError reading from %s!\n", archivePath);
      SayWhy();
      std::fclose(out);
      if (showProgress) plat::ConsoleSetCursor(savedCursor);
      return false;
    }
    // Cuts off what lies past the movie. RINGMEND has 702244 bytes: ten chunks make 655350, so
    // only 46894 bytes of the eleventh are written.
    size_t want = std::min(got, static_cast<size_t>(length - copied));
    plat::StreamErrorClear();
    copied += static_cast<int32_t>(std::fwrite(buffer.get(), 1, want, out));
    if (std::ferror(out)) {
      plat::ConsolePrintf("\nError writing to %s!\n", name);
      SayWhy();
      std::fclose(out);
      if (showProgress) plat::ConsoleSetCursor(savedCursor);
      return false;
    }
    if (showProgress) {
      // Scales progress to 25 cells, rounding down. After the first chunk of RINGMEND, 65535 /
      // 702244 * 25 is about 2.3, so two stars are due; a whole copy gives exactly 25.
      int due = static_cast<int>(static_cast<double>(copied) / length * 100 * 0.25);
      if (due > starsShown) {
        plat::ConsoleMoveCursor({barStart.x + starsShown, barStart.y});
        plat::ConsolePrintf("%s", std::string(static_cast<size_t>(due - starsShown), '*').c_str());
        starsShown = due;
      }
    }
    // Tested after the write, so a short last chunk still reaches the output.
    if (std::feof(stream_)) {
      ended = true;
      break;
    }
  }
  if (showProgress) {
    // The cursor stands wherever the last stars ended. With 25 stars this moves it past the
    // bracket, which is at barStart.x + 25, before the line is ended.
    plat::ConsoleMoveCursor({barStart.x + starsShown + 2, barStart.y});
    plat::ConsolePrintf("\n");
    plat::ConsoleSetCursor(savedCursor);
  }
  // Closing flushes nothing (the stream has no buffer) but may still report
  // an error of the file system: a movie that did not reach it is no copy.
  plat::StreamErrorClear();
  if (std::fclose(out) != 0) {
    plat::ConsolePrintf("\nError writing to %s!\n", name);
    SayWhy();
    return false;
  }
  // Meeting the end of the archive is no failure by itself: the oversized last read can touch it
  // although the movie is complete. Only missing bytes count.
  if (ended && copied < length) {
    plat::ConsolePrintf("Premature EOF in %s! Length too long?\n", archivePath);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- routines

bool ParseKeywords(int argc, char** argv, MovieSelection& selection, bool& noWait) {
  // A pass of its own, since the test below must know about the no-wait keyword before any movie
  // is chosen. noWait is only ever set here, so the caller has to pass it in as false.
  for (int i = 1; i < argc; ++i) {
    UpperInPlace(argv[i]);
    if (std::strcmp(argv[i], kNoWaitKeyword) == 0) noWait = true;
  }
  // No movie was named, so all are selected.
  if (argc <= 1 || (argc == 2 && noWait)) {
    for (auto& flag : selection.flags) flag = 1;
    return true;
  }
  for (auto& flag : selection.flags) flag = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], kNoWaitKeyword) == 0) continue;
    int row = 0;
    while (row < kMovieCount && std::strcmp(argv[i], kMovies[row].keyword) != 0) ++row;
    if (row == kMovieCount) {
      plat::ConsolePrintf("Unrecognized keyword: %s\n", argv[i]);
      // Flags set by earlier arguments remain; the caller must not use the selection after false.
      return false;
    }
    selection.flags[row] = 1;
  }
  return true;
}

int WaitForKey() { return plat::ConsoleWaitKey(); }

bool FindArchive(ArchiveFile& archive) {
  // The drive list is built once; each later key press retries these same drives.
  std::vector<char> drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    char root[] = "A:\\";
    root[0] = letter;
    if (plat::DriveTypeOf(root) == plat::DriveType::CdRom) drives.push_back(letter);
  }
  if (drives.empty()) {
    plat::ConsolePrintf("No CD-ROM device was detected!\n");
    return false;
  }
  for (;;) {
    for (char letter : drives) {
      std::string path = std::string(1, letter) + ":\\" + kArchiveName;
      if (archive.OpenArchive(path.c_str(), "rb")) return true;
    }
    if (drives.size() == 1) {
      plat::ConsolePrintf(
          "Please insert your Morbia CD-ROM into drive %c:\nand press any key to continue (Q to quit)...",
          drives[0]);
    } else {
      plat::ConsolePrintf("Please insert your Morbia CD-ROM into drive ");
      // Stops before the last drive, which follows the "or": drives D, E and F read "D: E: or F:".
      for (size_t i = 0; i + 1 < drives.size(); ++i) plat::ConsolePrintf("%c: ", drives[i]);
      plat::ConsolePrintf("or %c:\nand press any key to continue (Q to quit)...", drives.back());
    }
    int key = WaitForKey();
    // The end of the input answers as Q: nobody is left to insert the disc.
    if (key == plat::ConsoleNoKey) return false;
    if (key >= 'a' && key <= 'z') key = key - 'a' + 'A';
    if (key == 'Q') return false;
    plat::ConsolePrintf("\n");
  }
}

void CopySelectedMovies(ArchiveFile& archive, const MovieSelection& selection, int16_t& fileCount,
                        int32_t& byteTotal) {
  for (int row = 0; row < kMovieCount; ++row) {
    // A failed copy does not stop the loop; the remaining selected movies are still tried.
    if (selection.flags[row] != 1) continue;
    const MovieRow& movie = kMovies[row];
    bool created = false;
    if (archive.CopyMovie(movie.outputName, movie.offset, movie.length, true, &created)) {
      // The table's length equals the bytes written, because CopyMovie returns true only for a
      // whole copy. All ten add up to 66231388, well within int32_t.
      byteTotal += movie.length;
      ++fileCount;
    } else if (created) {
      // Only a file this copy wrote is removed; errors are of no matter.
      ::unlink(movie.outputName);
    }
  }
}

std::string TotalsText(int16_t fileCount, int32_t byteTotal) {
  // The lower groups are zero-padded to three digits: 3004304 splits into 3, 4 and 304 and prints
  // as 3,004,304.
  char text[96];
  if (byteTotal >= 1000000)
    std::snprintf(text, sizeof text, "\n%d file(s) copied (%d,%03d,%03d bytes)\n", fileCount,
                  byteTotal / 1000000, byteTotal / 1000 % 1000, byteTotal % 1000);
  else if (byteTotal >= 1000)
    std::snprintf(text, sizeof text, "\n%d file(s) copied (%d,%03d bytes)\n", fileCount, byteTotal / 1000,
                  byteTotal % 1000);
  else
    std::snprintf(text, sizeof text, "\n%d file(s) copied (%d bytes)\n", fileCount, byteTotal);
  return text;
}

// ------------------------------------------------------------ main routine

int Run(int argc, char** argv) {
  // Closed by its destructor on whichever return is taken.
  ArchiveFile archive;
  char savedTitle[kTitleBuffer] = {};
  std::string current = plat::ConsoleTitle();
  // Copies at most 511 characters into a zeroed buffer, so even a cut title stays terminated.
  // Every return below puts this title back.
  std::strncpy(savedTitle, current.c_str(), kTitleBuffer - 1);
  plat::ConsoleSetTitle(kTitle);
  plat::ConsolePrintf("\n");

  MovieSelection selection;
  bool noWait = false;
  if (!ParseKeywords(argc, argv, selection, noWait)) {
    plat::ConsolePrintf("Possible keywords:\n");
    plat::ConsolePrintf("CRST     MORBVIC3  MORBVIC2  MORBVIC1  ABBEY3\n");
    plat::ConsolePrintf("MORBIA1  RINGMEND  MORBEND   XRAVAGER  XMORBIA\n");
    plat::ConsoleSetTitle(savedTitle);
    return 0;
  }
  if (!FindArchive(archive)) {
    plat::ConsoleSetTitle(savedTitle);
    return 0;
  }
  int16_t fileCount = 0;
  int32_t byteTotal = 0;
  CopySelectedMovies(archive, selection, fileCount, byteTotal);
  if (fileCount == 0) {
    // Nothing was copied, so there are no totals; the pause leaves any error messages readable.
    if (!noWait) WaitForKey();
    plat::ConsoleSetTitle(savedTitle);
    return 0;
  }
  plat::ConsolePrintf("%s", TotalsText(fileCount, byteTotal).c_str());
  if (!noWait) {
    plat::ConsolePrintf("\nYou can now use the VEXLAPLW program to view the movies!");
    WaitForKey();
    plat::ConsolePrintf("\n");
  }
  plat::ConsoleSetTitle(savedTitle);
  return 1;
}

}  // namespace morbmov
