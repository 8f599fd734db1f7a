/*
 * Preloaded into a program under test (LD_PRELOAD), this makes access()
 * deny write permission with the error number in DENY_WRITE_ACCESS_ERRNO:
 * EPERM as for a file made immutable, ETXTBSY as for a program being run.
 * Every other question goes to the C library.
 */
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

extern "C" int access(const char *path, int mode) {
  if ((mode & W_OK) != 0) {
    const char *error = getenv("DENY_WRITE_ACCESS_ERRNO");
    if (error != nullptr && atoi(error) > 0) {
      errno = atoi(error);
      return -1;
    }
  }
  using Access = int (*)(const char *, int);
  static const Access real = reinterpret_cast<Access>(dlsym(RTLD_NEXT, "access"));
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return real(path, mode);
}
