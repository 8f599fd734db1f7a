/*
 * cfglite.cpp - reading and writing keys of a small INI-style settings file.
 *
 * Lines are read as bytes: a line is everything up to and including its LF,
 * but at most INI_BUFFERSIZE - 1 bytes at a time, so a longer line comes in
 * pieces that are judged one by one. Bytes 1 to 32 are blanks; NUL bytes
 * end the text of a line as far as names and values go, yet every byte of
 * a line, NULs included, is counted and copied when the file is rewritten.
 *
 * A rewrite never holds the file in memory: unchanged lines gather in a
 * "cache" that is only an offset and a length in the source file (less
 * than INI_BUFFERSIZE bytes), and are read again from the source when the
 * cache is copied to the temporary file.
 *
 * The file is replaced the safe way: the temporary file is created
 * exclusively beside the file that is really written (a settings file
 * reached through symbolic links is replaced where it lies, and the links
 * stay), under a unique name, with the file's owner and mode; it is synced
 * and then renamed over the file in one step, and the folder is synced.
 */
#include "cfglite.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{

bool IsBlank(char c)
{
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte >= 1 && byte <= 32;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Reads the next line of fp into buffer (INI_BUFFERSIZE bytes): the bytes
// up to and including the next LF, but no more than INI_BUFFERSIZE - 1, and
// a NUL after them. Returns the number of bytes read, NUL bytes of the
// line included; 0 only at the end of the file or on a read error.
size_t ReadLine(FILE *fp, char *buffer)
{
    size_t length = 0;
    while (length < INI_BUFFERSIZE - 1)
    {
        const int c = getc(fp);
        if (c == EOF)
            break;
        buffer[length++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    buffer[length] = '\0';
    return length;
}

// A name found in the file, of the given length, matches the wanted one
// when both have the same bytes, the ASCII letters compared without case.
bool NameMatches(const char *name, size_t length, const char *wanted)
{
    for (size_t i = 0; i < length; ++i)
    {
        if (wanted[i] == '\0' || AsciiLower(name[i]) != AsciiLower(wanted[i]))
            return false;
    }
    return wanted[length] == '\0';
}

// For a line without its leading blanks: whether it is the header of
// section, "[" name "]" with anything after the "]" ignored.
bool IsHeaderOf(const char *start, const char *section)
{
    if (*start != '[')
        return false;
    const char *close = std::strchr(start + 1, ']');
    return close != nullptr &&
           NameMatches(start + 1, static_cast<size_t>(close - start - 1),
                       section);
}

// For a line without its leading blanks: its separator when the line is a
// key line of key, else null. Comment lines and lines without separator
// are no key lines; an empty key matches none. The separator is the first
// "=", or the first ":" of a line without any "=".
char *KeyLineSeparator(char *start, const char *key)
{
    if (*key == '\0' || *start == ';' || *start == '#')
        return nullptr;
    char *separator = std::strchr(start, '=');
    if (separator == nullptr)
        separator = std::strchr(start, ':');
    if (separator == nullptr)
        return nullptr;
    const char *nameEnd = cfglite_SkipTrailing(separator, start);
    return NameMatches(start, static_cast<size_t>(nameEnd - start), key)
               ? separator
               : nullptr;
}

bool HasLineBreak(const char *text)
{
    return text != nullptr && std::strpbrk(text, "\r\n") != nullptr;
}

// Writes the stream's buffered data out, syncs it to the disk and closes
// the stream. True when every write so far, the flush, the sync and the
// close succeeded.
bool FinishFile(FILE *fp)
{
    bool ok = std::fflush(fp) == 0 && !std::ferror(fp);
    // A file that cannot be synced at all (EINVAL) is still written.
    if (ok && fsync(fileno(fp)) != 0 && errno != EINVAL)
        ok = false;
    const bool closed = std::fclose(fp) == 0;
    return ok && closed;
}

// Six letters and digits for a temporary name. They need not be
// unpredictable: the file is created exclusively, and a name that is taken
// is simply tried again with the next ones.
void UniqueSuffix(char *suffix)
{
    static const char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static unsigned long long counter = 0;
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) ^
                             (static_cast<unsigned long long>(now.tv_sec) << 30) ^
                             (static_cast<unsigned long long>(getpid()) << 16) ^
                             (++counter * 0x9E3779B97F4A7C15ULL);
    // splitmix64's finaliser spreads every bit of the mix over all.
    mix = (mix ^ (mix >> 30)) * 0xBF58476D1CE4E5B9ULL;
    mix = (mix ^ (mix >> 27)) * 0x94D049BB133111EBULL;
    mix ^= mix >> 31;
    for (int i = 0; i < 6; ++i)
    {
        suffix[i] = kLetters[mix % (sizeof kLetters - 1)];
        mix /= sizeof kLetters - 1;
    }
}

// Filename with its symbolic links followed, into realPath (PATH_MAX
// bytes): a relative link is taken from its own folder. False when a path
// does not fit. A path that is still a link afterwards (a loop) is
// refused by the caller.
bool ResolveLinks(const char *Filename, char *realPath)
{
    const size_t length = std::strlen(Filename);
    if (length == 0 || length >= PATH_MAX)
        return false;
    std::memcpy(realPath, Filename, length + 1);
    for (int hops = 0; hops < 40; ++hops)
    {
        struct stat status;
        if (lstat(realPath, &status) != 0 || !S_ISLNK(status.st_mode))
            return true;
        char target[PATH_MAX];
        const ssize_t targetLength = readlink(realPath, target, sizeof target - 1);
        if (targetLength <= 0)
            return true;
        target[targetLength] = '\0';
        const char *slash = std::strrchr(realPath, '/');
        const size_t folderLength =
            (target[0] == '/' || slash == nullptr) ? 0 : static_cast<size_t>(slash - realPath) + 1;
        if (folderLength + static_cast<size_t>(targetLength) >= PATH_MAX)
            return false;
        std::memcpy(realPath + folderLength, target, static_cast<size_t>(targetLength) + 1);
    }
    return true;
}

// The temporary file of one rewrite: the file that is really replaced and
// the temporary file's name beside it.
struct TempFile
{
    char realPath[PATH_MAX];
    char name[PATH_MAX];
};

// True when the permission bits let no one write the file (no 0222 bit):
// the file was made read-only on purpose, and root, whom access() lets
// write anything, leaves it as it is too.
bool NoOneMayWrite(const struct stat &status)
{
    return (status.st_mode & 0222) == 0;
}

// Creates the temporary file for Filename exclusively, never through a
// link, and opens it for binary writing. Its name is the real file's name
// with the last byte replaced by "~" (the name cut first where the whole
// would pass the limit on names), a "." and a unique suffix. A file that
// replaces another gets the other's owner (for root), group (where the
// user may set it) and permission bits before any data goes in. Null when
// the file cannot be made, when the real file is no regular file, or when
// the user may not write it: the rename would ignore its permission bits.
FILE *CreateTempFile(const char *Filename, TempFile &temp)
{
    if (!ResolveLinks(Filename, temp.realPath))
        return nullptr;
    struct stat original;
    const bool exists = lstat(temp.realPath, &original) == 0;
    if (exists && (!S_ISREG(original.st_mode) || access(temp.realPath, W_OK) != 0 ||
                   NoOneMayWrite(original)))
        return nullptr;

    const size_t length = std::strlen(temp.realPath);
    const char *slash = std::strrchr(temp.realPath, '/');
    const size_t nameStart = slash == nullptr ? 0 : static_cast<size_t>(slash - temp.realPath) + 1;
    const size_t room = NAME_MAX - 7; // for "." and the suffix
    const size_t baseLength = std::min(length, nameStart + room);
    if (baseLength == nameStart || baseLength + 8 > PATH_MAX)
        return nullptr;
    std::memcpy(temp.name, temp.realPath, baseLength);
    temp.name[baseLength - 1] = '~';
    temp.name[baseLength] = '.';
    temp.name[baseLength + 7] = '\0';

    // Private until it has the old file's owner and mode; a new file gets
    // what the creation mask gives it.
    const mode_t creationMode = exists ? 0600 : 0666;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        UniqueSuffix(temp.name + baseLength + 1);
        fd = open(temp.name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  creationMode);
        if (fd < 0 && errno != EEXIST)
            return nullptr;
    }
    if (fd < 0)
        return nullptr;

    bool ready = true;
    if (exists)
    {
        const uid_t owner = geteuid() == 0 ? original.st_uid : static_cast<uid_t>(-1);
        if (fchown(fd, owner, original.st_gid) != 0)
        {
            // not permitted: the caller's owner and group stay
        }
        ready = fchmod(fd, original.st_mode & 07777) == 0;
    }
    FILE *fp = ready ? fdopen(fd, "wb") : nullptr;
    if (fp == nullptr)
    {
        close(fd);
        unlink(temp.name);
    }
    return fp;
}

// Syncs the folder that holds path, so that a rename in it survives a
// power loss. Some file systems cannot sync a folder; nothing more can be
// done then.
void SyncFolder(const char *path)
{
    char folder[PATH_MAX];
    const char *slash = std::strrchr(path, '/');
    if (slash == nullptr)
        std::strcpy(folder, ".");
    else if (slash == path)
        std::strcpy(folder, "/");
    else
    {
        const size_t length = static_cast<size_t>(slash - path);
        std::memcpy(folder, path, length);
        folder[length] = '\0';
    }
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (fsync(fd) != 0)
    {
        // the file has been replaced all the same
    }
    close(fd);
}

// Creates the missing file holding the section's header and the key line,
// through a temporary file like any rewrite, so that the file appears
// complete or not at all.
int CreateWithKey(const char *Section, const char *Key, const char *Value,
                  const char *Filename, char *line)
{
    TempFile temp;
    FILE *fp = CreateTempFile(Filename, temp);
    if (fp == nullptr)
        return 0;
    cfglite_WriteSection(Section, line, fp);
    cfglite_WriteKey(Key, Value, line, fp);
    return cfglite_CloseRename(nullptr, fp, temp.name, temp.realPath);
}

// Writes the new key line over the old one of the same length.
int OverwriteLine(const char *Filename, long linePos, const char *line,
                  size_t length)
{
    FILE *fp = std::fopen(Filename, "r+b");
    if (fp == nullptr)
        return 0;
    // Root opens any file for writing; the bits of the file that was
    // opened decide.
    struct stat status;
    if (fstat(fileno(fp), &status) != 0 || NoOneMayWrite(status))
    {
        std::fclose(fp);
        return 0;
    }
    const bool written = std::fseek(fp, linePos, SEEK_SET) == 0 &&
                         std::fwrite(line, 1, length, fp) == length;
    const bool finished = FinishFile(fp);
    return (written && finished) ? 1 : 0;
}

// One rewrite of the file through the temporary file.
class Rewrite
{
public:
    Rewrite(FILE *source, FILE *temp, const TempFile &tempFile, char *line)
        : m_source(source), m_temp(temp), m_tempFile(tempFile), m_line(line)
    {
        m_cacheStart = Tell();
    }

    int Run(const char *Section, const char *Key, const char *Value);

private:
    long Tell()
    {
        const long offset = std::ftell(m_source);
        if (offset < 0)
            m_failed = true;
        return offset;
    }

    // Copies the cache to the temporary file; the source then stands at
    // the end of the copied bytes. Returns 1 when the text written ends
    // with CR LF.
    int Flush()
    {
        const long expectedEnd = m_cacheStart + static_cast<long>(m_cacheSize);
        const int endsWithCrLf = cfglite_FlushCache(
            m_source, m_temp, m_line, &m_cacheSize, &m_cacheStart);
        if (m_cacheStart != expectedEnd)
            m_failed = true;
        return endsWithCrLf;
    }

    // The line just read joins the cache. When the cache would grow too
    // long it is copied first, and the line, read again, starts it anew.
    void Join(size_t length)
    {
        if (m_cacheSize + length < INI_BUFFERSIZE)
        {
            m_cacheSize += length;
            return;
        }
        Flush();
        m_cacheSize = ReadLine(m_source, m_line);
    }

    // The line just read is left out: the cache, empty, starts behind it.
    void Drop()
    {
        assert(m_cacheSize == 0);
        m_cacheStart = Tell();
    }

    void AppendLine(const char *Section, const char *Key, const char *Value,
                    int lastFlushEndsWithCrLf)
    {
        if (!lastFlushEndsWithCrLf)
            std::fputs("\r\n", m_temp);
        cfglite_WriteSection(Section, m_line, m_temp);
        cfglite_WriteKey(Key, Value, m_line, m_temp);
    }

    int Finish();

    FILE *m_source;
    FILE *m_temp;
    const TempFile &m_tempFile;
    char *m_line;
    long m_cacheStart = 0;
    size_t m_cacheSize = 0;
    bool m_failed = false;
};

int Rewrite::Run(const char *Section, const char *Key, const char *Value)
{
    const bool named = Section != nullptr && *Section != '\0';
    const bool setting = Key != nullptr && Value != nullptr;

    // Section phase: copy everything up to the section's header. The
    // header itself is kept when a key is set or deleted, left out when
    // the whole section goes.
    if (named)
    {
        bool found = false;
        size_t length;
        while (!m_failed && (length = ReadLine(m_source, m_line)) > 0)
        {
            if (IsHeaderOf(cfglite_SkipLeading(m_line), Section))
            {
                if (Key != nullptr)
                    Join(length);
                found = true;
                break;
            }
            Join(length);
        }
        const int endsWithCrLf = Flush();
        if (!found)
        {
            if (setting)
                AppendLine(Section, Key, Value, endsWithCrLf);
            return Finish();
        }
        if (Key == nullptr)
        {
            ReadLine(m_source, m_line); // the header, not in the cache
            Drop();
        }
    }
    else
    {
        Flush();
    }

    // Key phase: up to the line that ends the section, or the key's line.
    // Deleting the section drops every line on the way; for the nameless
    // section these are the lines before the first header.
    for (;;)
    {
        if (m_failed)
            return Finish();
        const size_t length = ReadLine(m_source, m_line);
        if (length == 0)
            break;
        char *start = cfglite_SkipLeading(m_line);
        const bool header = *start == '[';
        if (header || (Key != nullptr && KeyLineSeparator(start, Key)))
        {
            Flush(); // the source now stands at the start of this line
            if (setting)
                cfglite_WriteKey(Key, Value, m_line, m_temp);
            ReadLine(m_source, m_line);
            if (header)
                m_cacheSize = length; // the next section is kept
            else
                Drop(); // the old key line is replaced or deleted

            // Copy the rest of the file unchanged.
            size_t restLength;
            while (!m_failed && (restLength = ReadLine(m_source, m_line)) > 0)
                Join(restLength);
            Flush();
            return Finish();
        }
        if (Key != nullptr)
            Join(length);
        else
            Drop();
    }

    // End of the file inside the section: a new key goes at the end.
    const int endsWithCrLf = Flush();
    if (setting)
        AppendLine(nullptr, Key, Value, endsWithCrLf);
    return Finish();
}

int Rewrite::Finish()
{
    if (!m_failed)
        return cfglite_CloseRename(m_source, m_temp, m_tempFile.name,
                                   m_tempFile.realPath);
    std::fclose(m_source);
    std::fclose(m_temp);
    unlink(m_tempFile.name);
    return 0;
}

// Whether copying source into dest would write over bytes of source before
// they are read: dest lies after source's start but inside the bytes that
// the copy reads. Only those count, so a large dest buffer that merely
// follows a short source somewhere on the stack is no overlap.
[[maybe_unused]] bool WouldOverwriteSource(const char *dest, const char *source,
                                           size_t maxlen, int option)
{
    const uintptr_t to = reinterpret_cast<uintptr_t>(dest);
    const uintptr_t from = reinterpret_cast<uintptr_t>(source);
    if (to <= from)
        return false;
    // Each byte written takes at most two of the source (a quote pair
    // when stripping quotes); the NUL ends the reading in any case.
    const size_t readLimit = option == CFG_STRIPQUOTES ? 2 * maxlen : maxlen;
    const size_t read = std::min(strnlen(source, readLimit) + 1, readLimit);
    return to < from + read;
}

} // namespace

