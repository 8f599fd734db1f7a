/*
 * The shared file replacement routine, called directly: the temporary file
 * (its name, its folder, its mode before any data), links, files that are
 * not regular, abandoning, failures, two replacements at once, and the
 * signal handling of the console programs.
 */
#include "filereplace.h"

#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_runner.h"

/* A folder's limit on the length of names, as the stand-in for pathconf()
 * below gives it; 0: the file system's own. */
static long g_nameLimit = 0;

/* Stands in for the C library's pathconf() in this test program, so that a
 * folder may have the short limit of another file system (143 bytes on an
 * encrypted home folder). */
extern "C" long pathconf(const char *path, int name) noexcept {
  if (name == _PC_NAME_MAX && g_nameLimit > 0) return g_nameLimit;
  using Pathconf = long (*)(const char *, int);
  static const Pathconf real = reinterpret_cast<Pathconf>(dlsym(RTLD_NEXT, "pathconf"));
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return real(path, name);
}

namespace {

/* The rule of lrcmerge, for these tests: the name with ".mp$". */
std::string trackRule(const std::string &realPath) {
  const size_t dot = realPath.rfind('.');
  const size_t slash = realPath.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return realPath + ".mp$";
  return realPath.substr(0, dot) + ".mp$";
}

bool write(FileReplacement &replacement, const std::string &bytes) {
  return fwrite(bytes.data(), 1, bytes.size(), replacement.stream()) == bytes.size();
}

class FileReplacementTest : public ToolTest {
 protected:
  /* Whether `tempName` is `base` (a path in the test's folder), a "." and
   * six letters and digits. */
  ::testing::AssertionResult IsTempNameOf(const std::string &tempName,
                                          const std::string &base) const {
    const std::string prefix = base + ".";
    if (tempName.compare(0, prefix.size(), prefix) != 0 ||
        tempName.size() != prefix.size() + 6)
      return ::testing::AssertionFailure() << tempName << " is not " << prefix << "XXXXXX";
    for (size_t i = prefix.size(); i < tempName.size(); ++i)
      if (!isalnum(static_cast<unsigned char>(tempName[i])))
        return ::testing::AssertionFailure() << tempName << ": suffix not alphanumeric";
    return ::testing::AssertionSuccess();
  }

