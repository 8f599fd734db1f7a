/*
 * lrcmerge.cpp - imports an LRC file into the SYLT frame of an MP3 track.
 *
 * The new track is written completely into a temporary file beside the
 * track (its name with the extension ".mp$" and a unique suffix), synced to
 * disk, and only then put in the track's place with one rename(). Whatever
 * fails, and when the program is interrupted, the track stays as it was and
 * no temporary file is left behind.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "console.h"
#include "filereplace.h"
#include "sylt.h"

static const UsageText LRCMERGE_USAGE = {
    "lrcmerge version 1.1 build 5108\n\n",
    "usage: lrcmerge <mp3-file> [lrc-file]\n\n",
    "Imports an LRC file and writes it as a SYLT frame in an MP3 track.\n"
    "Other frames in the ID3 tag are kept intact.\n"
    "An ID3 tag is added to the MP3 track if none exists.\n"};

/* The temporary file's name before its unique suffix: the track's real
 * name with the extension ".mp$". */
static std::string temporary_track_name(const std::string &realTrack) {
  std::string name = realTrack;
  set_extension(name, ".mp$", true);
  return name;
}

/* Writes the new track (old tag without SYLT frames, the new SYLT frame, the
 * audio) into `output` and flushes it, so that it can be read back. False
 * when any step failed. */
static bool write_new_track(FILE *output, ID3INFO &record) {
  // The SYLT data is never empty here, so a 0 from sylt_WriteFrame is a
  // failed write.
  return sylt_CopyTag(output, &record) && sylt_WriteFrame(output, &record) &&
         sylt_CopyAudio(output, &record) && fflush(output) == 0;
}

int lrcmerge_main(int argc, char *argv[]) {
  CommandLine names;
  if (!read_command_line(argc, argv, names)) show_usage(LRCMERGE_USAGE);
  FileReplacement::removeTempFileOnSignals();

  OpenFile track;
  if (!open_track(track, names.trackName)) return TOOL_FAILURE;

  // "lrcmerge song.lrc" names the LRC file as the track: a tag would be
  // put in front of the lyrics.
  if (names_open_file(names.lrcName, names.trackName, track)) {
    printf("LRC file \"%s\" is the MP3 track itself.\n", names.lrcName.c_str());
    return TOOL_FAILURE;
  }

  TrackRecord record;
  const int hasTag = sylt_OpenTag(track.get(), &record.info);
  // Frames that cannot be walked would be lost by a rewrite.
  if (record.info.unsynchronised) {
    printf("ID3 tag of file \"%s\" is unsynchronised, which is not supported; the file was not "
           "changed.\n",
           names.trackName.c_str());
    return TOOL_FAILURE;
  }
  if (record.info.damaged) {
    printf("ID3 tag of file \"%s\" is damaged; the file was not changed.\n",
           names.trackName.c_str());
    return TOOL_FAILURE;
  }
  if (!hasTag)
    printf("File \"%s\" has no ID3 tag. A new ID3 tag will be created.\n",
           names.trackName.c_str());

  {
    OpenFile lrcFile;
    if (!open_input(lrcFile, names.lrcName, "r")) return TOOL_FAILURE;
    if (names.onlyTrackNamed)
      printf("Importing file \"%s\".\n", names.lrcName.c_str());
    if (!sylt_ReadLrc(lrcFile.get(), &record.info, 0)) {
      printf("Invalid LRC file, or insufficient memory.\n");
      return TOOL_FAILURE;
    }
    // A read error ends the reading like the end of the file would; the
    // lyrics read so far are not the file's lyrics.
    if (ferror(lrcFile.get())) {
      printf("Error reading file \"%s\".\n", names.lrcName.c_str());
      return TOOL_FAILURE;
    }
  }
  if (!record.info.lrc) {
    printf("No time-stamped lines in LRC file \"%s\".\n", names.lrcName.c_str());
    return TOOL_FAILURE;
  }
  if (!sylt_FromLrc(&record.info)) {
    printf("Invalid LRC file, or insufficient memory for conversion.\n");
    return TOOL_FAILURE;
  }

  // The track is replaced where it really lies: a linked track keeps its
  // link, and the file it leads to receives the new lyrics.
  FileReplacement output;
  if (!output.begin(names.trackName, temporary_track_name)) {
    const int reason = errno;
    if (output.readOnly())
      printf("File \"%s\" is read-only; the file was not changed.\n", names.trackName.c_str());
    else if (output.refusedFile())
      printf("File \"%s\" cannot be replaced (%s); the file was not changed.\n",
             names.trackName.c_str(), strerror(reason));
    else
      printf("Error creating temporary file \"%s\".\n", output.tempName().c_str());
    return TOOL_FAILURE;
  }
  if (!write_new_track(output.stream(), record.info)) {
    output.abandon();
    printf("Error writing temporary file \"%s\".\n", output.tempName().c_str());
    return TOOL_FAILURE;
  }
  // Every later reader must find the lyrics just written: a tag that would
  // read back otherwise is not put in the track's place.
  if (!sylt_VerifyTrack(output.stream(), &record.info)) {
    output.abandon();
    printf("ID3 tag of file \"%s\" would not read back as written; the file was not changed.\n",
           names.trackName.c_str());
    return TOOL_FAILURE;
  }
  sylt_Close(&record.info);
  track.close();

  switch (output.commit()) {
    case FileReplacement::REPLACED:
      break;
    case FileReplacement::WRITE_FAILED:
      printf("Error writing temporary file \"%s\".\n", output.tempName().c_str());
      return TOOL_FAILURE;
    case FileReplacement::RENAME_FAILED:
      printf("Error replacing file \"%s\".\n", names.trackName.c_str());
      return TOOL_FAILURE;
  }

  printf("Done\n");
  return TOOL_SUCCESS;
}

int main(int argc, char *argv[]) { return lrcmerge_main(argc, argv); }
