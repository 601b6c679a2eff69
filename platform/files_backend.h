// The file operations of a backend (see platform/backend.h).  The names have
// been mapped to this machine's paths already (ResolvePath); a backend only
// opens, reads and seeks.  Default: the POSIX files of this machine
// (core/files.cpp), which a backend may also call itself (PosixFiles).
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace plat {

struct FileOps {
  /// Opens the existing regular file `path` for reading; InvalidFile on failure.
  FileHandle (*open_read)(const char* path) = nullptr;
  /// Reads up to `count` bytes: the bytes read, 0 at the end, -1 on an error.
  int64_t (*read)(FileHandle file, void* destination, uint32_t count) = nullptr;
  /// The new position, or -1.
  int64_t (*seek)(FileHandle file, int64_t offset, SeekFrom from) = nullptr;
  /// The size in bytes, or -1.
  int64_t (*size)(FileHandle file) = nullptr;
  void (*close)(FileHandle file) = nullptr;
};

void FillDefaults(FileOps& ops);

/// The default table: this machine's files.
const FileOps& PosixFiles();

}  // namespace plat