const char *cfglite_SkipLeading(const char *str)
{
    assert(str != NULL);
    while (IsBlank(*str))
        ++str;
    return str;
}

const char *cfglite_SkipTrailing(const char *str, const char *base)
{
    assert(str != NULL);
    assert(base != NULL);
    while (str > base && IsBlank(str[-1]))
        --str;
    return str;
}

char *cfglite_CleanValue(char *string, int *quotes)
{
    assert(string != NULL);
    assert(quotes != NULL);

    // Cut at the first ";" or "#" outside double quotes. A "" or \" pair
    // never opens or closes a quoted part.
    bool inQuotes = false;
    char *p = string;
    while (*p != '\0')
    {
        if ((p[0] == '"' || p[0] == '\\') && p[1] == '"')
        {
            p += 2;
            continue;
        }
        if (*p == '"')
            inQuotes = !inQuotes;
        else if (!inQuotes && (*p == ';' || *p == '#'))
            break;
        ++p;
    }
    *p = '\0';

    char *end = cfglite_SkipTrailing(p, string);
    *end = '\0';

    if (end > string && string[0] == '"' && end[-1] == '"')
    {
        end[-1] = '\0';
        *quotes = CFG_STRIPQUOTES;
        return string + 1;
    }
    *quotes = CFG_NOQUOTES;
    return string;
}

