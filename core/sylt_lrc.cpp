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

/* The characters of an LRC file, as UTF-8 bytes, read a block at a time.
 *
 * Text editors often begin a file with a byte-order mark. After the UTF-8
 * mark (EF BB BF) the bytes read on as they stand. After a UTF-16 mark (FF
 * FE little-endian, FE FF big-endian) every two bytes are a unit of UTF-16
 * in that order, turned into UTF-8 block by block, so that the lines and
 * their letters arrive whole; a lone last byte is no unit and is passed
 * over. A file without a mark is text as it stands, and a mark anywhere but
 * at the start is text. A surrogate pair may straddle two blocks: a high
 * surrogate at a block's end waits for the next one. */
typedef struct {
  FILE *fp;
  unsigned char *block;   /* LRC_READ_BLOCK bytes as read */
  char *converted;        /* UTF-16 only: a block's units as UTF-8 */
  const char *at, *end;   /* the text not yet handed out */
  int utf16;
  int bigEndian;
  long heldUnit;          /* UTF-16: a high surrogate whose partner may follow, or -1 */
  int ended;              /* the stream has no more bytes: fread stopped short */
  int lastWasCR;          /* the last byte handed out was a CR */
} LRCSOURCE;

/* Room for a block's units as UTF-8: at most 3 bytes for each unit and for
 * a held surrogate (a pair of units makes 4). */
#define LRC_CONVERTED_ROOM ((LRC_READ_BLOCK / 2 + 1) * 3)

static_assert(LRC_READ_BLOCK >= 4 && LRC_READ_BLOCK % 2 == 0,
              "a block holds the longest byte-order mark and whole UTF-16 units");

/* The byte-order marks; no two begin with the same byte. */
typedef struct {
  const char *bytes;
  size_t length;
  int utf16;
  int bigEndian;
} BYTEORDERMARK;

static const BYTEORDERMARK ByteOrderMarks[] = {
    {"\xEF\xBB\xBF", 3, 0, 0},
    {"\xFF\xFE", 2, 1, 0},
    {"\xFE\xFF", 2, 1, 1},
};

/* Turns the whole units of the `length` bytes at `bytes` into UTF-8 at
 * `source->converted` and returns its length. A high surrogate waits in
 * `heldUnit` for the unit after it, which may come with the next block;
 * once the stream has ended, it has no partner. */
static size_t convert_units(LRCSOURCE *source, const unsigned char *bytes, size_t length)
{
  char *out = source->converted;
  size_t n = 0;
  long held = source->heldUnit;
  for (size_t i = 0; i + 1 < length; i += 2) {
    const long unit = source->bigEndian ? ((long)bytes[i] << 8 | bytes[i + 1])
                                        : ((long)bytes[i + 1] << 8 | bytes[i]);
    int pairUsed = 0;
    if (held >= 0) {
      n += put_utf8(out + n, utf16_code_point((uint32_t)held, unit, &pairUsed));
      held = -1;
      if (pairUsed)
        continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF)
      held = unit;
    else
      n += put_utf8(out + n, utf16_code_point((uint32_t)unit, -1, &pairUsed));
  }
  if (held >= 0 && source->ended) {
    int pairUsed;
    n += put_utf8(out + n, utf16_code_point((uint32_t)held, -1, &pairUsed));
    held = -1;
  }
  source->heldUnit = held;
  return n;
}

/* Hands out the `length` bytes at `bytes`, which the stream just gave: as
 * they stand, or as UTF-8 from their UTF-16 units. Blocks are even but for
 * the last, so a lone byte can only be the file's last one. */
static void take_bytes(LRCSOURCE *source, const unsigned char *bytes, size_t length)
{
  if (!source->utf16) {
    source->at = (const char *)bytes;
    source->end = source->at + length;
    return;
  }
  source->at = source->converted;
  source->end = source->at + convert_units(source, bytes, length);
}

/* Reads the first block and the mark at its start, if there is one. 0 when
 * memory for the blocks runs out. */
static int start_source(LRCSOURCE *source, FILE *fp)
{
  memset(source, 0, sizeof *source);
  source->fp = fp;
  source->heldUnit = -1;
  source->block = (unsigned char *)malloc(LRC_READ_BLOCK);
  if (source->block == NULL)
    return 0;
  size_t length = fread(source->block, 1, LRC_READ_BLOCK, fp);
  source->ended = length < LRC_READ_BLOCK;
  size_t markLength = 0;
  for (size_t i = 0; i < sizeof ByteOrderMarks / sizeof ByteOrderMarks[0]; i++) {
    const BYTEORDERMARK *mark = &ByteOrderMarks[i];
    if (length >= mark->length && memcmp(source->block, mark->bytes, mark->length) == 0) {
      markLength = mark->length;
      source->utf16 = mark->utf16;
      source->bigEndian = mark->bigEndian;
    }
  }
  if (source->utf16) {
    source->converted = (char *)malloc(LRC_CONVERTED_ROOM);
    if (source->converted == NULL)
      return 0;
  }
  take_bytes(source, source->block + markLength, length - markLength);
  return 1;
}

