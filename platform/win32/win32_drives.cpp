// Drives on Windows: the system's own drive letters and types, and its own
// full path names; no map is needed (VEXLA_DRIVES is not read).
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/headless/inspect.h"
#include "platform/win32/win32.h"

namespace plat {
namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool HasDrivePrefix(const char* name) { return name && IsLetter(name[0]) && name[1] == ':'; }

// The root "X:\" of a lettered name's drive.
std::string RootOf(char letter) { return std::string(1, letter) + ":\\"; }

}  // namespace

// No mount table on Windows: the drives are the system's.
std::vector<std::pair<char, std::string>> DiscDrivesIn(const std::string&) { return {}; }

std::optional<std::string> DriveRoot(char letter) {
  if (!IsLetter(letter)) return std::nullopt;
  const std::string root = RootOf(letter);
  const UINT type = ::GetDriveTypeA(root.c_str());
  if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) return std::nullopt;
  return std::string(1, letter) + ":/";  // names below it are joined with '/'

}

DriveType DriveTypeOf(const char* root) {
  if (!HasDrivePrefix(root)) return DriveType::NoRootDir;
  if (root[2] != '\0' && !((root[2] == '\\' || root[2] == '/') && root[3] == '\0'))
    return DriveType::NoRootDir;
  return static_cast<DriveType>(::GetDriveTypeA(RootOf(root[0]).c_str()));
}

std::optional<std::string> FullPathName(const char* name) {
  if (!name || !*name) return std::nullopt;
  std::vector<char> full(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetFullPathNameA(name, static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return std::nullopt;
    if (n < full.size()) return std::string(full.data(), n);
    full.resize(n + 1);
  }
}

std::FILE* FileStreamOpen(const char* name, const char* mode) {
  if (!name || !mode || !*name) {
    errno = EINVAL;
    return nullptr;
  }
  if (HasDrivePrefix(name) && !DriveRoot(name[0])) {
    errno = ENOENT;
    return nullptr;
  }
  const bool readOnly = mode[0] == 'r' && !std::strchr(mode, '+');
  if (readOnly) {
    // Only a regular file is opened for reading: a folder of the name fails.
    struct _stat64 st {};
    if (::_stat64(name, &st) != 0) return nullptr;
    if (!(st.st_mode & _S_IFREG)) {
      errno = (st.st_mode & _S_IFDIR) ? EISDIR : EINVAL;
      return nullptr;
    }
  }
  return std::fopen(name, mode);
}

}  // namespace plat
