// The drives of a Windows machine, the default of every backend there: the
// system's own drive letters and types (GetDriveType), its working
// directory, and streams of the C runtime.  A letter stands for its own
// root ("D:/"); VEXLA_DRIVES, when set, maps letters as on other systems.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/win32/win32.h"

namespace plat {

// No mount table on Windows: its drives are the system's.
std::vector<DriveInfo> detail::DiscDrivesOfMountTable(const std::string&) { return {}; }

namespace {

std::vector<DriveInfo> SystemDrives() {
  std::vector<DriveInfo> drives;
  const DWORD mask = ::GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if (!(mask & (1u << i))) continue;
    const char letter = static_cast<char>('A' + i);
    const std::string root = std::string(1, letter) + ":\\";
    const UINT type = ::GetDriveTypeA(root.c_str());
    if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) continue;
    drives.push_back({letter, static_cast<DriveType>(type), std::string(1, letter) + ":/"});
  }
  return drives;
}

bool WorkingDirectory(std::string* dir) {
  std::vector<char> cwd(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetCurrentDirectoryA(static_cast<DWORD>(cwd.size()), cwd.data());
    if (n == 0) return false;
    if (n < cwd.size()) {
      *dir = std::string(cwd.data(), n);
      return true;
    }
    cwd.resize(n + 1);
  }
}

std::FILE* OpenStream(const char* path, const char* mode) {
  const bool readOnly = mode[0] == 'r' && !std::strchr(mode, '+');
  if (readOnly) {
    // Only a regular file is opened for reading: a folder of the name fails.
    struct _stat64 st {};
    if (::_stat64(path, &st) != 0) return nullptr;
    if (!(st.st_mode & _S_IFREG)) {
      errno = (st.st_mode & _S_IFDIR) ? EISDIR : EINVAL;
      return nullptr;
    }
  }
  return std::fopen(path, mode);
}

}  // namespace

void FillDefaults(DriveOps& ops) {
  if (!ops.machine_drives) ops.machine_drives = SystemDrives;
  if (!ops.working_directory) ops.working_directory = WorkingDirectory;
  if (!ops.open_stream) ops.open_stream = OpenStream;
}

}  // namespace plat
