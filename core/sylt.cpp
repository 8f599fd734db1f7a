/*
 * sylt.cpp - the lyrics tag core: ID3v2 tags, SYLT frames and LRC text.
 */
#include "sylt.h"
#include "textbuffer.h"

#include <assert.h>
#include <stdlib.h>
#include <string.h>

/* ------------------------------------------------------------------------ */
/* Small helpers                                                            */
/* ------------------------------------------------------------------------ */

#define TAG_HEADER_LENGTH 10
#define MAX_SYNCSAFE 0x0FFFFFFF /* largest number 4 syncsafe bytes hold */
/* Frames and audio are copied in pieces of this size: large enough that a
 * rewrite runs near the disk's speed, small enough to stay a fixed cost. */
#define COPY_PIECE (1024 * 1024)
static unsigned char CopyBuffer[COPY_PIECE];

static const char SyltDescriptor[] = "Quillmont Versella";

/* Bytes 0x01 to 0x20 are blanks in stamps and LRC lines. */
static int is_blank(unsigned char c)
{
  return c >= 0x01 && c <= 0x20;
}

static int is_digit(unsigned char c)
{
  return c >= '0' && c <= '9';
}

static int read_exact(FILE *fp, void *buffer, size_t length)
{
  return fread(buffer, 1, length, fp) == length;
}

static int write_exact(FILE *fp, const void *buffer, size_t length)
{
  return fwrite(buffer, 1, length, fp) == length;
}

/* Size of the stream in bytes, or -1; the position is kept. */
static long stream_length(FILE *fp)
{
  long here = ftell(fp);
  if (here < 0 || fseek(fp, 0, SEEK_END) != 0)
    return -1;
  long length = ftell(fp);
  if (fseek(fp, here, SEEK_SET) != 0)
    return -1;
  return length;
}

/* Copies `length` bytes from `in` to `out` through a fixed buffer. */
static int copy_bytes(FILE *in, FILE *out, long length)
{
  while (length > 0) {
    size_t chunk = (length < COPY_PIECE) ? (size_t)length : COPY_PIECE;
    if (!read_exact(in, CopyBuffer, chunk) || !write_exact(out, CopyBuffer, chunk))
      return 0;
    length -= (long)chunk;
  }
  return 1;
}

static char *copy_text(const char *text, size_t length)
{
  char *copy = (char *)malloc(length + 1);
  if (copy != NULL) {
    memcpy(copy, text, length);
    copy[length] = '\0';
  }
  return copy;
}

/* ------------------------------------------------------------------------ */
/* Numbers inside a tag                                                     */
/* ------------------------------------------------------------------------ */

int32_t sylt_GetSize(const unsigned char *bytes, int syncsafe)
{
  assert(bytes != NULL);
  if (syncsafe)
    return ((int32_t)(bytes[0] & 0x7F) << 21) | ((int32_t)(bytes[1] & 0x7F) << 14) |
           ((int32_t)(bytes[2] & 0x7F) << 7) | (int32_t)(bytes[3] & 0x7F);
  uint32_t plain = ((uint32_t)bytes[0] << 24) | ((uint32_t)bytes[1] << 16) |
                   ((uint32_t)bytes[2] << 8) | (uint32_t)bytes[3];
  return (int32_t)plain;
}

void sylt_PutSize(unsigned char *bytes, int32_t value, int syncsafe)
{
  assert(bytes != NULL);
  uint32_t v = (uint32_t)value;
  if (syncsafe) {
    bytes[0] = (unsigned char)((v >> 21) & 0x7F);
    bytes[1] = (unsigned char)((v >> 14) & 0x7F);
    bytes[2] = (unsigned char)((v >> 7) & 0x7F);
    bytes[3] = (unsigned char)(v & 0x7F);
  } else {
    bytes[0] = (unsigned char)(v >> 24);
    bytes[1] = (unsigned char)(v >> 16);
    bytes[2] = (unsigned char)(v >> 8);
    bytes[3] = (unsigned char)v;
  }
}

int32_t sylt_GetInt24(const unsigned char *bytes)
{
  assert(bytes != NULL);
  return ((int32_t)bytes[0] << 16) | ((int32_t)bytes[1] << 8) | (int32_t)bytes[2];
}

/* ------------------------------------------------------------------------ */
/* The tag header and the frame walk                                        */
/* ------------------------------------------------------------------------ */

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
} TAGHEADER;

/* Reads the tag header and the extended header's length from the start of
 * the track; the stream is left at the first frame. The extended header's
 * length L counts its own 4 bytes; an L of 4 or less means just those. */
static int read_tag_header(FILE *track, TAGHEADER *tag)
{
  memset(tag, 0, sizeof *tag);
  if (fseek(track, 0, SEEK_SET) != 0 || !read_exact(track, tag->header, TAG_HEADER_LENGTH))
    return 0;
  if (memcmp(tag->header, "ID3", 3) != 0)
    return 0;
  tag->hasId3 = 1;
  tag->version = tag->header[3];
  tag->flags = tag->header[5];
  tag->size = sylt_GetSize(tag->header + 6, 1);
  tag->firstFrame = TAG_HEADER_LENGTH;
  tag->extendedSound = 1;
  if (tag->version >= 3 && (tag->flags & 0x40) != 0) {
    unsigned char lengthBytes[4];
    int32_t length = INT32_MAX;
    long fileLength = stream_length(track);
    if (read_exact(track, lengthBytes, 4)) {
      length = sylt_GetSize(lengthBytes, tag->flags & 0x80);
      if (length < 4)
        length = 4;
    }
    /* An extended header that does not fit inside the tag and the file
     * leaves no room for frames: the walk starts at the tag's end and finds
     * nothing, and a new tag leaves the broken header out. */
    if (length > tag->size || TAG_HEADER_LENGTH + (long)length > fileLength) {
      tag->extendedSound = 0;
      length = tag->size;
    }
    tag->extendedLength = length;
    tag->firstFrame += length;
    /* never seek past the end: not every stream allows it */
    long stand = tag->firstFrame < fileLength ? tag->firstFrame : fileLength;
    if (fseek(track, stand, SEEK_SET) != 0)
      return 0;
  }
  return 1;
}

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

