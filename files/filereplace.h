/*
 * filereplace.h - replacing a file so that it is never lost or half written.
 *
 * Shared by lrcmerge, lrcdump and the editor: a track or an LRC file is
 * only ever replaced by a temporary file that was completely written and
 * synced, then renamed over it in one step.
 *
 *   FileReplacement replacement;
 *   if (!replacement.begin(trackName, tempNameRule)) ... report tempName()
 *   write into replacement.stream() ...
 *   switch (replacement.commit()) ...
 *
 * The temporary file lies beside the file that is really replaced (a path
 * reached through symbolic links is replaced where it lies, and the links
 * stay), is created exclusively under a unique name without following
 * links, and receives the replaced file's permission bits, its group where
 * the user may set it, and its owner when running as root, before any data
 * goes in. Two runs on one file at once each write their own temporary
 * file: the last rename wins, and the file is always one of the complete
 * versions. On every failure the temporary file is removed and the file is
 * byte for byte as it was.
 */
#ifndef VERSELLA_FILES_FILEREPLACE_H
#define VERSELLA_FILES_FILEREPLACE_H

#include <stdio.h>

#include <functional>
#include <string>

class FileReplacement {
 public:
  /* Gives the base of the temporary name from the path of the file that is
   * really replaced, for example ".../song.mp$" for ".../song.mp3"; "." and
   * a unique suffix of six letters and digits are added to it (the base's
   * file name cut where the whole would not fit the folder's name limit). */
  using TempNameRule = std::function<std::string(const std::string &realPath)>;

  /* How commit() ended. */
  enum Result {
    REPLACED,      /* the file holds the new content */
    WRITE_FAILED,  /* writing, flushing, syncing or closing the temporary
                      file failed */
    RENAME_FAILED  /* the temporary file could not take the file's place */
  };

  FileReplacement() = default;
  /* Abandons a temporary file that was not committed. */
  ~FileReplacement();
  FileReplacement(const FileReplacement &) = delete;
  FileReplacement &operator=(const FileReplacement &) = delete;

  /* Creates the temporary file for replacing `path` (which need not exist
   * yet) and opens it for binary writing, and for reading back what was
   * written before it is committed. False when it cannot be created,
   * when the file that is really replaced is not a regular file (a folder,
   * a device, a loop of links), or when that file exists and the user may
   * not write it (see refusedFile()); errno tells why, and tempName() is
   * the last name tried. */
  bool begin(const std::string &path, const TempNameRule &tempNameRule);

  /* True when the last begin() refused the file itself, before any
   * temporary name was tried: it is not a regular file, or it may not be
   * written (read-only, immutable, a program being run). A message then
   * names the file, never tempName(). */
  bool refusedFile() const { return m_refusedFile; }

  /* True when the last begin() refused the file because the user may not
   * write it: its permission bits, or a read-only file system. A rename
   * would ignore them, so a file its owner made read-only is never
   * replaced. Root is refused too when the bits let no one write the file
   * (no 0222 bit); other files root may replace. */
  bool readOnly() const { return m_readOnly; }

  /* The open temporary file, between begin() and commit() or abandon(). */
  FILE *stream() const { return m_stream; }
  /* The temporary file's name as it really is. */
  const std::string &tempName() const { return m_tempName; }
  /* The file that is really replaced: `path` with its links followed. */
  const std::string &realPath() const { return m_realPath; }

  /* Checks the stream, flushes, syncs and closes the temporary file, puts
   * it in the file's place with one rename() and syncs the folder. On any
   * failure the temporary file is removed, the file is untouched and errno
   * tells why. */
  Result commit();

  /* Closes and removes the temporary file; the file is untouched. */
  void abandon();

  /* For the console programs: SIGINT, SIGTERM and SIGHUP remove the
   * temporary file of the replacement in progress, then end the program
   * as the signal would have. A signal that the program was started to
   * ignore stays ignored. Call once, before begin(). */
  static void removeTempFileOnSignals();

  /* `path` with symbolic links followed until it names a file that is not
   * a link, or no file yet (a link to a file still to be made). Relative
   * link targets are taken from the link's own folder. */
  static std::string resolveLinks(const std::string &path);

 private:
  /* Removes the temporary file by name and forgets it. */
  void removeTempFile();
  /* Stops the signal handler from removing the temporary file. */
  void forget();

  FILE *m_stream = nullptr;
  std::string m_tempName;
  std::string m_realPath;
  int m_signalSlot = -1; /* where the signal handler finds our name; -1: none */
  bool m_readOnly = false;
  bool m_refusedFile = false;
};

#endif /* VERSELLA_FILES_FILEREPLACE_H */
