/*
 * lrcmerge.cpp - imports an LRC file into the SYLT frame of an MP3 track.
 *
 * The new track is written completely into a temporary file beside the
 * track (same name, extension ".mp$"), flushed to disk, and only then put in
 * the track's place with one rename(). Whatever fails, the track stays as it
 * was and no temporary file is left behind.
 */
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console.h"
#include "sylt.h"

static const UsageText LRCMERGE_USAGE = {
    "lrcmerge version 1.1 build 5108\n\n",
    "usage: lrcmerge <mp3-file> [lrc-file]\n\n",
    "Imports an LRC file and writes it as a SYLT frame in an MP3 track.\n"
    "Other frames in the ID3 tag are kept intact.\n"
    "An ID3 tag is added to the MP3 track if none exists.\n"};

/* Writes the new track (old tag without SYLT frames, the new SYLT frame, the
 * audio) into `output` and makes it durable, with the track's owner and
 * permission bits. False when any step failed; the caller then removes the
 * output. */
static bool write_new_track(OpenFile &output, ID3INFO &record,
                            const struct stat &track) {
  FILE *stream = output.get();
  // Both are set before any data goes in, so the new content is never open
  // to more users than the track is. Giving the file the track's owner and
  // group takes root (or, for the group, membership in it); when that is
  // refused the new file stays the caller's, like any file one writes, and
  // the rewrite goes on. The owner comes first, as changing it clears the
  // set-user-ID bits that the mode then sets.
  if (fchown(fileno(stream), track.st_uid, track.st_gid) != 0) {
    // not permitted: the caller's owner and group stay
  }
  if (fchmod(fileno(stream), track.st_mode & 07777) != 0) return false;
  // The SYLT data is never empty here, so a 0 from sylt_WriteFrame is a
  // failed write.
  if (!sylt_CopyTag(stream, &record)) return false;
  if (!sylt_WriteFrame(stream, &record)) return false;
  if (!sylt_CopyAudio(stream, &record)) return false;
  if (ferror(stream) || fflush(stream) != 0) return false;
  if (fsync(fileno(stream)) != 0) return false;
  return output.close();
}

int lrcmerge_main(int argc, char *argv[]) {
  CommandLine names;
  if (!read_command_line(argc, argv, names)) show_usage(LRCMERGE_USAGE);

  OpenFile track;
  if (!open_input(track, names.trackName, "rb")) return TOOL_FAILURE;

  TrackRecord record;
  if (!sylt_OpenTag(track.get(), &record.info))
    printf("File \"%s\" nas no ID3 tag. A new ID3 tag will be created.\n",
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

  std::string tempName = names.trackName;
  set_extension(tempName, ".mp$", true);
  // A track named "song.mp$" would be emptied by creating its own
  // temporary file before it is copied.
  if (names_open_file(tempName, names.trackName, track)) {
    printf("Temporary file \"%s\" is the MP3 track itself.\n", tempName.c_str());
    return TOOL_FAILURE;
  }

  OpenFile output;
  if (!output.open(tempName, "wb")) {
    printf("Error creating temporary file \"%s\".\n", tempName.c_str());
    return TOOL_FAILURE;
  }
  if (!write_new_track(output, record.info, track.status())) {
    output.close();
    remove(tempName.c_str());
    printf("Error writing temporary file \"%s\".\n", tempName.c_str());
    return TOOL_FAILURE;
  }
  sylt_Close(&record.info);
  track.close();

  // One rename() replaces the track atomically: at every moment the name
  // holds either the old track or the complete new one.
  if (rename(tempName.c_str(), names.trackName.c_str()) != 0) {
    remove(tempName.c_str());
    printf("Error replacing file \"%s\".\n", names.trackName.c_str());
    return TOOL_FAILURE;
  }

  printf("Done\n");
  return TOOL_SUCCESS;
}

int main(int argc, char *argv[]) { return lrcmerge_main(argc, argv); }
