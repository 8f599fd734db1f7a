/*
 * End-to-end tests of lrcdump: the LRC file written for every kind of track,
 * the naming rules both programs share, the messages and exit codes, and
 * that the track is never written.
 */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tagbytes.h"
#include "tool_runner.h"
#include "track_cases.h"

using namespace tagbytes;

namespace {

class DumpTrack : public ToolTest, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(DumpTrack, WritesStoredLyricsAndLeavesTrack) {
  const TrackCase &c = GetParam();
  put("song.mp3", c.track);
  if (!c.hasTag) {
    expectFailedRun(LRCDUMP, {"song"}, "File \"song.mp3\" has no ID3 tag.\n");
    return;
  }
  const ToolResult result = run(LRCDUMP, {"song"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "Created output file \"song.lrc\".\n");
  EXPECT_EQ(get("song.lrc"), c.dumpOfOriginal);
  EXPECT_TRUE(SameBytes(get("song.mp3"), c.track));
}

INSTANTIATE_TEST_SUITE_P(Tracks, DumpTrack, ::testing::ValuesIn(trackCases()), TrackCaseName());

/* Started with standard input closed, both programs open the track as
 * descriptor 0, and it is as good a descriptor as any. */
using ClosedInput = ToolTest;

TEST_F(ClosedInput, TrackOpenedAsDescriptorZero) {
  const TrackCase &c = trackCase("Version3");
  RunOptions options;
  options.closedInput = true;
  put("song.mp3", c.track);
  const ToolResult dump = run(LRCDUMP, {"song.mp3"}, options);
  EXPECT_EQ(dump.exitCode, 0);
  EXPECT_EQ(dump.output, "Created output file \"song.lrc\".\n");
  EXPECT_EQ(get("song.lrc"), c.dumpOfOriginal);

  put("song.lrc", LYRICS_LRC);
  const ToolResult merge = run(LRCMERGE, {"song.mp3"}, options);
  EXPECT_EQ(merge.exitCode, 0);
  EXPECT_EQ(merge.output, "Importing file \"song.lrc\".\nDone\n");
  EXPECT_TRUE(SameBytes(get("song.mp3"), expectedMerge(c)));
}

/* --- Naming the files (the same rules in both programs) ---------------------- */

struct NamingCase {
  const char *label;
  std::vector<std::string> args;
  std::string trackFile;  // the file the program must read
  std::string lrcFile;    // the file it must write
};

std::ostream &operator<<(std::ostream &out, const NamingCase &c) { return out << c.label; }

const std::string LONG_FOLDER(200, 'd');

std::vector<NamingCase> namingCases() {
  const std::string name255 = LONG_FOLDER + "/" + std::string(54, 't');
  const std::string name256 = LONG_FOLDER + "/" + std::string(55, 't');
  const std::string name300 = LONG_FOLDER + "/" + std::string(99, 't') + ".mp3";
  return {
      {"NoExtension", {"song"}, "song.mp3", "song.lrc"},
      {"WithExtension", {"song.mp3"}, "song.mp3", "song.lrc"},
      {"OtherExtensionKept", {"song.audio"}, "song.audio", "song.lrc"},
      {"SecondWithoutExtension", {"song", "out"}, "song.mp3", "out.lrc"},
      {"SecondExtensionReplaced", {"song", "out.txt"}, "song.mp3", "out.lrc"},
      {"FurtherArgumentsIgnored", {"song", "out", "extra"}, "song.mp3", "song.lrc"},
      {"DotInFolderName", {"dir.old/song"}, "dir.old/song.mp3", "dir.old/song.lrc"},
      {"LeadingDotIsNoExtension", {".song"}, ".song.mp3", ".song.lrc"},
      // 255 characters still get ".mp3"; from 256 on a name is used as given.
      {"Name255GetsExtension", {name255, "out"}, name255 + ".mp3", "out.lrc"},
      {"Name256UsedAsGiven", {name256, "out"}, name256, "out.lrc"},
      {"LongLrcNameUsedAsGiven", {"song", name256}, "song.mp3", name256},
      {"Name300NeverCut", {name300, "out"}, name300, "out.lrc"},
  };
}

class DumpNames : public ToolTest, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(DumpNames, ReadsAndWritesTheNamedFiles) {
  const NamingCase &c = GetParam();
  const TrackCase &track = trackCase("Version3");
  makeFolder(LONG_FOLDER);
  makeFolder("dir.old");
  put(c.trackFile, track.track);
  const ToolResult result = run(LRCDUMP, c.args);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "Created output file \"" + c.lrcFile + "\".\n");
  EXPECT_EQ(get(c.lrcFile), track.dumpOfOriginal);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, DumpNames, ::testing::ValuesIn(namingCases()),
                         [](const ::testing::TestParamInfo<NamingCase> &info) {
                           return std::string(info.param.label);
                         });

using LrcdumpOutput = ToolTest;

TEST_F(LrcdumpOutput, ExistingLrcFileIsReplacedWithItsPermissionBits) {
  const TrackCase &c = trackCase("Version4Standard");
  put("song.mp3", c.track);
  for (mode_t mode : {0600, 0640}) {
    SCOPED_TRACE(mode);
    put("song.lrc", std::string(5000, 'x'));
    ASSERT_EQ(chmod(path("song.lrc").c_str(), mode), 0);
    const ToolResult result = run(LRCDUMP, {"song"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(get("song.lrc"), c.dumpOfOriginal);
    EXPECT_EQ(permissions("song.lrc"), mode);
    EXPECT_EQ(listing(), (std::vector<std::string>{"song.lrc", "song.mp3"}));
  }
}

TEST_F(LrcdumpOutput, LinkedLrcFileIsReplacedWhereItLies) {
  const TrackCase &c = trackCase("Version3");
  put("song.mp3", c.track);
  makeFolder("lyrics");
  put("lyrics/real.lrc", "old lyrics\n");
  ASSERT_EQ(symlink("lyrics/real.lrc", path("song.lrc").c_str()), 0);
  const ToolResult result = run(LRCDUMP, {"song"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(path("song.lrc")));
  EXPECT_EQ(get("lyrics/real.lrc"), c.dumpOfOriginal);
  EXPECT_EQ(listing(), (std::vector<std::string>{"lyrics", "song.lrc", "song.mp3"}));
}

TEST_F(LrcdumpOutput, SyncsTheNewFileThenRenamesThenSyncsTheFolder) {
  const TrackCase &c = trackCase("Version3");
  put("song.mp3", c.track);
  put("song.lrc", "old lyrics\n");
  RunOptions options;
  options.syncProbe = SyncProbe::Record;
  ASSERT_EQ(run(LRCDUMP, {"song"}, options).exitCode, 0);
  EXPECT_EQ(get("song.lrc"), c.dumpOfOriginal);

  expectDurableReplacement(c.dumpOfOriginal, "song.lr$", "song.lrc");
}

TEST_F(LrcdumpOutput, SignalLeavesTheOldLrcFileAndNoTemporaryFile) {
  const TrackCase &c = trackCase("Version3");
  put("song.mp3", c.track);
  put("song.lrc", "old lyrics\n");
  RunOptions options;
  options.syncProbe = SyncProbe::Hold;
  ChildProcess dump;
  ASSERT_TRUE(start(dump, LRCDUMP, {"song"}, options));
  ASSERT_TRUE(WaitForFile(probeFile())) << "the run never reached its sync";
  ASSERT_EQ(kill(dump.Pid(), SIGTERM), 0);
  EXPECT_EQ(dump.Finish().exitCode, 128 + SIGTERM);
  EXPECT_EQ(listing(), (std::vector<std::string>{"song.lrc", "song.mp3"}));
  EXPECT_EQ(get("song.lrc"), "old lyrics\n");
}

/* --- Failing runs: message, exit code 1, folder unchanged ------------------- */

class LrcdumpFailure : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    put("song.mp3", trackCase("Version3").track);
  }
};

TEST_F(LrcdumpFailure, NoArgumentShowsUsage) {
  expectFailedRun(LRCDUMP, {},
                  "lrcdump version 1.1 build 5108\n\n"
                  "usage: lrcdump <mp3-file> [lrc-file]\n\n"
                  "Exports the SYLT frame in an MP3 track to a separate LRC file.\n"
                  "The MP3 track is not altered.\n");
}

TEST_F(LrcdumpFailure, TrackCannotBeOpened) {
  // Missing, or no regular file: refused at once, so that a FIFO without a
  // writer does not hold the run.
  makeFolder("folder.mp3");
  ASSERT_EQ(mkfifo(path("fifo.mp3").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", path("device.mp3").c_str()), 0);
  for (const char *name : {"nothing", "folder", "fifo", "device"}) {
    SCOPED_TRACE(name);
    expectFailedRun(LRCDUMP, {name}, "Error opening file \"" + std::string(name) + ".mp3\".\n");
  }
}

TEST_F(LrcdumpFailure, TagWithoutSyltFrame) {
  put("plain.mp3", tag(3, 0x00,
                       frame("TIT2", bytes("\x00" "Tone Title"), false), 100) +
                       toneBytes());
  expectFailedRun(LRCDUMP, {"plain"}, "No SYLT frame, or insufficient memory.\n");
}

TEST_F(LrcdumpFailure, UnsynchronisedTag) {
  // Walked as they stand, its frames would give a cut title and no lyrics.
  put("sync.mp3", tag(3, 0x80, unsynchronised(framesToUnsynchronise())) + toneBytes());
  expectFailedRun(LRCDUMP, {"sync"},
                  "ID3 tag of file \"sync.mp3\" is unsynchronised, which is not supported; its lyrics "
                  "cannot be read.\n");
}

TEST_F(LrcdumpFailure, InvalidSyltFrame) {
  const char *const message = "Invalid SYLT frame, or insufficient memory for conversion.\n";
  // Six bytes of fields and nothing else.
  put("short.mp3", tag(3, 0x00, frame("SYLT", bytes("\x00" "eng" "\x02\x01"),
                                      false)) +
                       toneBytes());
  expectFailedRun(LRCDUMP, {"short"}, message);
  // An entry whose time runs out of the frame.
  put("cut.mp3", tag(3, 0x00, frame("SYLT", bytes("\x00" "eng" "\x02\x01" "\x00" "Hi\x00" "\x00\x00"),
                                    false)) +
                     toneBytes());
  expectFailedRun(LRCDUMP, {"cut"}, message);
}

TEST_F(LrcdumpFailure, OutputCannotBeCreated) {
  expectFailedRun(LRCDUMP, {"song", "missing/out"},
                  "Error creating output file \"missing/out.lrc\".\n");
  makeFolder("out.lrc");
  expectFailedRun(LRCDUMP, {"song", "out"}, "Error creating output file \"out.lrc\".\n");
}

TEST_F(LrcdumpFailure, OutputLinkedToADeviceIsNotReplaced) {
  // Only a regular file is replaced by one: the link and the device stay.
  ASSERT_EQ(symlink("/dev/full", path("out.lrc").c_str()), 0);
  expectFailedRun(LRCDUMP, {"song", "out"}, "Error creating output file \"out.lrc\".\n");
  EXPECT_TRUE(std::filesystem::is_symlink(path("out.lrc")));
}

TEST_F(LrcdumpFailure, ReadOnlyLrcFileIsNotReplaced) {
  // The user's own LRC file, made read-only, directly or through a link,
  // in the user's own folder, where a writable one is replaced. Bits that
  // let no one write the file stop root as well: the runs are made as the
  // user running the tests, root included, then as an unprivileged user.
  put("song.lrc", "[00:00.00]The user's own lyrics\n");
  put("other.lrc", "[00:00.00]Other lyrics\n");
  ASSERT_EQ(chmod(path("song.lrc").c_str(), 0444), 0);
  ASSERT_EQ(symlink("song.lrc", path("linked.lrc").c_str()), 0);
  for (const bool unprivileged : {false, true}) {
    if (unprivileged)
      giveToUnprivilegedUser({"song.mp3", "song.lrc", "other.lrc", "linked.lrc"});
    RunOptions options;
    options.unprivileged = unprivileged;
    for (const std::string name : {"song", "linked"}) {
      SCOPED_TRACE(name + (unprivileged ? " unprivileged" : ""));
      expectFailedRun(LRCDUMP, {"song", name},
                      "Error creating output file \"" + name + ".lrc\".\n", options);
    }
    EXPECT_EQ(permissions("song.lrc"), 0444u);
    const ToolResult writable = run(LRCDUMP, {"song", "other"}, options);
    EXPECT_EQ(writable.exitCode, 0);
    EXPECT_EQ(writable.output, "Created output file \"other.lrc\".\n");
  }
}

TEST_F(LrcdumpFailure, WriteFailsPartWay) {
  // A file size limit makes the write fail as a full disk would, with and
  // without an old LRC file: the old file stays whole, no new one appears.
  RunOptions options;
  options.fileSizeLimit = 20;
  expectFailedRun(LRCDUMP, {"song", "out"}, "Error creating output file \"out.lrc\".\n",
                  options);
  put("song.lrc", "[00:00.00]The user's own lyrics\n");
  expectFailedRun(LRCDUMP, {"song"}, "Error creating output file \"song.lrc\".\n", options);
}

TEST_F(LrcdumpFailure, FailedSyncLeavesTheOldFile) {
  put("song.lrc", "[00:00.00]The user's own lyrics\n");
  RunOptions options;
  options.syncProbe = SyncProbe::FailFsync;
  expectFailedRun(LRCDUMP, {"song"}, "Error creating output file \"song.lrc\".\n", options);
}

TEST_F(LrcdumpFailure, OldFileCannotBeReplaced) {
  put("song.lrc", "[00:00.00]The user's own lyrics\n");
  RunOptions options;
  options.refuseRename = true;
  expectFailedRun(LRCDUMP, {"song"}, "Error creating output file \"song.lrc\".\n", options);
}

TEST_F(LrcdumpFailure, OutputWouldBeTheTrack) {
  // The same name, another spelling of it, a link to it, and a long name
  // that is used as given for both files.
  put("song.lrc", trackCase("Version3").track);
  expectFailedRun(LRCDUMP, {"song.lrc"}, "Output file \"song.lrc\" is the MP3 track itself.\n");
  expectFailedRun(LRCDUMP, {"song.lrc", "./song"},
                  "Output file \"./song.lrc\" is the MP3 track itself.\n");
  ASSERT_EQ(symlink("song.mp3", path("link.lrc").c_str()), 0);
  expectFailedRun(LRCDUMP, {"song", "link"}, "Output file \"link.lrc\" is the MP3 track itself.\n");

  const std::string longName = LONG_FOLDER + "/" + std::string(60, 't');
  makeFolder(LONG_FOLDER);
  put(longName, trackCase("Version3").track);
  expectFailedRun(LRCDUMP, {longName},
                  "Output file \"" + longName + "\" is the MP3 track itself.\n");
  EXPECT_TRUE(SameBytes(get(longName), trackCase("Version3").track));
}

}  // namespace
