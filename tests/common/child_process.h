// Runs a program under test in a child process: in a given folder, with its
// standard output captured, optionally with a file size limit, preloaded
// libraries and extra environment, and optionally left running so that a
// test can signal it.
#ifndef VERSELLA_TESTS_CHILD_PROCESS_H
#define VERSELLA_TESTS_CHILD_PROCESS_H

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct ChildOptions
{
    std::string folder;           // working folder; empty: the test's own
    long long fileSizeLimit = -1; // RLIMIT_FSIZE with SIGXFSZ ignored (a
                                  // write past it fails with EFBIG, as on a
                                  // full disk); below 0: no limit
    std::vector<std::string> preload;                          // LD_PRELOAD
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<int> ignoredSignals; // ignored from the start, as nohup does
    bool closedInput = false;  // started with standard input closed, so
                               // that the first file it opens gets
                               // descriptor 0
    bool unprivileged = false; // run as user and group 65534 (nobody) when
                               // started by root, whose rights would pass
                               // every permission a test sets up
};

// The user and group (nobody) that a child runs as when unprivileged.
const uid_t UNPRIVILEGED_USER = 65534;
const gid_t UNPRIVILEGED_GROUP = 65534;

// Drops root's rights for good: UNPRIVILEGED_USER and UNPRIVILEGED_GROUP,
// no further groups. Does nothing for another user. False when it failed.
bool DropRootRights();

// What the program printed and its exit code, or 128 plus the signal that
// ended it; -1 when it could not be run or waited for.
struct ChildResult
{
    int exitCode = -1;
    std::string output;
};

class ChildProcess
{
public:
    ChildProcess() = default;
    // A child still running is killed and waited for.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `argv[0]` with the arguments; false when it could not start.
    bool Start(const std::vector<std::string>& argv, const ChildOptions& options);
    pid_t Pid() const { return m_pid; }
    // Reads all the output and waits for the end.
    ChildResult Finish();

private:
    pid_t m_pid = -1;
    int m_output = -1;
};

inline ChildResult RunChild(const std::vector<std::string>& argv,
                            const ChildOptions& options)
{
    ChildProcess child;
    if (!child.Start(argv, options))
        return ChildResult();
    return child.Finish();
}

// Waits until `path` exists, for a generous time; false when it never came.
bool WaitForFile(const std::string& path);

#endif // VERSELLA_TESTS_CHILD_PROCESS_H
