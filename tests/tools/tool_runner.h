/*
 * tool_runner.h - runs the built console programs in a temporary folder and
 * reads back what they left there.
 */
#ifndef VERSELLA_TESTS_TOOLS_TOOL_RUNNER_H
#define VERSELLA_TESTS_TOOLS_TOOL_RUNNER_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "sync_steps.h"

/* The executables under test and the one-second tone, an MP3 without tag. */
extern const char *const LRCMERGE;
extern const char *const LRCDUMP;
std::string toneBytes();

/* What one run printed to standard output and its exit code (or 128 plus
 * the signal that ended it). */
using ToolResult = ChildResult;

/* What the preloaded sync probe does to the program (sync_probe.h). */
enum class SyncProbe { None, FailFsync, Record, Hold };

/* How a program is run. */
struct RunOptions {
  /* With a limit (RLIMIT_FSIZE, SIGXFSZ ignored) a write past it fails with
   * EFBIG, as on a full disk; below 0: no limit. */
  long long fileSizeLimit = -1;
  /* Every rename() of the program fails (a preloaded library). */
  bool refuseRename = false;
  /* Above 0: access() denies write permission with this error number (a
   * preloaded library). */
  int writeAccessError = 0;
  SyncProbe syncProbe = SyncProbe::None;
  /* Signals ignored from the start, as nohup does. */
  std::vector<int> ignoredSignals;
  /* Run as nobody when the tests run as root (child_process.h). */
  bool unprivileged = false;
  /* Started with standard input closed, as by "<&-". */
  bool closedInput = false;
};

/* Each test gets a fresh folder in which the programs run. */
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /* Runs `program` with `args` in the test's folder. */
  ToolResult run(const char *program, const std::vector<std::string> &args,
                 const RunOptions &options = RunOptions());
  /* Starts it and leaves it running. */
  bool start(ChildProcess &child, const char *program,
             const std::vector<std::string> &args,
             const RunOptions &options = RunOptions());

  /* The sync probe's record or marker file: beside the test's folder, so
   * that it never shows in the listing. */
  std::string probeFile() const { return m_folder + ".probe"; }
  /* The steps the sync probe recorded, in order. */
  std::vector<SyncStep> syncSteps() const;
  /* That the recorded steps are those of one safe replacement of `target`
   * (a name in the test's folder): a sync of the temporary file holding
   * `bytes`, so every write came before it; the rename of that file, named
   * `tempBase` and a unique suffix, over `target`; a sync of the folder. */
  void expectDurableReplacement(const std::string &bytes, const std::string &tempBase,
                                const std::string &target) const;
  const std::string &folder() const { return m_folder; }

  std::string path(const std::string &name) const { return m_folder + "/" + name; }
  void put(const std::string &name, const std::string &bytes);
  std::string get(const std::string &name) const;
  bool exists(const std::string &name) const;
  void makeFolder(const std::string &name);
  /* The names in the test's folder, sorted. */
  std::vector<std::string> listing() const;
  mode_t permissions(const std::string &name) const;
  /* When the tests run as root: gives the test's folder and these names in
   * it (links themselves, not what they lead to) to the user that
   * RunOptions::unprivileged runs as, so that they are that user's own. */
  void giveToUnprivilegedUser(const std::vector<std::string> &names);

  /* Runs `program`, which must fail with `message` and exit code 1 and leave
   * the folder as it was: the same names, every regular file byte for byte. */
  void expectFailedRun(const char *program, const std::vector<std::string> &args,
                       const std::string &message,
                       const RunOptions &options = RunOptions());
  /* The same for a message that quotes a temporary file's unique name:
   * `pattern` is a regular expression for the whole output. */
  void expectFailedRunMatching(const char *program, const std::vector<std::string> &args,
                               const std::string &pattern,
                               const RunOptions &options = RunOptions());

 private:
  void expectFailedRunWith(const char *program, const std::vector<std::string> &args,
                           const std::function<void(const std::string &)> &checkMessage,
                           const RunOptions &options);

  std::string m_folder;
};

/* `text` as a regular expression that matches it literally. */
std::string literal(const std::string &text);
/* A regular expression for a temporary file's name as messages quote it:
 * `base` literally, "." and six letters and digits. */
std::string tempNamePattern(const std::string &base);

/* Equality of two byte strings that names the first differing offset
 * instead of printing kilobytes of bytes. */
::testing::AssertionResult SameBytes(const std::string &actual,
                                     const std::string &expected);

#endif /* VERSELLA_TESTS_TOOLS_TOOL_RUNNER_H */
