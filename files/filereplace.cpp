/*
 * filereplace.cpp - replacing a file through a complete, synced temporary
 * file and one rename().
 */
#include "filereplace.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

namespace {

/* The temporary files of the replacements in progress, for the signal
 * handler: a slot for each of a few replacements at once (a program needs
 * one or two). A slot is set and cleared only while the handled signals
 * are blocked, so the handler never sees a name that is half set, nor a
 * file that another program created under a name this one merely tried. */
const int PENDING_SLOTS = 8;
char *volatile g_pendingTempNames[PENDING_SLOTS];

const int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

/* Letters and digits of the unique suffix. */
const size_t SUFFIX_LENGTH = 6;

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
  for (char *volatile &slot : g_pendingTempNames)
    if (char *name = slot) unlink(name);
  // End the program as the signal would have, so the caller sees it. The
  // signal stays blocked until the handler returns, then kills.
  signal(sig, SIG_DFL);
  raise(sig);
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
  std::string suffix(SUFFIX_LENGTH, ' ');
  for (char &c : suffix) c = LETTERS[pick(generator)];
  return suffix;
}

/* `base` with its file name cut so that the name, a "." and the suffix fit
 * the folder's limit on names: a track with a very long name still gets a
 * temporary file, named after the start of its own name. */
std::string fitNameLimit(const std::string &base) {
  const size_t nameStart = base.rfind('/') == std::string::npos ? 0 : base.rfind('/') + 1;
  long limit = pathconf(folderOf(base).c_str(), _PC_NAME_MAX);
  if (limit < 16) limit = NAME_MAX;
  const size_t room = static_cast<size_t>(limit) - 1 - SUFFIX_LENGTH;
  if (base.size() - nameStart <= room) return base;
  return base.substr(0, nameStart + room);
}

/* Gives the new file the replaced file's permission bits, and its group
 * and owner as far as this user may set them. The owner comes first,
 * since changing it clears the set-user-ID bits that the mode then sets. */
bool copyOwnershipAndMode(int fd, const struct stat &original) {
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
  // The same limit as the system's own path lookup; begin() refuses a
  // path that is still a link after it (a loop of links).
  for (int hops = 0; hops < 40; ++hops) {
    struct stat status;
    if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;

    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(current.c_str(), &target[0], target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) break;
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
  m_readOnly = false;
  m_refusedFile = false;
  m_realPath = resolveLinks(path);
  const std::string base = fitNameLimit(tempNameRule(m_realPath));
  m_tempName = base;

  // Only a regular file can be replaced by one, or a name still free. A
  // link that is left (a loop, or a chain too long to follow) would itself
  // be replaced by a regular file.
  struct stat existing;
  const bool exists = lstat(m_realPath.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    m_refusedFile = true;
    errno = S_ISDIR(existing.st_mode) ? EISDIR : S_ISLNK(existing.st_mode) ? ELOOP : EINVAL;
    return false;
  }
  // The rename needs only the folder's permission, so the file's own is
  // asked first.
  if (exists && access(m_realPath.c_str(), W_OK) != 0) {
    m_refusedFile = true;
    m_readOnly = errno == EACCES || errno == EROFS;
    return false;
  }
  // Root passes that check whatever the bits say; a file whose bits let no
  // one write it was made read-only on purpose, and stays so for root too.
  if (exists && (existing.st_mode & 0222) == 0) {
    m_refusedFile = true;
    m_readOnly = true;
    errno = EACCES;
    return false;
  }

  // A file that replaces another is made private (0600) until it has the
  // other's owner and mode, so that its data is never open to more users
  // than the old file was; a new file simply gets the creation mask's mode.
  const mode_t creationMode = exists ? 0600 : 0666;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    m_tempName = base + "." + uniqueSuffix();
    SignalsBlocked blocked;
    // O_EXCL with O_NOFOLLOW: never a file or link that is already there.
    fd = open(m_tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
              creationMode);
    if (fd >= 0) {
      // Without a free slot the file is still removed on every other path.
      for (int slot = 0; slot < PENDING_SLOTS && m_signalSlot < 0; ++slot) {
        if (!g_pendingTempNames[slot]) {
          g_pendingTempNames[slot] = strdup(m_tempName.c_str());
          m_signalSlot = slot;
        }
      }
    } else if (errno != EEXIST) {
      return false;
    }
  }
  if (fd < 0) return false;

  if ((exists && !copyOwnershipAndMode(fd, existing)) || !(m_stream = fdopen(fd, "w+b"))) {
    const int savedErrno = errno;
    close(fd);
    removeTempFile();
    errno = savedErrno;
    return false;
  }
  return true;
}

FileReplacement::Result FileReplacement::commit() {
  if (!m_stream) return WRITE_FAILED;

  FILE *stream = m_stream;
  m_stream = nullptr;
  // An earlier write failed when the stream says so; the data must be on
  // the disk before the name points at it, or a power loss could leave the
  // file empty under its own name.
  int failure = 0;
  if (ferror(stream))
    failure = EIO;
  else if (fflush(stream) != 0 || fsync(fileno(stream)) != 0)
    failure = errno;
  if (fclose(stream) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    removeTempFile();
    errno = failure;
    return WRITE_FAILED;
  }

  {
    // A signal between the rename and forgetting the name would remove a
    // name that is no longer ours.
    SignalsBlocked blocked;
    if (rename(m_tempName.c_str(), m_realPath.c_str()) != 0) {
      const int savedErrno = errno;
      removeTempFile();
      errno = savedErrno;
      return RENAME_FAILED;
    }
    forget();
  }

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
    removeTempFile();
  }
  forget();
}

void FileReplacement::removeTempFile() {
  SignalsBlocked blocked;
  unlink(m_tempName.c_str());
  forget();
}

void FileReplacement::forget() {
  if (m_signalSlot < 0) return;
  SignalsBlocked blocked;
  char *name = g_pendingTempNames[m_signalSlot];
  g_pendingTempNames[m_signalSlot] = nullptr;
  m_signalSlot = -1;
  free(name);
}

void FileReplacement::removeTempFileOnSignals() {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = removeTempFileAndDie;
  sigemptyset(&action.sa_mask);
  for (int sig : HANDLED_SIGNALS) sigaddset(&action.sa_mask, sig);
  for (int sig : HANDLED_SIGNALS) {
    // A signal the program was started to ignore (nohup) stays ignored.
    struct sigaction current;
    if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}
