/*
 * sylt_rewrite.cpp - writing the new track file: the old tag header and
 * every frame but SYLT, the new SYLT frame, and the audio.
 */
#include "sylt_internal.h"

#include <assert.h>
#include <string.h>

/* Frames and audio are copied in pieces of this size: large enough that a
 * rewrite runs near the disk's speed, small enough to stay a fixed cost. */
#define COPY_PIECE (1024 * 1024)
static unsigned char CopyBuffer[COPY_PIECE];

int write_exact(FILE *fp, const void *buffer, size_t length)
{
  return fwrite(buffer, 1, length, fp) == length;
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

  /* Frames that the walk cannot reach would be lost without a word. */
  if (id3->damaged)
    return 0;

  if (id3->version == 0) {
    static const unsigned char newHeader[TAG_HEADER_LENGTH] = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0};
    id3->size = 0;
    id3->version = 4;
    /* frame sizes as the standard codes them in version 4; the time stamps
     * stay plain, since the flags are 0 */
    id3->framesync = 1;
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
  long audioStart = 0;
  TAGHEADER tag;
  if (read_tag_header(track, &tag)) {
    audioStart = TAG_HEADER_LENGTH + (long)tag.size;
    /* Bytes after the last frame that are neither frames nor padding were
     * not copied with the tag: they belong to the audio. */
    if (tag.version >= 2 && tag.version <= 4 && tag.size > 0) {
      long framesEnd;
      int syncsafe = decide_frame_size_coding(track, &tag, NULL);
      if (classify_tag(track, &tag, syncsafe, &framesEnd) == TAG_JUNK)
        audioStart = framesEnd;
    }
  } else if (tag.hasId3) {
    return 0;
  }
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

int sylt_VerifyTrack(FILE *fp, const ID3INFO *written)
{
  assert(fp != NULL);
  assert(written != NULL);

  const int hasFrame = written->sylt != NULL && written->syltsize > 0;
  ID3INFO back;
  const int tagRead = sylt_OpenTag(fp, &back);
  int ok = !back.damaged;
  if (ok && tagRead) {
    const int found = sylt_FindFrame(&back);
    if (hasFrame)
      ok = found && back.syltsize == written->syltsize &&
           memcmp(back.sylt, written->sylt, (size_t)written->syltsize) == 0;
    else
      ok = !found && back.syltsize == 0;
  } else if (ok) {
    /* no tag, or an empty one: right only when no frame was written */
    ok = !hasFrame;
  }
  sylt_Close(&back);
  return ok && !ferror(fp);
}
