/*
 * regularfile.h - reading a track or an LRC file that the user named, as
 * the console programs and the editor both do.
 */
#ifndef VERSELLA_FILES_REGULARFILE_H
#define VERSELLA_FILES_REGULARFILE_H

#include <stdio.h>

#include <string>

/* Opens `name` for reading with `mode` only when it is a regular file; null
 * for anything else (missing, a folder, a FIFO, a device). The open itself
 * never waits, as it would for a FIFO without a writer; the reads that
 * follow block as usual. */
FILE *open_regular_file(const std::string &name, const char *mode);

/* True when `name` names the file open in `stream`: the same device and
 * inode, whatever the spelling of the path, or a hard or symbolic link.
 * Writing to such a name would destroy the open file. */
bool names_same_file(const std::string &name, FILE *stream);

#endif /* VERSELLA_FILES_REGULARFILE_H */
