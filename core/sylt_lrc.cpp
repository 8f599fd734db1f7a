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

