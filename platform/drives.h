// Drives: lettered drives on a machine without them, and the file streams
// that open the system's Windows-style names ("D:\MORBDAT.ZPK").
//
// Each letter stands for a directory of this machine.  By default the
// CD-ROM drives are the CD and DVD file systems (iso9660, udf) mounted here,
// lettered from D in mount order; the mount table is read again on every
// query, so that a disc mounted while a program waits is found.  The
// environment variable VEXLA_DRIVES replaces that map: a comma-separated list
// of LETTER=TYPE:DIRECTORY entries, TYPE one of cdrom, fixed, removable, e.g.
//   VEXLA_DRIVES=D=cdrom:/media/cdrom,E=cdrom:/srv/images/morbia
// Set and empty, it leaves the machine without drives.  File names below a
// drive's directory are matched without regard to letter case (ResolvePath).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace plat {

/// The type of a drive, numbered as the system numbers its drive types.
enum class DriveType : int {
  Unknown = 0,
  NoRootDir = 1,  ///< no such drive, or not the name of a drive's root
  Removable = 2,
  Fixed = 3,
  Remote = 4,
  CdRom = 5,
  RamDisk = 6,
};

/// The type of the drive whose root directory is `root` ("D:\", also "D:/"
/// or "D:"; the letter in either case).  A CD-ROM drive is CdRom whether or
/// not its directory holds anything, like a drive without a disc.
PLAT_API DriveType DriveTypeOf(const char* root);

/// The full path of `name` in the system's own form: a name on a drive gives
/// the drive letter in upper case, a colon and the components separated by
/// backslashes, with "." and ".." taken out ("d:/a/../MORBDAT.ZPK" gives
/// "D:\MORBDAT.ZPK"; a name without a separator after the colon is taken from
/// the drive's root).  A name without a drive gives the absolute path of this
/// machine.  None for an empty name or when the working directory is unknown.
/// The name is only looked at, not looked up: the file need not exist.
PLAT_API std::optional<std::string> FullPathName(const char* name);

/// Opens `name` as a C stream in `mode` (as fopen).  Drive names are mapped
/// through the drives service and matched without regard to case; a name on
/// a letter that has no drive opens nothing.  A stream for reading only
/// ("r", "rb") is opened only on a regular file, so that a directory or a
/// FIFO of the name fails the open instead of failing reads or blocking.
/// Returns null with errno set on failure.
PLAT_API std::FILE* FileStreamOpen(const char* name, const char* mode);

/// Why the last failed operation on a C stream failed, in the system's own
/// words (its message for errno; on Windows the system's message for the
/// error code the C runtime got from it).
PLAT_API std::string StreamErrorText();
/// Forgets the last error, before a stream operation whose failure
/// StreamErrorText is to explain.
PLAT_API void StreamErrorClear();

}  // namespace plat
