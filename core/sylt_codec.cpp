/*
 * sylt_codec.cpp - the SYLT codec: time stamps, encoding LRC text into
 * SYLT frame data and decoding it back into LRC text.
 */
#include "sylt_internal.h"

#include "textbuffer.h"

#include <assert.h>
#include <stdlib.h>
#include <string.h>

static const char SyltDescriptor[] = "Quillmont Versella";

/* ------------------------------------------------------------------------ */
/* Time stamps                                                              */
/* ------------------------------------------------------------------------ */

/* Parses the stamp at `p`. On success returns 1, stores the time and sets
 * `*end` just after the closing bracket. The arithmetic is done in 64 bits
 * and every part is bounded, so no input overflows. */
int parse_stamp(const unsigned char *p, int32_t *msec, const unsigned char **end)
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
int is_empty_stamp(const unsigned char *p)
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
