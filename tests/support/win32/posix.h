// The POSIX calls the tests use, in the Windows C runtime's terms, for the
// test programs cross-built for Windows (included before every source).
#pragma once
#if defined(_WIN32)

// File offsets of 64 bits, as on Linux (lseek, ftruncate and off_t).
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#define truncate truncate64

static inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name)) return 0;
  return _putenv_s(name, value);
}
static inline int unsetenv(const char* name) { return _putenv_s(name, ""); }

// Makes a new folder from a template ending in XXXXXX; the template on
// success, null on failure.
static inline char* mkdtemp(char* pattern) {
  if (_mktemp_s(pattern, strlen(pattern) + 1) != 0) return NULL;
  return _mkdir(pattern) == 0 ? pattern : NULL;
}

static inline ssize_t pwrite(int fd, const void* data, size_t size, long long at) {
  const long long back = _lseeki64(fd, 0, SEEK_CUR);
  if (_lseeki64(fd, at, SEEK_SET) < 0) return -1;
  const int n = _write(fd, data, (unsigned)size);
  _lseeki64(fd, back, SEEK_SET);
  return n;
}

// Files are bytes, as on POSIX systems: no text-mode translation.
#undef O_RDONLY
#undef O_WRONLY
#undef O_RDWR
#define O_RDONLY (_O_RDONLY | _O_BINARY)
#define O_WRONLY (_O_WRONLY | _O_BINARY)
#define O_RDWR (_O_RDWR | _O_BINARY)

// mkdir with a mode (Windows folders have none).
#define mkdir(path, mode) _mkdir(path)

#define popen _popen
#define pclose _pclose

#endif
