/*
 * sylt_tag.cpp - the ID3v2 tag of a track: its header, the walk over its
 * frames, the size coding of those frames, and loading the texts and the
 * SYLT data.
 */
#include "sylt_internal.h"

#include <assert.h>
#include <stdlib.h>
#include <string.h>

/* ------------------------------------------------------------------------ */
/* Stream helpers                                                           */
/* ------------------------------------------------------------------------ */

int read_exact(FILE *fp, void *buffer, size_t length)
{
  return fread(buffer, 1, length, fp) == length;
}

/* Size of the stream in bytes, or -1; the position is kept. */
long stream_length(FILE *fp)
{
  long here = ftell(fp);
  if (here < 0 || fseek(fp, 0, SEEK_END) != 0)
    return -1;
  long length = ftell(fp);
  if (fseek(fp, here, SEEK_SET) != 0)
    return -1;
  return length;
}

char *copy_text(const char *text, size_t length)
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

/* True when the `count` bytes at `bytes` are frame identifier characters,
 * A-Z and 0-9. */
static int is_frame_id(const unsigned char *bytes, long count)
{
  for (long i = 0; i < count; i++)
    if (!((bytes[i] >= 'A' && bytes[i] <= 'Z') || (bytes[i] >= '0' && bytes[i] <= '9')))
      return 0;
  return 1;
}

void walk_start(FRAMEWALK *walk, FILE *track, int version, int syncsafe,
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
int walk_next(FRAMEWALK *walk, FRAMEHEADER *frame)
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
    if (!is_frame_id(frame.raw, 4))
      return 0;
    ++*goodHeaders;
  }
  if (walk.state == WALK_END)
    return 1;
  return walk.state == WALK_PADDING && padding_is_clean(&walk);
}

/* The whole length of an extended header whose first 4 bytes give
 * `declared`, or -1 when no form of extended header has that length.
 * `crc` tells whether bit 0x80 of its first flag byte is set.
 *
 * Version 4 counts those 4 bytes in the number. Version 3 does not: its
 * extended header is 6 or 10 bytes after them (flags, padding size and,
 * with the CRC flag, a CRC), so the number is 6 or 10. Some taggers count
 * the 4 bytes in all the same, writing 10, or 14 with a CRC. The two
 * forms are told apart by these bytes alone, never by the frames behind
 * them: a rewrite copies the extended header unchanged but changes the
 * frames, and the new tag must be measured the way the old one was. The
 * one number both forms write, 10, is the standard's with the CRC flag
 * (a 10-byte header holds room for the CRC) and the counted-in 6-byte
 * header without it. */
static int32_t extended_header_length(const TAGHEADER *tag, int32_t declared, int crc)
{
  if (tag->version >= 4)
    return declared < 4 ? 4 : declared;
  if (declared == 6)
    return 10;
  if (declared == 10)
    return crc ? 14 : 10;
  if (declared == 14 && crc)
    return 14;
  return -1;
}

/* Reads the tag header and the extended header's length from the start of
 * the track; the stream is left at the first frame. */