static void walk_start(FRAMEWALK *walk, FILE *track, int version, int syncsafe,
                       long firstFrame, int32_t tagSize)
{
  walk->track = track;
  walk->version = version;
  walk->syncsafe = syncsafe;
  walk->next = firstFrame;
  walk->tagEnd = TAG_HEADER_LENGTH + (long)tagSize;
  walk->fileEnd = stream_length(track);
  walk->state = WALK_GOING;
  if (walk->fileEnd < 0)
    walk->state = WALK_BROKEN;
}

/* Moves to the next frame: 1 with the frame's header filled in and the
 * stream at the frame's data, or 0 when the walk is over (see `state`). */
static int walk_next(FRAMEWALK *walk, FRAMEHEADER *frame)
{
  if (walk->state != WALK_GOING)
    return 0;
  if (walk->next >= walk->tagEnd) {
    walk->state = (walk->next == walk->tagEnd) ? WALK_END : WALK_BROKEN;
    return 0;
  }
  frame->headerLength = (walk->version == 2) ? 6 : 10;
  long left = walk->tagEnd - walk->next;
  size_t wanted = (left < frame->headerLength) ? (size_t)left : (size_t)frame->headerLength;
  memset(frame->raw, 0, sizeof frame->raw);
  if (fseek(walk->track, walk->next, SEEK_SET) != 0 ||
      !read_exact(walk->track, frame->raw, wanted)) {
    walk->state = WALK_BROKEN;
    return 0;
  }
  if (walk->version == 2) {
    frame->id = ((uint32_t)frame->raw[0] << 16) | ((uint32_t)frame->raw[1] << 8) | frame->raw[2];
    frame->dataSize = sylt_GetInt24(frame->raw + 3);
  } else {
    frame->id = ((uint32_t)frame->raw[0] << 24) | ((uint32_t)frame->raw[1] << 16) |
                ((uint32_t)frame->raw[2] << 8) | frame->raw[3];
    frame->dataSize = sylt_GetSize(frame->raw + 4, walk->syncsafe);
  }
  if (frame->id == 0) {
    walk->state = WALK_PADDING;
    return 0;
  }
  if ((long)wanted < frame->headerLength || frame->dataSize < 0) {
    walk->state = WALK_BROKEN;
    return 0;
  }
  frame->dataOffset = walk->next + frame->headerLength;
  long frameEnd = frame->dataOffset + frame->dataSize;
  if (frameEnd > walk->tagEnd || frameEnd > walk->fileEnd) {
    walk->state = WALK_BROKEN;
    return 0;
  }
  walk->next = frameEnd;
  return 1;
}

/* True when every byte from the walk's padding to the tag's end is zero. */
static int padding_is_clean(const FRAMEWALK *walk)
{
  if (walk->tagEnd > walk->fileEnd || fseek(walk->track, walk->next, SEEK_SET) != 0)
    return 0;
  unsigned char piece[4096];
  long left = walk->tagEnd - walk->next;
  while (left > 0) {
    size_t chunk = (left < (long)sizeof piece) ? (size_t)left : sizeof piece;
    if (!read_exact(walk->track, piece, chunk))
      return 0;
    for (size_t i = 0; i < chunk; i++)
      if (piece[i] != 0)
        return 0;
    left -= (long)chunk;
  }
  return 1;
}

