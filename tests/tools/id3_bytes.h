/*
 * id3_bytes.h - builds ID3v2 tags, frames and SYLT data from their fields,
 * so that the tests can spell out a track byte by byte.
 */
#ifndef VERSELLA_TESTS_TOOLS_ID3_BYTES_H
#define VERSELLA_TESTS_TOOLS_ID3_BYTES_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

/* A byte literal with its zero bytes: bytes("\x00" "eng"). */
template <size_t N>
std::string bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

/* How a 4-byte number inside a tag is coded. */
enum class SizeCoding { Plain, Syncsafe };

/* A 4-byte big-endian number, plain or 7 bits a byte. */
std::string number32(uint32_t value, SizeCoding coding);

/* A frame of a version 3 or 4 tag: identifier, size, flags 00 00, data. */
std::string frame(const char *id, const std::string &data, SizeCoding coding);

/* A frame of a version 2 tag: three-letter identifier, 24-bit size, data. */
std::string frameV2(const char *id, const std::string &data);

/* A tag: "ID3", version, revision 0, flags, syncsafe size of everything after
 * the header (the frames and `padding` zero bytes). */
std::string tag(uint8_t version, uint8_t flags, const std::string &frames,
                size_t padding = 0);

/* One syllable of SYLT data: its text and its time in milliseconds. */
using Syllable = std::pair<std::string, int32_t>;

/* SYLT frame data: encoding 0, `language`, time format 2 (milliseconds),
 * content type 1 (lyrics), `descriptor` and its 0x00, then each syllable's
 * text, a 0x00 and its time. */
std::string syltData(const std::vector<Syllable> &syllables, SizeCoding timeCoding,
                     const std::string &descriptor = "Quillmont Versella",
                     const char *language = "eng");

/* `length` bytes of a recognisable pattern (picture data and the like). */
std::string patternBytes(size_t length, unsigned seed);

#endif /* VERSELLA_TESTS_TOOLS_ID3_BYTES_H */