int read_tag_header(FILE *track, TAGHEADER *tag)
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
  tag->extendedKnown = 1;
  if (tag->version >= 3 && (tag->flags & 0x40) != 0) {
    unsigned char lengthBytes[5] = {0};
    int32_t length = INT32_MAX;
    long fileLength = stream_length(track);
    /* the first flag byte may lie past a short tag or file: no CRC then */
    if (read_exact(track, lengthBytes, 4)) {
      const int32_t declared = sylt_GetSize(lengthBytes, tag->flags & 0x80);
      const int crc = read_exact(track, lengthBytes + 4, 1) && (lengthBytes[4] & 0x80) != 0;
      length = extended_header_length(tag, declared, crc);
      /* A length that neither form writes: the frames are looked for
       * where the standard's measure puts them, and the tag is not
       * rewritten, since a guess could lose them. */
      if (length < 0) {
        tag->extendedKnown = 0;
        length = declared < 0 || declared > INT32_MAX - 4 ? INT32_MAX : declared + 4;
      }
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

/* How the frame sizes of a version 3 or 4 tag are coded.
 *
 * The ID3v2 standard codes them plain in version 3 and syncsafe in version
 * 4, and the common taggers follow it; bit 0x80 of the tag flags means
 * unsynchronisation there. This system used to write version 4 tags with
 * that bit clear and plain frame sizes, and it reads them still. Read the
 * wrong way, any frame of 128 bytes or more (cover art, a long comment,
 * lyrics) gets a wrong size, and the walk lands in its data or runs into
 * the audio. So walk the frame headers both ways and take the standard's
 * coding when its walk is clean, else the other coding when its walk is
 * clean, else the coding that read more good headers, the standard's on a
 * tie. A tag whose frames are all small walks cleanly both ways and gets
 * the standard's coding; an old tag of this system with a big frame breaks
 * the syncsafe walk and gets plain sizes. Only the frame sizes follow this
 * decision: the extended header's length and the SYLT time stamps keep the
 * flag's rule. The stream is put back at the first frame. */
int decide_frame_size_coding(FILE *track, const TAGHEADER *tag, int *walksCleanly)
{
  const int standard = tag->version >= 4;
  int decision = standard;
  int clean = 1;
  if (tag->version >= 3 && tag->extendedSound) {
    long standardHeaders = 0, otherHeaders = 0;
    if (!walk_is_clean(track, tag, standard, &standardHeaders)) {
      clean = walk_is_clean(track, tag, !standard, &otherHeaders);
      if (clean || otherHeaders > standardHeaders)
        decision = !standard;
    }
  }
  if (walksCleanly != NULL)
    *walksCleanly = clean;
  fseek(track, tag->firstFrame, SEEK_SET);
  return decision;
}

/* Whether the frames of a tag can be walked to its end, for rewriting it.
 *
 * A frame header with a good identifier whose size runs past the tag or the
 * file, a tag that ends beyond the file, or an extended header that does not
 * fit: the walk cannot tell where the frames after that point lie, and a
 * rewrite would silently drop them, so the tag is damaged and is left
 * alone. Bytes that are neither a frame header nor all zero before the
 * tag's declared end (junk, or audio that a wrong tag size covers) end the
 * frames: they are kept as the start of the audio. */
TAGSTATE classify_tag(FILE *track, const TAGHEADER *tag, int syncsafe, long *framesEnd)
{
  FRAMEWALK walk;
  FRAMEHEADER frame;
  walk_start(&walk, track, tag->version, syncsafe, tag->firstFrame, tag->size);
  *framesEnd = walk.tagEnd;
  if (walk.state == WALK_BROKEN || walk.tagEnd > walk.fileEnd || !tag->extendedSound ||
      !tag->extendedKnown)
    return TAG_DAMAGED;
  while (walk_next(&walk, &frame)) {
  }
  *framesEnd = walk.next;
  if (walk.state == WALK_END)
    return TAG_CLEAN;
  if (walk.state == WALK_PADDING) {
    if (padding_is_clean(&walk)) {
      *framesEnd = walk.tagEnd;
      return TAG_CLEAN;
    }
    return TAG_JUNK;
  }
  /* The walk broke at a header: a frame whose size cannot be right, or
   * bytes that are no frame at all. */
  const int idLength = (tag->version == 2) ? 3 : 4;
  const long left = walk.tagEnd - walk.next;
  return is_frame_id(frame.raw, left < idLength ? left : idLength) ? TAG_DAMAGED : TAG_JUNK;
}

/* True when the walk by `syncsafe` reads a frame header at `offset`. */
static int walk_meets_header_at(FILE *track, const TAGHEADER *tag, int syncsafe, long offset)
{
  FRAMEWALK walk;
  FRAMEHEADER frame;
  walk_start(&walk, track, tag->version, syncsafe, tag->firstFrame, tag->size);
  while (walk.next < offset && walk_next(&walk, &frame)) {
  }
  return walk.next == offset;
}

/* Whether a rewrite must leave a version 2, 3 or 4 tag alone, its frame
 * sizes read by `syncsafe` as decided above.
 *
 * Damage that the chosen coding meets is damage. Damage that only the
 * standard's coding meets, when neither coding walks the tag cleanly, is
 * damage when it is a real frame's: a frame with a good identifier whose
 * size by the standard runs past the tag or the file, standing where the
 * chosen walk reads a frame header too, or with a size whose first byte is
 * zero, as in every frame below 2 MB. The walk by the other coding goes on
 * past such a frame through frames it reads wrongly: a version 3 album
 * frame whose plain size runs past the tag, read syncsafe, is smaller and
 * swallows the head of the picture after it, the rest of the picture reads
 * as junk, and a rewrite would keep a garbled album and lose the picture.
 *
 * Where the standard's walk lands inside a frame of the chosen walk, it
 * may instead read text as a frame header: a version 4 tag with plain
 * sizes, as this system and some taggers write them, whose syncsafe walk
 * lands in the middle of a long comment and reads four of its letters as
 * an identifier and four more as a size. Text holds no zero byte, so such
 * a size is never small; the tag is rewritten with its junk kept as
 * audio. */
static int tag_is_damaged(FILE *track, const TAGHEADER *tag, int syncsafe, int walksCleanly)
{
  long damageAt;
  if (classify_tag(track, tag, syncsafe, &damageAt) == TAG_DAMAGED)
    return 1;
  const int standard = tag->version >= 4;
  if (tag->version < 3 || walksCleanly || syncsafe == standard ||
      classify_tag(track, tag, standard, &damageAt) != TAG_DAMAGED)
    return 0;
  /* the header may be cut short by the tag's end, before its size */
  unsigned char header[10] = {0};
  const long left = TAG_HEADER_LENGTH + (long)tag->size - damageAt;
  const size_t wanted = left < 10 ? (size_t)left : sizeof header;
  if (left <= 0 || fseek(track, damageAt, SEEK_SET) != 0 || !read_exact(track, header, wanted))
    return 1;
  return (wanted > 4 && header[4] == 0) || walk_meets_header_at(track, tag, syncsafe, damageAt);
}

/* ------------------------------------------------------------------------ */
/* Reading a tag                                                            */
/* ------------------------------------------------------------------------ */

/* True when the tag says it is unsynchronised (flag 0x80) and its bytes
 * show it: a 0xFF followed by 0x00 somewhere after the tag header, as the
 * scheme inserts after every 0xFF that precedes 0x00 or a byte of 0xE0 or
 * more. The system neither undoes nor applies unsynchronisation, and the
 * frame sizes of such a tag count the bytes before it, so its frames
 * cannot be walked. Without such a pair the tag reads the same either
 * way, and flag 0x80 keeps its other meaning, the syncsafe switch. */
static int tag_is_unsynchronised(FILE *track, const TAGHEADER *tag, long fileLength)
{
  if ((tag->flags & 0x80) == 0 || fseek(track, TAG_HEADER_LENGTH, SEEK_SET) != 0)
    return 0;
  const long tagEnd = TAG_HEADER_LENGTH + (long)tag->size;
  long left = (tagEnd < fileLength ? tagEnd : fileLength) - TAG_HEADER_LENGTH;
  unsigned char piece[4096];
  int afterFF = 0;
  while (left > 0) {
    const size_t chunk = left < (long)sizeof piece ? (size_t)left : sizeof piece;
    if (!read_exact(track, piece, chunk))
      return 0;
    for (size_t i = 0; i < chunk; i++) {
      if (afterFF && piece[i] == 0x00)
        return 1;
      afterFF = piece[i] == 0xFF;
    }
    left -= (long)chunk;
  }
  return 0;
}

int sylt_OpenTag(FILE *fp, ID3INFO *id3)
{
  assert(id3 != NULL);
  memset(id3, 0, sizeof *id3);
  id3->fp = fp;
  if (fp == NULL)
    return 0;

  TAGHEADER tag;
  if (!read_tag_header(fp, &tag)) {
    id3->damaged = (uint8_t)tag.hasId3; /* an "ID3" header cut short */
    return 0;
  }
  /* A tag of any version that claims more bytes than the file holds: a
   * rewrite would skip the whole rest of the file as the old tag. */
  const long fileLength = stream_length(fp);
  if (fileLength < 0 || TAG_HEADER_LENGTH + (long)tag.size > fileLength)
    id3->damaged = 1;
  if (tag.version < 2 || tag.version > 4 || tag.size <= 0)
    return 0;
  id3->version = tag.version;
  id3->flags = tag.flags;
  id3->size = tag.size;
  /* An extended header of a length no form has cannot be measured. */
  if (!tag.extendedKnown)
    id3->damaged = 1;
  if (tag_is_unsynchronised(fp, &tag, fileLength)) {
    id3->unsynchronised = 1;
    id3->damaged = 1;
  }
  int walksCleanly;
  id3->framesync = (uint8_t)decide_frame_size_coding(fp, &tag, &walksCleanly);
  if (tag_is_damaged(fp, &tag, id3->framesync, walksCleanly))
    id3->damaged = 1;
  /* sylt_FindFrame walks on from here; never seek past the end, which not
   * every stream allows */
  fseek(fp, tag.firstFrame < fileLength ? tag.firstFrame : fileLength, SEEK_SET);
  return 1;
}

/* The frame identifiers the system acts on. */
uint32_t frame_id(const char *name)
{
  uint32_t id = 0;
  for (; *name != '\0'; name++)
    id = (id << 8) | (unsigned char)*name;
  return id;
}

/* Loads a text frame's data (its stream at the data) into a new heap text:
 * the encoding byte is dropped, UTF-16 and ISO-8859-1 are converted to
 * UTF-8, other texts are taken as bytes up to their first zero byte. Null
 * when memory runs out or the data cannot be read. */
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
    const unsigned char *bytes = dataSize >= 2 ? data + 1 : (const unsigned char *)"";
    const size_t length = strlen((const char *)bytes);
    /* Encoding 0 is ISO-8859-1, which other taggers write as such, while
     * this system's earlier frames hold UTF-8 under it: text that is valid
     * UTF-8 is taken as it is, any other text is converted. */
    if (dataSize >= 1 && data[0] == ENC_LATIN1 && !utf8_valid(bytes, length)) {
      text = (char *)malloc(2 * length + 1);
      if (text != NULL)
        latin1_to_utf8(bytes, length, text);
    } else {
      text = copy_text((const char *)bytes, length);
    }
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
