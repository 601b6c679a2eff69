// The drive operations of a backend (see platform/backend.h): where the
// drives service meets the operating system.  The drive map of VEXLA_DRIVES,
// drive names and case-blind matching are the core's (core/drives.cpp);
// a backend says which drives the machine has, what the working directory
// is, and opens streams.  Default: this machine's, through POSIX
// (core/drives_posix.cpp).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/drives.h"

namespace plat {

/// A drive: its letter (upper case), its type, and the directory it stands for.
struct DriveInfo {
  char letter;
  DriveType type;
  std::string directory;
};

struct DriveOps {
  /// The machine's drives when VEXLA_DRIVES does not set them, read again at
  /// every call (a disc may be mounted meanwhile).  Default: the CD and DVD
  /// file systems mounted here, lettered from D in mount order.
  std::vector<DriveInfo> (*machine_drives)() = nullptr;
  /// The working directory; false when it cannot be known.
  bool (*working_directory)(std::string* directory) = nullptr;
  /// Opens `path` (a path of this machine) as a C stream in `mode`, as
  /// fopen; a stream for reading only ("r", "rb") only on a regular file, so
  /// that a directory or a FIFO fails the open instead of failing reads or
  /// blocking.  Null with errno set on failure.
  std::FILE* (*open_stream)(const char* path, const char* mode) = nullptr;
};

/// Fills every empty entry with the core's default (core/drives_posix.cpp).
void FillDefaults(DriveOps& ops);

namespace detail {
/// The default's reading of a mount table (the text of /proc/self/mounts):
/// its CD and DVD file systems, lettered from D in order.
std::vector<DriveInfo> DiscDrivesOfMountTable(const std::string& table);
}  // namespace detail

}  // namespace plat
