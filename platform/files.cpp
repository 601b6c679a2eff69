// Files: Windows-style names on a POSIX file system, and the read seam that
// tests use to inject short reads and failed opens.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace plat {
namespace {

// Turns Windows-style names into paths of this machine and reads files through plain descriptors,
// which serve as the FileHandle. FileOpenRead passes its name through ResolvePath, which gets a
// drive letter's directory from DriveRoot, and the other file calls then work on the handle. The
// variables here are process-wide test state: FileSetReadLimit, FileFailOpens and FileRecordReads
// set them, FileOpenRead uses up the failures, and FileRead uses up the allowance and adds the
// records.
std::mutex g_faultLock;
// Negative means no limit.
int64_t g_readAllowance = -1;  // bytes still to be read before reads are cut
int g_failOpens = 0;
bool g_recording = false;
std::vector<FileReadRecord> g_records;

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` without regard to case.
std::optional<std::string> MatchFolded(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      // Without an exact match the last folded one read stays, so among names differing only in
      // case the directory's order decides.
      found = e->d_name;
      if (name == e->d_name) break;  // an exact match wins
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

// Tries the name as spelled first, then walks it component by component. With a directory "data"
// on disk, "Data\NEW.TXT" gives "data/NEW.TXT" even if the file does not exist, so a file to be
// created lands in the existing directory.
std::string ResolvePath(const char* name) {
  std::string in = name ? name : "";
  std::string root;
  size_t pos = 0;
  if (in.size() >= 2 && in[1] == ':' &&
      ((in[0] >= 'A' && in[0] <= 'Z') || (in[0] >= 'a' && in[0] <= 'z'))) {
    // Clearing bit 0x20 makes an ASCII letter upper case: 'd' (0x64) becomes 'D' (0x44).
    char letter = static_cast<char>(in[0] & ~0x20);
    auto dir = DriveRoot(letter);
    if (!dir) return std::string();  // no such drive: the name names no file here
    root = *dir;
    pos = 2;
  }
  // Split into components on both separators.
  std::vector<std::string> parts;
  bool absolute = root.empty() && !in.empty() && (in[0] == '/' || in[0] == '\\');
  std::string cur;
  for (size_t i = pos; i < in.size(); ++i) {
    char c = in[i];
    if (c == '\\' || c == '/') {
      // Empty components are dropped, so doubled and trailing separators vanish.
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);

  std::string path = !root.empty() ? root : (absolute ? "/" : "");
  auto join = [](const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    return a.back() == '/' ? a + b : a + "/" + b;
  };
  std::string direct = path;
  for (auto& p : parts) direct = join(direct, p);
  // An empty or null name stands for the working directory; the empty result is kept for a missing
  // drive.
  if (direct.empty()) direct = ".";
  if (Exists(direct)) return direct;

  // Component by component, matching without regard to case.
  for (auto& p : parts) {
    std::string exact = join(path, p);
    if (p == "." || p == ".." || Exists(exact)) {
      path = exact;
      continue;
    }
    auto folded = MatchFolded(path, p);
    path = join(path, folded ? *folded : p);
  }
  return path.empty() ? direct : path;
}

FileHandle FileOpenRead(const char* name) {
  if (!name) return InvalidFile;
  {
    std::lock_guard lock(g_faultLock);
    if (g_failOpens > 0) {
      // An injected failure is used up before the name is looked at, so it counts even for a file
      // that does not exist.
      --g_failOpens;
      return InvalidFile;
    }
  }
  std::string path = ResolvePath(name);
  if (path.empty()) return InvalidFile;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return InvalidFile;
  struct stat st {};
  // A read-only open succeeds on a directory, so directories are refused here.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return InvalidFile;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

int64_t FileRead(FileHandle file, void* destination, uint32_t count) {
  if (file == InvalidFile) return -1;
  int64_t position = g_recording ? ::lseek(static_cast<int>(file), 0, SEEK_CUR) : 0;
  uint32_t ask = count;
  {
    std::lock_guard lock(g_faultLock);
    // With 10 bytes allowed, a read of 16 returns 10 and the next returns 0, just like the end of
    // the file.
    if (g_readAllowance >= 0 && ask > g_readAllowance) ask = static_cast<uint32_t>(g_readAllowance);
  }
  auto* out = static_cast<char*>(destination);
  int64_t total = 0;
  while (total < ask) {
    ssize_t n = ::read(static_cast<int>(file), out + total, ask - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      // An error after some bytes gives the partial count; -1 is returned only when nothing was
      // read.
      if (total == 0) total = -1;
      break;
    }
    if (n == 0) break;
    total += n;
  }
  std::lock_guard lock(g_faultLock);
  if (g_readAllowance >= 0 && total > 0) g_readAllowance -= total;
  // Records the count the caller asked for, not the one cut by the allowance.
  if (g_recording) g_records.push_back({position, count, total});
  return total;
}

int64_t FileSeek(FileHandle file, int64_t offset, SeekFrom from) {
  if (file == InvalidFile) return -1;
  int whence = from == SeekFrom::Begin ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  return ::lseek(static_cast<int>(file), offset, whence);
}

int64_t FilePosition(FileHandle file) { return FileSeek(file, 0, SeekFrom::Current); }

int64_t FileSize(FileHandle file) {
  struct stat st {};
  if (file == InvalidFile || ::fstat(static_cast<int>(file), &st) != 0) return -1;
  return st.st_size;
}

void FileClose(FileHandle file) {
  if (file != InvalidFile) ::close(static_cast<int>(file));
}

void FileSetReadLimit(int64_t bytes) {
  std::lock_guard lock(g_faultLock);
  g_readAllowance = bytes;
}

void FileFailOpens(int count) {
  std::lock_guard lock(g_faultLock);
  g_failOpens = count;
}

void FileRecordReads(bool on) {
  std::lock_guard lock(g_faultLock);
  g_recording = on;
  // Switching off clears the records too, so they must be looked at before that.
  g_records.clear();
}

// The pointer leads into the live vector: a further recorded read may move it, and FileRecordReads
// empties it.
const FileReadRecord* RecordedReads(size_t* count) {
  *count = g_records.size();
  return g_records.data();
}

}  // namespace plat
