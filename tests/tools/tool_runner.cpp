/*
 * Implements the ToolTest fixture. SetUp gives each test a fresh temporary folder, and start and
 * run turn RunOptions into child options (preloaded libraries, environment variables, limits)
 * before launching the program in that folder. Helpers write, read and list files there.
 * expectFailedRunWith snapshots the folder before and after a run to check that a failing program
 * changed no name and no regular file. The sync probe's record sits beside the folder in
 * probeFile(), which TearDown removes with it, and expectDurableReplacement checks that record as
 * three ordered steps.
 */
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
#include <regex>


const char *const LRCMERGE = LRCMERGE_PATH;
const char *const LRCDUMP = LRCDUMP_PATH;

static std::string readWhole(const std::string &fileName) {
  std::ifstream in(fileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string toneBytes() {
  // The tone is read once, on the first call, into a function-local static, and every call returns
  // a copy. An empty string means the file could not be read, which SetUp rejects.
  static const std::string tone = readWhole(TONE_MP3_PATH);
  return tone;
}

void ToolTest::SetUp() {
  ASSERT_FALSE(toneBytes().empty()) << "missing " << TONE_MP3_PATH;
  // mkdtemp replaces the trailing six X's in place, so the pattern must be a writable buffer of
  // unchanged length; &pattern[0] hands it the string's own storage.
  std::string pattern = ::testing::TempDir() + "versella-tools-XXXXXX";
  ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
  m_folder = pattern;
}

void ToolTest::TearDown() {
  // An empty m_folder means SetUp stopped before creating the folder, so there is nothing to
  // remove.
  if (m_folder.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
  // The probe file lies outside the folder, so remove_all does not reach it. The error_code
  // overloads keep a missing file from throwing.
  std::filesystem::remove(probeFile(), ignored);
}

bool ToolTest::start(ChildProcess &child, const char *program,
                     const std::vector<std::string> &args, const RunOptions &options) {
  // argv[0] is the program path, followed by the caller's arguments.
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());

  ChildOptions childOptions;
  childOptions.folder = m_folder;
  childOptions.fileSizeLimit = options.fileSizeLimit;
  childOptions.ignoredSignals = options.ignoredSignals;
  childOptions.unprivileged = options.unprivileged;
  childOptions.closedInput = options.closedInput;
  // Each option adds its own preloaded library, so several can be combined in one run.
  if (options.refuseRename) childOptions.preload.push_back(REFUSE_RENAME_PATH);
  if (options.writeAccessError > 0) {
    childOptions.preload.push_back(DENY_WRITE_ACCESS_PATH);
    childOptions.environment.emplace_back("DENY_WRITE_ACCESS_ERRNO",
                                          std::to_string(options.writeAccessError));
  }
  if (options.syncProbe != SyncProbe::None) {
    childOptions.preload.push_back(SYNC_PROBE_PATH);
    // FailFsync maps to "fail", Record to "record", and any other value to "hold". None never gets
    // here because of the check above.
    const char *mode = options.syncProbe == SyncProbe::FailFsync ? "fail"
                       : options.syncProbe == SyncProbe::Record  ? "record"
                                                                 : "hold";
    childOptions.environment.emplace_back(SYNC_PROBE_MODE, mode);
    childOptions.environment.emplace_back(SYNC_PROBE_FILE, probeFile());
  }
  return child.Start(argv, childOptions);
}

ToolResult ToolTest::run(const char *program, const std::vector<std::string> &args,
                         const RunOptions &options) {
  ChildProcess child;
  // A launch failure becomes exit code -1 with output "cannot start", so the test's checks fail
  // instead of the fixture crashing.
  if (!start(child, program, args, options)) return ToolResult{-1, "cannot start"};
  return child.Finish();
}

std::vector<SyncStep> ToolTest::syncSteps() const { return ReadSyncSteps(probeFile()); }

void ToolTest::expectDurableReplacement(const std::string &bytes, const std::string &tempBase,
                                        const std::string &target) const {
  const std::vector<SyncStep> steps = syncSteps();
  // ASSERT rather than EXPECT, so the indexing below stays in range.
  ASSERT_EQ(steps.size(), 3u);
  // Names are compared against the folder's resolved path, so a temporary directory reached
  // through a link still matches. steps[0] holds a full path, while steps[1].name is relative to
  // that folder.
  const std::string realFolder = std::filesystem::canonical(m_folder).string();
  EXPECT_EQ(steps[0].what, "fsync file");
  EXPECT_EQ(steps[0].size, static_cast<long long>(bytes.size()));
  EXPECT_EQ(steps[0].hash, ContentHash(bytes));
  EXPECT_EQ(steps[1].what, "rename");
  EXPECT_TRUE(std::regex_match(steps[1].name, std::regex(tempNamePattern(tempBase))))
      << steps[1].name;
  EXPECT_EQ(steps[0].name, realFolder + "/" + steps[1].name);
  EXPECT_EQ(steps[1].to, target);
  EXPECT_EQ(steps[2].what, "fsync folder");
  EXPECT_EQ(steps[2].name, realFolder);
}

void ToolTest::put(const std::string &name, const std::string &bytes) {
  // trunc lets put overwrite an existing file completely.
  std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << name;
}

std::string ToolTest::get(const std::string &name) const { return readWhole(path(name)); }

bool ToolTest::exists(const std::string &name) const {
  struct stat info;
  // lstat, not stat, so a link whose target is missing still counts as existing.
  return lstat(path(name).c_str(), &info) == 0;
}

void ToolTest::makeFolder(const std::string &name) {
  ASSERT_EQ(mkdir(path(name).c_str(), 0755), 0) << name;
}

std::vector<std::string> ToolTest::listing() const {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(m_folder))
    names.push_back(entry.path().filename().string());
  // directory_iterator order is unspecified. Sorting makes the before and after snapshots line up
  // index by index.
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ToolTest::permissions(const std::string &name) const {
  struct stat info;
  // (mode_t)-1 marks a name that cannot be stat'ed. The mask keeps the permission, setuid, setgid
  // and sticky bits and drops the file type.
  if (stat(path(name).c_str(), &info) != 0) return static_cast<mode_t>(-1);
  return info.st_mode & 07777;
}

void ToolTest::giveToUnprivilegedUser(const std::vector<std::string> &names) {
  // Only root can chown. Otherwise the files already belong to the user the tests run as.
  if (geteuid() != 0) return;
  ASSERT_EQ(chown(m_folder.c_str(), UNPRIVILEGED_USER, UNPRIVILEGED_GROUP), 0);
  for (const std::string &name : names)
    ASSERT_EQ(lchown(path(name).c_str(), UNPRIVILEGED_USER, UNPRIVILEGED_GROUP), 0) << name;
}

void ToolTest::expectFailedRun(const char *program, const std::vector<std::string> &args,
                               const std::string &message, const RunOptions &options) {
  expectFailedRunWith(
      program, args, [&](const std::string &output) { EXPECT_EQ(output, message); }, options);
}

void ToolTest::expectFailedRunMatching(const char *program,
                                       const std::vector<std::string> &args,
                                       const std::string &pattern, const RunOptions &options) {
  const std::regex message(pattern);
  expectFailedRunWith(
      program, args,
      [&](const std::string &output) {
        // regex_match must match the whole output, not just a part of it.
        EXPECT_TRUE(std::regex_match(output, message)) << output << "does not match " << pattern;
      },
      options);
}

void ToolTest::expectFailedRunWith(const char *program, const std::vector<std::string> &args,
                                   const std::function<void(const std::string &)> &checkMessage,
                                   const RunOptions &options) {
  // Only regular files are compared: a link may lead to /dev/full.
  auto snapshot = [this]() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string &name : listing()) {
      struct stat info;
      // Non-regular entries get empty contents, so only their names are compared.
      const bool regular = lstat(path(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
      files.emplace_back(name, regular ? get(name) : std::string());
    }
    return files;
  };
  const auto before = snapshot();
  const ToolResult result = run(program, args, options);
  EXPECT_EQ(result.exitCode, 1);
  checkMessage(result.output);
  const auto after = snapshot();
  // ASSERT stops the loop below from indexing vectors of different lengths.
  ASSERT_EQ(after.size(), before.size()) << "files were added or removed";
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].first, before[i].first);
    EXPECT_TRUE(SameBytes(after[i].second, before[i].second)) << before[i].first;
  }
}

std::string literal(const std::string &text) {
  // For example, "a.b" becomes "a\.b".
  static const std::string special = "\\^$.|?*+()[]{}";
  std::string pattern;
  for (char c : text) {
    if (special.find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// For example, base "x.lrc" gives "x\.lrc\.[A-Za-z0-9]{6}", which matches "x.lrc.Ab12cd".
std::string tempNamePattern(const std::string &base) { return literal(base) + "\\.[A-Za-z0-9]{6}"; }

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
