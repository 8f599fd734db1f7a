// Preloaded into a program under test (LD_PRELOAD), this watches or breaks
// its fsync() and rename() calls; sync_probe.h tells how. Writes cannot be
// watched this way (the C library's streams write without going through
// write()), so each sync of a file records what the file holds at that
// moment: a test compares it with the finished file, and so sees that
// every write came before the sync.
#include "sync_probe.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool ModeIs(const char* mode)
{
    const char* chosen = getenv(SYNC_PROBE_MODE);
    return chosen != nullptr && strcmp(chosen, mode) == 0;
}

void Log(const char* line)
{
    const char* logName = getenv(SYNC_PROBE_FILE);
    if (logName == nullptr)
        return;
    const int log = open(logName, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0)
        return;
    const size_t length = strlen(line);
    if (write(log, line, length) != static_cast<ssize_t>(length)) {
        // a lost line shows as a failed test
    }
    close(log);
}

// The file's content hash, read through a descriptor of its own.
uint64_t ContentHash(int fd)
{
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    uint64_t hash = SYNC_PROBE_HASH_START;
    const int reader = open(self, O_RDONLY | O_CLOEXEC);
    if (reader < 0)
        return 0;
    unsigned char chunk[65536];
    ssize_t got;
    while ((got = read(reader, chunk, sizeof chunk)) > 0)
        hash = syncProbeHash(hash, chunk, static_cast<size_t>(got));
    close(reader);
    return hash;
}

void RecordSync(int fd)
{
    char self[64];
    char path[4096];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(self, path, sizeof path - 1);
    path[length > 0 ? length : 0] = '\0';

    struct stat info;
    char line[4200];
    if (fstat(fd, &info) != 0)
        snprintf(line, sizeof line, "fsync unknown %s\n", path);
    else if (S_ISDIR(info.st_mode))
        snprintf(line, sizeof line, "fsync folder %s\n", path);
    else
        snprintf(line, sizeof line, "fsync file %lld %016" PRIx64 " %s\n",
                 static_cast<long long>(info.st_size), ContentHash(fd), path);
    Log(line);
}

// Stands still until a signal ends the program.
void Hold(int fd)
{
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return;
    const char* marker = getenv(SYNC_PROBE_FILE);
    if (marker != nullptr)
        close(open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    for (;;)
        pause();
}

} // namespace

extern "C" int fsync(int fd)
{
    if (ModeIs("fail")) {
        errno = EIO;
        return -1;
    }
    if (ModeIs("record"))
        RecordSync(fd);
    if (ModeIs("hold"))
        Hold(fd);
    return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int rename(const char* from, const char* to)
{
    using RenameFunction = int (*)(const char*, const char*);
    static const RenameFunction realRename =
        reinterpret_cast<RenameFunction>(dlsym(RTLD_NEXT, "rename"));
    if (realRename == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    const int result = realRename(from, to);
    if (result == 0 && ModeIs("record")) {
        char line[8400];
        snprintf(line, sizeof line, "rename %s %s\n", from, to);
        Log(line);
    }
    return result;
}
