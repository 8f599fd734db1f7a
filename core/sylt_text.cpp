/*
 * sylt_text.cpp - text encodings: UTF-16 texts of other taggers turned
 * into UTF-8, and the check for UTF-8 text.
 */
#include "sylt_internal.h"

#include <string.h>

/* ------------------------------------------------------------------------ */
/* Text encodings                                                           */
/* ------------------------------------------------------------------------ */

int is_utf16(unsigned char encoding)
{
  return encoding == ENC_UTF16_BOM || encoding == ENC_UTF16_BE;
}

size_t put_utf8(char *out, uint32_t cp)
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
size_t utf16_extent(const unsigned char *p, size_t length)
{
  for (size_t i = 0; i + 1 < length; i += 2)
    if (p[i] == 0 && p[i + 1] == 0)
      return i + 2;
  return 0;
}

/* The code point of the UTF-16 unit `unit`, `next` being the unit after it
 * (-1 when there is none). A surrogate pair is one code point and sets
 * `*pairUsed`; a surrogate without its partner is U+FFFD. */
uint32_t utf16_code_point(uint32_t unit, long next, int *pairUsed)
{
  *pairUsed = 0;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    if (next >= 0xDC00 && next <= 0xDFFF) {
      *pairUsed = 1;
      return 0x10000 + ((unit - 0xD800) << 10) + ((uint32_t)next - 0xDC00);
    }
    return 0xFFFD;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF)
    return 0xFFFD;
  return unit;
}

/* Converts `units` bytes of UTF-16 at `p` (no terminator) into `out`, which
 * has room for units / 2 * 3 + 1 bytes. A byte-order mark at the start sets
 * the order and is dropped; otherwise `*bigEndian` holds. An unpaired
 * surrogate becomes U+FFFD. Returns the UTF-8 length; `out` is terminated. */
size_t utf16_to_utf8(const unsigned char *p, size_t units, int *bigEndian, char *out)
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
    long next = -1;
    if (i + 3 < units)
      next = be ? ((long)p[i + 2] << 8 | p[i + 3]) : ((long)p[i + 3] << 8 | p[i + 2]);
    int pairUsed;
    n += put_utf8(out + n, utf16_code_point(unit, next, &pairUsed));
    if (pairUsed)
      i += 2;
  }
  out[n] = '\0';
  return n;
}

/* Room that utf16_to_utf8 needs for `units` bytes. */
size_t utf8_room(size_t units)
{
  return units / 2 * 3 + 1;
}

int utf8_next(const unsigned char **p, const unsigned char *end, uint32_t *cp)
{
  const unsigned char *s = *p;
  unsigned char c = *s;
  if (c < 0x80) {
    *cp = c;
    *p = s + 1;
    return 1;
  }
  int follow;
  uint32_t value;
  if (c >= 0xC2 && c <= 0xDF) {
    follow = 1;
    value = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    follow = 2;
    value = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    follow = 3;
    value = c & 0x07;
  } else {
    return 0;
  }
  if (end - s <= follow)
    return 0;
  for (int k = 1; k <= follow; k++) {
    if ((s[k] & 0xC0) != 0x80)
      return 0;
    value = (value << 6) | (s[k] & 0x3F);
  }
  /* overlong forms, surrogates and code points past U+10FFFF are not UTF-8 */
  if ((follow == 2 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
      (follow == 3 && (value < 0x10000 || value > 0x10FFFF)))
    return 0;
  *cp = value;
  *p = s + follow + 1;
  return 1;
}

/* Lyrics are mostly ASCII: the bytes are tested eight at a time. */
size_t ascii_prefix(const unsigned char *s, size_t length)
{
  const uint64_t highBits = 0x8080808080808080u;
  size_t i = 0;
  for (; length - i >= 8; i += 8) {
    uint64_t eight;
    memcpy(&eight, s + i, 8);
    if ((eight & highBits) != 0)
      break;
  }
  while (i < length && s[i] < 0x80)
    i++;
  return i;
}

int utf8_valid(const unsigned char *s, size_t length)
{
  const unsigned char *end = s + length;
  uint32_t cp;
  while (s < end) {
    if (*s < 0x80)
      s += ascii_prefix(s, (size_t)(end - s));
    else if (!utf8_next(&s, end, &cp))
      return 0;
  }
  return 1;
}

int is_nonascii_utf8(const unsigned char *s)
{
  const size_t length = strlen((const char *)s);
  const size_t ascii = ascii_prefix(s, length);
  return ascii < length && utf8_valid(s + ascii, length - ascii);
}

/* ISO-8859-1 is the first 256 code points of Unicode: each byte from 0x80
 * on becomes two bytes of UTF-8. */
size_t latin1_to_utf8(const unsigned char *s, size_t length, char *out)
{
  size_t n = 0;
  for (size_t i = 0; i < length; i++)
    n += put_utf8(out + n, s[i]);
  out[n] = '\0';
  return n;
}
