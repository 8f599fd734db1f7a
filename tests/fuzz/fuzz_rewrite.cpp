// Any bytes as a track, rewritten with new SYLT data: a damaged tag must be
// refused with nothing written; otherwise the output must be a tag whose
// frames walk exactly to its end, followed by every audio byte of the input,
// and the new frame must read back.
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

// True when the frames from `at` walk exactly to `end`, each inside it.
bool framesReachTheEnd(const uint8_t* out, size_t at, size_t end, int version, int frameSizesSyncsafe)
{
    const size_t header = version == 2 ? 6 : 10;
    while (at < end) {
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

// Walks the frames of the new tag independently of the core: every frame
// must lie inside the tag and the last one end exactly at its end. A
// version 3 extended header leaves its own 4 bytes out of its size, or, as
// some taggers write it, counts them in as version 4 does.
void checkTag(const uint8_t* out, size_t outSize, int frameSizesSyncsafe, size_t* tagEnd)
{
    CHECK(outSize >= 10 && memcmp(out, "ID3", 3) == 0);
    const int version = out[3];
    CHECK(version >= 2 && version <= 4);
    const size_t end = 10 + syncsafe(out + 6);
    CHECK(end <= outSize);
    bool walked;
    if (version >= 3 && (out[5] & 0x40)) {
        CHECK(10 + 4 <= end);
        const uint32_t length = (out[5] & 0x80) ? syncsafe(out + 10) : plain(out + 10);
        const size_t counted = (length > 4 && length <= 0x0FFFFFFF) ? length : 4;
        walked = framesReachTheEnd(out, 10 + counted, end, version, frameSizesSyncsafe);
        if (!walked && version == 3 && length <= 0x0FFFFFFF)
            walked = framesReachTheEnd(out, 10 + 4 + size_t(length), end, version, frameSizesSyncsafe);
    } else {
        walked = framesReachTheEnd(out, 10, end, version, frameSizesSyncsafe);
    }
    CHECK(walked);
    *tagEnd = end;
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

    // the new frame reads back when the new tag is read the way it was
    // written
    FILE* again = fmemopen(outBytes, outSize, "rb");
    CHECK(again != nullptr);
    ID3INFO back;
    CHECK(sylt_OpenTag(again, &back));
    if (back.framesync == frameSizesSyncsafe) {
        CHECK(sylt_FindFrame(&back));
        CHECK(back.syltsize == id3.syltsize && memcmp(back.sylt, id3.sylt, id3.syltsize) == 0);
    }
    sylt_Close(&back);
    fclose(again);

    sylt_Close(&id3);
    fclose(track);
    free(outBytes);
    return 0;
}
