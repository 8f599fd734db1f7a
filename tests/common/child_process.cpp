/*
 * Starts a program in a forked child with its standard output on a pipe, then collects that output
 * and its exit status; helpers drop root rights and wait for a file to appear. Start comes before
 * Finish. Finish reads the pipe to its end before waiting, so a child that fills the pipe is not
 * left blocked. The destructor kills a child still running and reaps it through Finish. Both
 * members go back to -1 once used, so a second Finish returns a default result.
 */
#include "child_process.h"

#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

ChildProcess::~ChildProcess()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        Finish();
    }
}

bool ChildProcess::Start(const std::vector<std::string>& argv,
                         const ChildOptions& options)
{
    int output[2];
    if (pipe(output) != 0)
        return false;

    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // Library names are joined with colons: {"a.so", "b.so"} gives "a.so:b.so".
    std::string preload;
    for (const std::string& library : options.preload)
        preload += (preload.empty() ? "" : ":") + library;
    // A sanitizer build wants its runtime loaded first; a preloaded library
    // comes before it, harmlessly.
    const char* sanitizer = getenv("ASAN_OPTIONS");
    const std::string asanOptions =
        std::string(sanitizer ? sanitizer : "") + ":verify_asan_link_order=0";

    m_pid = fork();
    if (m_pid == 0) {
        close(output[0]);
        // Setup failures exit with 126 and a failed execv with 127, which keeps them apart from
        // most codes the program gives itself.
        if (dup2(output[1], STDOUT_FILENO) < 0)
            _exit(126);
        if (!options.folder.empty() && chdir(options.folder.c_str()) != 0)
            _exit(126);
        if (options.fileSizeLimit >= 0) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.fileSizeLimit);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(126);
        }
        if (!preload.empty()) {
            setenv("LD_PRELOAD", preload.c_str(), 1);
            setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
        }
        for (const auto& variable : options.environment)
            setenv(variable.first.c_str(), variable.second.c_str(), 1);
        for (int sig : options.ignoredSignals)
            signal(sig, SIG_IGN);
        if (options.closedInput)
            close(STDIN_FILENO);
        if (options.unprivileged && !DropRootRights())
            _exit(126);
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent drops its write end so that reading in Finish sees end of file once the child's
    // copies close.
    close(output[1]);
    if (m_pid < 0) {
        close(output[0]);
        return false;
    }
    m_output = output[0];
    return true;
}

ChildResult ChildProcess::Finish()
{
    ChildResult result;
    if (m_output >= 0) {
        char chunk[4096];
        ssize_t got;
        // Reading stops at end of file, when every holder of the write end has closed it.
        while ((got = read(m_output, chunk, sizeof chunk)) > 0)
            result.output.append(chunk, static_cast<size_t>(got));
        close(m_output);
        m_output = -1;
    }
    int status = 0;
    if (m_pid > 0 && waitpid(m_pid, &status, 0) == m_pid)
        result.exitCode =
            WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    m_pid = -1;
    return result;
}

bool DropRootRights()
{
    if (geteuid() != 0)
        return true;
    // Supplementary groups and the group go first, because after setuid the process can no longer
    // change them.
    return setgroups(0, nullptr) == 0 && setgid(UNPRIVILEGED_GROUP) == 0 &&
           setuid(UNPRIVILEGED_USER) == 0;
}

bool WaitForFile(const std::string& path)
{
    // Two minutes: far more than any run needs, even on a loaded machine.
    for (int waited = 0; waited < 120000; waited += 10) {
        struct stat info;
        if (lstat(path.c_str(), &info) == 0)
            return true;
        // A 10 ms pause, so at most 12000 checks in the two minutes.
        const struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return false;
}
