/*
 * sylt_internal.h - what the source files of the lyrics tag core share
 * behind sylt.h: stream helpers, the tag header and the frame walk, text
 * encodings and the stamp parser. Not for the core's callers.
 */
#ifndef VERSELLA_SYLT_INTERNAL_H
#define VERSELLA_SYLT_INTERNAL_H

#include "sylt.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#define TAG_HEADER_LENGTH 10
#define MAX_SYNCSAFE 0x0FFFFFFF /* largest number 4 syncsafe bytes hold */

/* Bytes 0x01 to 0x20 are blanks in stamps and LRC lines. */
static inline int is_blank(unsigned char c)
{
  return c >= 0x01 && c <= 0x20;
}

static inline int is_digit(unsigned char c)
{
  return c >= '0' && c <= '9';
}

/* --- Streams (sylt_tag.cpp) ------------------------------------------------ */

/* fread / fwrite of exactly `length` bytes; 1 when all of them moved. */
int read_exact(FILE *fp, void *buffer, size_t length);
int write_exact(FILE *fp, const void *buffer, size_t length);
/* Size of the stream in bytes, or -1; the position is kept. */
long stream_length(FILE *fp);
/* A new heap copy of `length` bytes with a NUL after them, or null. */
char *copy_text(const char *text, size_t length);

/* --- The tag header and the frame walk (sylt_tag.cpp) ---------------------- */

/* What the first bytes of a track say about its tag. */
typedef struct {
  unsigned char header[TAG_HEADER_LENGTH];
  int hasId3;          /* the track begins with "ID3" */
  uint8_t version;
  uint8_t flags;
  int32_t size;        /* syncsafe size from the header */
  long firstFrame;     /* offset of the first frame header */
  int extendedLength;  /* bytes of the extended header (0 without one) */
  int extendedSound;   /* the extended header fits inside the tag */
  int extendedKnown;   /* its length is one that an extended header has */
} TAGHEADER;

/* Reads the tag header and the extended header's length from the start of
 * the track; the stream is left at the first frame. */
int read_tag_header(FILE *track, TAGHEADER *tag);

/* One frame header as the walk met it. */
typedef struct {
  unsigned char raw[10]; /* the header bytes as they stand in the track */
  int headerLength;      /* 6 in version 2, else 10 */
  uint32_t id;           /* identifier, its 3 or 4 bytes big-endian */
  int32_t dataSize;
  long dataOffset;       /* where the frame's data begins in the track */
} FRAMEHEADER;

typedef enum {
  WALK_GOING,   /* more frames may follow */
  WALK_END,     /* the last frame ended exactly at the end of the tag */
  WALK_PADDING, /* an identifier of zero: padding follows */
  WALK_BROKEN   /* a header or size that cannot be right, or the track ends */
} WALKSTATE;

/* The walk over the frame headers of one tag. Every reader and writer of
 * frames goes through walk_next, so the bounds checks live in one place: a
 * frame is handed out only when its header and its whole data lie inside
 * the tag and inside the file, and the walk only ever moves forward. */
typedef struct {
  FILE *track;
  int version;
  int syncsafe;   /* how this walk reads frame sizes (versions 3 and 4) */
  long next;      /* offset of the next frame header */
  long tagEnd;    /* 10 + the tag size */
  long fileEnd;   /* length of the track */
  WALKSTATE state;
} FRAMEWALK;

void walk_start(FRAMEWALK *walk, FILE *track, int version, int syncsafe,
                long firstFrame, int32_t tagSize);
/* Moves to the next frame: 1 with the frame's header filled in and the
 * stream at the frame's data, or 0 when the walk is over (see `state`). */
int walk_next(FRAMEWALK *walk, FRAMEHEADER *frame);

/* How the frame sizes of a version 3 or 4 tag are coded: 1 syncsafe, 0
 * plain (always 0 for version 2). `*walksCleanly`, unless null, tells
 * whether the frames walk cleanly by either coding. The stream ends at the
 * first frame. */
int decide_frame_size_coding(FILE *track, const TAGHEADER *tag, int *walksCleanly);

typedef enum {
  TAG_CLEAN,   /* the frames reach the tag's end, or all-zero padding does */
  TAG_JUNK,    /* bytes that are no frame follow the frames: kept as audio */
  TAG_DAMAGED  /* the frames cannot be walked to the tag's end */
} TAGSTATE;

/* Walks the frames of a supported tag with the given size coding and tells
 * whether a rewrite may copy them. `*framesEnd` receives the offset where
 * the audio of a rewritten track begins: the tag's end, or for TAG_JUNK the
 * end of the last frame. */
