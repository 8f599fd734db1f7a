/*
 * cfglite.h - reading and writing keys of a small INI-style settings file.
 *
 * The file holds lines grouped under section headers "[name]", each value
 * in a line "key=value". Every call is given the file's name, opens the
 * file, does its work and closes it again; nothing is kept between calls
 * and no heap memory is used. All text (names, values, the file name) is
 * NUL-terminated bytes; the caller decides their character set.
 *
 * A null or empty section name addresses the nameless section: the lines
 * before the first line that begins with "[".
 */
#ifndef VERSELLA_CFGLITE_H
#define VERSELLA_CFGLITE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Size of the line buffer, its terminating NUL included: one read takes
// at most INI_BUFFERSIZE - 1 bytes of a line, and a longer line is read
// in pieces that are each judged as a line of their own.
#define INI_BUFFERSIZE 512

// Quote options of cfglite_CopyString.
enum
{
    CFG_NOQUOTES = 0,     // plain copy
    CFG_ADDQUOTES = 1,    // enclose in double quotes, each inner quote as \"
    CFG_STRIPQUOTES = 2   // turn each \" and each "" into one double quote
};

// Integer settings are 32-bit numbers, whatever the size of the platform's
// long, so that a file reads back the same everywhere.
typedef std::int32_t cfglite_long;

// Copies the value of Key in Section of Filename into Buffer (Size bytes,
// cut to Size - 1 bytes and NUL-terminated), or Default when the file or
// the key is missing; a present but empty value gives the empty text.
// Returns the length of the text in Buffer; 0 at once, Buffer untouched,
// when Buffer or Key is null.
int cfglite_GetString(const char *Section, const char *Key,
                      const char *Default, char *Buffer, int Size,
                      const char *Filename);

// Reads the value as a number: base 16 when its second byte is "x" or "X",
// else base 10, by the rules of strtol, saturated to 32 bits. Default when
// the file or key is missing or the value is empty; 0 for a value without
// digits.
cfglite_long cfglite_GetLong(const char *Section, const char *Key,
                             cfglite_long Default, const char *Filename);

// Searches the stream fp (binary, at the file's start) for Key in Section.
// Returns 1 and copies the cleaned value into Buffer (at most Size - 1
// bytes) when found, leaving the stream just after the key's line; else 0.
// linePos, when given, receives the offset of each line before it is read,
// so that after a hit it holds the offset at which the key's line begins.
int cfglite_FindKey(FILE *fp, const char *Section, const char *Key,
                    char *Buffer, int Size, long *linePos);

// Cleans a value in place (string starts at its first non-blank byte):
// cuts it at the first ";" or "#" outside double quotes, drops trailing
// blanks and, when it is enclosed in double quotes, removes them. Returns
// the start of the result; *quotes receives the option to copy it with
// (CFG_STRIPQUOTES for an enclosed value, else CFG_NOQUOTES).
char *cfglite_CleanValue(char *string, int *quotes);

// Copies source into dest with one of the quote options, writing at most
// maxlen bytes, the terminating NUL included. Returns dest.
char *cfglite_CopyString(char *dest, const char *source, size_t maxlen,
                         int option);

// Address of the first byte of str that is not a blank (bytes 1 to 32),
// or of its terminating NUL.
const char *cfglite_SkipLeading(const char *str);
inline char *cfglite_SkipLeading(char *str)
{
    return const_cast<char *>(
        cfglite_SkipLeading(static_cast<const char *>(str)));
}

// For a position str inside a text that starts at base: the address just
// after the last non-blank byte before str, never before base.
const char *cfglite_SkipTrailing(const char *str, const char *base);
inline char *cfglite_SkipTrailing(char *str, const char *base)
{
    return const_cast<char *>(
        cfglite_SkipTrailing(static_cast<const char *>(str), base));
}

// Sets Key in Section to Value (adding or replacing its line), deletes the
// key (Value null) or the whole section (Key null), creating the file when
// a key is set in a missing one. An unchanged value leaves the file
// untouched; a new line of the old line's length is written in place; any
// other change copies the file into a temporary file beside it (its name
// with the last byte replaced by "~", a "." and a unique suffix, created
// exclusively with the file's owner and mode) and renames that over the
// file; a linked file is replaced where it lies. Returns 1 when the file
// holds the change (or there was nothing to do); 0 when a file cannot be
// opened, created, written or replaced, when an existing file cannot be
// read or may not be written by the user, or when a name or value holds a
// line break. On 0 the file keeps its old content.
int cfglite_PutString(const char *Section, const char *Key,
                      const char *Value, const char *Filename);

// Writes value in decimal into buffer (at least 12 bytes), NUL-terminated.
// Returns buffer.
char *cfglite_LongToString(cfglite_long value, char *buffer);

// 1 when Value must be written in double quotes: it holds a double quote,
// ";" or "#", or its last byte is a space. Else 0.
int cfglite_NeedsQuotes(const char *Value);

// Formats the header line "[Section]" CR LF into buffer (INI_BUFFERSIZE
// bytes; the name cut to 507 bytes) and writes it to fp when fp is not
// null. Does nothing for a null or empty name. Returns the line's length.
size_t cfglite_WriteSection(const char *Section, char *buffer, FILE *fp);

// Formats the key line "Key=Value" CR LF into buffer (INI_BUFFERSIZE
// bytes; the key cut to 508 bytes, the value, quoted when it needs it, cut
// so that the line stays within 511 bytes) and writes it to fp when fp is
// not null. Returns the line's length.
size_t cfglite_WriteKey(const char *Key, const char *Value, char *buffer,
                        FILE *fp);

// Copies the *size bytes that start at offset *cacheStart of source into
// temp, through buffer (INI_BUFFERSIZE bytes). Leaves *size at 0 and
// *cacheStart at the offset after the bytes copied, which is less than the
// old start plus size only when the source could not be read in full.
// Returns 1 when the text written is longer than two bytes and ends with
// CR LF, else 0.
int cfglite_FlushCache(FILE *source, FILE *temp, char *buffer, size_t *size,
                       long *cacheStart);

// Closes both streams (source may be null) and, when the source was read
// and the temporary file written, flushed, synced and closed without
// error, renames the temporary file tempName over realPath (the file as it
// really lies, links followed) and syncs its folder; otherwise removes the
// temporary file. Returns 1 when the file was replaced, else 0 (the file
// keeps its old content).
int cfglite_CloseRename(FILE *source, FILE *temp, const char *tempName,
                        const char *realPath);

#endif // VERSELLA_CFGLITE_H