  struct stat status(const std::string &name) const {
    struct stat info {};
    EXPECT_EQ(lstat(path(name).c_str(), &info), 0) << name;
    return info;
  }
};

TEST_F(FileReplacementTest, ReplacesFileThroughUniqueTemporaryFile) {
  put("song.mp3", "old content");
  const ino_t oldInode = status("song.mp3").st_ino;

  FileReplacement replacement;
  ASSERT_TRUE(replacement.begin(path("song.mp3"), trackRule));
  EXPECT_EQ(replacement.realPath(), path("song.mp3"));
  EXPECT_TRUE(IsTempNameOf(replacement.tempName(), path("song.mp$")));
  ASSERT_TRUE(write(replacement, "new content"));

  // Until the commit the file is untouched and the temporary file private.
  EXPECT_EQ(get("song.mp3"), "old content");
  EXPECT_EQ(listing().size(), 2u);
  EXPECT_EQ(status(replacement.tempName().substr(folder().size() + 1)).st_mode & 07777,
            status("song.mp3").st_mode & 07777)
      << "the track's mode, given before any data";

  EXPECT_EQ(replacement.commit(), FileReplacement::REPLACED);
  EXPECT_EQ(get("song.mp3"), "new content");
  EXPECT_NE(status("song.mp3").st_ino, oldInode);
  EXPECT_EQ(listing(), std::vector<std::string>{"song.mp3"});
  EXPECT_EQ(replacement.stream(), nullptr);
}

TEST_F(FileReplacementTest, CreatesMissingFileWithTheCreationMask) {
  const mode_t mask = umask(027);
  FileReplacement replacement;
  ASSERT_TRUE(replacement.begin(path("new.lrc"), trackRule));
  ASSERT_TRUE(write(replacement, "lyrics"));
  EXPECT_EQ(replacement.commit(), FileReplacement::REPLACED);
  umask(mask);
  EXPECT_EQ(get("new.lrc"), "lyrics");
  EXPECT_EQ(permissions("new.lrc"), 0640u);
  EXPECT_EQ(listing(), std::vector<std::string>{"new.lrc"});
}

TEST_F(FileReplacementTest, KeepsPermissionBitsBeforeAnyDataGoesIn) {
  for (mode_t mode : {0600, 0640, 0755, 0200, 0604}) {
    SCOPED_TRACE(mode);
    put("song.mp3", "old");
    ASSERT_EQ(chmod(path("song.mp3").c_str(), mode), 0);
    FileReplacement replacement;
    ASSERT_TRUE(replacement.begin(path("song.mp3"), trackRule));
    struct stat temp;
    ASSERT_EQ(stat(replacement.tempName().c_str(), &temp), 0);
    EXPECT_EQ(temp.st_mode & 07777, mode);
    ASSERT_TRUE(write(replacement, "new"));
    EXPECT_EQ(replacement.commit(), FileReplacement::REPLACED);
    EXPECT_EQ(permissions("song.mp3"), mode);
    ASSERT_EQ(chmod(path("song.mp3").c_str(), 0644), 0);
    EXPECT_EQ(get("song.mp3"), "new");
  }
}

TEST_F(FileReplacementTest, FileThatNoOneMayWriteIsRefusedAlsoForRoot) {
  // Whoever runs the tests, root included: bits that let no one write the
  // file refuse it as read-only, directly or through a link, before any
  // temporary file is made.
  put("song.mp3", "old");
  ASSERT_EQ(symlink("song.mp3", path("linked.mp3").c_str()), 0);
  for (mode_t mode : {0444, 0555, 0400, 0000}) {
    ASSERT_EQ(chmod(path("song.mp3").c_str(), mode), 0);
    for (const char *name : {"song.mp3", "linked.mp3"}) {
      SCOPED_TRACE(std::to_string(mode) + " " + name);
      FileReplacement replacement;
      errno = 0;
      EXPECT_FALSE(replacement.begin(path(name), trackRule));
      EXPECT_EQ(errno, EACCES);
      EXPECT_TRUE(replacement.readOnly());
      EXPECT_TRUE(replacement.refusedFile());
      EXPECT_EQ(replacement.stream(), nullptr);
      EXPECT_EQ(listing(), (std::vector<std::string>{"linked.mp3", "song.mp3"}));
    }
    EXPECT_EQ(permissions("song.mp3"), mode);
  }
  ASSERT_EQ(chmod(path("song.mp3").c_str(), 0644), 0);
  EXPECT_EQ(get("song.mp3"), "old");
}

TEST_F(FileReplacementTest, RootReplacesAFileThatOthersMayWrite) {
  // Only bits that let no one write a file stop root: a file that only
  // its group or other users may write is still root's to replace.
  if (geteuid() != 0) GTEST_SKIP() << "the owner may not write these files";
  for (mode_t mode : {0464, 0446}) {
    SCOPED_TRACE(mode);
    put("song.mp3", "old");
    ASSERT_EQ(chmod(path("song.mp3").c_str(), mode), 0);
    FileReplacement replacement;
    ASSERT_TRUE(replacement.begin(path("song.mp3"), trackRule));
    ASSERT_TRUE(write(replacement, "new"));
    EXPECT_EQ(replacement.commit(), FileReplacement::REPLACED);
    EXPECT_EQ(permissions("song.mp3"), mode);
    EXPECT_EQ(get("song.mp3"), "new");
  }
}

TEST_F(FileReplacementTest, KeepsOwnerAndGroupWhenRunByRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can hand a file to another owner";
  put("song.mp3", "old");
  ASSERT_EQ(chown(path("song.mp3").c_str(), 4321, 8765), 0);
  FileReplacement replacement;
  ASSERT_TRUE(replacement.begin(path("song.mp3"), trackRule));
  struct stat temp;
  ASSERT_EQ(stat(replacement.tempName().c_str(), &temp), 0);
  EXPECT_EQ(temp.st_uid, 4321u) << "the owner is given before any data";
  ASSERT_TRUE(write(replacement, "new"));
  EXPECT_EQ(replacement.commit(), FileReplacement::REPLACED);
  EXPECT_EQ(status("song.mp3").st_uid, 4321u);
  EXPECT_EQ(status("song.mp3").st_gid, 8765u);
}

TEST_F(FileReplacementTest, LinkedFileIsReplacedWhereItLies) {
  // A relative link into another folder, reached through a second link.
  makeFolder("music");
  makeFolder("links");
  put("music/real.mp3", "old");
  ASSERT_EQ(symlink("../music/real.mp3", path("links/song.mp3").c_str()), 0);
  ASSERT_EQ(symlink("links/song.mp3", path("top.mp3").c_str()), 0);

  FileReplacement replacement;
  ASSERT_TRUE(replacement.begin(path("top.mp3"), trackRule));
  EXPECT_EQ(replacement.realPath(), path("links/../music/real.mp3"));
  EXPECT_TRUE(IsTempNameOf(replacement.tempName(), path("links/../music/real.mp$")));
  ASSERT_TRUE(write(replacement, "new"));
  EXPECT_EQ(replacement.commit(), FileReplacement::REPLACED);

  EXPECT_TRUE(S_ISLNK(status("top.mp3").st_mode));
  EXPECT_TRUE(S_ISLNK(status("links/song.mp3").st_mode));
  EXPECT_TRUE(S_ISREG(status("music/real.mp3").st_mode));
  EXPECT_EQ(get("music/real.mp3"), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("music")),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(FileReplacementTest, LinkToMissingFileCreatesTheTarget) {
  ASSERT_EQ(symlink("target.lrc", path("link.lrc").c_str()), 0);
  FileReplacement replacement;
  ASSERT_TRUE(replacement.begin(path("link.lrc"), trackRule));
  ASSERT_TRUE(write(replacement, "text"));
  EXPECT_EQ(replacement.commit(), FileReplacement::REPLACED);
  EXPECT_TRUE(S_ISLNK(status("link.lrc").st_mode));
  EXPECT_EQ(get("target.lrc"), "text");
}

TEST_F(FileReplacementTest, OnlyRegularFilesAreReplaced) {
  makeFolder("folder.mp3");
  ASSERT_EQ(symlink("/dev/null", path("device.mp3").c_str()), 0);
  ASSERT_EQ(symlink("loop2.mp3", path("loop1.mp3").c_str()), 0);
  ASSERT_EQ(symlink("loop1.mp3", path("loop2.mp3").c_str()), 0);
  ASSERT_EQ(mkfifo(path("fifo.mp3").c_str(), 0600), 0);
  const struct {
    const char *name;
    int error;
  } cases[] = {
      {"folder.mp3", EISDIR}, {"device.mp3", EINVAL}, {"loop1.mp3", ELOOP}, {"fifo.mp3", EINVAL}};
  const std::vector<std::string> before = listing();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FileReplacement replacement;
    errno = 0;
    EXPECT_FALSE(replacement.begin(path(c.name), trackRule));
    EXPECT_EQ(errno, c.error);
    EXPECT_TRUE(replacement.refusedFile());
    EXPECT_EQ(replacement.stream(), nullptr);
    EXPECT_EQ(listing(), before);
  }
  EXPECT_TRUE(S_ISLNK(status("loop1.mp3").st_mode));
}

TEST_F(FileReplacementTest, PlantedLinkAtTheTemporaryNameIsNeverFollowed) {
  // The old fixed name, and a link at every name a run might pick would
  // be refused by O_EXCL | O_NOFOLLOW: here the planted link stays and the
  // file it points to is untouched.
  put("victim", "secret");
  put("song.mp3", "old");
  ASSERT_EQ(symlink(path("victim").c_str(), path("song.mp$").c_str()), 0);
  FileReplacement replacement;
  ASSERT_TRUE(replacement.begin(path("song.mp3"), trackRule));
  ASSERT_TRUE(write(replacement, "new"));
  EXPECT_EQ(replacement.commit(), FileReplacement::REPLACED);
  EXPECT_EQ(get("victim"), "secret");
  EXPECT_TRUE(S_ISLNK(status("song.mp$").st_mode));
  EXPECT_EQ(get("song.mp3"), "new");
}

TEST_F(FileReplacementTest, AbandonAndDestructorLeaveTheFileAsItWas) {
  put("song.mp3", "old");
  {
    FileReplacement replacement;
    ASSERT_TRUE(replacement.begin(path("song.mp3"), trackRule));
    ASSERT_TRUE(write(replacement, "half"));
    replacement.abandon();
    EXPECT_EQ(replacement.stream(), nullptr);
    EXPECT_EQ(listing(), std::vector<std::string>{"song.mp3"});
    EXPECT_EQ(replacement.commit(), FileReplacement::WRITE_FAILED);

    // begin() again after abandoning works as the first time.
    ASSERT_TRUE(replacement.begin(path("song.mp3"), trackRule));
    ASSERT_TRUE(write(replacement, "half again"));
  }
  EXPECT_EQ(listing(), std::vector<std::string>{"song.mp3"});
  EXPECT_EQ(get("song.mp3"), "old");
}

TEST_F(FileReplacementTest, FailedRenameRemovesTheTemporaryFile) {
  // The file's place is taken by a folder after begin(): the rename fails.
  put("song.mp3", "old");
  FileReplacement replacement;
  ASSERT_TRUE(replacement.begin(path("song.mp3"), trackRule));
  ASSERT_TRUE(write(replacement, "new"));
  ASSERT_EQ(unlink(path("song.mp3").c_str()), 0);
  makeFolder("song.mp3");
  put("song.mp3/inside", "x");
  EXPECT_EQ(replacement.commit(), FileReplacement::RENAME_FAILED);
  EXPECT_NE(errno, 0);
  EXPECT_EQ(listing(), std::vector<std::string>{"song.mp3"});
  EXPECT_EQ(get("song.mp3/inside"), "x");
}

TEST_F(FileReplacementTest, TemporaryFileInMissingFolderFails) {
  FileReplacement replacement;
  EXPECT_FALSE(replacement.begin(path("missing/song.mp3"), trackRule));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(replacement.refusedFile());
  EXPECT_TRUE(IsTempNameOf(replacement.tempName(), path("missing/song.mp$")));
  EXPECT_TRUE(listing().empty());
}

TEST_F(FileReplacementTest, TwoReplacementsAtOnceEachWriteTheirOwnFile) {
  put("song.mp3", "old");
  FileReplacement first, second;
  ASSERT_TRUE(first.begin(path("song.mp3"), trackRule));
  ASSERT_TRUE(second.begin(path("song.mp3"), trackRule));
  EXPECT_NE(first.tempName(), second.tempName());
  ASSERT_TRUE(write(first, std::string(100000, '1')));
  ASSERT_TRUE(write(second, std::string(50000, '2')));
  EXPECT_EQ(first.commit(), FileReplacement::REPLACED);
  EXPECT_EQ(get("song.mp3"), std::string(100000, '1'));
  EXPECT_EQ(second.commit(), FileReplacement::REPLACED);
  EXPECT_EQ(get("song.mp3"), std::string(50000, '2')) << "the last rename wins, whole";
  EXPECT_EQ(listing(), std::vector<std::string>{"song.mp3"});
}

TEST_F(FileReplacementTest, LongNameStillGetsATemporaryFile) {
  // The name with ".mp$" and the suffix would pass the folder's limit on
  // names: the temporary name is cut to fit.
  const struct {
    long limit;  // 0: the file system's own, 255 bytes
    size_t nameLength;
  } cases[] = {
      {0, 255},
      {143, 140},  // an encrypted home folder
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.limit);
    const std::string name = std::string(c.nameLength - 4, 'n') + ".mp3";
    put(name, "old");
    g_nameLimit = c.limit;
    FileReplacement replacement;
    const bool begun = replacement.begin(path(name), trackRule);
    g_nameLimit = 0;
    ASSERT_TRUE(begun);
    const std::string tempFile = replacement.tempName().substr(folder().size() + 1);
    EXPECT_EQ(tempFile.size(), c.limit > 0 ? size_t(c.limit) : 255u);
    EXPECT_EQ(tempFile.substr(0, 130), name.substr(0, 130));
    ASSERT_TRUE(write(replacement, "new"));
    EXPECT_EQ(replacement.commit(), FileReplacement::REPLACED);
    EXPECT_EQ(get(name), "new");
    EXPECT_EQ(listing(), std::vector<std::string>{name});
    std::filesystem::remove(path(name));
  }
}

