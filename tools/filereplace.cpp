/*
 * filereplace.cpp - replacing a file through a complete, synced temporary
 * file and one rename().
 */
#include "filereplace.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

namespace {

/* The temporary file of the replacement in progress, for the signal
 * handler. It is set and cleared only while the handled signals are
 * blocked, so the handler never sees a name that is half set, nor a file
 * that another program created under a name this one merely tried. */
char *volatile g_pendingTempName = nullptr;

const int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : HANDLED_SIGNALS) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &m_old);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &m_old, nullptr); }
  SignalsBlocked(const SignalsBlocked &) = delete;
  SignalsBlocked &operator=(const SignalsBlocked &) = delete;

 private:
  sigset_t m_old;
};

extern "C" void removeTempFileAndDie(int sig) {
  const int savedErrno = errno;
  if (char *name = g_pendingTempName) unlink(name);
  // End the program as the signal would have, so the caller sees it.
  signal(sig, SIG_DFL);
  raise(sig);
  errno = savedErrno;
}

std::string folderOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

/* Six letters and digits that make the temporary name unique. */
std::string uniqueSuffix() {
  static const char LETTERS[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::mt19937_64 generator{std::random_device{}() ^
                                   (static_cast<uint64_t>(getpid()) << 32)};
  std::uniform_int_distribution<size_t> pick(0, sizeof LETTERS - 2);
  std::string suffix(6, ' ');
  for (char &c : suffix) c = LETTERS[pick(generator)];
  return suffix;
}

/* The permission bits a file newly created by this process gets. */
mode_t newFileMode() {
  const mode_t mask = umask(022);
  umask(mask);
  return 0666 & ~mask;
}

/* Gives the new file the replaced file's permission bits, and its group
 * and owner as far as this user may set them. The owner comes first,
 * since changing it clears the set-user-ID bits that the mode then sets. */
bool copyOwnershipAndMode(int fd, const std::string &realPath) {
  struct stat original;
  if (stat(realPath.c_str(), &original) != 0) return fchmod(fd, newFileMode()) == 0;

  // Only root may give a file away; any user may set a group of its own.
  // A refusal leaves the caller's group, as for any file one writes.
  const uid_t owner = geteuid() == 0 ? original.st_uid : static_cast<uid_t>(-1);
  if (fchown(fd, owner, original.st_gid) != 0) {
    // not permitted: the caller's owner and group stay
  }
  return fchmod(fd, original.st_mode & 07777) == 0;
}

}  // namespace

FileReplacement::~FileReplacement() { abandon(); }

std::string FileReplacement::resolveLinks(const std::string &path) {
  std::string current = path;
  // The same limit as the system's own path lookup: a loop of links ends
  // here and fails later, when the file is written.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat status;
    if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;

    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(current.c_str(), &target[0], target.size());
    if (length < 0 || static_cast<size_t>(length) >= target.size()) break;
    target.resize(static_cast<size_t>(length));

    if (target[0] == '/' || current.find('/') == std::string::npos)
      current = target;
    else
      current = current.substr(0, current.rfind('/') + 1) + target;
  }
  return current;
}

bool FileReplacement::begin(const std::string &path, const TempNameRule &tempNameRule) {
  abandon();
  m_realPath = resolveLinks(path);

  // Only a regular file can be replaced by one (or a name still free).
  struct stat existing;
  if (stat(m_realPath.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    m_tempName = tempNameRule(m_realPath);
    errno = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
    return false;
  }

  const std::string base = tempNameRule(m_realPath);
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    m_tempName = base + "." + uniqueSuffix();
    SignalsBlocked blocked;
    // O_EXCL with O_NOFOLLOW: never a file or link that is already there.
    fd = open(m_tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
              0600);
    if (fd >= 0) {
      g_pendingTempName = strdup(m_tempName.c_str());
      m_registered = true;
    } else if (errno != EEXIST) {
      return false;
    }
  }
  if (fd < 0) return false;

  if (!copyOwnershipAndMode(fd, m_realPath) || !(m_stream = fdopen(fd, "wb"))) {
    const int savedErrno = errno;
    close(fd);
    unlink(m_tempName.c_str());
    forget();
    errno = savedErrno;
    return false;
  }
  return true;
}

FileReplacement::Result FileReplacement::commit() {
  if (!m_stream) return WRITE_FAILED;

  FILE *stream = m_stream;
  m_stream = nullptr;
  bool written = !ferror(stream) && fflush(stream) == 0;
  // The data must be on the disk before the name points at it, or a power
  // loss could leave the track empty under its own name.
  written = written && fsync(fileno(stream)) == 0;
  written = (fclose(stream) == 0) && written;
  if (!written) {
    unlink(m_tempName.c_str());
    forget();
    return WRITE_FAILED;
  }

  if (rename(m_tempName.c_str(), m_realPath.c_str()) != 0) {
    unlink(m_tempName.c_str());
    forget();
    return RENAME_FAILED;
  }
  forget();

  // The rename itself is an entry of the folder. Some file systems cannot
  // sync a folder; the file has been replaced all the same.
  const int folder = open(folderOf(m_realPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    if (fsync(folder) != 0) {
      // nothing more can be done: the new file stands under its name
    }
    close(folder);
  }
  return REPLACED;
}

void FileReplacement::abandon() {
  if (m_stream) {
    fclose(m_stream);
    m_stream = nullptr;
    unlink(m_tempName.c_str());
  }
  forget();
}

void FileReplacement::forget() {
  if (!m_registered) return;
  m_registered = false;
  SignalsBlocked blocked;
  char *name = g_pendingTempName;
  g_pendingTempName = nullptr;
  free(name);
}

void FileReplacement::removeTempFileOnSignals() {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = removeTempFileAndDie;
  sigemptyset(&action.sa_mask);
  for (int sig : HANDLED_SIGNALS) sigaddset(&action.sa_mask, sig);
  for (int sig : HANDLED_SIGNALS) sigaction(sig, &action, nullptr);
}
