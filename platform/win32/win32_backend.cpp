// The win32 backend: the platform's services on Windows' own.  The clock is
// the multimedia clock (timeGetTime) and movies are read through the
// system's file handles; the services it does not carry itself run on the
// core's defaults.
#include "platform/backend.h"
#include "platform/core/backends.h"
#include "platform/win32/win32.h"

namespace plat {
namespace {

uint32_t Win32Ms() { return ::timeGetTime(); }

const ClockOps kClock = {.now_ms = Win32Ms};

HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

FileHandle Win32Open(const char* path) {
  HANDLE h = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return InvalidFile;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ::CloseHandle(h);
    return InvalidFile;
  }
  return reinterpret_cast<FileHandle>(h);
}

int64_t Win32Read(FileHandle file, void* destination, uint32_t count) {
  auto* out = static_cast<char*>(destination);
  int64_t total = 0;
  while (total < count) {
    DWORD n = 0;
    if (!::ReadFile(AsHandle(file), out + total, static_cast<DWORD>(count - total), &n, nullptr)) {
      if (total == 0) total = -1;
      break;
    }
    if (n == 0) break;
    total += n;
  }
  return total;
}

int64_t Win32Seek(FileHandle file, int64_t offset, SeekFrom from) {
  LARGE_INTEGER distance{}, position{};
  distance.QuadPart = offset;
  const DWORD method = from == SeekFrom::Begin ? FILE_BEGIN : from == SeekFrom::Current ? FILE_CURRENT : FILE_END;
  if (!::SetFilePointerEx(AsHandle(file), distance, &position, method)) return -1;
  return position.QuadPart;
}

int64_t Win32Size(FileHandle file) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(AsHandle(file), &size)) return -1;
  return size.QuadPart;
}

void Win32Close(FileHandle file) { ::CloseHandle(AsHandle(file)); }

const FileOps kFiles = {Win32Open, Win32Read, Win32Seek, Win32Size, Win32Close};

}  // namespace

const Backend Win32Backend = {
    .name = "win32",
    .clock = &kClock,
    .files = &kFiles,
};

}  // namespace plat
