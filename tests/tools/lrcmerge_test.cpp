/*
 * End-to-end tests of lrcmerge: the merged file byte by byte for every kind
 * of track, the round trip through lrcdump, the messages and exit codes, and
 * that every failing run leaves the track as it was.
 */
#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tagbytes.h"
#include "tool_runner.h"
#include "track_cases.h"

using namespace tagbytes;

namespace {

const char NO_TAG_NOTICE[] =
    "File \"song.mp3\" has no ID3 tag. A new ID3 tag will be created.\n";
const char IMPORTING[] = "Importing file \"song.lrc\".\n";

class MergeTrack : public ToolTest, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(MergeTrack, KeepsOtherFramesAndAudioAndReadsBack) {
  const TrackCase &c = GetParam();
  put("song.mp3", c.track);
  put("song.lrc", LYRICS_LRC);

  const ToolResult merge = run(LRCMERGE, {"song"});
  EXPECT_EQ(merge.exitCode, 0);
  EXPECT_EQ(merge.output, std::string(c.hasTag ? "" : NO_TAG_NOTICE) + IMPORTING + "Done\n");
  EXPECT_TRUE(SameBytes(get("song.mp3"), expectedMerge(c)));
  EXPECT_EQ(listing(), (std::vector<std::string>{"song.lrc", "song.mp3"}));

  // The round trip: lrcdump gives back the imported lines and the track's
  // own texts, not the LRC file's tag lines.
  const ToolResult dump = run(LRCDUMP, {"song", "back"});
  EXPECT_EQ(dump.exitCode, 0);
  EXPECT_EQ(dump.output, "Created output file \"back.lrc\".\n");
  EXPECT_EQ(get("back.lrc"), c.tagLinesAfterMerge + "[re:Quillmont Versella]\n" +
                                 LYRICS_TIMED_LINES);
}

TEST_P(MergeTrack, MergingTwiceGivesTheSameFile) {
  const TrackCase &c = GetParam();
  put("song.mp3", c.track);
  put("song.lrc", LYRICS_LRC);
  ASSERT_EQ(run(LRCMERGE, {"song"}).exitCode, 0);
  const std::string once = get("song.mp3");

  // The second run finds the new tag and replaces its own SYLT frame.
  const ToolResult again = run(LRCMERGE, {"song"});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(again.output, std::string(IMPORTING) + "Done\n");
  EXPECT_TRUE(SameBytes(get("song.mp3"), once));
}

INSTANTIATE_TEST_SUITE_P(Tracks, MergeTrack, ::testing::ValuesIn(trackCases()), TrackCaseName());

/* --- Naming the files ------------------------------------------------------ */

using LrcmergeNames = ToolTest;

TEST_F(LrcmergeNames, ExplicitLrcNameGetsLrcExtensionAndNoImportingLine) {
  const TrackCase &c = trackCase("Version3");
  for (const char *given : {"words", "words.txt", "words.lrc"}) {
    SCOPED_TRACE(given);
    put("song.mp3", c.track);
    put("words.lrc", LYRICS_LRC);
    const ToolResult result = run(LRCMERGE, {"song.mp3", given});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "Done\n");
    EXPECT_TRUE(SameBytes(get("song.mp3"), expectedMerge(c)));
  }
}