/* --- Signals, in a child process of their own ------------------------------ */

/* Runs `body` in a child process and returns how it ended: its exit code,
 * or 128 plus the signal that ended it. */
template <class Body>
int inChild(Body body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(FileReplacementTest, SignalRemovesTheTemporaryFileAndEndsTheProgram) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    put("song.mp3", "old");
    const int ended = inChild([&]() {
      FileReplacement::removeTempFileOnSignals();
      FileReplacement replacement;
      if (!replacement.begin(path("song.mp3"), trackRule) || !write(replacement, "half"))
        return 2;
      raise(sig);
      return 3;  // the signal did not end the program
    });
    EXPECT_EQ(ended, 128 + sig);
    EXPECT_EQ(listing(), std::vector<std::string>{"song.mp3"});
    EXPECT_EQ(get("song.mp3"), "old");
  }
}

TEST_F(FileReplacementTest, SignalRemovesEveryTemporaryFileStillPending) {
  // Two replacements at once: the first one's commit must not make the
  // second one's file forgotten.
  put("song.mp3", "old song");
  put("other.mp3", "old other");
  const int ended = inChild([&]() {
    FileReplacement::removeTempFileOnSignals();
    FileReplacement first, second;
    if (!first.begin(path("song.mp3"), trackRule) || !write(first, "new song") ||
        !second.begin(path("other.mp3"), trackRule) || !write(second, "new other") ||
        first.commit() != FileReplacement::REPLACED)
      return 2;
    raise(SIGTERM);
    return 3;
  });
  EXPECT_EQ(ended, 128 + SIGTERM);
  EXPECT_EQ(listing(), (std::vector<std::string>{"other.mp3", "song.mp3"}));
  EXPECT_EQ(get("song.mp3"), "new song");
  EXPECT_EQ(get("other.mp3"), "old other");
}

