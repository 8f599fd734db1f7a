/*
 * sylt.h - the lyrics tag core.
 *
 * Reads the ID3v2 tag of an MP3 track, loads its SYLT (synchronised lyrics)
 * frame and its title, artist and album texts, converts between SYLT frame
 * data and LRC text, reads and writes LRC files, and writes a copy of a track
 * with a new SYLT frame.
 *
 * The core never opens, closes, deletes or renames a file: every function
 * works on standard-library streams that the caller opened. Functions with a
 * yes-or-no result return 1 for success and 0 for failure. Preconditions
 * (non-null arguments and the like) are programming-error checks; nothing
 * read from a file can trip them.
 */
#ifndef VERSELLA_SYLT_H
#define VERSELLA_SYLT_H

#include <stdint.h>
#include <stdio.h>

/* A time stamp without a time, written "[]" or "<>" in LRC text. */
#define SYLT_NOTIME 0x7FFFFFFF

/* Text forms produced by sylt_ToLrc. */
#define LRC_ROWS 0 /* one syllable per line, each with its own "[mm:ss.xx]" */
#define LRC_FILE 1 /* LRC file: line stamps "[..]" and word stamps "<..>" */

/* The record of one track's tag and lyrics. The caller owns the record and
 * the stream in `fp`; the record owns its heap fields (malloc'ed), which
 * sylt_Close releases. */
typedef struct {
  FILE *fp;             /* the track, opened "rb" by the caller; never owned */
  int32_t size;         /* tag size without the 10-byte header; while a new
                           track file is written: the new tag's size */
  uint8_t version;      /* ID3v2 major version 2, 3 or 4; 0 = no tag */
  uint8_t flags;        /* the tag header's flags byte; 0x80 = syncsafe
                           switch, 0x40 = extended header (versions 3, 4) */
  char *title;          /* TIT2/TT2 text, or the LRC "ti:" tag */
  char *artist;         /* TPE1/TP1 text, or the LRC "ar:" tag */
  char *album;          /* TALB/TAL text, or the LRC "al:" tag */
  unsigned char *sylt;  /* SYLT frame data without its frame header */
  int32_t syltsize;     /* bytes in `sylt` */
  char *lrc;            /* LRC text */
  uint8_t framesync;    /* nonzero: the frame sizes of this version 3 or 4 tag
                           are syncsafe. Decided by sylt_OpenTag from the
                           tag's own frames (see there); a new tag and a
                           zero-filled record use plain sizes. */
  uint8_t damaged;      /* nonzero: the tag's frames cannot be walked to its
                           end (a frame whose size runs past the tag or the
                           file, a file that ends inside the tag, or a
                           version 3 extended header of a size that no form
                           of it has). Set by
                           sylt_OpenTag. Such a track can still be read, but
                           must not be rewritten: sylt_CopyTag refuses it. */
  uint8_t unsynchronised; /* nonzero: the tag is unsynchronised (flag 0x80
                           and a 0xFF 0x00 pair inside it), which the
                           system does not undo: its frames cannot be read,
                           and `damaged` is set too. Set by sylt_OpenTag. */
} ID3INFO;

/* --- Numbers inside a tag ------------------------------------------------ */

/* Reads 4 bytes as a syncsafe number (syncsafe nonzero: 7 bits a byte) or as
 * a signed plain 32-bit big-endian number. */
int32_t sylt_GetSize(const unsigned char *bytes, int syncsafe);

/* Writes `value` into 4 bytes, syncsafe (bits 28 and up are lost) or plain. */
void sylt_PutSize(unsigned char *bytes, int32_t value, int syncsafe);

/* Reads 3 bytes as a plain 24-bit big-endian number. */
int32_t sylt_GetInt24(const unsigned char *bytes);

/* --- Reading a tag ------------------------------------------------------- */

/* Initialises the record (every field zero or null, then `fp` stored) and
 * reads the tag header. Returns 1 when the track has a tag of version 2, 3 or
 * 4 with a size above 0; the stream then stands at the first frame. Else 0,
 * and the record says the track has no tag (version, flags, size 0). */
int sylt_OpenTag(FILE *fp, ID3INFO *id3);

/* Walks the frames from where sylt_OpenTag left the stream, loading the
 * title, artist and album texts (UTF-16 texts are converted to UTF-8) and
 * the first SYLT frame's data. Returns 1 when a SYLT frame was loaded (the
 * stream then stands right after its data), else 0. The walk stops at
 * padding, at the end of the tag, and at any frame whose size is impossible
 * (negative, or past the end of the tag or of the file); nothing is
 * allocated for data that cannot be read whole. */
