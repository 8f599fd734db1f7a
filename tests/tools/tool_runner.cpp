#include "tool_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

const char *const LRCMERGE = LRCMERGE_PATH;
const char *const LRCDUMP = LRCDUMP_PATH;

static std::string readWhole(const std::string &fileName) {
  std::ifstream in(fileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string toneBytes() {
  static const std::string tone = readWhole(TONE_MP3_PATH);
  return tone;
}

void ToolTest::SetUp() {
  ASSERT_FALSE(toneBytes().empty()) << "missing " << TONE_MP3_PATH;
  std::string pattern = ::testing::TempDir() + "versella-tools-XXXXXX";
  ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
  m_folder = pattern;
}

void ToolTest::TearDown() {
  if (m_folder.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
}

ToolResult ToolTest::run(const char *program, const std::vector<std::string> &args,
                         const RunOptions &options) {
  int output[2];
  if (pipe(output) != 0) return {-1, "pipe failed"};

  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program));
  for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    close(output[0]);
    if (dup2(output[1], STDOUT_FILENO) < 0 || chdir(m_folder.c_str()) != 0) _exit(126);
    if (options.fileSizeLimit >= 0) {
      // Ignored, the signal turns a write past the limit into an EFBIG error
      // the program sees, like a full disk.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.fileSizeLimit);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (options.refuseRename) {
      setenv("LD_PRELOAD", REFUSE_RENAME_PATH, 1);
      // A sanitizer build wants its runtime loaded first; the preloaded
      // library comes before it, harmlessly.
      const char *sanitizer = getenv("ASAN_OPTIONS");
      const std::string asanOptions =
          std::string(sanitizer ? sanitizer : "") + ":verify_asan_link_order=0";
      setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
    }
    execv(program, argv.data());
    _exit(127);
  }
  close(output[1]);
  ToolResult result{-1, ""};
  char chunk[4096];
  ssize_t got;
  while ((got = read(output[0], chunk, sizeof chunk)) > 0) result.output.append(chunk, got);
  close(output[0]);

  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child)
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

void ToolTest::put(const std::string &name, const std::string &bytes) {
  std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << name;
}

std::string ToolTest::get(const std::string &name) const { return readWhole(path(name)); }

bool ToolTest::exists(const std::string &name) const {
  struct stat info;
  return lstat(path(name).c_str(), &info) == 0;
}

void ToolTest::makeFolder(const std::string &name) {
  ASSERT_EQ(mkdir(path(name).c_str(), 0755), 0) << name;
}

std::vector<std::string> ToolTest::listing() const {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(m_folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ToolTest::permissions(const std::string &name) const {
  struct stat info;
  if (stat(path(name).c_str(), &info) != 0) return static_cast<mode_t>(-1);
  return info.st_mode & 07777;
}

void ToolTest::expectFailedRun(const char *program, const std::vector<std::string> &args,
                               const std::string &message, const RunOptions &options) {
  // Only regular files are compared: a link may lead to /dev/full.
  auto snapshot = [this]() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string &name : listing()) {
      struct stat info;
      const bool regular = lstat(path(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
      files.emplace_back(name, regular ? get(name) : std::string());
    }
    return files;
  };
  const auto before = snapshot();
  const ToolResult result = run(program, args, options);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, message);
  const auto after = snapshot();
  ASSERT_EQ(after.size(), before.size()) << "files were added or removed";
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].first, before[i].first);
    EXPECT_TRUE(SameBytes(after[i].second, before[i].second)) << before[i].first;
  }
}

::testing::AssertionResult SameBytes(const std::string &actual,
                                     const std::string &expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const size_t common = std::min(actual.size(), expected.size());
  size_t offset = 0;
  while (offset < common && actual[offset] == expected[offset]) ++offset;
  return ::testing::AssertionFailure()
         << "bytes differ at offset " << offset << " (sizes " << actual.size()
         << " and " << expected.size() << ")";
}