TEST_F(FileReplacementTest, IgnoredSignalStaysIgnored) {
  // Started under nohup, a program goes on after SIGHUP.
  put("song.mp3", "old");
  const int ended = inChild([&]() {
    signal(SIGHUP, SIG_IGN);
    FileReplacement::removeTempFileOnSignals();
    FileReplacement replacement;
    if (!replacement.begin(path("song.mp3"), trackRule) || !write(replacement, "new"))
      return 2;
    raise(SIGHUP);
    return replacement.commit() == FileReplacement::REPLACED ? 0 : 4;
  });
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(get("song.mp3"), "new");
  EXPECT_EQ(listing(), std::vector<std::string>{"song.mp3"});
}

TEST_F(FileReplacementTest, SignalAfterTheReplacementRemovesNothing) {
  put("song.mp3", "old");
  const int ended = inChild([&]() {
    FileReplacement::removeTempFileOnSignals();
    FileReplacement replacement;
    if (!replacement.begin(path("song.mp3"), trackRule) || !write(replacement, "new") ||
        replacement.commit() != FileReplacement::REPLACED)
      return 2;
    // Another file under the temporary name is not ours to remove.
    put(replacement.tempName().substr(folder().size() + 1), "someone else's");
    raise(SIGTERM);
    return 3;
  });
  EXPECT_EQ(ended, 128 + SIGTERM);
  EXPECT_EQ(get("song.mp3"), "new");
  EXPECT_EQ(listing().size(), 2u);
}

}  // namespace