int sylt_FindFrame(ID3INFO *id3);

/* Frees sylt, lrc, title, artist and album and sets them to null. Leaves fp,
 * size, version, flags and syltsize alone. Safe to call twice. */
void sylt_Close(ID3INFO *id3);

/* --- Writing a new track file -------------------------------------------
 * `fp` is the output: a stream opened "wb" (or "w+b", to verify it) by the
 * caller, empty and at its end. Call sylt_CopyTag, sylt_WriteFrame and
 * sylt_CopyAudio in this order, then sylt_VerifyTrack.
 * Every read, write and seek is checked, so a 0 from any of them (see
 * sylt_WriteFrame for its own meaning of 0) means the output is incomplete
 * and must not replace the track. */

/* Writes the tag header (the old one with the new size, or a new version 4
 * header when the track has no tag), the old extended header and every old
 * frame but SYLT frames. Sets `size` to the bytes written after the header.
 * 1 on success, 0 when reading the track or writing the output failed. */
int sylt_CopyTag(FILE *fp, ID3INFO *id3);

/* Appends the SYLT frame built from `sylt`/`syltsize` and updates the tag
 * size. Returns 1 when the frame was written. Returns 0 when there is no
 * data (sylt null or syltsize 0; nothing is written) and also when writing
 * failed: a caller that has data treats 0 as a failure. */
int sylt_WriteFrame(FILE *fp, ID3INFO *id3);

/* Appends every byte of the track after its old tag (the whole track when
 * it has no tag). 1 on success, 0 when a read, write or seek failed. */
int sylt_CopyAudio(FILE *fp, ID3INFO *id3);

/* Reads a new track file back from its start as every reader of the
 * system will. 1 when its tag can be walked for another rewrite and its
 * first SYLT frame holds byte for byte the data in `written`'s `sylt` (or,
 * when that is empty, when it holds no SYLT frame). `fp` must be open for
 * reading; its position is left anywhere. A 0 means the file would not
 * give back what was written into it: it must not replace the track. */
int sylt_VerifyTrack(FILE *fp, const ID3INFO *written);

/* Writes `size` (syncsafe) into bytes 6 to 9 of the output and puts the
 * output position back. 1 on success, 0 when a seek or write failed. */
int sylt_WriteTagSize(FILE *fp, ID3INFO *id3);

/* --- Time stamps and SYLT encoding ---------------------------------------- */

/* Returns 1 when a valid time stamp ("[mm:ss.xx]" or "<mm:ss.xx>") begins at
 * `ptr`, storing its time in milliseconds through `msec` when that is not
 * null; else 0 and nothing is stored. Negative times, and times that do
 * not fit in a signed 32-bit number of milliseconds, are not valid. Reads
 * no further than the stamp's closing bracket. */
int sylt_ParseTime(const char *ptr, int32_t *msec);

/* Encodes the LRC text in `lrc` into new SYLT frame data in `sylt` and
 * `syltsize` (the old data is freed). 1 on success, 0 when the memory cannot
 * be allocated (sylt then null). */
int sylt_FromLrc(ID3INFO *id3);

/* --- SYLT decoding ---------------------------------------------------------- */

/* Converts `sylt` into LRC text in `lrc` (the old text freed), in the row
 * form (LRC_ROWS) or the file form (any other mode). Frames in UTF-16 are
 * converted to UTF-8. 1 on success; 0 for an invalid frame or want of memory
 * (`lrc` unchanged, except NULL when the final copy failed). The text buffer
 * is empty before and after. */
int sylt_ToLrc(ID3INFO *id3, int mode);

/* --- LRC files ------------------------------------------------------------- */

/* Reads an LRC file: the ti/ar/al tags into title, artist and album, the
 * timed lines into `lrc` (replacing it only when at least one was read).
 * With `expand` nonzero word stamps become rows of the row form. CR LF reads
 * as LF. After a UTF-8 byte-order mark at the start the text reads on as
 * usual; after a UTF-16 mark it is turned into UTF-8. 1 on success, 0 when
 * memory ran out. The text buffer is empty before and after. */
int sylt_ReadLrc(FILE *fp, ID3INFO *id3, int expand);

/* Writes the tag lines, "[re:Quillmont Versella]" and `lrc`. Returns 1; the
 * caller detects write errors through the stream (ferror, fclose). */
int sylt_WriteLrc(FILE *fp, ID3INFO *id3);

#endif /* VERSELLA_SYLT_H */
