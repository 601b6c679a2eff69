// The drives of this machine, the default of every backend: the CD and DVD
// file systems mounted here (from the mount table), the working directory,
// and streams opened with POSIX calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace plat {
namespace {

// A field of the mount table, with its octal escapes (\040 for a blank and
// so on) turned back into bytes.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

}  // namespace

// The CD and DVD file systems of a mount table, lettered from D in order.
std::vector<DriveInfo> detail::DiscDrivesOfMountTable(const std::string& table) {
  std::vector<DriveInfo> drives;
  char letter = 'D';
  size_t start = 0;
  while (letter <= 'Z' && start < table.size()) {
    size_t end = table.find('\n', start);
    if (end == std::string::npos) end = table.size();
    std::string line = table.substr(start, end - start);
    start = end + 1;
    // device mount-point type options ...
    std::vector<std::string> fields;
    size_t at = 0;
    while (fields.size() < 3 && at < line.size()) {
      size_t from = line.find_first_not_of(" \t", at);
      if (from == std::string::npos) break;
      size_t to = line.find_first_of(" \t", from);
      if (to == std::string::npos) to = line.size();
      fields.push_back(line.substr(from, to - from));
      at = to;
    }
    if (fields.size() < 3 || (fields[2] != "iso9660" && fields[2] != "udf")) continue;
    std::string dir = Unescape(fields[1]);
    bool seen = false;
    for (const auto& d : drives) seen = seen || d.directory == dir;
    if (!seen) drives.push_back({letter++, DriveType::CdRom, dir});
  }
  return drives;
}

namespace {

std::vector<DriveInfo> MountedDiscs() {
  std::FILE* mounts = std::fopen("/proc/self/mounts", "re");
  if (!mounts) return {};
  std::string table;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, mounts)) > 0) table.append(buffer, n);
  std::fclose(mounts);
  return detail::DiscDrivesOfMountTable(table);
}

bool WorkingDirectory(std::string* dir) {
  std::vector<char> cwd(4096);
  while (!::getcwd(cwd.data(), cwd.size())) {
    if (errno != ERANGE || cwd.size() > (1u << 20)) return false;
    cwd.resize(cwd.size() * 2);
  }
  *dir = cwd.data();
  return true;
}

std::FILE* OpenStream(const char* path, const char* mode) {
  bool readOnly = mode[0] == 'r' && !std::strchr(mode, '+');
  if (!readOnly) return std::fopen(path, mode);

  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* stream = ::fdopen(fd, mode);
  if (!stream) {
    int error = errno;
    ::close(fd);
    errno = error;
  }
  return stream;
}

}  // namespace

void FillDefaults(DriveOps& ops) {
  if (!ops.machine_drives) ops.machine_drives = MountedDiscs;
  if (!ops.working_directory) ops.working_directory = WorkingDirectory;
  if (!ops.open_stream) ops.open_stream = OpenStream;
}

}  // namespace plat