char *cfglite_CopyString(char *dest, const char *source, size_t maxlen,
                         int option)
{
    assert(maxlen > 0 && "maxlen>0");
    assert(!WouldOverwriteSource(dest, source, maxlen, option) &&
           "dest <= source || dest >= source + maxlen");
    assert(option == CFG_NOQUOTES || option == CFG_ADDQUOTES ||
           option == CFG_STRIPQUOTES);

    size_t written = 0;
    if (option == CFG_ADDQUOTES && maxlen >= 3)
    {
        // A quote and the backslash before it are never split by the cut.
        dest[written++] = '"';
        while (written < maxlen - 2 && *source != '\0')
        {
            if (*source == '"')
            {
                if (written >= maxlen - 3)
                    break;
                dest[written++] = '\\';
            }
            dest[written++] = *source++;
        }
        dest[written++] = '"';
    }
    else if (option == CFG_STRIPQUOTES)
    {
        while (written < maxlen - 1 && *source != '\0')
        {
            if ((source[0] == '"' || source[0] == '\\') && source[1] == '"')
                ++source;
            dest[written++] = *source++;
        }
    }
    else
    {
        while (written < maxlen - 1 && *source != '\0')
            dest[written++] = *source++;
    }
    dest[written] = '\0';
    return dest;
}