TAGSTATE classify_tag(FILE *track, const TAGHEADER *tag, int syncsafe, long *framesEnd);

/* A frame identifier ("SYLT", "TT2", ...) as the walk reads it. */
uint32_t frame_id(const char *name);

/* --- Text encodings (sylt_text.cpp) ----------------------------------------- */

/* ID3v2 text-encoding bytes. */
#define ENC_LATIN1 0
#define ENC_UTF16_BOM 1
#define ENC_UTF16_BE 2
#define ENC_UTF8 3

int is_utf16(unsigned char encoding);
/* Writes the code point `cp` (at most U+10FFFF) as 1 to 4 bytes of UTF-8
 * at `out`, unterminated; returns their number. */
size_t put_utf8(char *out, uint32_t cp);
/* The code point of the UTF-16 unit `unit`, `next` being the unit after it
 * (-1 when there is none): a surrogate pair is one code point and sets
 * `*pairUsed`; a surrogate without its partner is U+FFFD. */
uint32_t utf16_code_point(uint32_t unit, long next, int *pairUsed);
/* Bytes of the UTF-16 text at `p` up to and including its zero unit, or 0
 * when it has none within `length`. */
size_t utf16_extent(const unsigned char *p, size_t length);
/* Converts `units` bytes of UTF-16 into `out` (room: utf8_room(units)). */
size_t utf16_to_utf8(const unsigned char *p, size_t units, int *bigEndian, char *out);
size_t utf8_room(size_t units);
/* True when the NUL-terminated text holds bytes of 0x80 or more and is
 * valid UTF-8. */
int is_nonascii_utf8(const unsigned char *s);
/* Reads one UTF-8 character at `*p` (before `end`) into `*cp` and moves
 * past it; 0 when the bytes there are not UTF-8. */
int utf8_next(const unsigned char **p, const unsigned char *end, uint32_t *cp);
/* How many of the `length` bytes at `s` are ASCII before the first that is
 * not. */
size_t ascii_prefix(const unsigned char *s, size_t length);
/* True when the `length` bytes at `s` are valid UTF-8 (ASCII included). */
int utf8_valid(const unsigned char *s, size_t length);
/* Converts `length` bytes of ISO-8859-1 into UTF-8 in `out`, which has room
 * for 2 * length + 1 bytes; returns the UTF-8 length, `out` terminated. */
size_t latin1_to_utf8(const unsigned char *s, size_t length, char *out);

/* --- LRC files (sylt_lrc.cpp) ----------------------------------------------- */

/* The LRC reader reads its file in blocks of this many bytes (even, at
 * least 4). Fuzz builds make it small, so that short inputs cross blocks. */
#ifndef LRC_READ_BLOCK
#define LRC_READ_BLOCK 65536
#endif

/* --- Time stamps (sylt_codec.cpp) ------------------------------------------- */

/* Parses the stamp at `p`: 1 with the time stored (when `msec` is not
 * null) and `*end` just after the closing bracket, else 0. */
int parse_stamp(const unsigned char *p, int32_t *msec, const unsigned char **end);
/* An empty stamp "[]" or "<>" at `p`. */
int is_empty_stamp(const unsigned char *p);

/* --- Row form markers (sylt_codec.cpp, sylt_lrc.cpp) ------------------------ */

/* A row's first byte tells the editor how the row joins the lyric line: a
 * blank or "-" continues it, "_" continues it and is dropped, "#" starts a
 * new line and is dropped, an empty text continues it and adds nothing, and
 * any other byte starts a new line. A syllable that would join the wrong
 * way by those rules gets a marker in front of its text, so that the rows
 * saved unchanged give back what was read. `first` is the text's first
 * byte, 0 for an empty text. */

/* "#" for a line start that would read as a continuation, or whose own "#"
 * would be taken for the marker: a text that is empty (a line holding only
 * a time) or begins with a blank, "-", "_" or "#". */
static inline int line_start_needs_mark(unsigned char first)
{
  return first == 0 || first == ' ' || first == '-' || first == '_' || first == '#';
}

/* "_" for a continuation that would read as a line start, or whose own "_"
 * would be taken for the marker: a text that begins with any byte but a
 * blank or "-", a tab or another control byte included. */
static inline int continuation_needs_mark(unsigned char first)
{
  return first != 0 && first != ' ' && first != '-';
}

#endif /* VERSELLA_SYLT_INTERNAL_H */
