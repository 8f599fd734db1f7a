/*
 * Builds the raw bytes of ID3v2 tags, frames and SYLT lyric data so tests can assemble tracks by
 * hand. number32 codes every 4-byte size or time, which frame, tag and syltData then wrap with
 * their headers and text; patternBytes fills payloads.
 */
#include "id3_bytes.h"

std::string number32(uint32_t value, SizeCoding coding) {
  std::string bytes(4, '\0');
  const int bitsPerByte = coding == SizeCoding::Syncsafe ? 7 : 8;
  const uint32_t mask = coding == SizeCoding::Syncsafe ? 0x7F : 0xFF;
  // Fills from the last byte, shifting 7 or 8 bits each time: 200 syncsafe gives 00 00 01 48,
  // plain gives 00 00 00 C8.
  for (int i = 3; i >= 0; --i) {
    bytes[i] = static_cast<char>(value & mask);
    value >>= bitsPerByte;
  }
  return bytes;
}

std::string frame(const char *id, const std::string &data, SizeCoding coding) {
  return std::string(id, 4) + number32(static_cast<uint32_t>(data.size()), coding) +
         std::string("\x00\x00", 2) + data;
}

std::string frameV2(const char *id, const std::string &data) {
  const size_t size = data.size();
  std::string header(id, 3);
  // Only the low 24 bits of the size are kept, so larger data gets a wrong size.
  header += static_cast<char>((size >> 16) & 0xFF);
  header += static_cast<char>((size >> 8) & 0xFF);
  header += static_cast<char>(size & 0xFF);
  return header + data;
}

std::string tag(uint8_t version, uint8_t flags, const std::string &frames,
                size_t padding) {
  // The tag size excludes the 10-byte header but counts the zero padding.
  const size_t size = frames.size() + padding;
  std::string header = "ID3";
  header += static_cast<char>(version);
  header += '\0';
  header += static_cast<char>(flags);
  header += number32(static_cast<uint32_t>(size), SizeCoding::Syncsafe);
  return header + frames + std::string(padding, '\0');
}

std::string syltData(const std::vector<Syllable> &syllables, SizeCoding timeCoding,
                     const std::string &descriptor, const char *language) {
  std::string data(1, '\0');                 // text encoding
  data += std::string(language, 3);          // language
  data += "\x02\x01";                        // milliseconds, lyrics
  data += descriptor + std::string(1, '\0'); // content descriptor
  for (const Syllable &syllable : syllables) {
    data += syllable.first + std::string(1, '\0');
    // A negative time wraps to a large unsigned value before coding.
    data += number32(static_cast<uint32_t>(syllable.second), timeCoding);
  }
  return data;
}

std::string patternBytes(size_t length, unsigned seed) {
  std::string bytes(length, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < length; ++i) {
    // Each byte is the top eight bits of the next generator state, so the same seed and length
    // always repeat the bytes.
    state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(state >> 24);
  }
  return bytes;
}