int cfglite_FindKey(FILE *fp, const char *Section, const char *Key,
                    char *Buffer, int Size, long *linePos)
{
    assert(fp != NULL);
    assert(Key != NULL);
    char line[INI_BUFFERSIZE];

    if (Section != NULL && *Section != '\0')
    {
        for (;;)
        {
            if (ReadLine(fp, line) == 0)
                return 0;
            if (IsHeaderOf(cfglite_SkipLeading(line), Section))
                break;
        }
    }

    for (;;)
    {
        if (linePos != NULL)
            *linePos = std::ftell(fp);
        if (ReadLine(fp, line) == 0)
            return 0;
        char *start = cfglite_SkipLeading(line);
        if (*start == '[')
            return 0; // the section ends here
        char *separator = KeyLineSeparator(start, Key);
        if (separator == nullptr)
            continue;
        int quotes;
        const char *value =
            cfglite_CleanValue(cfglite_SkipLeading(separator + 1), &quotes);
        cfglite_CopyString(Buffer, value, static_cast<size_t>(Size), quotes);
        return 1;
    }
}

int cfglite_GetString(const char *Section, const char *Key,
                      const char *Default, char *Buffer, int Size,
                      const char *Filename)
{
    if (Buffer == NULL || Key == NULL)
        return 0;
    assert(Size >= 1);
    assert(Default != NULL);
    assert(Filename != NULL);

    int found = 0;
    FILE *fp = std::fopen(Filename, "rb");
    if (fp != NULL)
    {
        found = cfglite_FindKey(fp, Section, Key, Buffer, Size, NULL);
        std::fclose(fp);
    }
    if (!found)
        cfglite_CopyString(Buffer, Default, static_cast<size_t>(Size),
                           CFG_NOQUOTES);
    return static_cast<int>(std::strlen(Buffer));
}

