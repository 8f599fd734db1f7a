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

/* Reads the stamp at `p` when it has the form this system writes,
 * "[%02d:%02d.%02d]" (minutes of up to six digits): 1 with the time stored
 * (when `msec` is not null) and `*end` just after the closing bracket, else
 * 0. parse_stamp gives the same time for such a stamp, the long way. Each
 * test stops at the byte that fails, so nothing past the text's end is
 * read. */
static int parse_written_stamp(const unsigned char *p, unsigned char close, int32_t *msec,
                               const unsigned char **end)
{
  const unsigned char *q = p + 1;
  const unsigned char *const minutesEnd = p + 7;
  int32_t minutes = 0;
  while (q < minutesEnd && is_digit(*q))
    minutes = minutes * 10 + (*q++ - '0');
  if (q == p + 1 || q[0] != ':' || !is_digit(q[1]) || !is_digit(q[2]) || q[3] != '.' ||
      !is_digit(q[4]) || !is_digit(q[5]) || q[6] != close)
    return 0;
  const int64_t total = ((int64_t)minutes * 60 + (q[1] - '0') * 10 + (q[2] - '0')) * 1000 +
                        ((q[4] - '0') * 10 + (q[5] - '0')) * 10;
  if (total > INT32_MAX)
    return 0;
  if (msec != NULL)
    *msec = (int32_t)total;
  *end = q + 7;
  return 1;
}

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

  if (parse_written_stamp(p, close, msec, end))
    return 1;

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

  /* A SYLT time is never negative: negative seconds (allowed with a
   * fraction) are taken as they stand only while the whole time stays at
   * 0 or above, so [01:-5.00] is 55 seconds and [00:-5.00] no stamp. */
  int64_t total = (minutes * 60 + seconds) * 1000 + fraction;
  if (total < 0 || total > INT32_MAX)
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

/* How the texts of a new frame are stored. */
typedef enum {
  TEXT_AS_BYTES, /* the LRC text's bytes as they stand */
  TEXT_LATIN1,   /* UTF-8 turned into ISO-8859-1, a byte per character */
  TEXT_UTF16     /* UTF-8 turned into UTF-16 with a byte-order mark */
} TEXTFORM;

/* The text encoding of a new frame, from the LRC text and the tag version.
 *
 * Version 4 (and a new tag, which is version 4) declares UTF-8 text as
 * UTF-8. Versions 2 and 3 know no UTF-8: readers that follow the standard
 * would show its bytes as ISO-8859-1 ("CafÃ©"), so text with characters
 * above U+007F is stored as ISO-8859-1 when every character fits in it,
 * else as UTF-16. ASCII, and text that is not valid UTF-8, keeps encoding
 * byte 0 and its bytes. */
static TEXTFORM choose_text_form(const unsigned char *text, int version, unsigned char *encoding)
{
  *encoding = ENC_LATIN1;
  if (!is_nonascii_utf8(text))
    return TEXT_AS_BYTES;
  if (version == 4 || version == 0) {
    *encoding = ENC_UTF8;
    return TEXT_AS_BYTES;
  }
  const unsigned char *p = text, *end = text + strlen((const char *)text);
  uint32_t cp;
  while (p < end) {
    if (*p < 0x80) {
      p += ascii_prefix(p, (size_t)(end - p));
      continue;
    }
    utf8_next(&p, end, &cp);
    if (cp > 0xFF) {
      *encoding = ENC_UTF16_BOM;
      return TEXT_UTF16;
    }
  }
  return TEXT_LATIN1;
}

/* Puts the bytes of new frame data in place, or, without a destination,
 * only counts them: the size pass and the entry pass are the same code, so
 * the data always fills exactly the size that was counted. */
typedef struct {
  unsigned char *dest; /* null in the size pass */
  int64_t count;       /* bytes put so far */
  int64_t size;        /* the counted size, in the entry pass */
  TEXTFORM form;
  int textStarted;     /* the current text has its byte-order mark */
} FRAMEWRITER;

/* Puts a run of bytes at once. */
static void put_bytes(FRAMEWRITER *w, const unsigned char *bytes, size_t length)
{
  if (w->dest != NULL) {
    assert(w->count + (int64_t)length <= w->size);
    memcpy(w->dest + w->count, bytes, length);
  }
  w->count += (int64_t)length;
}

static size_t put_utf16_unit(unsigned char *out, uint32_t unit)
{
  out[0] = (unsigned char)(unit & 0xFF); /* little-endian, after FF FE */
  out[1] = (unsigned char)(unit >> 8);
  return 2;
}

/* Every UTF-16 text (the descriptor and each syllable) begins with its own
 * byte-order mark. */
static void start_text(FRAMEWRITER *w)
{
  if (!w->textStarted && w->form == TEXT_UTF16) {
    unsigned char mark[2];
    put_bytes(w, mark, put_utf16_unit(mark, 0xFEFF));
  }
  w->textStarted = 1;
}

/* Puts the text from `p` to `end` converted to ISO-8859-1 or UTF-16, a
 * piece at a time through a small area, so that the data is written in
 * runs. */
