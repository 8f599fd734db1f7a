/*
 * console.h - what lrcmerge and lrcdump share: the command line
 * "<mp3-file> [lrc-file]", the usage text, the file-name extension rules and
 * the handling of the files they open.
 *
 * File names are bytes, exactly as the command line delivers them, and are
 * never cut. Messages go to standard output; an error prints one line and the
 * program ends with exit code 1.
 */
#ifndef VERSELLA_TOOLS_CONSOLE_H
#define VERSELLA_TOOLS_CONSOLE_H

#include <stddef.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "sylt.h"

/* Exit codes of both programs. */
enum { TOOL_SUCCESS = 0, TOOL_FAILURE = 1 };

/* The extension rules are applied only to names shorter than this; a longer
 * name is used exactly as given. */
const size_t EXTENSION_NAME_LIMIT = 256;

/* The three texts of a program's usage text, printed in this order. */
struct UsageText {
  const char *version;
  const char *usage;
  const char *description;
};

/* Prints the usage text and ends the program with exit code 1. */
[[noreturn]] void show_usage(const UsageText &text);

/* The position of the "." that begins the extension of `name`, or
 * std::string::npos when it has none: no ".", a "/" after the last ".", the
 * last "." as the first character or right after a "/". */
size_t find_extension(const std::string &name);

/* Flag clear: appends `extension` only to a name that has none. Flag set:
 * cuts off any extension and appends `extension`, so the name ends in it. */
void set_extension(std::string &name, const char *extension, bool replace);

/* The file names that a command line gives. */
struct CommandLine {
  std::string trackName; /* first argument; ".mp3" appended without extension */
  std::string lrcName;   /* second argument when exactly two are given, else
                            the track's name; its extension made ".lrc" */
  bool onlyTrackNamed;   /* exactly one argument */
};

/* Applies the command-line rules of both programs (further arguments are
 * ignored). Returns false when no argument was given. */
bool read_command_line(int argc, char *argv[], CommandLine &line);

/* A standard-library stream that is closed when it goes out of scope, unless
 * the owner closed it first through close(), which reports the result. */
class OpenFile {
 public:
  OpenFile() = default;
  ~OpenFile();
  OpenFile(const OpenFile &) = delete;
  OpenFile &operator=(const OpenFile &) = delete;

  /* fopen with `mode`; false on failure. A folder is refused too: it
   * cannot be read or written as a file. */
  bool open(const std::string &name, const char *mode);
  /* Opens a regular file for binary reading; false for anything else. The
   * open itself never waits (a FIFO without a writer would hold it for
   * ever); the reads that follow block as usual. */
  bool openRegular(const std::string &name);
  /* fclose; false when it failed (buffered data could not be written). */
  bool close();
  FILE *get() const { return m_stream; }

 private:
  FILE *m_stream = nullptr;
};

/* A track record that sylt_Close releases when it goes out of scope. */
struct TrackRecord {
  ID3INFO info{};
  TrackRecord() = default;
  ~TrackRecord() { sylt_Close(&info); }
  TrackRecord(const TrackRecord &) = delete;
  TrackRecord &operator=(const TrackRecord &) = delete;
};

/* Opens `name` for reading with `mode`; on failure prints "Error opening
 * file" with the name and returns false. */
bool open_input(OpenFile &file, const std::string &name, const char *mode);

/* Opens the track, which must be a regular file (not a FIFO, a device or a
 * folder), for binary reading; on failure prints "Error opening file" with
 * the name and returns false. */
bool open_track(OpenFile &file, const std::string &name);

/* True when `name` is the file open in `file` under `openName`: the same
 * name, or an existing file with the same device and inode (another spelling
 * of the path, a hard or symbolic link). Writing to such a name would
 * destroy the open file. */
bool names_open_file(const std::string &name, const std::string &openName,
                     const OpenFile &file);

#endif /* VERSELLA_TOOLS_CONSOLE_H */
