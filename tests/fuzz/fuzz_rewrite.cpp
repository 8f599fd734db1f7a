// Any bytes as a track, rewritten with new SYLT data: a damaged tag must be
// refused with nothing written; otherwise the output must be a tag whose
// frames walk exactly to its end, followed by every audio byte of the input,
// and the new tag must read back with its own SYLT frame found byte for
// byte, or the merge be refused by the read-back check, which only a tag
// with something odd about it may meet.
#include <cstdlib>
#include <cstring>

#include "fuzz_stream.h"
#include "sylt.h"

namespace {

#define CHECK(condition)                                                    \
    do {                                                                    \
        if (!(condition)) {                                                 \
            fprintf(stderr, "check failed, line %d: %s\n", __LINE__, #condition); \
            __builtin_trap();                                               \
        }                                                                   \
    } while (0)

uint32_t syncsafe(const uint8_t* b)
{
    return (uint32_t(b[0] & 0x7F) << 21) | (uint32_t(b[1] & 0x7F) << 14) |
           (uint32_t(b[2] & 0x7F) << 7) | uint32_t(b[3] & 0x7F);
}

uint32_t plain(const uint8_t* b)
{
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

bool isIdentifier(const uint8_t* id, size_t length)
{
    for (size_t i = 0; i < length; i++)
        if (!((id[i] >= 'A' && id[i] <= 'Z') || (id[i] >= '0' && id[i] <= '9')))
            return false;
    return true;
}

// True when the frames from `at` walk exactly to `end`, each inside it.
// A strict walk also wants every identifier made of A-Z and 0-9, and takes
// an identifier of zero bytes for padding, which must be zero to the end.
bool framesReachTheEnd(const uint8_t* out, size_t at, size_t end, int version, int frameSizesSyncsafe,
                       bool strict = false)
{
    const size_t header = version == 2 ? 6 : 10;
    const size_t idLength = version == 2 ? 3 : 4;
    while (at < end) {
        if (strict && at + idLength <= end && !isIdentifier(out + at, idLength)) {
            for (; at < end; at++)
                if (out[at] != 0)
                    return false;
            return true;
        }
        if (at + header > end)
            return false;
        uint64_t dataSize;
        if (version == 2)
            dataSize = (uint32_t(out[at + 3]) << 16) | (uint32_t(out[at + 4]) << 8) | out[at + 5];
        else
            dataSize = frameSizesSyncsafe ? syncsafe(out + at + 4) : plain(out + at + 4);
        if (at + header + dataSize > end)
            return false;
        at += header + dataSize;
    }
    return at == end;
}

// The whole length of a version 3 extended header, told by its own bytes:
// the standard leaves the length's 4 bytes out of it (6, or 10 with the CRC
// flag), some taggers count them in (10, or 14 with the CRC flag). 0 for
// any other length, which the rewrite must refuse.
size_t version3ExtendedLength(uint32_t declared, bool crc)
{
    if (declared == 6)
        return 10;
    if (declared == 10)
        return crc ? 14 : 10;
    if (declared == 14 && crc)
        return 14;
    return 0;
}

// Where the first frame of a tag lies, measured independently of the
// core; 0 when its extended header has a length no form of it has.
size_t firstFrameOf(const uint8_t* tag, size_t size)
{
    const int version = tag[3];
    const size_t end = 10 + syncsafe(tag + 6);
    if (version < 3 || !(tag[5] & 0x40))
        return 10;
    if (10 + 4 > end || 10 + 4 > size)
        return 0;
    const uint32_t length = (tag[5] & 0x80) ? syncsafe(tag + 10) : plain(tag + 10);
    if (version == 4)
        return 10 + ((length > 4 && length <= 0x0FFFFFFF) ? length : 4);
    const bool crc = 10 + 4 < end && 10 + 4 < size && (tag[14] & 0x80) != 0;
    const size_t whole = version3ExtendedLength(length, crc);
    return whole == 0 ? 0 : 10 + whole;
}

// Walks the frames of the new tag independently of the core: every frame
// must lie inside the tag and the last one end exactly at its end.
void checkTag(const uint8_t* out, size_t outSize, int frameSizesSyncsafe, size_t* tagEnd)
{
    CHECK(outSize >= 10 && memcmp(out, "ID3", 3) == 0);
    const int version = out[3];
    CHECK(version >= 2 && version <= 4);
    const size_t end = 10 + syncsafe(out + 6);
    CHECK(end <= outSize);
    const size_t firstFrame = firstFrameOf(out, outSize);
    CHECK(firstFrame != 0);
    CHECK(framesReachTheEnd(out, firstFrame, end, version, frameSizesSyncsafe));
    *tagEnd = end;
}

// True when the input has no tag the core reads, or one whose frames walk
// cleanly with the frame sizes coded as the standard codes them (plain in
// version 3, syncsafe in version 4): nothing about it is odd, so its merge
// must never be refused. A tag that walks cleanly only the other way may
// be read that way once rewritten, when the new tag's size happens to fit
// the standard's reading of its frames.
bool inputIsPlain(const uint8_t* data, size_t size)
{
    if (size < 10 || memcmp(data, "ID3", 3) != 0 || data[3] < 2 || data[3] > 4 || syncsafe(data + 6) == 0)
        return true;
    const size_t end = 10 + syncsafe(data + 6);
    const size_t firstFrame = firstFrameOf(data, size);
    return end <= size && firstFrame != 0 && firstFrame <= end &&
           framesReachTheEnd(data, firstFrame, end, data[3], data[3] == 4, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* track = openInput(data, size);
    if (track == nullptr)
        return 0;
    char* outBytes = nullptr;
    size_t outSize = 0;
    FILE* out = open_memstream(&outBytes, &outSize);
    CHECK(out != nullptr);

    ID3INFO id3;
    sylt_OpenTag(track, &id3);
    id3.lrc = strdup("[00:01.00]Hel<00:01.50>lo\n[00:02.00]wor<>ld\n");
    CHECK(sylt_FromLrc(&id3));
    const int copied = sylt_CopyTag(out, &id3);
    const int written = copied ? sylt_WriteFrame(out, &id3) : 0;
    const int audio = copied ? sylt_CopyAudio(out, &id3) : 0;
    const int frameSizesSyncsafe = id3.framesync;
    const uint8_t version = id3.version;
    CHECK(fclose(out) == 0);

    // a damaged tag is refused before anything is written
    if (id3.damaged) {
        CHECK(copied == 0 && outSize == 0);
        sylt_Close(&id3);
        fclose(track);
        free(outBytes);
        return 0;
    }

    // only the 24-bit size of a version 2 frame or the 28-bit tag size can
    // refuse the frame; with a few bytes of lyrics neither can
    CHECK(copied == 1 && written == 1 && audio == 1);

    const uint8_t* o = reinterpret_cast<const uint8_t*>(outBytes);
    size_t tagEnd = 0;
    checkTag(o, outSize, frameSizesSyncsafe, &tagEnd);
    CHECK(o[3] == version);

    // Everything after the old tag follows the new one; bytes inside the
    // old tag that were no frames may come before it, but always a tail of
    // the input, unchanged.
    size_t audioStart = 0;
    if (size >= 10 && memcmp(data, "ID3", 3) == 0)
        audioStart = 10 + syncsafe(data + 6);
    const size_t audioLength = audioStart < size ? size - audioStart : 0;
    const size_t copiedLength = outSize - tagEnd;
    CHECK(copiedLength >= audioLength && copiedLength <= size);
    CHECK(memcmp(o + tagEnd, data + size - copiedLength, copiedLength) == 0);

    // Read again as any reader of the system reads it, the new tag gives
    // back the frame just written and could be rewritten once more; a
    // merge whose track would not is refused by the check the programs
    // make, and only a tag with something odd about it may come to that.
    FILE* again = fmemopen(outBytes, outSize, "rb");
    CHECK(again != nullptr);
    ID3INFO back;
    const bool readsBack = sylt_OpenTag(again, &back) && !back.damaged && sylt_FindFrame(&back) &&
                           back.syltsize == id3.syltsize &&
                           memcmp(back.sylt, id3.sylt, id3.syltsize) == 0;
    sylt_Close(&back);
    CHECK(sylt_VerifyTrack(again, &id3) == (readsBack ? 1 : 0));
    CHECK(readsBack || !inputIsPlain(data, size));
    fclose(again);

    sylt_Close(&id3);
    fclose(track);
    free(outBytes);
    return 0;
}