static void end_source(LRCSOURCE *source)
{
  free(source->block);
  free(source->converted);
}

/* Makes more text ready after all of it was handed out; 0 when the text has
 * ended. */
static int fill_text(LRCSOURCE *source)
{
  while (!source->ended) {
    const size_t length = fread(source->block, 1, LRC_READ_BLOCK, source->fp);
    source->ended = length < LRC_READ_BLOCK;
    take_bytes(source, source->block, length);
    if (source->at < source->end)
      return 1;
  }
  return 0;
}

/* One line of the file, in one buffer that every line reuses. */
typedef struct {
  char *text;    /* NUL-terminated */
  size_t length;
  size_t room;
} LRCLINE;

/* Makes room for `needed` bytes in the line; 0 when memory runs out. */
static int make_room(LRCLINE *line, size_t needed)
{
  if (needed <= line->room)
    return 1;
  size_t room = line->room ? line->room : LRC_PIECE;
  while (room < needed)
    room *= 2;
  char *grown = (char *)realloc(line->text, room);
  if (grown == NULL)
    return 0;
  line->text = grown;
  line->room = room;
  return 1;
}

/* Appends the `length` bytes at `bytes` to the line but for their NUL
 * bytes; the room is there. */
static void append_text(LRCLINE *line, const char *bytes, size_t length)
{
  char *out = line->text + line->length;
  if (memchr(bytes, '\0', length) == NULL) {
    memcpy(out, bytes, length);
    line->length += length;
    return;
  }
  for (size_t i = 0; i < length; i++)
    if (bytes[i] != '\0')
      *out++ = bytes[i];
  line->length = (size_t)(out - line->text);
}

/* Reads the next whole line, its line feed included when it has one. A CR
 * LF pair reads as LF (LRC files made on Windows). NUL bytes are dropped:
 * the text cannot carry them, and they must not end the line early. Returns
 * 1 for a line (its text NUL-terminated), 0 at the end of the stream, -1
 * when the line is longer than any LRC text may be or memory runs out. */
static int read_line(LRCSOURCE *source, LRCLINE *line)
{
  size_t bytesRead = 0; /* the line's bytes, NUL bytes too, a CR LF pair as one */
  int gotBytes = 0;
  line->length = 0;
  for (;;) {
    if (source->at == source->end && !fill_text(source))
      break;
    const char *piece = source->at;
    const size_t available = (size_t)(source->end - piece);
    const char *lineFeed = (const char *)memchr(piece, '\n', available);
    const size_t pieceLength = lineFeed != NULL ? (size_t)(lineFeed - piece) + 1 : available;
    /* the CR of a CR LF pair stands right before the line feed, in this
     * piece or at the end of the one before */
    const int pairedCR =
        lineFeed != NULL && (lineFeed > piece ? lineFeed[-1] == '\r' : source->lastWasCR);
    gotBytes = 1;
    bytesRead += pieceLength - (pairedCR ? 1 : 0);
    if (bytesRead > LRC_TEXT_LIMIT || !make_room(line, line->length + pieceLength + 1))
      return -1;
    if (pairedCR) {
      if (lineFeed > piece)
        append_text(line, piece, pieceLength - 2);
      else
        line->length--; /* the CR that ended the piece before */
      append_text(line, "\n", 1);
    } else {
      append_text(line, piece, pieceLength);
    }
    source->lastWasCR = piece[pieceLength - 1] == '\r';
    source->at = piece + pieceLength;
    if (lineFeed != NULL)
      break;
  }
  if (!gotBytes)
    return 0;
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

/* A row's first byte for the row form's marker rules, from the first byte
 * of the line's text after its stamp (0 when there is none): the line feed
 * that ends the line is no text either. */
static unsigned char row_first_byte(unsigned char first)
{
  return first == '\n' ? 0 : first;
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
    /* The line's first syllable gets "#" where its row would read as a
     * continuation or lose its own "#"; so does one without text (or with
     * nothing but the line's line feed). */
    if (firstRun && line_start_needs_mark(row_first_byte(runLength > 0 ? *runStart : 0)) &&
        !add_text("#", collected))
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
      else if (continuation_needs_mark(row_first_byte(*wordEnd)))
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
  LRCLINE line = {NULL, 0, 0};
  size_t collected = 0;
  int ok = start_source(&source, fp), got;
  while (ok && (got = read_line(&source, &line)) != 0) {
    if (got < 0) {
      ok = 0;
      break;
    }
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
  end_source(&source);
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