static void put_converted_text(FRAMEWRITER *w, const unsigned char *p, const unsigned char *end)
{
  unsigned char piece[256];
  size_t used = 0;
  uint32_t cp;
  while (p < end) {
    if (*p < 0x80)
      cp = *p++;
    else
      utf8_next(&p, end, &cp); /* the whole text was checked before */
    if (used > sizeof piece - 4) { /* room for the widest character */
      put_bytes(w, piece, used);
      used = 0;
    }
    if (w->form == TEXT_LATIN1) {
      piece[used++] = (unsigned char)cp;
    } else if (cp < 0x10000) {
      used += put_utf16_unit(piece + used, cp);
    } else {
      used += put_utf16_unit(piece + used, 0xD800 + ((cp - 0x10000) >> 10));
      used += put_utf16_unit(piece + used, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  put_bytes(w, piece, used);
}

static void put_text(FRAMEWRITER *w, const unsigned char *p, const unsigned char *end)
{
  start_text(w);
  if (w->form == TEXT_AS_BYTES)
    put_bytes(w, p, (size_t)(end - p));
  else
    put_converted_text(w, p, end);
}

/* The end of the current text at `out`: the byte-order mark that an empty
 * UTF-16 text still lacks, then the terminator. Returns its length. */
static size_t text_ending(FRAMEWRITER *w, unsigned char *out)
{
  size_t length = 0;
  if (w->form == TEXT_UTF16) {
    if (!w->textStarted)
      length += put_utf16_unit(out, 0xFEFF);
    out[length++] = 0;
  }
  out[length++] = 0;
  w->textStarted = 0;
  return length;
}

static void end_text(FRAMEWRITER *w)
{
  unsigned char ending[4];
  put_bytes(w, ending, text_ending(w, ending));
}

/* Ends a syllable's text and puts its time after it, in one run. */
static void end_syllable(FRAMEWRITER *w, int32_t time, int syncsafeTimes)
{
  unsigned char ending[4 + 4] = {0};
  const size_t length = text_ending(w, ending);
  if (w->dest != NULL) /* the size pass only counts */
    sylt_PutSize(ending + length, time, syncsafeTimes);
  put_bytes(w, ending, length + 4);
}

/* The bytes at which the text between stamps ends: the opening brackets
 * and the text's NUL. */
static int may_end_text(unsigned char c)
{
  return c == '[' || c == '<' || c == 0;
}

/* One pass over the LRC text: the frame header, then each stamp's
 * syllable. Each stamp owns the text after it up to the next stamp; text
 * before the first stamp begins the first syllable. Each stamp is parsed
 * once, where the text before it ends. */
static void write_sylt_data(FRAMEWRITER *w, const unsigned char *text, unsigned char encoding,
                            int syncsafeTimes)
{
  const unsigned char header[6] = {encoding, 'e', 'n', 'g',
                                   0x02,  /* absolute time in milliseconds */
                                   0x01}; /* lyrics */
  put_bytes(w, header, sizeof header);
  put_text(w, (const unsigned char *)SyltDescriptor,
           (const unsigned char *)SyltDescriptor + strlen(SyltDescriptor));
  end_text(w);

  int pending = 0;
  int32_t pendingTime = 0;
  const unsigned char *run = text; /* the text since the last stamp */
  const unsigned char *p = text;
  for (;;) {
    while (!may_end_text(*p))
      p++;
    if (*p == 0)
      break;
    const unsigned char *end;
    int32_t time;
    if (is_empty_stamp(p)) {
      time = SYLT_NOTIME;
      end = p + 2;
    } else if (!parse_stamp(p, &time, &end)) {
      p++; /* a bracket that opens no stamp is text */
      continue;
    }
    if (p > run)
      put_text(w, run, p);
    /* the stamp closes the syllable before it */
    if (pending)
      end_syllable(w, pendingTime, syncsafeTimes);
    pending = 1;
    pendingTime = time;
    p = run = end;
  }
  if (p > run)
    put_text(w, run, p);
  if (pending)
    end_syllable(w, pendingTime, syncsafeTimes);
}

int sylt_FromLrc(ID3INFO *id3)
{
  assert(id3 != NULL);
  assert(id3->lrc != NULL);

  const unsigned char *text = (const unsigned char *)id3->lrc;
  const int syncsafeTimes = (id3->flags & 0x80) != 0;
  unsigned char encoding;
  FRAMEWRITER w = {NULL, 0, 0, TEXT_AS_BYTES, 0};
  w.form = choose_text_form(text, id3->version, &encoding);

  /* Size pass */
  write_sylt_data(&w, text, encoding, syncsafeTimes);

  free(id3->sylt);
  id3->sylt = NULL;
  if (w.count > INT32_MAX) {
    id3->syltsize = 0;
    return 0;
  }
  id3->syltsize = (int32_t)w.count;
  id3->sylt = (unsigned char *)malloc((size_t)w.count);
  if (id3->sylt == NULL)
    return 0;

  /* Entry pass */
  w.dest = id3->sylt;
  w.size = w.count;
  w.count = 0;
  w.textStarted = 0;
  write_sylt_data(&w, text, encoding, syncsafeTimes);
  assert(w.count == id3->syltsize);
  return 1;
}

/* ------------------------------------------------------------------------ */
/* SYLT decoding                                                            */
/* ------------------------------------------------------------------------ */

/* Writes `value` as "%02d" does: at least two digits, and a minus sign
 * before a negative value. Returns the end of what was written. */
static char *put_number(char *out, int value)
{
  char digits[10];
  int count = 0;
  unsigned magnitude = value < 0 ? 0u - (unsigned)value : (unsigned)value;
  do {
    digits[count++] = (char)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0)
    *out++ = '-';
  else if (count < 2)
    *out++ = '0';
  while (count > 0)
    *out++ = digits[--count];
  return out;
}

/* Prints a time as minutes, seconds and hundredths ("%02d:%02d.%02d"),
 * rounded to the nearest hundredth, in square or angle brackets;
 * SYLT_NOTIME prints as an empty stamp. Written digit by digit: a frame
 * has a stamp for every syllable. Returns the end of the stamp, which
 * takes at most 16 bytes ("[-35791:-23.-64]"). */
static char *format_stamp(char *out, int32_t time, int square)
{
  *out++ = square ? '[' : '<';
  if (time != SYLT_NOTIME) {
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
    out = put_number(out, minutes);
    *out++ = ':';
    out = put_number(out, seconds);
    *out++ = '.';
    out = put_number(out, hundredths);
  }
  *out++ = square ? ']' : '>';
  return out;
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
  const size_t firstEntry = at;
  /* Encoding 0 means ISO-8859-1, which other taggers write as such, while
   * this system's earlier frames hold UTF-8 under it: the frame is read as
   * UTF-8 when all its texts are, else as ISO-8859-1, decided once for the
   * whole frame. The texts are checked as the decoding meets them, not in a
   * pass of their own: an ASCII text reads the same either way, so the
   * first text that is not UTF-8 switches the frame to ISO-8859-1, and the
   * decoding starts over only when texts with other characters have
   * already been read as UTF-8. */
  int checkUtf8 = encoding == ENC_LATIN1;
  int latin1 = 0;
  int readAsUtf8 = 0; /* a text beyond ASCII was read as UTF-8 */
  SCRATCH scratch = {NULL, 0};
  int lineStart = 1;
  int written = 0;    /* something was appended */
  int movedBreak = 0; /* the text's first line feed goes to its end */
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
      if (checkUtf8) {
        const size_t ascii = ascii_prefix(data + at, textLength);
        if (ascii < textLength) {
          if (utf8_valid(data + at + ascii, textLength - ascii)) {
            readAsUtf8 = 1;
          } else {
            checkUtf8 = 0;
            latin1 = 1;
            if (readAsUtf8) {
              /* start over, reading every text as ISO-8859-1 */
              txtbuf_Free();
              at = firstEntry;
              lineStart = 1;
              written = movedBreak = 0;
              continue;
            }
          }
        }
      }
      if (latin1) {
        char *converted = scratch_reserve(&scratch, 2 * textLength + 1);
        if (converted == NULL) {
          ok = 0;
          break;
        }
        textLength = latin1_to_utf8(data + at, textLength, converted);
        text = converted;
      }
    }
    int32_t time = sylt_GetSize(data + at + extent, syncsafe);
    if (syncsafe && time == MAX_SYNCSAFE)
      time = SYLT_NOTIME; /* an empty stamp keeps its 28 low bits when syncsafe */
    at += extent + 4;

    /* Leading line breaks stand on their own and start a line. */
    const char *rest = text;
    if (!rows && !written) {
      /* Frames of the editor and lrcmerge begin each line with its line
       * feed, as the ID3v2 standard's example does; an LRC file begins with
       * its first line instead, and its lines end with their line feeds. So
       * the first line feed moves to the end of the text. */
      if (rest[0] == '\n')
        rest += 1, movedBreak = 1;
      else if (rest[0] == '\r' && rest[1] == '\n')
        rest += 2, movedBreak = 1;
    }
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

    /* The row's line feed, the stamp and the marker go in as one piece. */
    char piece[32];
    char *end = piece;
    const unsigned char first = (unsigned char)rest[0];
    if (rows) {
      if (!lineStart)
        *end++ = '\n';
      end = format_stamp(end, time, 1);
      if (lineStart ? line_start_needs_mark(first) : continuation_needs_mark(first))
        *end++ = lineStart ? '#' : '_';
    } else {
      end = format_stamp(end, time, lineStart);
    }
    *end = '\0';
    if (!txtbuf_Add(piece) || !txtbuf_Add(rest)) {
      ok = 0;
      break;
    }
    written = 1;
    /* A text that ends with a line feed ends its line. A text made only of
     * line breaks is a line start without words, as the editor and
     * lrcmerge write an LRC line whose first word stamp follows its line
     * stamp directly: its breaks went in before the stamp, and the words
     * after it go on its line. */
    lineStart = *rest != '\0' && text[textLength - 1] == '\n';
  }
  free(scratch.text);

  /* the collected text ends with a line feed exactly when a line ended */
  if (ok && movedBreak && !lineStart && !txtbuf_Add("\n"))
    ok = 0;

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
