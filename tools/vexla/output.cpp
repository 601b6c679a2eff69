/*
 * Writes a file under a hidden temporary name and moves it to its real name only on success.
 * `Open` creates the temporary, `Write` and `WriteAt` fill it, and `Commit` or `Discard` ends it.
 * They share `error_`: once a failure is recorded there, `Commit` deletes the temporary instead of
 * renaming it. Two helpers make folders and list them.
 */
#include "output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace cli {

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path) {
  Discard();
  error_.clear();
  size_ = 0;
  path_ = path;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  temp_ = folder + "." + name + ".partial-XXXXXX";
  std::vector<char> buffer(temp_.begin(), temp_.end());
  buffer.push_back('\0');
  fd_ = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd_ < 0) {
    error_ = std::strerror(errno);
    return false;
  }
  // mkostemp has replaced the X's in the buffer, so this is now the file's real name, which Commit
  // and Discard need.
  temp_ = buffer.data();
  ::fchmod(
      fd_, 0666 & ~[] {
        // The mask can only be read by setting it, so it is put back at once. mkostemp creates
        // files as 0600; with mask 022 this one becomes 0644.
        mode_t m = ::umask(0);
        ::umask(m);
        return m;
      }());
  return true;
}

bool OutputFile::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (fd_ < 0) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(std::strerror(n < 0 ? errno : ENOSPC));
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  // Filling in a header at offset 0 leaves the size alone, so the next Write still appends at the
  // end.
  size_ = std::max(size_, offset);
  return true;
}

bool OutputFile::Write(const void* data, size_t size) { return WriteAt(size_, data, size); }

bool OutputFile::Commit() {
  if (fd_ < 0) return false;
  // A close can report a write that failed late, so it counts as a failure too.
  if (::close(fd_) != 0) Fail(std::strerror(errno));
  fd_ = -1;
  if (error_.empty() && ::rename(temp_.c_str(), path_.c_str()) != 0) Fail(std::strerror(errno));
  if (!error_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  return true;
}

void OutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool MakeFolder(const std::string& dir, std::string* error) {
  std::string path;
  size_t at = 0;
  while (at <= dir.size()) {
    size_t slash = dir.find('/', at);
    if (slash == std::string::npos) slash = dir.size();
    path = dir.substr(0, slash);
    at = slash + 1;
    if (path.empty() || path == "." || path == "..") continue;
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
      *error = "cannot make " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  // EEXIST is also what mkdir gives for a plain file of that name, so the result is checked here.
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = dir + " is not a folder";
    return false;
  }
  return true;
}

std::vector<std::string> FilesNamedLike(const std::string& dir, bool (*isOutput)(const std::string& name)) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d))
    if (isOutput(e->d_name)) out.push_back(e->d_name);
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace cli
