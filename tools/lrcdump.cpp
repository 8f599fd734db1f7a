/*
 * lrcdump.cpp - exports the SYLT frame of an MP3 track to an LRC file.
 *
 * The track is only read. The LRC file is created or replaced, never the
 * track itself: the new file is written completely into a temporary file
 * beside it (its name with the extension ".lr$" and a unique suffix), synced
 * to disk and renamed over it in one step, so an existing LRC file is
 * never lost to a full disk or an interruption.
 */
#include <stdio.h>

#include "console.h"
#include "filereplace.h"
#include "sylt.h"

static const UsageText LRCDUMP_USAGE = {
    "lrcdump version 1.1 build 5108\n\n",
    "usage: lrcdump <mp3-file> [lrc-file]\n\n",
    "Exports the SYLT frame in an MP3 track to a separate LRC file.\n"
    "The MP3 track is not altered.\n"};

/* The temporary file's name before its unique suffix: the LRC file's real
 * name with the extension ".lr$". */
static std::string temporary_lrc_name(const std::string &realLrc) {
  std::string name = realLrc;
  set_extension(name, ".lr$", true);
  return name;
}

int lrcdump_main(int argc, char *argv[]) {
  CommandLine names;
  if (!read_command_line(argc, argv, names)) show_usage(LRCDUMP_USAGE);
  FileReplacement::removeTempFileOnSignals();

  OpenFile track;
  if (!open_track(track, names.trackName)) return TOOL_FAILURE;

  TrackRecord record;
  if (!sylt_OpenTag(track.get(), &record.info)) {
    printf("File \"%s\" has no ID3 tag.\n", names.trackName.c_str());
    return TOOL_FAILURE;
  }
  // The frames of an unsynchronised tag cannot be walked: whatever they
  // gave would not be the track's lyrics.
  if (record.info.unsynchronised) {
    printf("ID3 tag of file \"%s\" is unsynchronised, which is not supported; its lyrics cannot "
           "be read.\n",
           names.trackName.c_str());
    return TOOL_FAILURE;
  }
  if (!sylt_FindFrame(&record.info)) {
    printf("No SYLT frame, or insufficient memory.\n");
    return TOOL_FAILURE;
  }
  if (!sylt_ToLrc(&record.info, LRC_FILE)) {
    printf("Invalid SYLT frame, or insufficient memory for conversion.\n");
    return TOOL_FAILURE;
  }

  // "lrcdump song.lrc", or a long name used as given, would make the track
  // its own output and empty it.
  if (names_open_file(names.lrcName, names.trackName, track)) {
    printf("Output file \"%s\" is the MP3 track itself.\n", names.lrcName.c_str());
    return TOOL_FAILURE;
  }

  // A linked LRC file is replaced where it really lies; the link stays.
  FileReplacement lrcFile;
  const bool written = lrcFile.begin(names.lrcName, temporary_lrc_name) &&
                       sylt_WriteLrc(lrcFile.stream(), &record.info) &&
                       lrcFile.commit() == FileReplacement::REPLACED;
  if (!written) {
    lrcFile.abandon();
    printf("Error creating output file \"%s\".\n", names.lrcName.c_str());
    return TOOL_FAILURE;
  }

  printf("Created output file \"%s\".\n", names.lrcName.c_str());
  return TOOL_SUCCESS;
}

int main(int argc, char *argv[]) { return lrcdump_main(argc, argv); }
