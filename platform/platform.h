// The platform layer: the operating-system services the library and the
// programs were designed against, under our own names.
//
// Each service has a headless backend (deterministic, inspectable, driven by
// a hand-set clock; for tests) and an SDL2 backend (real windows, keyboard
// and sound).  The backend is chosen once per process by VEXLA_BACKEND, a
// comma-separated list tried in order ("sdl", "headless"); the default is
// "sdl".  The headless backend is only used when asked for.  How a backend
// plugs in: platform/backend.h.  What tests may inspect and drive:
// platform/inspect.h (not part of the installed library).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// A Windows library exports what is marked for export when it is built (and
// nothing else); an ELF library what has default visibility.
#if defined(_WIN32) && defined(VEXLA_BUILDING_PLATFORM)
#define PLAT_EXPORT __declspec(dllexport)
#elif defined(_WIN32)
#define PLAT_EXPORT
#else
#define PLAT_EXPORT __attribute__((visibility("default")))
#endif
#define PLAT_API PLAT_EXPORT
// What only tests use (platform/inspect.h, the handle registry) is
// exported only from the test build of the platform library.
#if defined(VEXLA_PLAT_INSPECT)
#define PLAT_INSPECT PLAT_EXPORT
#else
#define PLAT_INSPECT
#endif

namespace plat {

// ------------------------------------------------------------------ clock

/// The system millisecond clock (32 bits, wraps after 49.7 days).
PLAT_API uint32_t ClockMs();
/// True when the clock moves only when it is told to (a test's hand-driven
/// clock), not with real time: timed playback would measure nothing on it.
PLAT_API bool ClockIsHandDriven();

// ------------------------------------------------------------------ files

using FileHandle = intptr_t;
inline constexpr FileHandle InvalidFile = -1;

enum class SeekFrom { Begin, Current, End };

/// Maps a Windows-style name to a path of this machine: backslashes and
/// slashes both separate components, "X:\" names a drive of the drives
/// service, and where the exact name does not exist each component is
/// matched without regard to letter case.  Returns the name as given (with
/// separators turned) when nothing matches, and an empty string for a drive
/// letter that names no drive.
PLAT_API std::string ResolvePath(const char* name);

/// Opens an existing file for reading, shared, with the sequential-read hint.
PLAT_API FileHandle FileOpenRead(const char* name);
/// Reads up to `count` bytes; returns the bytes read (0 at the end), or -1 on
/// an error.  Never returns more than asked.
PLAT_API int64_t FileRead(FileHandle file, void* destination, uint32_t count);
/// Moves the file position; returns the new position, or -1.
PLAT_API int64_t FileSeek(FileHandle file, int64_t offset, SeekFrom from);
PLAT_API int64_t FilePosition(FileHandle file);
/// The file's size in bytes, or -1.
PLAT_API int64_t FileSize(FileHandle file);
PLAT_API void FileClose(FileHandle file);

// ----------------------------------------------------------------- drives

/// The directory that drive `letter` ('A' to 'Z') stands for, if any.
PLAT_API std::optional<std::string> DriveRoot(char letter);

}  // namespace plat
