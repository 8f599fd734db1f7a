/*
 * End-to-end tests of lrcmerge: the merged file byte by byte for every kind
 * of track, the round trip through lrcdump, the messages and exit codes, and
 * that every failing run leaves the track as it was.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tagbytes.h"
#include "tool_runner.h"
#include "track_cases.h"

using namespace tagbytes;

namespace {

const char NO_TAG_NOTICE[] =
    "File \"song.mp3\" nas no ID3 tag. A new ID3 tag will be created.\n";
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
  for (mode_t mode : {0600, 0640, 0755, 0444}) {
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

TEST_F(LrcmergeReplace, ExistingTemporaryFileIsOverwritten) {
  const TrackCase &c = trackCase("Version4Standard");
  put("song.mp3", c.track);
  put("song.lrc", LYRICS_LRC);
  put("song.mp$", patternBytes(100000, 9));
  const ToolResult result = run(LRCMERGE, {"song"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(SameBytes(get("song.mp3"), expectedMerge(c)));
  EXPECT_EQ(listing(), (std::vector<std::string>{"song.lrc", "song.mp3"}));
}

/* --- Failing runs ------------------------------------------------------------
 * Every one prints its message, exits with 1 and leaves the folder exactly as
 * it was: the track byte for byte, no temporary file. */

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

TEST_F(LrcmergeFailure, TrackNamedLikeItsTemporaryFile) {
  put("song.mp$", trackCase("Version3").track);
  put("song.lrc", LYRICS_LRC);
  expectFailure({"song.mp$", "song"}, "Temporary file \"song.mp$\" is the MP3 track itself.\n");
}

TEST_F(LrcmergeFailure, TemporaryNameLinkedToTrack) {
  put("song.mp3", trackCase("Version3").track);
  put("song.lrc", LYRICS_LRC);
  ASSERT_EQ(link(path("song.mp3").c_str(), path("song.mp$").c_str()), 0);
  expectFailure({"song"},
                std::string(IMPORTING) + "Temporary file \"song.mp$\" is the MP3 track itself.\n");
}

TEST_F(LrcmergeFailure, TemporaryFileCannotBeCreated) {
  // A folder in the temporary file's place cannot be opened for writing,
  // not even by root.
  put("song.mp3", trackCase("Version3").track);
  put("song.lrc", LYRICS_LRC);
  makeFolder("song.mp$");
  put("song.mp$/keep", "x");
  expectFailure({"song"},
                std::string(IMPORTING) + "Error creating temporary file \"song.mp$\".\n");
  EXPECT_EQ(get("song.mp$/keep"), "x");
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
    expectFailure({"song"},
                  std::string(IMPORTING) + "Error writing temporary file \"song.mp$\".\n",
                  options);
  }
  // A limit with room for the whole file lets it succeed.
  options.fileSizeLimit = merged;
  EXPECT_EQ(run(LRCMERGE, {"song"}, options).exitCode, 0);
  EXPECT_TRUE(SameBytes(get("song.mp3"), expectedMerge(c)));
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

}  // namespace
