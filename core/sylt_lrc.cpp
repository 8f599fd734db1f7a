/*
 * sylt_lrc.cpp - LRC files: reading their tag lines and timed lines, writing
 * them from a track record.
 */
#include "sylt_internal.h"

#include "textbuffer.h"

#include <assert.h>
#include <stdlib.h>
#include <string.h>

/* ------------------------------------------------------------------------ */
/* LRC files                                                                */
/* ------------------------------------------------------------------------ */

/* An LRC text cannot become a larger SYLT frame than a tag can hold: the
 * reading stops beyond it, so a file that never ends (a link to /dev/zero)
 * costs bounded time and memory. */
#define LRC_TEXT_LIMIT MAX_SYNCSAFE

/* The working area in which output pieces are put together. */
#define LRC_PIECE 512

/* The characters of an LRC file, as UTF-8 bytes.
 *
 * Text editors often begin a file with a byte-order mark. After the UTF-8
 * mark (EF BB BF) the bytes read on as they stand. After a UTF-16 mark (FF
 * FE little-endian, FE FF big-endian) every two bytes are a unit of UTF-16
 * in that order, turned into UTF-8 as they are read, so that the lines and
 * their letters arrive whole; a lone last byte is no unit and is passed
 * over. A file without a mark is read byte by byte, and a mark anywhere
 * but at the start is text. */
typedef struct {
  FILE *fp;
  int utf16;
  int bigEndian;
  long heldUnit;              /* a UTF-16 unit read ahead, or -1 */
  unsigned char pending[8];   /* bytes to hand out before reading on */
  int pendingAt, pendingCount;
} LRCSOURCE;

/* The byte-order marks; no two begin with the same byte. */
typedef struct {
  const char *bytes;
  int length;
  int utf16;
  int bigEndian;
} BYTEORDERMARK;

static const BYTEORDERMARK ByteOrderMarks[] = {
    {"\xEF\xBB\xBF", 3, 0, 0},
    {"\xFF\xFE", 2, 1, 0},
    {"\xFE\xFF", 2, 1, 1},
};

/* Reads the mark at the start of the file, if there is one; the bytes read
 * that begin no mark are handed out first. */
static void start_source(LRCSOURCE *source, FILE *fp)
{
  memset(source, 0, sizeof *source);
  source->fp = fp;
  source->heldUnit = -1;
  unsigned char *start = source->pending;
  int n = 0;
  for (;;) {
    const BYTEORDERMARK *mark = NULL;
    for (size_t i = 0; i < sizeof ByteOrderMarks / sizeof ByteOrderMarks[0] && mark == NULL; i++)
      if (n <= ByteOrderMarks[i].length && memcmp(start, ByteOrderMarks[i].bytes, (size_t)n) == 0)
        mark = &ByteOrderMarks[i];
    if (mark == NULL)
      break; /* no mark: the bytes are text */
    if (n == mark->length) {
      source->utf16 = mark->utf16;
      source->bigEndian = mark->bigEndian;
      n = 0; /* the mark is no text */
      break;
    }
    const int c = getc(fp);
    if (c == EOF)
      break;
    start[n++] = (unsigned char)c;
  }
  source->pendingCount = n;
}

/* The next UTF-16 unit, or -1 at the end of the file. */
static long read_unit(LRCSOURCE *source)
{
  int first = getc(source->fp);
  int second = first == EOF ? EOF : getc(source->fp);
  if (second == EOF)
    return -1;
  return source->bigEndian ? ((long)first << 8 | second) : ((long)second << 8 | first);
}

/* The next byte of the text, or EOF. */
static int next_byte(LRCSOURCE *source)
{
  if (source->pendingAt < source->pendingCount)
    return source->pending[source->pendingAt++];
  if (!source->utf16)
    return getc(source->fp);
  long unit = source->heldUnit >= 0 ? source->heldUnit : read_unit(source);
  source->heldUnit = -1;
  if (unit < 0)
    return EOF;
  long next = -1;
  if (unit >= 0xD800 && unit <= 0xDBFF)
    next = read_unit(source);
  int pairUsed;
  const uint32_t cp = utf16_code_point((uint32_t)unit, next, &pairUsed);
  if (!pairUsed)
    source->heldUnit = next;
  source->pendingCount = (int)put_utf8((char *)source->pending, cp);
  source->pendingAt = 1;
  return source->pending[0];
}

/* Gives back the byte that next_byte handed out last: it stands in
 * `pending` right before what is still to come there. */
static void unread_byte(LRCSOURCE *source, int c)
{
  if (source->pendingAt == 0)
    source->pendingCount = 1; /* nothing was handed out from `pending` yet */
  else
    source->pendingAt--;
  source->pending[source->pendingAt] = (unsigned char)c;
}

/* One line of the file, in one buffer that every line reuses. */
typedef struct {
  char *text;    /* NUL-terminated */
  size_t length;
  size_t room;
} LRCLINE;

