// Helpers for the settings file tests: a private temporary folder per test
// and whole-file reads and writes as bytes.
#ifndef VERSELLA_TESTS_SETTINGS_FILES_H
#define VERSELLA_TESTS_SETTINGS_FILES_H

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"

namespace settingsfiles {

// A folder of its own under the system's temporary folder, removed with
// everything in it when the object goes.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "cfglite-test-XXXXXX")
                .string();
        if (mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "cannot create a temporary folder";
        m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string File(const std::string& name) const
    {
        return (m_path / name).string();
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// The file's bytes, but no more than a settings file can sensibly hold, so
// that a file replaced by a device cannot make a test read forever.
inline std::string ReadFile(const std::string& path)
{
    const size_t kLimit = 1 << 20;
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    char chunk[4096];
    while (bytes.size() < kLimit &&
           in.read(chunk, sizeof chunk).gcount() > 0)
        bytes.append(chunk, static_cast<size_t>(in.gcount()));
    return bytes;
}

inline bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The inode and modification time tell whether a file was replaced or
// written to.
struct FileIdentity
{
    ino_t inode = 0;
    struct timespec modified = {};
};

inline FileIdentity Identify(const std::string& path)
{
    struct stat info = {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return FileIdentity{info.st_ino, info.st_mtim};
}

inline bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Sets the file's modification time well into the past, so that any later
// write shows even on a coarse clock.
inline void AgeFile(const std::string& path)
{
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) - std::chrono::hours(48));
}

// The names in a folder, sorted.
inline std::vector<std::string> Listing(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// How a call runs in a child process of its own.
struct ChildLimits
{
    bool unprivileged = false;    // as nobody when the tests run as root
    long long fileSizeLimit = -1; // writes past it fail with EFBIG, as on a
                                  // full disk; below 0: no limit
};

// Runs body in a forked child and returns its result (0 to 255), or -1
// when the child could not be set up or ended otherwise.
template <class Body>
int InChild(const ChildLimits& limits, Body body)
{
    const pid_t child = fork();
    if (child == 0)
    {
        if (limits.fileSizeLimit >= 0)
        {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(limits.fileSizeLimit);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(255);
        }
        if (limits.unprivileged && !DropRootRights())
            _exit(255);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

// Shows bytes with their control characters spelled out in failures.
inline std::string Visible(const std::string& bytes)
{
    std::ostringstream out;
    for (unsigned char c : bytes)
    {
        if (c == '\r')
            out << "\\r";
        else if (c == '\n')
            out << "\\n";
        else if (c < 32 || c >= 127)
        {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out << hex;
        }
        else
            out << c;
    }
    return out.str();
}

} // namespace settingsfiles

#endif // VERSELLA_TESTS_SETTINGS_FILES_H
