// Helpers that build ID3v2 tags, frames and SYLT data byte by byte, and
// hand them to the core as real file streams.
#ifndef VERSELLA_TESTS_TAGBYTES_H
#define VERSELLA_TESTS_TAGBYTES_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "sylt.h"

namespace tagbytes {

using Bytes = std::string;

// A byte literal with its zero bytes: bytes("\x00" "eng").
template <size_t N>
Bytes bytes(const char (&literal)[N])
{
    return Bytes(literal, N - 1);
}

// `length` bytes of a recognisable pattern (picture data and the like).
inline Bytes patternBytes(size_t length, unsigned seed)
{
    Bytes out(length, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        out[i] = char(state >> 24);
    }
    return out;
}

inline Bytes plain32(uint32_t v)
{
    return Bytes{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

inline Bytes syncsafe32(uint32_t v)
{
    return Bytes{char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F),
                 char(v & 0x7F)};
}

// A version 3 or 4 frame: identifier, size (syncsafe or plain), two flag
// bytes, data.
inline Bytes frame(const Bytes& id, const Bytes& data, bool syncsafeSize)
{
    return id + (syncsafeSize ? syncsafe32(data.size()) : plain32(data.size())) +
           Bytes("\0\0", 2) + data;
}

// A version 2 frame: three-letter identifier, 24-bit size, data.
inline Bytes frame2(const Bytes& id, const Bytes& data)
{
    uint32_t n = data.size();
    return id + Bytes{char(n >> 16), char(n >> 8), char(n)} + data;
}

// A text frame's data: encoding byte 0 and the text.
inline Bytes text(const Bytes& s)
{
    return Bytes(1, '\0') + s;
}

// A tag: header with the syncsafe size of the body and the padding, then
// the body and `padding` zero bytes.
inline Bytes tag(int version, int flags, const Bytes& body, size_t padding = 0)
{
    return Bytes("ID3", 3) + char(version) + Bytes(1, '\0') + char(flags) +
           syncsafe32(body.size() + padding) + body + Bytes(padding, '\0');
}

// Damaged tags that a walk by the other size coding would pass over. Both
// need audio after them: the broken frame runs past the tag, not the file.
//
// A version 3 tag: title, then an album frame whose size (plain, as version
// 3 codes it) runs 200 bytes past the tag's end, a picture, 100 bytes of
// padding. Read syncsafe, the album's size is smaller: it swallows the start
// of the picture, and the rest of the picture reads as junk.
inline Bytes version3AlbumPastTheTag()
{
    const Bytes album = text("Album");
    const Bytes picture = frame("APIC", patternBytes(3000, 7), false);
    const size_t padding = 100;
    return tag(3, 0x00,
               frame("TIT2", text("Title"), false) +
                   Bytes("TALB", 4) + plain32(album.size() + picture.size() + padding + 200) +
                   Bytes(2, '\0') + album + picture,
               padding);
}

// A version 4 tag with syncsafe sizes: title, a comment of 128 bytes, an
// album frame whose size runs past the tag, a picture, an artist frame and
// junk. Read plain, the comment is 256 bytes long and ends where the artist
// frame begins: by plain sizes the walk passes over the album frame and
// meets more good headers than by the standard's sizes.
inline Bytes version4AlbumPastTheTag()
{
    const Bytes album = text("Album");
    const Bytes picture = frame("APIC", patternBytes(102, 3), true);
    return tag(4, 0x00,
               frame("TIT2", text("Title"), true) + frame("COMM", patternBytes(128, 2), true) +
                   Bytes("TALB", 4) + syncsafe32(5000) + Bytes(2, '\0') + album + picture +
                   frame("TPE1", text("Artist"), true) + Bytes("\xFF\xFB\x90\x64", 4) +
                   patternBytes(40, 4));
}

// A version 4 tag with plain frame sizes, as this system used to write
// them: title, a comment whose text is "ABCDEFGHIJ" thirty times, album,
// artist, `more` (further frames), then 16 bytes of junk. Read syncsafe,
// the comment is shorter and ends in its own text, where four letters read
// as an identifier and four more as a size that runs past the tag.
inline Bytes version4PlainSizesFrames(const Bytes& more = Bytes())
{
    Bytes letters;
    for (int i = 0; i < 30; ++i)
        letters += "ABCDEFGHIJ";
    return frame("TIT2", text("Title"), false) +
           frame("COMM", Bytes("\x00" "eng" "\x00", 5) + letters, false) +
           frame("TALB", text("Album"), false) + frame("TPE1", text("Artist"), false) + more;
}
inline Bytes version4PlainSizesJunk()
{
    return Bytes(16, '\xFF');
}

// A version 4 comment of 256 bytes with plain size 00 00 01 00: read
// syncsafe it is 128 bytes long, and at its byte 128 stands a header of
// believable size (5) whose identifier "ab!?" is no frame identifier.
inline Bytes commentHidingAHeader()
{
    Bytes data = patternBytes(256, 9);
    data.replace(128, 10, Bytes("ab!?" "\x00\x00\x00\x05" "\x00\x00", 10));
    return frame("COMM", data, false);
}

// A version 3 extended header as the standard measures it: its size
// leaves out its own 4 bytes. Flags (0x8000: a CRC follows), the padding
// size, and the CRC.
inline Bytes version3ExtendedHeader(bool withCrc, uint32_t paddingSize = 0)
{
    return withCrc ? plain32(10) + Bytes("\x80\x00", 2) + plain32(paddingSize) + plain32(0x1C0FFEE5)
                   : plain32(6) + Bytes("\x00\x00", 2) + plain32(paddingSize);
}

// A version 3 tag: title, an album frame whose plain size has its top bit
// set (negative: it cannot be walked), and a picture of 300 bytes. Read
// syncsafe, the album's size is 6, but the picture is 172 bytes long and
// ends in its own data: both walks meet the album frame, only the plain
// one breaks there.
inline Bytes version3AlbumSizeWithTopBitSet()
{
    return tag(3, 0x00,
               frame("TIT2", text("Title"), false) + Bytes("TALB" "\x80\x00\x00\x06" "\x00\x00", 10) +
                   text("Album") + frame("APIC", patternBytes(300, 5), false));
}

struct Entry {
    Bytes text;
    int32_t time;
};

// SYLT frame data as this system writes it (descriptor "Quillmont Versella")
// or with another descriptor and encoding byte.
inline Bytes syltData(const std::vector<Entry>& entries, bool syncsafeTimes = false,
                      char encoding = 0, const Bytes& descriptor = "Quillmont Versella",
                      const char* language = "eng")
{
    Bytes d = Bytes(1, encoding) + Bytes(language, 3) + "\x02\x01" + descriptor + Bytes(1, '\0');
    for (const Entry& e : entries)
        d += e.text + Bytes(1, '\0') +
             (syncsafeTimes ? syncsafe32(uint32_t(e.time)) : plain32(uint32_t(e.time)));
    return d;
}

// UTF-16 helpers: each text is given as UTF-16 code units.
inline Bytes utf16(const std::u16string& s, bool bigEndian, bool mark)
{
    Bytes out;
    if (mark)
        out += bigEndian ? Bytes("\xFE\xFF", 2) : Bytes("\xFF\xFE", 2);
    for (char16_t u : s) {
        char hi = char(u >> 8), lo = char(u & 0xFF);
        out += bigEndian ? Bytes{hi, lo} : Bytes{lo, hi};
    }
    return out;
}

inline Bytes z16()
{
    return Bytes("\0\0", 2);
}

// A real file stream holding `bytes`, positioned at its start.
inline FILE* openBytes(const Bytes& bytes)
{
    FILE* fp = tmpfile();
    if (fp != nullptr) {
        fwrite(bytes.data(), 1, bytes.size(), fp);
        rewind(fp);
    }
    return fp;
}

inline Bytes readAll(FILE* fp)
{
    Bytes out;
    rewind(fp);
    char piece[65536];
    size_t n;
    while ((n = fread(piece, 1, sizeof piece, fp)) > 0)
        out.append(piece, n);
    return out;
}

// An ID3INFO record over a track that the test owns; closes both at the end.
struct Track {
    FILE* fp = nullptr;
    ID3INFO id3{};
    int opened = 0;

    explicit Track(const Bytes& bytes)
    {
        fp = openBytes(bytes);
        opened = sylt_OpenTag(fp, &id3);
    }
    ~Track()
    {
        sylt_Close(&id3);
        if (fp != nullptr)
            fclose(fp);
    }
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    Bytes syltBytes() const
    {
        return id3.sylt ? Bytes(reinterpret_cast<const char*>(id3.sylt), id3.syltsize) : Bytes();
    }
};

// Version 3 extended headers as some taggers write them, counting the
// size's own 4 bytes in: 10 for the header without a CRC, 14 with one.
inline Bytes countedInExtendedHeader(bool withCrc)
{
    return withCrc ? plain32(14) + Bytes("\x80\x00", 2) + plain32(0) + plain32(0x1C0FFEE5)
                   : plain32(10) + Bytes("\x00\x00", 2) + plain32(0);
}

// The bytes of a tag's body unsynchronised: a zero byte after every 0xFF
// that precedes a zero byte or a byte of 0xE0 or more, and after a 0xFF at
// the very end.
inline Bytes unsynchronised(const Bytes& body)
{
    Bytes out;
    for (size_t i = 0; i < body.size(); ++i) {
        out += body[i];
        if (uint8_t(body[i]) == 0xFF &&
            (i + 1 == body.size() || uint8_t(body[i + 1]) == 0 || uint8_t(body[i + 1]) >= 0xE0))
            out += '\0';
    }
    return out;
}

// The frames of a version 3 tag as an unsynchronising tagger writes them,
// before unsynchronisation: a UTF-16 title (its byte-order mark FF FE), an
// artist, a JPEG picture (FF D8 FF E0 ...) and lyrics.
inline Bytes framesToUnsynchronise()
{
    const Bytes title = Bytes("\x01\xFF\xFE", 3) +
                        Bytes("U\0n\0s\0y\0n\0c\0 \0T\0i\0t\0l\0e\0\0\0", 26);
    const Bytes jpeg = Bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + patternBytes(200, 11) +
                       Bytes("\xFF\xD9", 2);
    return frame("TIT2", title, false) + frame("TPE1", text("Artist"), false) +
           frame("APIC", Bytes("\x00image/jpeg\x00\x03\x00", 14) + jpeg, false) +
           frame("SYLT", syltData({{"Hi", 1000}}), false);
}

// The bytes that a base64 text stands for (inputs as fuzzers report them).
inline Bytes fromBase64(const std::string& text)
{
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const size_t value = digits.find(c);
        if (value == std::string::npos)
            continue; // '=' and line breaks
        bits = (bits << 6) | uint32_t(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xFF);
        }
    }
    return out;
}

// The whole content of a file, or nothing when it cannot be read.
inline Bytes fileBytes(const std::string& path)
{
    Bytes out;
    if (FILE* fp = fopen(path.c_str(), "rb")) {
        char piece[4096];
        size_t n;
        while ((n = fread(piece, 1, sizeof piece, fp)) > 0)
            out.append(piece, n);
        fclose(fp);
    }
    return out;
}

} // namespace tagbytes

#endif
