// Any bytes as a track: the tag walk, the frame loading and the decoding of
// whatever SYLT frame is found must end cleanly.
#include <cstring>

#include "fuzz_stream.h"
#include "sylt.h"
#include "textbuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* fp = openInput(data, size);
    if (fp == nullptr)
        return 0;
    ID3INFO id3;
    if (sylt_OpenTag(fp, &id3) && sylt_FindFrame(&id3)) {
        sylt_ToLrc(&id3, LRC_FILE);
        sylt_ToLrc(&id3, LRC_ROWS);
    }
    if (txtbuf_Get() != nullptr)
        __builtin_trap(); // the text buffer must be empty between operations
    sylt_Close(&id3);
    fclose(fp);
    return 0;
}