cfglite_long cfglite_GetLong(const char *Section, const char *Key,
                             cfglite_long Default, const char *Filename)
{
    char value[64];
    const int length = cfglite_GetString(Section, Key, "", value,
                                         sizeof value, Filename);
    if (length == 0)
        return Default;

    // Only the second byte decides the base: "0x1F" is hexadecimal, "1F"
    // is decimal 1. strtol works on the platform's long, which may be
    // wider than the file's 32-bit numbers, so saturate to those.
    const int base = (length >= 2 && (value[1] == 'x' || value[1] == 'X'))
                         ? 16
                         : 10;
    const long number = std::strtol(value, NULL, base);
    if (number > INT32_MAX)
        return INT32_MAX;
    if (number < INT32_MIN)
        return INT32_MIN;
    return static_cast<cfglite_long>(number);
}

int cfglite_NeedsQuotes(const char *Value)
{
    assert(Value != NULL);
    const size_t length = std::strlen(Value);
    if (length == 0)
        return 0;
    return (std::strpbrk(Value, "\";#") != NULL || Value[length - 1] == ' ')
               ? 1
               : 0;
}

size_t cfglite_WriteSection(const char *Section, char *buffer, FILE *fp)
{
    assert(buffer != NULL);
    if (Section == NULL || *Section == '\0')
        return 0;
    buffer[0] = '[';
    cfglite_CopyString(buffer + 1, Section, 508, CFG_NOQUOTES);
    size_t length = std::strlen(buffer);
    std::memcpy(buffer + length, "]\r\n", 4);
    length += 3;
    if (fp != NULL)
        std::fwrite(buffer, 1, length, fp);
    return length;
}

