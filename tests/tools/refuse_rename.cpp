/*
 * Preloaded into a program under test (LD_PRELOAD), this makes every
 * rename() fail as a file system that refuses it would, while every other
 * call, removing the track included, still works.
 */
#include <errno.h>

extern "C" int rename(const char *, const char *) {
  errno = EACCES;
  return -1;
}
