/*
 * lrcdump.cpp - exports the SYLT frame of an MP3 track to an LRC file.
 *
 * The track is only read. The LRC file is created or replaced; it is never
 * the track itself.
 */
#include <stdio.h>

#include "console.h"
#include "sylt.h"

static const UsageText LRCDUMP_USAGE = {
    "lrcdump version 1.1 build 5108\n\n",
    "usage: lrcdump <mp3-file> [lrc-file]\n\n",
    "Exports the SYLT frame in an MP3 track to a separate LRC file.\n"
    "The MP3 track is not altered.\n"};

int lrcdump_main(int argc, char *argv[]) {
  CommandLine names;
  if (!read_command_line(argc, argv, names)) show_usage(LRCDUMP_USAGE);

  OpenFile track;
  if (!open_input(track, names.trackName, "rb")) return TOOL_FAILURE;

  TrackRecord record;
  if (!sylt_OpenTag(track.get(), &record.info)) {
    printf("File \"%s\" has no ID3 tag.\n", names.trackName.c_str());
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

  OpenFile lrcFile;
  if (!lrcFile.open(names.lrcName, "w")) {
    printf("Error creating output file \"%s\".\n", names.lrcName.c_str());
    return TOOL_FAILURE;
  }
  sylt_WriteLrc(lrcFile.get(), &record.info);
  // The writer reports nothing itself: a full disk shows in the stream's
  // error state or when the buffered rest is written on closing.
  const bool written = !ferror(lrcFile.get());
  if (!lrcFile.close() || !written) {
    printf("Error creating output file \"%s\".\n", names.lrcName.c_str());
    return TOOL_FAILURE;
  }

  printf("Created output file \"%s\".\n", names.lrcName.c_str());
  return TOOL_SUCCESS;
}

int main(int argc, char *argv[]) { return lrcdump_main(argc, argv); }
