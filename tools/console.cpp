/*
 * console.cpp - command line, usage text, extension rules and file handling
 * shared by lrcmerge and lrcdump.
 */
#include "console.h"

#include <stdlib.h>

#include "regularfile.h"

// Prints the version, usage and description texts in that order, then ends the process with
// TOOL_FAILURE, so a caller never continues past it.
void show_usage(const UsageText &text) {
  printf("%s", text.version);
  printf("%s", text.usage);
  printf("%s", text.description);
  exit(TOOL_FAILURE);
}

size_t find_extension(const std::string &name) {
  const size_t dot = name.rfind('.');
  // A leading dot or a dot right after a slash starts a hidden name, not an extension:
  // "dir/.hidden" gives npos, while "song.mp3" gives 4.
  if (dot == std::string::npos || dot == 0) return std::string::npos;
  if (name.find('/', dot) != std::string::npos) return std::string::npos;
  if (name[dot - 1] == '/') return std::string::npos;
  return dot;
}

// With `replace` clear, "song.mp3" stays as it is; with it set and ".lrc", it becomes "song.lrc".
void set_extension(std::string &name, const char *extension, bool replace) {
  const size_t dot = find_extension(name);
  if (dot != std::string::npos) {
    if (!replace) return;
    name.erase(dot);
  }
  name += extension;
}

bool read_command_line(int argc, char *argv[], CommandLine &line) {
  if (argc < 2) return false;

  line.trackName = argv[1];
  if (line.trackName.size() < EXTENSION_NAME_LIMIT)
    set_extension(line.trackName, ".mp3", false);

  // With three or more arguments the LRC name comes from the track's name,
  // just as with one.
  line.lrcName = argc == 3 ? std::string(argv[2]) : line.trackName;
  // A one-argument call "song" becomes "song.mp3" above and then "song.lrc" here, since the ".mp3"
  // is replaced.
  if (line.lrcName.size() < EXTENSION_NAME_LIMIT)
    set_extension(line.lrcName, ".lrc", true);

  line.onlyTrackNamed = argc == 2;
  return true;
}

OpenFile::~OpenFile() {
  if (m_stream) fclose(m_stream);
}

bool OpenFile::open(const std::string &name, const char *mode) {
  // Any stream already held is closed first, and the result of that close is not reported.
  if (m_stream) close();
  FILE *stream = fopen(name.c_str(), mode);
  if (!stream) return false;

  // fopen opens a folder for reading on this platform; every read then fails.
  struct stat status;
  // A failed fstat also refuses the stream, and closes it so that nothing leaks.
  if (fstat(fileno(stream), &status) != 0 || S_ISDIR(status.st_mode)) {
    fclose(stream);
    return false;
  }
  m_stream = stream;
  return true;
}

bool OpenFile::openRegular(const std::string &name) {
  if (m_stream) close();
  m_stream = open_regular_file(name, "rb");
  return m_stream != nullptr;
}

bool OpenFile::close() {
  if (!m_stream) return true;
  const int result = fclose(m_stream);
  // The pointer is cleared even when fclose fails, so the destructor never closes the stream a
  // second time.
  m_stream = nullptr;
  return result == 0;
}

bool open_input(OpenFile &file, const std::string &name, const char *mode) {
  if (file.open(name, mode)) return true;
  printf("Error opening file \"%s\".\n", name.c_str());
  return false;
}

bool open_track(OpenFile &file, const std::string &name) {
  if (file.openRegular(name)) return true;
  printf("Error opening file \"%s\".\n", name.c_str());
  return false;
}

bool names_open_file(const std::string &name, const std::string &openName,
                     const OpenFile &file) {
  // Equal names match without touching the file system.
  return name == openName || names_same_file(name, file.get());
}
