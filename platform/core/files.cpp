// Files: Windows-style names mapped to this machine's paths, then opened and
// read through the backend's file operations (by default POSIX's).
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace plat {
namespace {

// Opens and reads files that are named the Windows way. FileOpenRead passes the name through
// ResolvePath, which turns a drive letter into its root directory and, where the spelling does not
// match the disk, looks for names that differ in case, and then hands the path to the current
// backend's open_read. The handle that comes back goes through the other File functions to the
// same kind of operation table, whose gaps FillDefaults closes with the Posix functions.
// InvalidFile marks a failed open, and the wrappers stop it before the backend is asked.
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
      // Without an exact match the last folded match that readdir delivers stays, so the choice
      // between "A.txt" and "a.TXT" follows the directory's order.
      found = e->d_name;
      if (name == e->d_name) break;  // an exact match wins
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

// Tries the name as spelled first, then walks it component by component. With drive C at "/games",
// "c:\Data\a.txt" becomes "/games/Data/a.txt"; if the disk has "data/A.TXT", the second pass
// answers "/games/data/A.TXT". A component that matches nothing is kept as spelled, so the answer
// may name a missing file. The empty string is answered only for a drive without a root; a null or
// empty name gives ".".
std::string ResolvePath(const char* name) {
  std::string in = name ? name : "";
  std::string root;
  size_t pos = 0;
  if (in.size() >= 2 && in[1] == ':' &&
      ((in[0] >= 'A' && in[0] <= 'Z') || (in[0] >= 'a' && in[0] <= 'z'))) {
    char letter = static_cast<char>(in[0] & ~0x20);
    auto dir = DriveRoot(letter);
    if (!dir) return std::string();  // no such drive: the name names no file here
    root = *dir;
    pos = 2;
  }
  // Split into components on both separators.
  std::vector<std::string> parts;
  // A drive name starts at its root whether or not a separator follows the colon, so the flag
  // concerns names without a drive.
  bool absolute = root.empty() && !in.empty() && (in[0] == '/' || in[0] == '\\');
  std::string cur;
  for (size_t i = pos; i < in.size(); ++i) {
    char c = in[i];
    if (c == '\\' || c == '/') {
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

namespace {

#if defined(_WIN32)  // the C runtime's files: binary, and nothing to inherit or advise
constexpr int kOpenFlags = O_RDONLY | O_BINARY | O_NOINHERIT;
#else  // without blocking: the open of a pipe would wait for a writer
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
#endif

FileHandle PosixOpen(const char* path) {
  int fd = ::open(path, kOpenFlags);
  if (fd < 0) return InvalidFile;
  struct stat st {};
  // Opening a directory for reading can succeed, so the type is checked on the descriptor itself;
  // pipes and devices are turned away here too.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return InvalidFile;
  }
#if !defined(_WIN32)
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return fd;
}

// Reads on until count bytes are there, the file ends or an error comes. An error after some bytes
// answers those bytes; -1 means that nothing was read.
int64_t PosixRead(FileHandle file, void* destination, uint32_t count) {
  auto* out = static_cast<char*>(destination);
  int64_t total = 0;
  while (total < count) {
    ssize_t n = ::read(static_cast<int>(file), out + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (total == 0) total = -1;
      break;
    }
    if (n == 0) break;
    total += n;
  }
  return total;
}

int64_t PosixSeek(FileHandle file, int64_t offset, SeekFrom from) {
  int whence = from == SeekFrom::Begin ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  return ::lseek(static_cast<int>(file), offset, whence);
}

int64_t PosixSize(FileHandle file) {
  struct stat st {};
  if (::fstat(static_cast<int>(file), &st) != 0) return -1;
  return st.st_size;
}

void PosixClose(FileHandle file) { ::close(static_cast<int>(file)); }

const FileOps kPosixFiles = {PosixOpen, PosixRead, PosixSeek, PosixSize, PosixClose};

const FileOps& Files() { return *CurrentBackend().files; }

}  // namespace

const FileOps& PosixFiles() { return kPosixFiles; }

// Fills each gap on its own. A backend with its own open_read but the default read must hand out
// file descriptors, as the Posix functions cast the handle to one.
void FillDefaults(FileOps& ops) {
  if (!ops.open_read) ops.open_read = PosixOpen;
  if (!ops.read) ops.read = PosixRead;
  if (!ops.seek) ops.seek = PosixSeek;
  if (!ops.size) ops.size = PosixSize;
  if (!ops.close) ops.close = PosixClose;
}

FileHandle FileOpenRead(const char* name) {
  if (!name) return InvalidFile;
  std::string path = ResolvePath(name);
  if (path.empty()) return InvalidFile;
  return Files().open_read(path.c_str());
}

int64_t FileRead(FileHandle file, void* destination, uint32_t count) {
  if (file == InvalidFile) return -1;
  return Files().read(file, destination, count);
}

int64_t FileSeek(FileHandle file, int64_t offset, SeekFrom from) {
  if (file == InvalidFile) return -1;
  return Files().seek(file, offset, from);
}

int64_t FilePosition(FileHandle file) { return FileSeek(file, 0, SeekFrom::Current); }

int64_t FileSize(FileHandle file) {
  if (file == InvalidFile) return -1;
  return Files().size(file);
}

void FileClose(FileHandle file) {
  if (file != InvalidFile) Files().close(file);
}

}  // namespace plat
