// Any bytes as an LRC file, read in both modes; the timed text must then
// encode into SYLT data and decode again.
#include <cstring>

#include "fuzz_stream.h"
#include "sylt.h"
#include "textbuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int expand = 0; expand <= 1; expand++) {
        FILE* fp = openInput(data, size);
        if (fp == nullptr)
            return 0;
        ID3INFO id3;
        memset(&id3, 0, sizeof id3);
        if (sylt_ReadLrc(fp, &id3, expand) && id3.lrc != nullptr && sylt_FromLrc(&id3)) {
            sylt_ToLrc(&id3, expand ? LRC_ROWS : LRC_FILE);
        }
        if (txtbuf_Get() != nullptr)
            __builtin_trap();
        sylt_Close(&id3);
        fclose(fp);
    }
    return 0;
}