size_t cfglite_WriteKey(const char *Key, const char *Value, char *buffer,
                        FILE *fp)
{
    assert(Key != NULL);
    assert(Value != NULL);
    assert(buffer != NULL);
    cfglite_CopyString(buffer, Key, 509, CFG_NOQUOTES);
    size_t length = std::strlen(buffer);
    buffer[length] = '=';
    cfglite_CopyString(buffer + length + 1, Value, 509 - length,
                       cfglite_NeedsQuotes(Value) ? CFG_ADDQUOTES
                                                  : CFG_NOQUOTES);
    length += std::strlen(buffer + length);
    std::memcpy(buffer + length, "\r\n", 3);
    length += 2;
    if (fp != NULL)
        std::fwrite(buffer, 1, length, fp);
    return length;
}

char *cfglite_LongToString(cfglite_long value, char *buffer)
{
    // Digits from the lowest up, each from the remainder's absolute value,
    // so that the smallest number is written without negating it.
    size_t length = 0;
    cfglite_long rest = value;
    do
    {
        const int digit = static_cast<int>(rest % 10);
        buffer[length++] = static_cast<char>('0' + (digit < 0 ? -digit : digit));
        rest /= 10;
    } while (rest != 0);
    if (value < 0)
        buffer[length++] = '-';
    buffer[length] = '\0';
    std::reverse(buffer, buffer + length);
    return buffer;
}