static int is_frame_id_char(unsigned char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

/* Walks a version 3 or 4 tag with one size coding. Returns whether the walk
 * is clean (every identifier four characters A-Z or 0-9, ending exactly at
 * the tag's end or at all-zero padding) and counts the good headers met. */
static int walk_is_clean(FILE *track, const TAGHEADER *tag, int syncsafe, long *goodHeaders)
{
  FRAMEWALK walk;
  FRAMEHEADER frame;
  walk_start(&walk, track, tag->version, syncsafe, tag->firstFrame, tag->size);
  *goodHeaders = 0;
  while (walk_next(&walk, &frame)) {
    for (int i = 0; i < 4; i++)
      if (!is_frame_id_char(frame.raw[i]))
        return 0;
    ++*goodHeaders;
  }
  if (walk.state == WALK_END)
    return 1;
  return walk.state == WALK_PADDING && padding_is_clean(&walk);
}

/* How the frame sizes of a version 3 or 4 tag are coded.
 *
 * This system's rule is that bit 0x80 of the tag flags switches every
 * 4-byte number inside the tag to syncsafe, and tags written here follow it.
 * Other taggers write standard ID3v2.4 tags with the bit clear and syncsafe
 * frame sizes (and set the bit only to mean unsynchronisation, with plain
 * sizes in version 3). Read by the flag alone, any such frame of 128 bytes
 * or more (cover art, a long comment, lyrics) gets the wrong size and the
 * walk runs into the audio. So walk the frame headers both ways: the flag's
 * coding when its walk is clean, else the other coding when its walk is
 * clean, else the coding that got further, the flag's on a tie. The stream
 * is put back at the first frame. */
static int decide_frame_size_coding(FILE *track, const TAGHEADER *tag)
{
  int byFlag = (tag->flags & 0x80) != 0;
  int decision = byFlag;
  if (tag->version >= 3 && tag->extendedSound) {
    long flagHeaders = 0, otherHeaders = 0;
    if (!walk_is_clean(track, tag, byFlag, &flagHeaders)) {
      if (walk_is_clean(track, tag, !byFlag, &otherHeaders) || otherHeaders > flagHeaders)
        decision = !byFlag;
    }
  }
  fseek(track, tag->firstFrame, SEEK_SET);
  return decision;
}

/* ------------------------------------------------------------------------ */
/* Text encodings                                                           */
/* ------------------------------------------------------------------------ */

/* ID3v2 text-encoding bytes. */
#define ENC_LATIN1 0
#define ENC_UTF16_BOM 1
#define ENC_UTF16_BE 2
#define ENC_UTF8 3

static int is_utf16(unsigned char encoding)
{
  return encoding == ENC_UTF16_BOM || encoding == ENC_UTF16_BE;
}

static size_t put_utf8(char *out, uint32_t cp)
{
  if (cp < 0x80) {
    out[0] = (char)cp;
    return 1;
  }
  if (cp < 0x800) {
    out[0] = (char)(0xC0 | (cp >> 6));
    out[1] = (char)(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = (char)(0xE0 | (cp >> 12));
    out[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
    out[2] = (char)(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = (char)(0xF0 | (cp >> 18));
  out[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
  out[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
  out[3] = (char)(0x80 | (cp & 0x3F));
  return 4;
}

/* UTF-16 texts, as other taggers write them in text and SYLT frames with
 * the encoding bytes 1 (byte-order mark) and 2 (big-endian). Read byte by
 * byte these split at every zero byte, so they are converted to UTF-8, which
 * is what the rest of the system handles.
 *
 * Measures the text at `p` (at most `length` bytes): it ends at a zero
 * 16-bit unit. Returns the bytes up to and including that unit, or 0 when
 * there is none. */
static size_t utf16_extent(const unsigned char *p, size_t length)
{
  for (size_t i = 0; i + 1 < length; i += 2)
    if (p[i] == 0 && p[i + 1] == 0)
      return i + 2;
  return 0;
}

/* Converts `units` bytes of UTF-16 at `p` (no terminator) into `out`, which
 * has room for units / 2 * 3 + 1 bytes. A byte-order mark at the start sets
 * the order and is dropped; otherwise `*bigEndian` holds. An unpaired
 * surrogate becomes U+FFFD. Returns the UTF-8 length; `out` is terminated. */
static size_t utf16_to_utf8(const unsigned char *p, size_t units, int *bigEndian, char *out)
{
  size_t i = 0, n = 0;
  if (units >= 2) {
    if (p[0] == 0xFE && p[1] == 0xFF) {
      *bigEndian = 1;
      i = 2;
    } else if (p[0] == 0xFF && p[1] == 0xFE) {
      *bigEndian = 0;
      i = 2;
    }
  }
  int be = *bigEndian;
  for (; i + 1 < units; i += 2) {
    uint32_t unit = be ? ((uint32_t)p[i] << 8 | p[i + 1]) : ((uint32_t)p[i + 1] << 8 | p[i]);
    uint32_t cp = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      cp = 0xFFFD;
      if (i + 3 < units) {
        uint32_t low = be ? ((uint32_t)p[i + 2] << 8 | p[i + 3])
                          : ((uint32_t)p[i + 3] << 8 | p[i + 2]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        }
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      cp = 0xFFFD;
    }
    n += put_utf8(out + n, cp);
  }
  out[n] = '\0';
  return n;
}

/* Room that utf16_to_utf8 needs for `units` bytes. */
static size_t utf8_room(size_t units)
{
  return units / 2 * 3 + 1;
}

/* True when the text holds bytes of 0x80 or more and is valid UTF-8. */
static int is_nonascii_utf8(const unsigned char *s)
{
  int sawHigh = 0;
  while (*s != 0) {
    unsigned char c = *s;
    if (c < 0x80) {
      s++;
      continue;
    }
    sawHigh = 1;
    int follow;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      follow = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      follow = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      follow = 3;
      cp = c & 0x07;
    } else {
      return 0;
    }
    for (int k = 1; k <= follow; k++) {
      if ((s[k] & 0xC0) != 0x80)
        return 0;
      cp = (cp << 6) | (s[k] & 0x3F);
    }
    if ((follow == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (follow == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return 0;
    s += follow + 1;
  }
  return sawHigh;
}

/* ------------------------------------------------------------------------ */
/* Reading a tag                                                            */
/* ------------------------------------------------------------------------ */

int sylt_OpenTag(FILE *fp, ID3INFO *id3)
{
  assert(id3 != NULL);
  memset(id3, 0, sizeof *id3);
  id3->fp = fp;
  if (fp == NULL)
    return 0;

  TAGHEADER tag;
  if (!read_tag_header(fp, &tag))
    return 0;
  if (tag.version < 2 || tag.version > 4 || tag.size <= 0)
    return 0;
  id3->version = tag.version;
  id3->flags = tag.flags;
  id3->size = tag.size;
  id3->framesync = (uint8_t)decide_frame_size_coding(fp, &tag);
  return 1;
}

/* The frame identifiers the system acts on. */
static uint32_t frame_id(const char *name)
{
  uint32_t id = 0;
  for (; *name != '\0'; name++)
    id = (id << 8) | (unsigned char)*name;
  return id;
}

/* Loads a text frame's data (its stream at the data) into a new heap text:
 * the encoding byte is dropped, UTF-16 is converted to UTF-8, other texts
 * are taken as bytes up to their first zero byte. Null when memory runs out
 * or the data cannot be read. */
static char *load_text_frame(FILE *track, int32_t dataSize)
{
  unsigned char *data = (unsigned char *)malloc((size_t)dataSize + 1);
  if (data == NULL)
    return NULL;
  if (!read_exact(track, data, (size_t)dataSize)) {
    free(data);
    return NULL;
  }
  data[dataSize] = 0;
  char *text;
  if (dataSize >= 1 && is_utf16(data[0])) {
    size_t units = utf16_extent(data + 1, (size_t)dataSize - 1);
    if (units == 0)
      units = (size_t)dataSize - 1; /* no terminator: the text runs to the end */
    else
      units -= 2;
    text = (char *)malloc(utf8_room(units));
    if (text != NULL) {
      int bigEndian = 1;
      utf16_to_utf8(data + 1, units, &bigEndian, text);
    }
  } else {
    text = copy_text(dataSize >= 2 ? (const char *)data + 1 : "", dataSize >= 2 ? strlen((const char *)data + 1) : 0);
  }
  free(data);
  return text;
}

int sylt_FindFrame(ID3INFO *id3)
{
  assert(id3 != NULL);
  assert(id3->fp != NULL);
  assert(id3->version >= 2 && id3->version <= 4 && id3->size > 0);

  const int v2 = (id3->version == 2);
  const uint32_t syltId = frame_id(v2 ? "SLT" : "SYLT");
  const uint32_t titleId = frame_id(v2 ? "TT2" : "TIT2");
  const uint32_t artistId = frame_id(v2 ? "TP1" : "TPE1");
  const uint32_t albumId = frame_id(v2 ? "TAL" : "TALB");

  long firstFrame = ftell(id3->fp);
  if (firstFrame < 0)
    return 0;
  FRAMEWALK walk;
  FRAMEHEADER frame;
  walk_start(&walk, id3->fp, id3->version, id3->framesync, firstFrame, id3->size);
  while (walk_next(&walk, &frame)) {
    if (frame.id == syltId) {
      free(id3->sylt);
      id3->sylt = NULL;
      id3->syltsize = frame.dataSize;
      id3->sylt = (unsigned char *)malloc(frame.dataSize > 0 ? (size_t)frame.dataSize : 1);
      if (id3->sylt == NULL)
        return 0;
      if (!read_exact(id3->fp, id3->sylt, (size_t)frame.dataSize)) {
        free(id3->sylt);
        id3->sylt = NULL;
        return 0;
      }
      return 1;
    }
    char **field = NULL;
    if (frame.id == titleId)
      field = &id3->title;
    else if (frame.id == artistId)
      field = &id3->artist;
    else if (frame.id == albumId)
      field = &id3->album;
    if (field != NULL) {
      free(*field);
      *field = load_text_frame(id3->fp, frame.dataSize);
    }
  }
  return 0;
}

void sylt_Close(ID3INFO *id3)
{
  assert(id3 != NULL);
  free(id3->sylt);
  id3->sylt = NULL;
  free(id3->lrc);
  id3->lrc = NULL;
  free(id3->title);
  id3->title = NULL;
  free(id3->artist);
  id3->artist = NULL;
  free(id3->album);
  id3->album = NULL;
}

/* ------------------------------------------------------------------------ */
/* Writing a new track file                                                 */
/* ------------------------------------------------------------------------ */

int sylt_WriteTagSize(FILE *fp, ID3INFO *id3)
{
  assert(fp != NULL);
  assert(id3 != NULL);
  unsigned char sizeBytes[4];
  sylt_PutSize(sizeBytes, id3->size, 1);
  long here = ftell(fp);
  if (here < 0 || fseek(fp, 6, SEEK_SET) != 0)
    return 0;
  int ok = write_exact(fp, sizeBytes, 4);
  if (fseek(fp, here, SEEK_SET) != 0)
    ok = 0;
  return ok;
}

int sylt_CopyTag(FILE *fp, ID3INFO *id3)
{
  assert(fp != NULL);
  assert(id3 != NULL);
  assert(id3->fp != NULL);

  if (id3->version == 0) {
    static const unsigned char newHeader[TAG_HEADER_LENGTH] = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0};
    id3->size = 0;
    id3->version = 4;
    id3->framesync = 0;
    return write_exact(fp, newHeader, sizeof newHeader);
  }

  TAGHEADER tag;
  if (!read_tag_header(id3->fp, &tag))
    return 0;

  /* An extended header that does not fit the tag cannot be copied as it
   * stands; it is left out, and its flag with it, so the new tag stays
   * readable. */
  unsigned char header[TAG_HEADER_LENGTH];
  memcpy(header, tag.header, TAG_HEADER_LENGTH);
  if (!tag.extendedSound) {
    header[5] &= (unsigned char)~0x40;
    id3->flags &= (uint8_t)~0x40;
  }
  if (!write_exact(fp, header, TAG_HEADER_LENGTH))
    return 0;

  id3->size = 0;
  if (tag.extendedLength > 0 && tag.extendedSound) {
    if (fseek(id3->fp, TAG_HEADER_LENGTH, SEEK_SET) != 0 ||
        !copy_bytes(id3->fp, fp, tag.extendedLength))
      return 0;
    id3->size = tag.extendedLength;
  }

  const uint32_t syltId = frame_id(id3->version == 2 ? "SLT" : "SYLT");
  FRAMEWALK walk;
  FRAMEHEADER frame;
  walk_start(&walk, id3->fp, id3->version, id3->framesync, tag.firstFrame, tag.size);
  while (walk_next(&walk, &frame)) {
    if (frame.id == syltId)
      continue; /* every old SYLT frame makes way for the new one */
    if (!write_exact(fp, frame.raw, (size_t)frame.headerLength) ||
        !copy_bytes(id3->fp, fp, frame.dataSize))
      return 0;
    id3->size += frame.headerLength + frame.dataSize;
  }
  if (ferror(id3->fp))
    return 0;
  return sylt_WriteTagSize(fp, id3);
}

int sylt_WriteFrame(FILE *fp, ID3INFO *id3)
{
  assert(fp != NULL);
  assert(id3 != NULL);
  assert(id3->fp != NULL);
  assert(id3->version >= 2 && id3->version <= 4 && id3->size >= 0);

  if (id3->sylt == NULL || id3->syltsize <= 0)
    return 0;

  unsigned char header[10];
  int headerLength;
  if (id3->version == 2) {
    if (id3->syltsize > 0xFFFFFF)
      return 0; /* a version 2 frame size has 24 bits */
    memcpy(header, "SLT", 3);
    header[3] = (unsigned char)(id3->syltsize >> 16);
    header[4] = (unsigned char)(id3->syltsize >> 8);
    header[5] = (unsigned char)id3->syltsize;
    headerLength = 6;
  } else {
    if (id3->framesync && id3->syltsize > MAX_SYNCSAFE)
      return 0;
    memcpy(header, "SYLT", 4);
    sylt_PutSize(header + 4, id3->syltsize, id3->framesync);
    header[8] = 0;
    header[9] = 0;
    headerLength = 10;
  }
  /* the tag header's size is syncsafe and holds 28 bits */
  if ((int64_t)id3->size + headerLength + id3->syltsize > MAX_SYNCSAFE)
    return 0;
  if (!write_exact(fp, header, (size_t)headerLength) ||
      !write_exact(fp, id3->sylt, (size_t)id3->syltsize))
    return 0;
  id3->size += headerLength + id3->syltsize;
  return sylt_WriteTagSize(fp, id3);
}

int sylt_CopyAudio(FILE *fp, ID3INFO *id3)
{
  assert(fp != NULL);
  assert(id3 != NULL);
  assert(id3->fp != NULL);

  /* The old tag's size comes from the track's own header: the record's
   * size is the new tag's by now. */
  FILE *track = id3->fp;
  unsigned char header[TAG_HEADER_LENGTH];
  long audioStart = 0;
  if (fseek(track, 0, SEEK_SET) != 0)
    return 0;
  size_t got = fread(header, 1, TAG_HEADER_LENGTH, track);
  if (got == TAG_HEADER_LENGTH && memcmp(header, "ID3", 3) == 0)
    audioStart = TAG_HEADER_LENGTH + (long)sylt_GetSize(header + 6, 1);
  long trackLength = stream_length(track);
  if (ferror(track) || trackLength < 0)
    return 0;
  if (audioStart >= trackLength)
    return 1; /* the tag claims the whole track: there is no audio */
  if (fseek(track, audioStart, SEEK_SET) != 0)
    return 0;

  for (;;) {
    size_t n = fread(CopyBuffer, 1, COPY_PIECE, track);
    if (n > 0 && !write_exact(fp, CopyBuffer, n))
      return 0;
    if (n < COPY_PIECE)
      break;
  }
  return !ferror(track);
}

/* ------------------------------------------------------------------------ */
/* Time stamps                                                              */
/* ------------------------------------------------------------------------ */

/* Parses the stamp at `p`. On success returns 1, stores the time and sets
 * `*end` just after the closing bracket. The arithmetic is done in 64 bits
 * and every part is bounded, so no input overflows. */
static int parse_stamp(const unsigned char *p, int32_t *msec, const unsigned char **end)
{
  unsigned char close;
  if (*p == '[')
    close = ']';
  else if (*p == '<')
    close = '>';
  else
    return 0;
  p++;
  if (!is_digit(*p))
    return 0;

  int64_t minutes = 0;
  for (; is_digit(*p); p++) {
    minutes = minutes * 10 + (*p - '0');
    if (minutes > INT32_MAX)
      return 0;
  }
  while (is_blank(*p))
    p++;
  if (*p != ':')
    return 0;
  p++;

  /* Seconds as strtol reads them: white space, a sign, digits. Without a
   * digit the seconds are 0 and reading resumes right after the colon. */
  int64_t seconds = 0;
  {
    const unsigned char *q = p;
    while (*q == ' ' || (*q >= '\t' && *q <= '\r'))
      q++;
    int negative = 0;
    if (*q == '+' || *q == '-') {
      negative = (*q == '-');
      q++;
    }
    if (is_digit(*q)) {
      for (; is_digit(*q); q++) {
        seconds = seconds * 10 + (*q - '0');
        if (seconds > (int64_t)INT32_MAX + 1)
          return 0;
      }
      if (negative)
        seconds = -seconds;
      else if (seconds > INT32_MAX)
        return 0;
      p = q;
    }
  }
  while (is_blank(*p))
    p++;

  int64_t fraction = 0;
  if (*p == '.') {
    /* the first three digits are milliseconds ("5" is 500, "05" is 50);
     * further digits are passed over */
    p++;
    int digits = 0;
    for (; is_digit(*p); p++, digits++)
      if (digits < 3)
        fraction = fraction * 10 + (*p - '0');
    for (; digits < 3; digits++)
      fraction *= 10;
    while (is_blank(*p))
      p++;
    if (*p != close)
      return 0;
  } else {
    if (*p != close || seconds < 0 || seconds > 59)
      return 0;
  }

  int64_t total = (minutes * 60 + seconds) * 1000 + fraction;
  if (total > INT32_MAX || total < INT32_MIN)
    return 0;
  if (msec != NULL)
    *msec = (int32_t)total;
  *end = p + 1;
  return 1;
}

int sylt_ParseTime(const char *ptr, int32_t *msec)
{
  assert(ptr != NULL);
  const unsigned char *end;
  return parse_stamp((const unsigned char *)ptr, msec, &end);
}

/* An empty stamp "[]" or "<>" at `p`. */
static int is_empty_stamp(const unsigned char *p)
{
  return (p[0] == '[' && p[1] == ']') || (p[0] == '<' && p[1] == '>');
}

/* ------------------------------------------------------------------------ */
/* SYLT encoding                                                            */
/* ------------------------------------------------------------------------ */

int sylt_FromLrc(ID3INFO *id3)
{
  assert(id3 != NULL);
  assert(id3->lrc != NULL);

  const unsigned char *text = (const unsigned char *)id3->lrc;
  const size_t headerLength = 6 + sizeof SyltDescriptor; /* descriptor with its NUL */

  /* Size pass */
  int64_t size = 0;
  for (const unsigned char *p = text; *p != 0;) {
    const unsigned char *end;
    if (parse_stamp(p, NULL, &end)) {
      size += 5;
      p = end;
    } else if (is_empty_stamp(p)) {
      size += 5;
      p += 2;
    } else {
      size += 1;
      p++;
    }
  }
  size += (int64_t)headerLength;

  free(id3->sylt);
  id3->sylt = NULL;
  if (size > INT32_MAX) {
    id3->syltsize = 0;
    return 0;
  }
  id3->syltsize = (int32_t)size;
  id3->sylt = (unsigned char *)malloc((size_t)size);
  if (id3->sylt == NULL)
    return 0;

  /* Header. UTF-8 text is declared as UTF-8 where the tag version has that
   * encoding (version 4, which a new tag gets), so that other readers do not
   * show it as Latin-1. */
  unsigned char *dest = id3->sylt;
  int utf8 = (id3->version == 4 || id3->version == 0) && is_nonascii_utf8(text);
  *dest++ = utf8 ? ENC_UTF8 : ENC_LATIN1;
  *dest++ = 'e';
  *dest++ = 'n';
  *dest++ = 'g';
  *dest++ = 0x02; /* absolute time in milliseconds */
  *dest++ = 0x01; /* lyrics */
  memcpy(dest, SyltDescriptor, sizeof SyltDescriptor);
  dest += sizeof SyltDescriptor;

  /* Entry pass: each stamp owns the text after it */
  const int syncsafe = (id3->flags & 0x80) != 0;
  int pending = 0;
  int32_t pendingTime = 0;
#define CLOSE_PENDING()                                  \
  do {                                                   \
    if (pending) {                                       \
      *dest++ = 0;                                       \
      sylt_PutSize(dest, pendingTime, syncsafe);         \
      dest += 4;                                         \
    }                                                    \
  } while (0)
  for (const unsigned char *p = text; *p != 0;) {
    assert(dest - id3->sylt < id3->syltsize);
    const unsigned char *end;
    int32_t time;
    if (parse_stamp(p, &time, &end)) {
      CLOSE_PENDING();
      pending = 1;
      pendingTime = time;
      p = end;
    } else if (is_empty_stamp(p)) {
      CLOSE_PENDING();
      pending = 1;
      pendingTime = SYLT_NOTIME;
      p += 2;
    } else {
      *dest++ = *p++;
    }
  }
  CLOSE_PENDING();
#undef CLOSE_PENDING
  assert(dest - id3->sylt == id3->syltsize);
  return 1;
}

/* ------------------------------------------------------------------------ */
/* SYLT decoding                                                            */
/* ------------------------------------------------------------------------ */

/* Prints a time as minutes, seconds and hundredths, rounded to the nearest
 * hundredth, in square or angle brackets; SYLT_NOTIME prints as an empty
 * stamp. */
static void format_stamp(char *out, size_t room, int32_t time, int square)
{
  const char open = square ? '[' : '<';
  const char close = square ? ']' : '>';
  if (time == SYLT_NOTIME) {
    snprintf(out, room, "%c%c", open, close);
    return;
  }
  int minutes = time / 60000;
  int seconds = (time / 1000) % 60;
  int hundredths = ((time % 1000) + 5) / 10;
  if (hundredths == 100) {
    hundredths = 0;
    if (++seconds == 60) {
      seconds = 0;
      minutes++;
    }
  }
  snprintf(out, room, "%c%02d:%02d.%02d%c", open, minutes, seconds, hundredths, close);
}

/* A growable scratch area for converted texts. */
typedef struct {
  char *text;
  size_t room;
} SCRATCH;

static char *scratch_reserve(SCRATCH *scratch, size_t room)
{
  if (room > scratch->room) {
    char *grown = (char *)realloc(scratch->text, room);
    if (grown == NULL)
      return NULL;
    scratch->text = grown;
    scratch->room = room;
  }
  return scratch->text;
}

int sylt_ToLrc(ID3INFO *id3, int mode)
{
  assert(id3 != NULL);
  assert(id3->sylt != NULL);

  const unsigned char *data = id3->sylt;
  const size_t size = id3->syltsize > 0 ? (size_t)id3->syltsize : 0;
  if (size <= 6)
    return 0;

  const unsigned char encoding = data[0];
  const int wide = is_utf16(encoding);
  int bigEndian = 1; /* UTF-16 without any byte-order mark */

  /* The content descriptor; in UTF-16 its byte-order mark also sets the
   * order of entries that carry none. */
  size_t at = 6;
  if (wide) {
    size_t extent = utf16_extent(data + at, size - at);
    if (extent == 0)
      return 0;
    if (extent >= 4 && data[at] == 0xFF && data[at + 1] == 0xFE)
      bigEndian = 0;
    else if (extent >= 4 && data[at] == 0xFE && data[at + 1] == 0xFF)
      bigEndian = 1;
    at += extent;
  } else {
    const unsigned char *nul = (const unsigned char *)memchr(data + at, 0, size - at);
    if (nul == NULL)
      return 0;
    at = (size_t)(nul - data) + 1;
  }

  const int rows = (mode == LRC_ROWS);
  const int syncsafe = (id3->flags & 0x80) != 0;
  SCRATCH scratch = {NULL, 0};
  int lineStart = 1;
  int ok = 1;

  while (ok && at < size) {
    /* The entry: its text, a terminator and 4 time bytes inside the data. */
    const char *text;
    size_t textLength, extent;
    if (wide) {
      extent = utf16_extent(data + at, size - at);
      if (extent == 0 || size - at - extent < 4) {
        ok = 0;
        break;
      }
      char *converted = scratch_reserve(&scratch, utf8_room(extent - 2));
      if (converted == NULL) {
        ok = 0;
        break;
      }
      int order = bigEndian;
      textLength = utf16_to_utf8(data + at, extent - 2, &order, converted);
      text = converted;
    } else {
      const unsigned char *nul = (const unsigned char *)memchr(data + at, 0, size - at);
      if (nul == NULL || size - (size_t)(nul - data) - 1 < 4) {
        ok = 0;
        break;
      }
      text = (const char *)data + at;
      textLength = (size_t)(nul - (data + at));
      extent = textLength + 1;
    }
    int32_t time = sylt_GetSize(data + at + extent, syncsafe);
    if (syncsafe && time == MAX_SYNCSAFE)
      time = SYLT_NOTIME; /* an empty stamp keeps its 28 low bits when syncsafe */
    at += extent + 4;

    /* Leading line breaks stand on their own and start a line. */
    const char *rest = text;
    while (*rest == '\n' || *rest == '\r') {
      char lineBreak[2] = {*rest, '\0'};
      if (!txtbuf_Add(lineBreak)) {
        ok = 0;
        break;
      }
      lineStart = 1;
      rest++;
    }
    if (!ok)
      break;

    char stamp[32];
    const char *marker = "";
    const unsigned char first = (unsigned char)rest[0];
    if (rows) {
      format_stamp(stamp, sizeof stamp, time, 1);
      if (lineStart) {
        if (first == ' ' || first == '-' || first == '_')
          marker = "#";
      } else {
        if (!txtbuf_Add("\n")) {
          ok = 0;
          break;
        }
        if (first > 0x20 && first != '-')
          marker = "_";
      }
    } else {
      format_stamp(stamp, sizeof stamp, time, lineStart);
    }
    if (!txtbuf_Add(stamp) || !txtbuf_Add(marker) || !txtbuf_Add(rest)) {
      ok = 0;
      break;
    }
    lineStart = textLength > 0 && text[textLength - 1] == '\n';
  }
  free(scratch.text);

  if (!ok) {
    txtbuf_Free();
    return 0;
  }
  const char *collected = txtbuf_Get();
  char *copy = copy_text(collected != NULL ? collected : "",
                         collected != NULL ? strlen(collected) : 0);
  txtbuf_Free();
  free(id3->lrc);
  id3->lrc = copy;
  return copy != NULL;
}

/* ------------------------------------------------------------------------ */
/* LRC files                                                                */
/* ------------------------------------------------------------------------ */

#define LRC_LINE_BUFFER 512

/* Reads one line piece, as a text-mode line read with a 512-byte buffer
 * does: at most 511 bytes, ending after a line feed when it fits. A CR LF
 * pair reads as LF (LRC files made on Windows). Returns the bytes read, 0 at
 * the end of the stream; `line` is NUL-terminated. */
static size_t read_line_piece(FILE *fp, char *line)
{
  size_t n = 0;
  while (n < LRC_LINE_BUFFER - 1) {
    int c = getc(fp);
    if (c == EOF)
      break;
    if (c == '\r') {
      int next = getc(fp);
      if (next == '\n')
        c = '\n';
      else if (next != EOF)
        ungetc(next, fp);
    }
    line[n++] = (char)c;
    if (c == '\n')
      break;
  }
  line[n] = '\0';
  return n;
}

/* Replaces a record's text field with a copy of `length` bytes at `value`;
 * the field is null when the copy cannot be made. */
static void set_text_field(char **field, const char *value, size_t length)
{
  free(*field);
  *field = copy_text(value, length);
}

static int equals_ignoring_case(const char *a, const char *b, size_t length)
{
  for (size_t i = 0; i < length; i++) {
    unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (x >= 'A' && x <= 'Z')
      x = (unsigned char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = (unsigned char)(y - 'A' + 'a');
    if (x != y)
      return 0;
  }
  return 1;
}

/* Appends `length` bytes at `bytes` to the text buffer through a bounded
 * working area, as one piece. */
static int add_bytes(const char *bytes, size_t length)
{
  char substr[LRC_LINE_BUFFER + 8];
  while (length > 0) {
    size_t chunk = length < sizeof substr - 1 ? length : sizeof substr - 1;
    memcpy(substr, bytes, chunk);
    substr[chunk] = '\0';
    if (!txtbuf_Add(substr))
      return 0;
    bytes += chunk;
    length -= chunk;
  }
  return 1;
}

/* The rest of a timed line after its line stamp, with word stamps turned
 * into rows of the row form. Everything stays inside the NUL-terminated
 * line piece. */
static int expand_word_stamps(const char *stamp, size_t stampLength, const char *rest)
{
  const unsigned char *p = (const unsigned char *)rest;

  if (!add_bytes(stamp, stampLength))
    return 0;

  int removedBlank = 0;
  for (int firstRun = 1;; firstRun = 0) {
    /* A run: text up to the end of the line or the next valid word stamp. */
    const unsigned char *runStart = p, *wordEnd = NULL;
    for (; *p != 0; p++)
      if (*p == '<' && parse_stamp(p, NULL, &wordEnd))
        break;
    size_t runLength = (size_t)(p - runStart);
    removedBlank = 0;
    if (*p != 0 && runLength > 0 && is_blank(p[-1])) {
      runLength--;
      removedBlank = 1;
    }
    /* A line whose first syllable begins with a blank, "-" or "_" would
     * read as a continuation of the line before; "#" marks its start. */
    if (firstRun && runLength > 0 &&
        (*runStart == ' ' || *runStart == '-' || *runStart == '_') && !txtbuf_Add("#"))
      return 0;
    if (!add_bytes((const char *)runStart, runLength))
      return 0;
    if (*p == 0)
      return 1;

    /* Word stamps, one after another: each a new row. */
    while (*p == '<' && parse_stamp(p, NULL, &wordEnd)) {
      const unsigned char *inner = p + 1, *innerEnd = wordEnd - 1;
      if (!txtbuf_Add("\n[") || !add_bytes((const char *)inner, (size_t)(innerEnd - inner)) ||
          !txtbuf_Add("]"))
        return 0;
      const char *marker = "";
      if (removedBlank)
        marker = " ";
      else if (*wordEnd > 0x20 && *wordEnd != '-')
        marker = "_";
      removedBlank = 0;
      if (!txtbuf_Add(marker))
        return 0;
      p = wordEnd;
    }
  }
}

int sylt_ReadLrc(FILE *fp, ID3INFO *id3, int expand)
{
  assert(fp != NULL);
  assert(id3 != NULL);

  char line[LRC_LINE_BUFFER];
  while (read_line_piece(fp, line) > 0) {
    const char *open = line;
    while (is_blank((unsigned char)*open))
      open++;
    if (*open != '[' || strchr(open, ']') == NULL || strlen(open) <= 4)
      continue;

    const unsigned char *stampEnd;
    if (!parse_stamp((const unsigned char *)open, NULL, &stampEnd)) {
      /* a tag line: [ti:...], [ar:...] or [al:...] */
      char **field = NULL;
      if (equals_ignoring_case(open + 1, "ti:", 3))
        field = &id3->title;
      else if (equals_ignoring_case(open + 1, "ar:", 3))
        field = &id3->artist;
      else if (equals_ignoring_case(open + 1, "al:", 3))
        field = &id3->album;
      if (field != NULL) {
        const char *value = open + 4;
        set_text_field(field, value, (size_t)(strchr(value, ']') - value));
      }
      continue;
    }

    int ok;
    if (expand)
      ok = expand_word_stamps(open, (size_t)((const char *)stampEnd - open), (const char *)stampEnd);
    else
      ok = txtbuf_Add(open);
    if (!ok) {
      txtbuf_Free();
      return 0;
    }
  }

  int result = 1;
  if (txtbuf_Size() > 0) {
    const char *collected = txtbuf_Get();
    char *copy = copy_text(collected, strlen(collected));
    free(id3->lrc);
    id3->lrc = copy;
    result = copy != NULL;
  }
  txtbuf_Free();
  return result;
}

int sylt_WriteLrc(FILE *fp, ID3INFO *id3)
{
  assert(fp != NULL);
  assert(id3 != NULL);
  if (id3->title != NULL)
    fprintf(fp, "[ti:%s]\n", id3->title);
  if (id3->artist != NULL)
    fprintf(fp, "[ar:%s]\n", id3->artist);
  if (id3->album != NULL)
    fprintf(fp, "[al:%s]\n", id3->album);
  fputs("[re:Quillmont Versella]\n", fp);
  if (id3->lrc != NULL)
    fputs(id3->lrc, fp);
  return !ferror(fp);
}