TEST_F(LrcmergeNames, FurtherArgumentsAreIgnored) {
  const TrackCase &c = trackCase("Version3");
  put("song.mp3", c.track);
  put("song.lrc", LYRICS_LRC);
  // With three arguments the LRC name comes from the track's name; only a
  // lone track name is announced with the "Importing" line.
  const ToolResult result = run(LRCMERGE, {"song", "words", "extra"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "Done\n");
  EXPECT_TRUE(SameBytes(get("song.mp3"), expectedMerge(c)));
}

TEST_F(LrcmergeNames, DotInFolderNameIsNoExtension) {
  const TrackCase &c = trackCase("Version3");
  makeFolder("dir.old");
  put("dir.old/song.mp3", c.track);
  put("dir.old/song.lrc", LYRICS_LRC);
  const ToolResult result = run(LRCMERGE, {"dir.old/song"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "Importing file \"dir.old/song.lrc\".\nDone\n");
  EXPECT_TRUE(SameBytes(get("dir.old/song.mp3"), expectedMerge(c)));
  EXPECT_FALSE(exists("dir.old/song.mp$"));
}

TEST_F(LrcmergeNames, LongPathIsNeverCut) {
  // 300 characters, no extension: used exactly as given, and the temporary
  // file is the whole name with ".mp$".
  const TrackCase &c = trackCase("Version3");
  const std::string folder(200, 'd');
  const std::string trackName = folder + "/" + std::string(99, 't');
  makeFolder(folder);
  put(trackName, c.track);
  put("words.lrc", LYRICS_LRC);
  const ToolResult result = run(LRCMERGE, {trackName, "words"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "Done\n");
  EXPECT_TRUE(SameBytes(get(trackName), expectedMerge(c)));
  EXPECT_FALSE(exists(trackName + ".mp$"));
}

/* --- The new file in the track's place -------------------------------------- */

using LrcmergeReplace = ToolTest;

TEST_F(LrcmergeReplace, KeepsPermissionBits) {
  for (mode_t mode : {0600, 0640, 0755, 0604}) {
    SCOPED_TRACE(mode);
    put("song.mp3", trackCase("Version3").track);
    put("song.lrc", LYRICS_LRC);
    ASSERT_EQ(chmod(path("song.mp3").c_str(), mode), 0);
    ASSERT_EQ(run(LRCMERGE, {"song"}).exitCode, 0);
    EXPECT_EQ(permissions("song.mp3"), mode);
    ASSERT_EQ(chmod(path("song.mp3").c_str(), 0644), 0);
  }
}

TEST_F(LrcmergeReplace, KeepsOwnerWhenRunByRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can hand a file to another owner";
  put("song.mp3", trackCase("Version3").track);
  put("song.lrc", LYRICS_LRC);
  ASSERT_EQ(chown(path("song.mp3").c_str(), 4321, 8765), 0);
  ASSERT_EQ(run(LRCMERGE, {"song"}).exitCode, 0);
  struct stat info;
  ASSERT_EQ(stat(path("song.mp3").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 4321u);
  EXPECT_EQ(info.st_gid, 8765u);
}

TEST_F(LrcmergeReplace, NamesAtTheOldTemporaryNameAreLeftAlone) {
  // Whatever stands at "song.mp$" (a file, a link planted to make a run
  // write elsewhere, a hard link to the track, a folder) is neither written
  // nor followed: the temporary file has a unique name of its own.
  const TrackCase &c = trackCase("Version4Standard");
  const std::string victim = "victim\n";
  const struct {
    const char *what;
    std::function<void()> plant;
  } cases[] = {
      {"file", [&] { put("song.mp$", patternBytes(100000, 9)); }},
      {"link to another file",
       [&] { ASSERT_EQ(symlink(path("victim").c_str(), path("song.mp$").c_str()), 0); }},
      {"hard link to the track",
       [&] { ASSERT_EQ(link(path("song.mp3").c_str(), path("song.mp$").c_str()), 0); }},
      {"folder", [&] { makeFolder("song.mp$"); }},
  };
  for (const auto &plant : cases) {
    SCOPED_TRACE(plant.what);
    put("song.mp3", c.track);
    put("song.lrc", LYRICS_LRC);
    put("victim", victim);
    plant.plant();
    std::string planted;
    if (!std::filesystem::is_directory(path("song.mp$"))) planted = get("song.mp$");

    const ToolResult result = run(LRCMERGE, {"song"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(SameBytes(get("song.mp3"), expectedMerge(c)));
    EXPECT_EQ(get("victim"), victim);
    if (!planted.empty()) {
      EXPECT_TRUE(SameBytes(get("song.mp$"), planted));
    }
    EXPECT_EQ(listing(),
              (std::vector<std::string>{"song.lrc", "song.mp$", "song.mp3", "victim"}));
    std::filesystem::remove_all(path("song.mp$"));
  }
}

TEST_F(LrcmergeReplace, TrackNamedLikeTheOldTemporaryFile) {
  const TrackCase &c = trackCase("Version3");
  put("song.mp$", c.track);
  put("words.lrc", LYRICS_LRC);
  const ToolResult result = run(LRCMERGE, {"song.mp$", "words"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "Done\n");
  EXPECT_TRUE(SameBytes(get("song.mp$"), expectedMerge(c)));
  EXPECT_EQ(listing(), (std::vector<std::string>{"song.mp$", "words.lrc"}));
}

TEST_F(LrcmergeReplace, LinkedTrackIsReplacedWhereItLies) {
  // The link stays a link; the file it leads to gets the lyrics, and the
  // temporary file lies beside that file.
  const TrackCase &c = trackCase("Version3");
  makeFolder("music");
  put("music/real.mp3", c.track);
  put("song.lrc", LYRICS_LRC);
  ASSERT_EQ(symlink("music/real.mp3", path("song.mp3").c_str()), 0);
  const ToolResult result = run(LRCMERGE, {"song"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, std::string(IMPORTING) + "Done\n");
  EXPECT_TRUE(std::filesystem::is_symlink(path("song.mp3")));
  EXPECT_TRUE(SameBytes(get("music/real.mp3"), expectedMerge(c)));
  EXPECT_EQ(listing(), (std::vector<std::string>{"music", "song.lrc", "song.mp3"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("music")),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(LrcmergeReplace, SyncsTheNewTrackThenRenamesThenSyncsTheFolder) {
  // The sync of the temporary file sees the whole merged file (every write
  // came before it), the rename follows, and the folder's sync last.
  const TrackCase &c = trackCase("Version4Standard");
  put("song.mp3", c.track);
  put("song.lrc", LYRICS_LRC);
  RunOptions options;
  options.syncProbe = SyncProbe::Record;
  ASSERT_EQ(run(LRCMERGE, {"song"}, options).exitCode, 0);
  const std::string merged = expectedMerge(c);
  EXPECT_TRUE(SameBytes(get("song.mp3"), merged));

  expectDurableReplacement(merged, "song.mp$", "song.mp3");
}

/* --- Runs at the same time -------------------------------------------------
 * Each run writes a temporary file of its own; the last rename wins, and
 * every result is one complete file, never a mix. A few rounds give the
 * runs the chance to overlap; the tracks are large enough that they do. */

/* `c` with a few megabytes more audio, so that runs take a while. */
TrackCase largeTrack(const TrackCase &c, unsigned seed) {
  TrackCase large = c;
  const std::string more = patternBytes(3 << 20, seed);
  large.track += more;
  large.audio += more;
  return large;
}

const int CONCURRENT_ROUNDS = 8;

TEST_F(LrcmergeReplace, TracksSharingATemporaryBaseAtOnce) {
  // song.mp3 and song.mp2 both have "song.mp$" as their temporary base.
  const TrackCase mp3 = largeTrack(trackCase("Version3"), 21);
  const TrackCase mp2 = largeTrack(trackCase("Version4Standard"), 22);
  put("words.lrc", LYRICS_LRC);
  for (int round = 0; round < CONCURRENT_ROUNDS; ++round) {
    SCOPED_TRACE(round);
    put("song.mp3", mp3.track);
    put("song.mp2", mp2.track);
    ChildProcess first, second;
    ASSERT_TRUE(start(first, LRCMERGE, {"song.mp3", "words"}));
    ASSERT_TRUE(start(second, LRCMERGE, {"song.mp2", "words"}));
    const ToolResult firstResult = first.Finish();
    const ToolResult secondResult = second.Finish();
    EXPECT_EQ(firstResult.exitCode, 0) << firstResult.output;
    EXPECT_EQ(secondResult.exitCode, 0) << secondResult.output;
    ASSERT_TRUE(SameBytes(get("song.mp3"), expectedMerge(mp3)));
    ASSERT_TRUE(SameBytes(get("song.mp2"), expectedMerge(mp2)));
    ASSERT_EQ(listing(), (std::vector<std::string>{"song.mp2", "song.mp3", "words.lrc"}));
  }
}

TEST_F(LrcmergeReplace, OneTrackWithTwoLrcFilesAtOnce) {
  const TrackCase track = largeTrack(trackCase("Version3"), 23);
  put("first.lrc", LYRICS_LRC);
  put("second.lrc", "[00:00.10]Quite another song\n[00:00.20]with two lines\n");
  // The two possible results, each from a run of its own.
  put("song.mp3", track.track);
  ASSERT_EQ(run(LRCMERGE, {"song", "first"}).exitCode, 0);
  const std::string withFirst = get("song.mp3");
  put("song.mp3", track.track);
  ASSERT_EQ(run(LRCMERGE, {"song", "second"}).exitCode, 0);
  const std::string withSecond = get("song.mp3");
  ASSERT_NE(withFirst, withSecond);

  for (int round = 0; round < CONCURRENT_ROUNDS; ++round) {
    SCOPED_TRACE(round);
    put("song.mp3", track.track);
    ChildProcess first, second;
    ASSERT_TRUE(start(first, LRCMERGE, {"song", "first"}));
    ASSERT_TRUE(start(second, LRCMERGE, {"song", "second"}));
    const ToolResult firstResult = first.Finish();
    const ToolResult secondResult = second.Finish();
    EXPECT_EQ(firstResult.exitCode, 0) << firstResult.output;
    EXPECT_EQ(secondResult.exitCode, 0) << secondResult.output;
    const std::string result = get("song.mp3");
    ASSERT_TRUE(result == withFirst || result == withSecond)
        << "neither complete result: " << result.size() << " bytes";
    ASSERT_EQ(listing(), (std::vector<std::string>{"first.lrc", "second.lrc", "song.mp3"}));
  }
}

/* --- Interrupted runs -------------------------------------------------------- */

TEST_F(LrcmergeReplace, SignalDuringTheMergeLeavesNoTemporaryFile) {
  // The run is held at the sync of its complete temporary file, then
  // signalled: the temporary file goes, the track stays as it was.
  const TrackCase &c = trackCase("Version3");
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    put("song.mp3", c.track);
    put("song.lrc", LYRICS_LRC);
    std::filesystem::remove(probeFile());
    RunOptions options;
    options.syncProbe = SyncProbe::Hold;
    ChildProcess merge;
    ASSERT_TRUE(start(merge, LRCMERGE, {"song"}, options));
    ASSERT_TRUE(WaitForFile(probeFile())) << "the run never reached its sync";
    EXPECT_EQ(listing().size(), 3u) << "the temporary file stands beside the track";
    ASSERT_EQ(kill(merge.Pid(), sig), 0);
    EXPECT_EQ(merge.Finish().exitCode, 128 + sig);
    EXPECT_EQ(listing(), (std::vector<std::string>{"song.lrc", "song.mp3"}));
    EXPECT_TRUE(SameBytes(get("song.mp3"), c.track));
  }
}

TEST_F(LrcmergeReplace, HangupIgnoredUnderNohupDoesNotEndTheRun) {
  const TrackCase &c = trackCase("Version3");
  put("song.mp3", c.track);
  put("song.lrc", LYRICS_LRC);
  RunOptions options;
  options.syncProbe = SyncProbe::Hold;
  options.ignoredSignals = {SIGHUP};
  ChildProcess merge;
  ASSERT_TRUE(start(merge, LRCMERGE, {"song"}, options));
  ASSERT_TRUE(WaitForFile(probeFile()));
  ASSERT_EQ(kill(merge.Pid(), SIGHUP), 0);
  // Still running: a later SIGTERM is what ends it.
  ASSERT_EQ(kill(merge.Pid(), SIGTERM), 0);
  EXPECT_EQ(merge.Finish().exitCode, 128 + SIGTERM);
  EXPECT_EQ(listing(), (std::vector<std::string>{"song.lrc", "song.mp3"}));
}

/* --- Failing runs ------------------------------------------------------------
 * Every one prints its message, exits with 1 and leaves the folder exactly as
 * it was: the track byte for byte, no temporary file. */

/* The message of a failed write, as a regular expression. */
const std::string WRITE_ERROR = literal(IMPORTING) + "Error writing temporary file \"" +
                                tempNamePattern("song.mp$") + "\"\\.\n";

class LrcmergeFailure : public ToolTest {
 protected:
  void expectFailure(const std::vector<std::string> &args, const std::string &message,
                     const RunOptions &options = RunOptions()) {
    expectFailedRun(LRCMERGE, args, message, options);
  }
};

TEST_F(LrcmergeFailure, NoArgumentShowsUsage) {
  expectFailure({},
                "lrcmerge version 1.1 build 5108\n\n"
                "usage: lrcmerge <mp3-file> [lrc-file]\n\n"
                "Imports an LRC file and writes it as a SYLT frame in an MP3 track.\n"
                "Other frames in the ID3 tag are kept intact.\n"
                "An ID3 tag is added to the MP3 track if none exists.\n");
}

TEST_F(LrcmergeFailure, MissingTrack) {
  put("song.lrc", LYRICS_LRC);
  expectFailure({"nothing"}, "Error opening file \"nothing.mp3\".\n");
}

TEST_F(LrcmergeFailure, TrackThatIsAFolder) {
  makeFolder("album.mp3");
  put("album.lrc", LYRICS_LRC);
  expectFailure({"album"}, "Error opening file \"album.mp3\".\n");
}

TEST_F(LrcmergeFailure, MissingLrcFile) {
  put("song.mp3", trackCase("Version3").track);
  expectFailure({"song"}, "Error opening file \"song.lrc\".\n");
  expectFailure({"song", "other.txt"}, "Error opening file \"other.lrc\".\n");
}

TEST_F(LrcmergeFailure, MissingLrcFileAfterNotice) {
  put("song.mp3", toneBytes());
  expectFailure({"song"}, std::string(NO_TAG_NOTICE) + "Error opening file \"song.lrc\".\n");
}

TEST_F(LrcmergeFailure, LrcFileWithoutTimedLines) {
  put("song.mp3", trackCase("Version3").track);
  for (const char *lrc : {"", "[ti:Only tags]\n[ar:Nobody]\nplain words\n[]empty\n"}) {
    SCOPED_TRACE(lrc);
    put("song.lrc", lrc);
    expectFailure({"song"}, std::string(IMPORTING) +
                                "No time-stamped lines in LRC file \"song.lrc\".\n");
  }
}

TEST_F(LrcmergeFailure, LrcFileThatCannotBeRead) {
  // Reading a process's own memory at offset 0 fails with EIO: a read error
  // in the middle of the LRC file, not its end.
  put("song.mp3", trackCase("Version3").track);
  ASSERT_EQ(symlink("/proc/self/mem", path("song.lrc").c_str()), 0);
  expectFailure({"song"}, std::string(IMPORTING) + "Error reading file \"song.lrc\".\n");
}

TEST_F(LrcmergeFailure, LrcFileThatNeverEnds) {
  // No SYLT frame can hold more than 256 MB of text: the reading stops
  // there instead of growing for ever.
  put("song.mp3", trackCase("Version3").track);
  ASSERT_EQ(symlink("/dev/zero", path("song.lrc").c_str()), 0);
  expectFailure({"song"}, std::string(IMPORTING) + "Invalid LRC file, or insufficient memory.\n");
}

TEST_F(LrcmergeFailure, TrackThatIsTheLrcFile) {
  // "lrcmerge song.lrc" would put a tag in front of the lyrics; so would a
  // second name for the same file.
  put("song.lrc", LYRICS_LRC);
  expectFailure({"song.lrc"}, "LRC file \"song.lrc\" is the MP3 track itself.\n");
  expectFailure({"song.lrc", "./song"}, "LRC file \"./song.lrc\" is the MP3 track itself.\n");
  ASSERT_EQ(symlink("song.lrc", path("linked.lrc").c_str()), 0);
  expectFailure({"song.lrc", "linked"}, "LRC file \"linked.lrc\" is the MP3 track itself.\n");
  ASSERT_EQ(link(path("song.lrc").c_str(), path("hard.lrc").c_str()), 0);
  expectFailure({"song.lrc", "hard"}, "LRC file \"hard.lrc\" is the MP3 track itself.\n");
}

TEST_F(LrcmergeFailure, TrackThatIsNoRegularFile) {
  // Refused at once: a FIFO without a writer must not hold the run.
  put("song.lrc", LYRICS_LRC);
  makeFolder("folder.mp3");
  ASSERT_EQ(mkfifo(path("fifo.mp3").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/null", path("device.mp3").c_str()), 0);
  for (const char *name : {"folder", "fifo", "device"}) {
    SCOPED_TRACE(name);
    expectFailure({name, "song"}, "Error opening file \"" + std::string(name) + ".mp3\".\n");
  }
}

TEST_F(LrcmergeFailure, TemporaryFileCannotBeCreated) {
  // The user's own track, in a folder the user may read but not write in;
  // the message names the temporary file as it was tried.
  put("song.mp3", trackCase("Version3").track);
  put("song.lrc", LYRICS_LRC);
  giveToUnprivilegedUser({"song.mp3", "song.lrc"});
  ASSERT_EQ(chmod(folder().c_str(), 0555), 0);
  RunOptions options;
  options.unprivileged = true;
  expectFailedRunMatching(LRCMERGE, {"song"},
                          literal(IMPORTING) + "Error creating temporary file \"" +
                              tempNamePattern("song.mp$") + "\"\\.\n",
                          options);
  EXPECT_EQ(chmod(folder().c_str(), 0700), 0);
}

TEST_F(LrcmergeFailure, ReadOnlyTrackIsRefused) {
  // The user's own track, made read-only, in the user's own folder: the
  // rename would go through, so only the track's own bits can stop it,
  // also when it is reached through a link. Bits that let no one write
  // the track stop root as well: the runs are made as the user running the
  // tests, root included, then as an unprivileged user.
  put("song.mp3", trackCase("Version3").track);
  put("song.lrc", LYRICS_LRC);
  ASSERT_EQ(symlink("song.mp3", path("linked.mp3").c_str()), 0);
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"song"}, std::string(IMPORTING) +
                     "File \"song.mp3\" is read-only; the file was not changed.\n"},
      {{"linked", "song"}, "File \"linked.mp3\" is read-only; the file was not changed.\n"},
  };
  for (mode_t mode : {0555, 0444}) {
    ASSERT_EQ(chmod(path("song.mp3").c_str(), mode), 0);
    for (const auto &c : cases) {
      SCOPED_TRACE(std::to_string(mode) + " " + c.args[0]);
      expectFailure(c.args, c.message);
    }
    EXPECT_EQ(permissions("song.mp3"), mode);
  }

  giveToUnprivilegedUser({"song.mp3", "song.lrc", "linked.mp3"});
  RunOptions options;
  options.unprivileged = true;
  for (const auto &c : cases) {
    SCOPED_TRACE("unprivileged " + c.args[0]);
    expectFailure(c.args, c.message, options);
  }
  EXPECT_EQ(permissions("song.mp3"), 0444u);
}

TEST_F(LrcmergeFailure, TrackThatMayNotBeWrittenForOtherReasons) {
  // The write check fails for a reason other than the permission bits: the
  // refusal names the track, not a temporary file that was never tried.
  put("song.mp3", trackCase("Version3").track);
  put("song.lrc", LYRICS_LRC);
  const struct {
    int error;
    const char *reason;
  } cases[] = {{EPERM, "Operation not permitted"}, {ETXTBSY, "Text file busy"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.reason);
    RunOptions options;
    options.writeAccessError = c.error;
    expectFailure({"song"},
                  std::string(IMPORTING) + "File \"song.mp3\" cannot be replaced (" + c.reason +
                      "); the file was not changed.\n",
                  options);
  }
}

TEST_F(LrcmergeFailure, WriteFailsPartWay) {
  // A file size limit makes writes fail with EFBIG once the temporary file
  // reaches it, as a full disk would: at the first byte, inside the picture
  // frame (both while the old frames are copied), inside the new SYLT frame,
  // inside the audio, and at the last byte, which only the final flush
  // writes.
  const TrackCase &c = trackCase("Version4Standard");
  const long long merged = static_cast<long long>(expectedMerge(c).size());
  const long long audioStart = merged - static_cast<long long>(c.audio.size());
  const long long syltStart = audioStart - static_cast<long long>(expectedSyltFrame(c).size());
  put("song.mp3", c.track);
  put("song.lrc", LYRICS_LRC);
  RunOptions options;
  for (long long limit : {0LL, 8000LL, syltStart + 50, audioStart + 2000, merged - 1}) {
    SCOPED_TRACE(limit);
    options.fileSizeLimit = limit;
    expectFailedRunMatching(LRCMERGE, {"song"}, WRITE_ERROR, options);
  }
  // A limit with room for the whole file lets it succeed.
  options.fileSizeLimit = merged;
  EXPECT_EQ(run(LRCMERGE, {"song"}, options).exitCode, 0);
  EXPECT_TRUE(SameBytes(get("song.mp3"), expectedMerge(c)));
}

TEST_F(LrcmergeFailure, FailedSyncLeavesTheTrack) {
  // The new track is complete but cannot be made durable: it must not
  // replace the track.
  put("song.mp3", trackCase("Version3").track);
  put("song.lrc", LYRICS_LRC);
  RunOptions options;
  options.syncProbe = SyncProbe::FailFsync;
  expectFailedRunMatching(LRCMERGE, {"song"}, WRITE_ERROR, options);
}

TEST_F(LrcmergeFailure, TrackCannotBeReplaced) {
  // The rename fails while removing the track would still work: the track
  // must never have been removed first.
  put("song.mp3", trackCase("Version3").track);
  put("song.lrc", LYRICS_LRC);
  RunOptions options;
  options.refuseRename = true;
  expectFailure({"song"}, std::string(IMPORTING) + "Error replacing file \"song.mp3\".\n",
                options);
}

/* --- Damaged tags are never rewritten ---------------------------------------- */

const char DAMAGED[] = "ID3 tag of file \"song.mp3\" is damaged; the file was not changed.\n";

TEST_F(LrcmergeFailure, DamagedTagIsRefused) {
  const std::string title = frame("TIT2", bytes("\x00" "Title"), false);
  const std::string picture = frame("APIC", patternBytes(3000, 7), false);
  const std::string album = frame("TALB", bytes("\x00" "Album"), false);
  // A frame header whose size runs past the tag (and the file).
  std::string oversized = frame("TPE1", bytes("\x00" "Artist"), false);
  oversized.replace(4, 4, plain32(0x7FFFFF00));
  const struct {
    const char *what;
    std::string track;
  } cases[] = {
      {"frame size past the tag", tag(3, 0x00, title + oversized + picture + album) + toneBytes()},
      {"frame size past the tag, version 2",
       tag(2, 0x00, frame2("TT2", bytes("\x00" "Title")) + bytes("TP1\xFF\xFF\xFF") +
                        frame2("TAL", bytes("\x00" "Album"))) +
           toneBytes()},
      {"frame size past the file",
       bytes("ID3" "\x03\x00" "\x00") + syncsafe32(1 << 20) + title +
           frame("APIC", patternBytes(3000, 7), false).substr(0, 10) + patternBytes(500, 8)},
      {"file ends inside the tag",
       bytes("ID3" "\x03\x00" "\x00") + syncsafe32(100000) + title + picture + album},
      // the other size coding walks further, into junk, and would hide it
      {"version 3: album frame past the tag", version3AlbumPastTheTag() + toneBytes()},
      {"version 4: album frame past the tag", version4AlbumPastTheTag() + toneBytes()},
  };
  put("song.lrc", LYRICS_LRC);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    put("song.mp3", c.track);
    expectFailure({"song"}, DAMAGED);
  }
}

TEST_F(LrcmergeFailure, DamageIsReportedBeforeOtherErrors) {
  // Damage is reported alone, whatever else the track lacks.
  put("song.mp3", bytes("ID3" "\x04\x00" "\x00") + syncsafe32(5000) +
                      frame("TIT2", bytes("\x00" "Title"), true));
  expectFailure({"song", "missing"}, DAMAGED);
}

/* Lines without words of their own survive a merge and a dump: a line
 * that holds only its time, and one whose first word has a stamp of its
 * own right after the line's. */
TEST_F(LrcmergeReplace, LinesWithoutWordsOfTheirOwnComeBack) {
  const std::string lines =
      "[00:10.00]a\n"
      "[00:11.00]\n"
      "[00:12.00]x\n"
      "[00:13.00]<00:13.50>y\n"
      "[00:14.00]End\n";
  put("song.mp3", toneBytes());
  put("song.lrc", lines);
  ASSERT_EQ(run(LRCMERGE, {"song"}).exitCode, 0);
  ASSERT_EQ(run(LRCDUMP, {"song", "back"}).exitCode, 0);
  EXPECT_EQ(get("back.lrc"), "[re:Quillmont Versella]\n" + lines);
}

/* --- Tags that would read back otherwise than they were written ------------ */

TEST_F(LrcmergeFailure, ExtendedHeaderOfNoKnownSizeIsRefused) {
  // Version 3 extended headers of sizes 4 and 1: a merge measured either
  // way could write a track whose lyrics no reader finds.
  put("song.lrc", LYRICS_LRC);
  for (const char *base64 :
       {"SUQzA07/AAAAFQAAAAQ2Nzc3AAAARwAAAAAAAAAAAAAAAP8A",
        "SUQzAzNZAAAAOAAAAAFJSkpTAAAAAAkDSUREOQAAAE1EM0lEoAAAAAAAAAAAAAFJSkpTAAAAAAkAAAAAAAAAAAAAAAA=",
        "SUQzA11dAIAAXQAAAAFJSTE4AAAAACQAU1lMVAAAAF4ABEFJKjgAAAAABABTWUxUAAAAAAAEQUFBQQAAAAgAAAAAAABJ"
        "REFBQUEAAAAAAAAAAAAAAElEQT9BQQgAAAAAAAAAQUFBQQ=="}) {
    SCOPED_TRACE(base64);
    put("song.mp3", fromBase64(base64) + toneBytes());
    expectFailure({"song"}, DAMAGED);
  }
}

TEST_F(LrcmergeReplace, CountedInExtendedHeaderKeepsItsFrames) {
  // A version 3 extended header whose size of 10 counts its own 4 bytes
  // (no CRC flag), a title, lyrics and 4 bytes of junk.
  const std::string extended = bytes("\x00\x00\x00\x0a" "\x00\x00" "\x00\x00\x00\x00");
  const std::string title = frame("TIT2", bytes("\x00" "Title"), false);
  put("song.mp3", tag(3, 0x40, extended + title + frame("SYLT", syltData({{"Hi", 1000}}), false) + "junk") +
                      toneBytes());
  put("song.lrc", LYRICS_LRC);
  ASSERT_EQ(run(LRCDUMP, {"song", "old"}).exitCode, 0);
  EXPECT_EQ(get("old.lrc"), "[ti:Title]\n[re:Quillmont Versella]\n[00:01.00]Hi");

  const ToolResult result = run(LRCMERGE, {"song"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, std::string(IMPORTING) + "Done\n");
  const std::string frames = extended + title + expectedSyltFrame(trackCase("Version3"));
  EXPECT_TRUE(SameBytes(get("song.mp3"),
                        bytes("ID3" "\x03\x00" "\x40") + syncsafe32(frames.size()) + frames + "junk" + toneBytes()));
  ASSERT_EQ(run(LRCDUMP, {"song", "back"}).exitCode, 0);
  EXPECT_EQ(get("back.lrc"), "[ti:Title]\n[re:Quillmont Versella]\n" + std::string(LYRICS_TIMED_LINES));
}

TEST_F(LrcmergeFailure, MergeThatWouldNotReadBackIsRefused) {
  // Rewritten, this tag would be read with the other frame size coding,
  // and its new lyrics not found: the new file must not replace it.
  put("song.mp3", fileBytes(TOOLS_TEST_DATA "/coding-turned-by-merge.bin") + toneBytes());
  put("song.lrc", LYRICS_LRC);
  expectFailure({"song"}, std::string(IMPORTING) +
                              "ID3 tag of file \"song.mp3\" would not read back as written; the file was "
                              "not changed.\n");
}

TEST_F(LrcmergeFailure, UnsynchronisedTagIsRefused) {
  put("song.lrc", LYRICS_LRC);
  put("song.mp3", tag(3, 0x80, unsynchronised(framesToUnsynchronise())) + toneBytes());
  expectFailure({"song"}, "ID3 tag of file \"song.mp3\" is unsynchronised, which is not supported; the "
                          "file was not changed.\n");

  // The flag alone, without a byte that unsynchronisation changes, merges
  // as it always did.
  const std::string title = frame("TIT2", bytes("\x00" "Title"), false);
  put("song.mp3", tag(3, 0x80, title + frame("SYLT", syltData({{"Hi", 1000}}, true), false)) + toneBytes());
  const ToolResult result = run(LRCMERGE, {"song"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, std::string(IMPORTING) + "Done\n");
  ASSERT_EQ(run(LRCDUMP, {"song", "back"}).exitCode, 0);
  EXPECT_EQ(get("back.lrc"), "[ti:Title]\n[re:Quillmont Versella]\n" + std::string(LYRICS_TIMED_LINES));
}

/* Bytes after the last frame that are no frame and no padding (junk, or
 * audio that the tag's size wrongly covers) all reach the new file: the
 * audio is copied from where the frames ended. */
TEST_F(LrcmergeReplace, BytesAfterTheLastFrameAreKept) {
  const std::string title = frame("TIT2", bytes("\x00" "Title"), false);
  const struct {
    const char *what;
    std::string afterFrames;  // up to the tag's declared end
  } cases[] = {
      {"junk", bytes("\xFF\xFB\x90\x64") + patternBytes(300, 11)},
      {"audio after a little padding", std::string(16, '\0') + bytes("\xFF\xFB\x90\x64") +
                                           patternBytes(300, 12)},
  };
  put("song.lrc", LYRICS_LRC);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    put("song.mp3", tag(3, 0x00, title + c.afterFrames) + toneBytes());
    const ToolResult result = run(LRCMERGE, {"song"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, std::string(IMPORTING) + "Done\n");
    const std::string frames = title + expectedSyltFrame(trackCase("Version3"));
    EXPECT_TRUE(SameBytes(get("song.mp3"), bytes("ID3" "\x03\x00" "\x00") +
                                               syncsafe32(frames.size()) + frames +
                                               c.afterFrames + toneBytes()));
  }
}

}  // namespace
