/*
 * tool_runner.h - runs the built console programs in a temporary folder and
 * reads back what they left there.
 */
#ifndef VERSELLA_TESTS_TOOLS_TOOL_RUNNER_H
#define VERSELLA_TESTS_TOOLS_TOOL_RUNNER_H

#include <sys/types.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

/* The executables under test and the one-second tone, an MP3 without tag. */
extern const char *const LRCMERGE;
extern const char *const LRCDUMP;
std::string toneBytes();

/* What one run printed to standard output and its exit code (or 128 plus
 * the signal that ended it). */
struct ToolResult {
  int exitCode;
  std::string output;
};

/* How a program is run. */
struct RunOptions {
  /* With a limit (RLIMIT_FSIZE, SIGXFSZ ignored) a write past it fails with
   * EFBIG, as on a full disk; below 0: no limit. */
  long long fileSizeLimit = -1;
  /* Every rename() of the program fails (a preloaded library). */
  bool refuseRename = false;
};

/* Each test gets a fresh folder in which the programs run. */
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /* Runs `program` with `args` in the test's folder. */
  ToolResult run(const char *program, const std::vector<std::string> &args,
                 const RunOptions &options = RunOptions());

  std::string path(const std::string &name) const { return m_folder + "/" + name; }
  void put(const std::string &name, const std::string &bytes);
  std::string get(const std::string &name) const;
  bool exists(const std::string &name) const;
  void makeFolder(const std::string &name);
  /* The names in the test's folder, sorted. */
  std::vector<std::string> listing() const;
  mode_t permissions(const std::string &name) const;

  /* Runs `program`, which must fail with `message` and exit code 1 and leave
   * the folder as it was: the same names, every regular file byte for byte. */
  void expectFailedRun(const char *program, const std::vector<std::string> &args,
                       const std::string &message,
                       const RunOptions &options = RunOptions());

 private:
  std::string m_folder;
};

/* Equality of two byte strings that names the first differing offset
 * instead of printing kilobytes of bytes. */
::testing::AssertionResult SameBytes(const std::string &actual,
                                     const std::string &expected);

#endif /* VERSELLA_TESTS_TOOLS_TOOL_RUNNER_H */