int cfglite_FlushCache(FILE *source, FILE *temp, char *buffer, size_t *size,
                       long *cacheStart)
{
    assert(buffer != NULL);
    assert(size != NULL);
    assert(*size <= INI_BUFFERSIZE);
    assert(cacheStart != NULL);

    // The cache is copied as the bytes it counted, so that lines holding
    // NUL bytes arrive whole and the copy stops at the end of the file.
    if (std::fseek(source, *cacheStart, SEEK_SET) != 0)
    {
        *cacheStart = -1;
        *size = 0;
        return 0;
    }
    const size_t taken = std::fread(buffer, 1, *size, source);
    if (taken > 0)
        std::fwrite(buffer, 1, taken, temp);
    *cacheStart += static_cast<long>(taken);
    *size = 0;
    return (taken > 2 && buffer[taken - 2] == '\r' && buffer[taken - 1] == '\n')
               ? 1
               : 0;
}

int cfglite_CloseRename(FILE *source, FILE *temp, const char *tempName,
                        const char *realPath)
{
    assert(temp != NULL);
    assert(tempName != NULL);
    assert(realPath != NULL);

    // A read error means the copy is incomplete; a failed write, flush,
    // sync or close means it may not be on the disk. Either way the file
    // stays as it is. The file is replaced in one step, never removed
    // first, so it is never lost.
    const bool readOk = source == NULL || !std::ferror(source);
    if (source != NULL)
        std::fclose(source);
    const bool written = FinishFile(temp);
    if (readOk && written && std::rename(tempName, realPath) == 0)
    {
        SyncFolder(realPath);
        return 1;
    }
    unlink(tempName);
    return 0;
}

int cfglite_PutString(const char *Section, const char *Key,
                      const char *Value, const char *Filename)
{
    assert(Filename != NULL);
    // A line break inside a name or value would split its line and put
    // lines of the caller's making into the file.
    if (HasLineBreak(Section) || HasLineBreak(Key) || HasLineBreak(Value))
        return 0;

    const bool setting = Key != NULL && Value != NULL;
    char line[INI_BUFFERSIZE];

    FILE *source = std::fopen(Filename, "rb");
    if (source == NULL)
    {
        if (!setting)
            return 1; // nothing to delete
        // Only a missing file is made anew: one that exists but cannot be
        // read would lose every other key.
        if (errno != ENOENT)
            return 0;
        return CreateWithKey(Section, Key, Value, Filename, line);
    }

    if (setting)
    {
        long linePos = 0;
        if (cfglite_FindKey(source, Section, Key, line, sizeof line, &linePos))
        {
            if (std::strcmp(line, Value) == 0)
            {
                std::fclose(source);
                return 1; // the key holds the value already
            }
            const long lineEnd = std::ftell(source);
            const size_t length = cfglite_WriteKey(Key, Value, line, NULL);
            if (linePos >= 0 && lineEnd > linePos &&
                static_cast<size_t>(lineEnd - linePos) == length)
            {
                std::fclose(source);
                return OverwriteLine(Filename, linePos, line, length);
            }
        }
        if (std::fseek(source, 0, SEEK_SET) != 0)
        {
            std::fclose(source);
            return 0;
        }
    }

    TempFile tempFile;
    FILE *temp = CreateTempFile(Filename, tempFile);
    if (temp == NULL)
    {
        std::fclose(source);
        return 0;
    }
    Rewrite rewrite(source, temp, tempFile, line);
    return rewrite.Run(Section, Key, Value);
}
