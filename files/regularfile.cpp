/*
 * regularfile.cpp - opening only regular files, and telling two names of
 * one file apart.
 */
#include "regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FILE *open_regular_file(const std::string &name, const char *mode) {
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;

  struct stat status;
  const int flags = fcntl(fd, F_GETFL);
  FILE *stream = nullptr;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && flags >= 0 &&
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
    stream = fdopen(fd, mode);
  if (!stream) close(fd);
  return stream;
}

bool names_same_file(const std::string &name, FILE *stream) {
  struct stat named, open;
  if (stat(name.c_str(), &named) != 0) return false;  // no such file yet
  if (fstat(fileno(stream), &open) != 0) return false;
  return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}
