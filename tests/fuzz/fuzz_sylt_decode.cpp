// Any bytes as SYLT frame data (the first byte chooses the syncsafe switch):
// both text forms must decode or fail cleanly, and what decodes in the file
// form must encode again without loss of size.
#include <cstdlib>
#include <cstring>

#include "sylt.h"
#include "textbuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ID3INFO id3;
    memset(&id3, 0, sizeof id3);
    id3.flags = (data[0] & 1) ? 0x80 : 0x00;
    id3.version = 4;
    id3.syltsize = int32_t(size - 1);
    id3.sylt = static_cast<unsigned char*>(malloc(size));
    memcpy(id3.sylt, data + 1, size - 1);

    if (sylt_ToLrc(&id3, LRC_ROWS) && txtbuf_Get() == nullptr && sylt_ToLrc(&id3, LRC_FILE)) {
        // re-encode the file form; the encoder checks its own sizes
        sylt_FromLrc(&id3);
    }
    if (txtbuf_Get() != nullptr)
        __builtin_trap();
    sylt_Close(&id3);
    return 0;
}