/* Reads the next whole line, its line feed included when it has one. A CR
 * LF pair reads as LF (LRC files made on Windows). NUL bytes are dropped:
 * the text cannot carry them, and they must not end the line early. Returns
 * 1 for a line, 0 at the end of the stream, -1 when the line is longer than
 * any LRC text may be or memory runs out. */
static int read_line(LRCSOURCE *source, LRCLINE *line)
{
  size_t bytesRead = 0;
  line->length = 0;
  for (;;) {
    int c = next_byte(source);
    if (c == EOF)
      break;
    if (++bytesRead > LRC_TEXT_LIMIT)
      return -1;
    if (c == '\r') {
      int next = next_byte(source);
      if (next == '\n')
        c = '\n';
      else if (next != EOF)
        unread_byte(source, next);
    }
    if (c == 0)
      continue;
    if (line->length + 2 > line->room) {
      size_t room = line->room ? 2 * line->room : LRC_PIECE;
      char *grown = (char *)realloc(line->text, room);
      if (grown == NULL)
        return -1;
      line->text = grown;
      line->room = room;
    }
    line->text[line->length++] = (char)c;
    if (c == '\n')
      break;
  }
  if (bytesRead == 0)
    return 0;
  if (line->text == NULL)
    return 1; /* only NUL bytes: an empty line */
  line->text[line->length] = '\0';
  return 1;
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

/* Appends `length` bytes at `bytes` to the text buffer, as one piece put
 * together in a bounded working area. `*collected` counts the text's bytes;
 * 0 when the text would grow beyond the limit or memory runs out. */
static int add_bytes(const char *bytes, size_t length, size_t *collected)
{
  if (length > LRC_TEXT_LIMIT - *collected)
    return 0;
  *collected += length;
  char substr[LRC_PIECE + 8];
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

static int add_text(const char *text, size_t *collected)
{
  return add_bytes(text, strlen(text), collected);
}

/* The rest of a timed line after its line stamp, with word stamps turned
 * into rows of the row form. Everything stays inside the NUL-terminated
 * line. */
static int expand_word_stamps(const char *stamp, size_t stampLength, const char *rest,
                              size_t *collected)
{
  const unsigned char *p = (const unsigned char *)rest;

  if (!add_bytes(stamp, stampLength, collected))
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
        (*runStart == ' ' || *runStart == '-' || *runStart == '_') && !add_text("#", collected))
      return 0;
    if (!add_bytes((const char *)runStart, runLength, collected))
      return 0;
    if (*p == 0)
      return 1;

    /* Word stamps, one after another: each a new row. */
    while (*p == '<' && parse_stamp(p, NULL, &wordEnd)) {
      const unsigned char *inner = p + 1, *innerEnd = wordEnd - 1;
      if (!add_text("\n[", collected) ||
          !add_bytes((const char *)inner, (size_t)(innerEnd - inner), collected) ||
          !add_text("]", collected))
        return 0;
      const char *marker = "";
      if (removedBlank)
        marker = " ";
      else if (*wordEnd > 0x20 && *wordEnd != '-')
        marker = "_";
      removedBlank = 0;
      if (!add_text(marker, collected))
        return 0;
      p = wordEnd;
    }
  }
}

/* A timed line kept as it stands (lrcmerge), but for its line feed: that
 * goes right after the line stamp, so that in the SYLT frame each lyric
 * line's first syllable begins with its line feed and no syllable ends with
 * one, as the ID3v2 standard's example has it and as the editor saves it. */
static int keep_timed_line(const char *open, size_t stampLength, size_t *collected)
{
  size_t length = strlen(open);
  if (length > 0 && open[length - 1] == '\n')
    length--;
  return add_bytes(open, stampLength, collected) && add_text("\n", collected) &&
         add_bytes(open + stampLength, length - stampLength, collected);
}

int sylt_ReadLrc(FILE *fp, ID3INFO *id3, int expand)
{
  assert(fp != NULL);
  assert(id3 != NULL);

  LRCSOURCE source;
  start_source(&source, fp);
  LRCLINE line = {NULL, 0, 0};
  size_t collected = 0;
  int ok = 1, got;
  while (ok && (got = read_line(&source, &line)) != 0) {
    if (got < 0) {
      ok = 0;
      break;
    }
    if (line.text == NULL)
      continue;
    const char *open = line.text;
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

    const size_t stampLength = (size_t)((const char *)stampEnd - open);
    if (expand)
      ok = expand_word_stamps(open, stampLength, (const char *)stampEnd, &collected);
    else
      ok = keep_timed_line(open, stampLength, &collected);
  }
  free(line.text);
  if (!ok) {
    txtbuf_Free();
    return 0;
  }

  int result = 1;
  if (txtbuf_Size() > 0) {
    const char *collectedText = txtbuf_Get();
    char *copy = copy_text(collectedText, strlen(collectedText));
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

