// The platform layer: the operating-system services the library and the
// programs were designed against, under our own names.
//
// Each service has a headless backend (deterministic, inspectable, driven by
// a hand-set clock; for tests) and an SDL2 backend (real windows, keyboard
// and sound).  The backend is chosen at run time by VEXLA_BACKEND, a
// comma-separated list tried in order ("sdl", "headless"); the default is
// "sdl".  The headless backend is only used when asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#define PLAT_API __attribute__((visibility("default")))

namespace plat {

// ---------------------------------------------------------------- backends

/// The clock operations a backend provides.
struct ClockOps {
  uint32_t (*now_ms)();  ///< the system millisecond clock, wrapping at 2^32
};

/// A backend registers itself with this record; `create` answers false when
/// the backend cannot run here.
struct Backend {
  const char* name;
  bool (*create)();
  ClockOps clock;
};

/// The backend in use (chosen on first use from VEXLA_BACKEND).
PLAT_API const Backend& CurrentBackend();
/// True when the headless backend is in use.
PLAT_API bool IsHeadless();

// ------------------------------------------------------------------ clock

/// The system millisecond clock (32 bits, wraps after 49.7 days).
PLAT_API uint32_t ClockMs();

/// Hand-driven clock of the headless backend.  Its start value comes from
/// VEXLA_CLOCK_START (default 1000).  Each read advances it by the step set
/// with ClockSetStep (0 by default), so that busy-wait loops still finish; a
/// clock polled 100,000 times in a row without being moved starts to step
/// 1 ms a read by itself, so that a busy wait never hangs.
PLAT_API void ClockSet(uint32_t ms);
PLAT_API void ClockAdvance(uint32_t ms);
PLAT_API void ClockSetStep(uint32_t msPerRead);
/// Number of clock reads so far (tests use it to see that code polled).
PLAT_API uint64_t ClockReads();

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

/// Fault seam for tests: after `bytes` more bytes have been read in all, every
/// read is cut short (returns what was left of the allowance, then 0).  A
/// negative value removes the limit.
PLAT_API void FileSetReadLimit(int64_t bytes);
/// Fault seam for tests: the next `count` opens fail.
PLAT_API void FileFailOpens(int count);
/// Counts and sizes of the reads made so far (for tests of read alignment).
struct FileReadRecord {
  int64_t position;
  uint32_t asked;
  int64_t got;
};
/// Starts (or with false stops) recording reads; RecordedReads returns them.
PLAT_API void FileRecordReads(bool on);
PLAT_API const FileReadRecord* RecordedReads(size_t* count);

// ----------------------------------------------------------------- drives

/// The directory that drive `letter` ('A' to 'Z') stands for, if any.
PLAT_API std::optional<std::string> DriveRoot(char letter);

}  // namespace plat
