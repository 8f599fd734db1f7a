// Times encoding and decoding of a large SYLT frame: a million syllables in
// LRC text, encoded with sylt_FromLrc and decoded with sylt_ToLrc in both
// forms. Run: build/bin/sylt_bench [syllables]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sylt.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    // A missing, non-numeric or non-positive count falls back to a million syllables.
    long syllables = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
    if (syllables <= 0)
        syllables = 1000000;

    std::string text;
    // Each syllable takes 13 or 14 bytes (a ten-byte stamp plus "Word" or " la"), so 16 a syllable
    // leaves room for the line breaks.
    text.reserve(size_t(syllables) * 16);
    char stamp[32];
    for (long i = 0; i < syllables; i++) {
        // Syllables are 10 ms apart; for example, i = 6001 gives t = 60010, written as 01:00.01.
        long t = i * 10;
        // Every eighth syllable opens a line with a bracketed stamp, and the rest get
        // angle-bracketed stamps.
        bool lineStart = i % 8 == 0;
        std::snprintf(stamp, sizeof stamp, lineStart ? "[%02ld:%02ld.%02ld]" : "<%02ld:%02ld.%02ld>",
                      t / 60000, t / 1000 % 60, t % 1000 / 10);
        text += stamp;
        text += lineStart ? "Word" : " la";
        if (i % 8 == 7)
            text += '\n';
    }

    ID3INFO id3;
    // A zeroed ID3INFO starts with every field empty except the LRC text set next.
    std::memset(&id3, 0, sizeof id3);
    id3.lrc = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(id3.lrc, text.c_str(), text.size() + 1);

    auto start = std::chrono::steady_clock::now();
    if (!sylt_FromLrc(&id3)) {
        std::fprintf(stderr, "encoding failed\n");
        return 1;
    }
    double encode = secondsSince(start);

    start = std::chrono::steady_clock::now();
    int fileForm = sylt_ToLrc(&id3, LRC_FILE);
    double decodeFile = secondsSince(start);
    // The round trip counts only when the file form rebuilds the original text byte for byte.
    bool same = fileForm && text == id3.lrc;

    start = std::chrono::steady_clock::now();
    int rowForm = sylt_ToLrc(&id3, LRC_ROWS);
    double decodeRows = secondsSince(start);

    std::printf("syllables        %ld\n", syllables);
    std::printf("LRC text         %zu bytes\n", text.size());
    std::printf("SYLT data        %d bytes\n", id3.syltsize);
    std::printf("encode           %.3f s\n", encode);
    std::printf("decode, file     %.3f s%s\n", decodeFile, same ? "" : "  (text differs!)");
    std::printf("decode, rows     %.3f s%s\n", decodeRows, rowForm ? "" : "  (failed!)");
    sylt_Close(&id3);
    // The exit status is 0 only when both decodings succeeded and the text came back unchanged.
    return same && rowForm ? 0 : 1;
}
