/* Loaded with LD_PRELOAD by the tests: read() on the file named by
 * VEXLA_EIO_FILE (its real path) fails with EIO once VEXLA_EIO_AFTER bytes
 * of it have been read (counted by the file position), as a disk with a
 * bad sector does.  Every other read goes through unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

ssize_t read(int fd, void *buffer, size_t count) {
  static ssize_t (*real_read)(int, void *, size_t);
  if (!real_read) real_read = (ssize_t (*)(int, void *, size_t))dlsym(RTLD_NEXT, "read");
  const char *target = getenv("VEXLA_EIO_FILE");
  const char *after = getenv("VEXLA_EIO_AFTER");
  if (target && after) {
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const int saved = errno;
    const ssize_t n = readlink(link, path, sizeof path - 1);
    errno = saved;
    if (n > 0) {
      path[n] = 0;
      if (strcmp(path, target) == 0) {
        const long long limit = atoll(after);
        const off_t at = lseek(fd, 0, SEEK_CUR);
        if (at >= limit) {
          errno = EIO;
          return -1;
        }
        if (at + (long long)count > limit) count = (size_t)(limit - at);
      }
    }
  }
  return real_read(fd, buffer, count);
}
